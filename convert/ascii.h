// Character tests and case folding for ASCII only, whatever the locale: markup
// names, reference names and settings keys are ASCII, and a letter outside
// ASCII is never one of them. Each works on char, unsigned char and char32_t.
#pragma once

namespace quillaby::ascii {

template <typename C> constexpr bool IsLetter(C c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

template <typename C> constexpr bool IsDigit(C c) {
    return c >= '0' && c <= '9';
}

template <typename C> constexpr bool IsAlnum(C c) {
    return IsLetter(c) || IsDigit(c);
}

// Space, tab, line feed, form feed and carriage return: the blanks of markup.
template <typename C> constexpr bool IsBlank(C c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

// 'A'..'Z' become 'a'..'z'; every other value comes back unchanged.
template <typename C> constexpr C ToLower(C c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<C>(c + ('a' - 'A')) : c;
}

} // namespace quillaby::ascii
