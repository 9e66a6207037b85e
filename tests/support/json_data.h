// The data a JSON text holds, as a parser reads it, in a form to compare:
// the text outside strings as it is, each string as the UTF-16 code units it
// stands for, its escapes resolved. Two JSON texts with the same structure
// and blanks give the same form when they hold the same data, however their
// strings are escaped.
#pragma once

#include "convert/json.h"

#include <optional>
#include <string>
#include <string_view>

namespace quillaby::support {

// The form of a text that is JSON; nothing for one that is not.
inline std::optional<std::u32string> JsonData(std::string_view text) {
    std::string ignored;
    if (!json::ConvertJson(text, {}, ignored)) {
        return std::nullopt;
    }
    std::u32string data;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (!inString) {
            data += b;
            inString = b == '"';
            continue;
        }
        if (b == '"') {
            data += b;
            inString = false;
        } else if (b == '\\') {
            const char e = text[++i];
            if (e == 'u') {
                data += static_cast<char32_t>(
                    std::stoul(std::string(text.substr(i + 1, 4)), nullptr, 16));
                i += 4;
            } else {
                constexpr std::string_view kFrom = "\"\\/bfnrt";
                constexpr std::u32string_view kTo = U"\"\\/\b\f\n\r\t";
                data += kTo[kFrom.find(e)];
            }
        } else {
            // A character as the code units an escape gives for it.
            unsigned more = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
            char32_t cp = more == 3 ? b & 0x07 : more == 2 ? b & 0x0F : more == 1 ? b & 0x1F : b;
            for (; more != 0; --more) {
                cp = (cp << 6) | (static_cast<unsigned char>(text[++i]) & 0x3F);
            }
            if (cp >= 0x10000) {
                data += 0xD800 + ((cp - 0x10000) >> 10);
                data += 0xDC00 + ((cp - 0x10000) & 0x3FF);
            } else {
                data += cp;
            }
        }
    }
    return data;
}

} // namespace quillaby::support
