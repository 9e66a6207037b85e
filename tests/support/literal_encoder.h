// A slow, literal rendering of the encoder's pass, iteration by iteration and
// step by step as convert.h names them, over a text held as a list of
// characters. The tests and the fuzzer compare the real encoder, with its bulk
// runs and its pieces, against it.
#pragma once

#include "convert/ascii.h"
#include "convert/convert.h"
#include "convert/utf8.h"

#include <string>
#include <string_view>
#include <vector>

namespace quillaby::literal {

struct TCharacter {
    char32_t CodePoint;
    std::string_view Bytes;
};

inline std::vector<TCharacter> Characters(std::string_view text) {
    std::vector<TCharacter> chars;
    auto p = reinterpret_cast<const unsigned char*>(text.data());
    const auto begin = p;
    const auto end = p + text.size();
    while (p < end) {
        const TDecoded d = DecodeUtf8(p, end, true);
        chars.push_back({d.CodePoint, text.substr(static_cast<std::size_t>(p - begin), d.Length)});
        p += d.Length;
    }
    return chars;
}

inline bool InAlwaysSet(char32_t c) {
    static const std::u32string set = U"@:.;*,?0123456789A\u00e4\u00f6\u00fc\u00df\u00d6\u00dc"
                                      U"\u00c4\u00f1\u00d1\u00e9\u00e2\u00e0\u00e5\u00e7\u00ea"
                                      U"\u00eb\u00e8\u00ef\u00ee\u00ec\u00c5\u00c9\u00e6\u00c6"
                                      U"\u00f4\u00f2\u00fb\u00f9\u00ff\u00e1\u00ed\u00f3\u00fa"
                                      U"\u00c7\u00a2\u00a3\u00a5\u0192";
    return set.find(c) != std::u32string::npos;
}

inline std::string Reference(char32_t c) {
    return "&#" + std::to_string(c) + ";";
}

inline TConvertResult Convert(std::string_view text, const TConvertOptions& options) {
    const std::vector<TCharacter> chars = Characters(text);
    const std::size_t n = chars.size();
    TConvertResult result;
    std::string& out = result.Converted;
    bool inTag = false;
    bool inReference = false;
    std::size_t lastOpen = n; // the last '<' the tag step took
    std::u32string raw;       // the end tag that ends script or style content
    std::size_t rawStart = 0;
    std::size_t pos = 0;

    // The ASCII letters after the last '<', a '!' right after it included.
    const auto tagName = [&] {
        std::u32string name;
        std::size_t i = lastOpen + 1;
        if (i < n && chars[i].CodePoint == '!') {
            name += '!';
            ++i;
        }
        for (; i < n && ascii::IsLetter(chars[i].CodePoint); ++i) {
            name += ascii::ToLower(chars[i].CodePoint);
        }
        return name;
    };

    while (pos < n) {
        if (!raw.empty()) {
            out += chars[pos].Bytes;
            ++pos;
            if (pos - rawStart >= raw.size()) {
                bool ended = true;
                for (std::size_t k = 0; k < raw.size(); ++k) {
                    ended =
                        ended && ascii::ToLower(chars[pos - raw.size() + k].CodePoint) == raw[k];
                }
                if (ended) {
                    lastOpen = pos - raw.size(); // the end tag's '<'
                    raw.clear();
                    inTag = true;
                }
            }
            continue;
        }
        // Tag close.
        bool closed = false;
        if (chars[pos].CodePoint == '>' && inTag) {
            inTag = false;
            closed = true;
        }
        // Tag step.
        if (!options.ConvertTags && (chars[pos].CodePoint == '<' || inTag)) {
            inTag = true;
            const char32_t c = chars[pos].CodePoint;
            if (c == '<') {
                lastOpen = pos;
            }
            const bool doctype = tagName() == U"!doctype";
            out +=
                (c == '@' || c == '.') && !doctype ? Reference(c) : std::string(chars[pos].Bytes);
            ++pos;
            if (pos == n) {
                break;
            }
        }
        const char32_t c = chars[pos].CodePoint;
        // Reference close.
        bool marked = false;
        if (c == ';' && inReference) {
            inReference = false;
            marked = true;
        }
        // Reference step.
        if (c == '&' || inReference) {
            inReference = true;
            out += chars[pos].Bytes;
            ++pos;
        }
        // Character step, only with neither a tag nor a reference open.
        if (!(inTag || inReference)) {
            if (marked) {
                out += ';';
            } else if (InAlwaysSet(c) || (options.ConvertLetters && ascii::IsLetter(c))) {
                out += Reference(c);
            } else {
                out += chars[pos].Bytes;
            }
            ++pos;
        }
        if (closed && !options.ConvertTags) {
            const std::u32string name = tagName();
            if (name == U"script" || name == U"style") {
                raw = U"</" + name;
                rawStart = pos;
            }
        }
    }
    result.Consumed = pos;
    return result;
}

} // namespace quillaby::literal
