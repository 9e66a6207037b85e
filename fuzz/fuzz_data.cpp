// JSON and feeds on hostile input: no crash; pieces of any size give the
// one-call result. JSON that converts gives the same data to a JSON parser,
// with nothing outside its strings changed; a feed that converts converts to
// itself again.
#include "convert/feed.h"
#include "convert/json.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

// A JSON text as a parser reads it: the bytes outside strings as they are,
// each string as the code units it stands for, escapes resolved. The text is
// known to be JSON.
std::u32string Data(std::string_view text) {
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
                const std::string_view from = "\"\\/bfnrt";
                const std::u32string to = U"\"\\/\b\f\n\r\t";
                data += to[from.find(e)];
            }
        } else {
            // A character as its UTF-16 code units, as an escape gives them.
            char32_t cp = b;
            unsigned more = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
            cp = more == 3 ? b & 0x07 : more == 2 ? b & 0x0F : more == 1 ? b & 0x1F : b;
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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) {
        return 0;
    }
    const quillaby::TConvertOptions options{(data[0] & 1) != 0, false, (data[0] & 4) != 0, false};
    const bool feed = (data[0] & 2) != 0;
    unsigned seed = data[1];
    const std::string_view text(reinterpret_cast<const char*>(data + 2), size - 2);

    std::string whole;
    bool valid = false;
    std::string pieces;
    bool piecesValid = true;
    if (feed) {
        quillaby::feed::TFeedEncoder encoder(options);
        valid = encoder.Feed(text, whole) && encoder.Finish(whole);
        quillaby::feed::TFeedEncoder cut(options);
        for (std::size_t at = 0; at < text.size() && piecesValid;) {
            seed = seed * 1103515245u + 12345u;
            const std::size_t length = (seed >> 16) % 9;
            piecesValid = cut.Feed(text.substr(at, length), pieces);
            at += length;
        }
        piecesValid = piecesValid && cut.Finish(pieces);
    } else {
        valid = quillaby::json::ConvertJson(text, options, whole);
        quillaby::json::TJsonEncoder cut(options);
        for (std::size_t at = 0; at < text.size() && piecesValid;) {
            seed = seed * 1103515245u + 12345u;
            const std::size_t length = (seed >> 16) % 9;
            piecesValid = cut.Feed(text.substr(at, length), pieces);
            at += length;
        }
        piecesValid = piecesValid && cut.Finish();
    }
    if (valid != piecesValid || (valid && pieces != whole)) {
        std::abort();
    }
    if (!valid) {
        return 0;
    }
    std::string again;
    if (feed) {
        quillaby::feed::TFeedEncoder encoder(options);
        if (!encoder.Feed(whole, again) || !encoder.Finish(again) || again != whole) {
            std::abort();
        }
    } else if (!quillaby::json::ConvertJson(whole, options, again) || again != whole ||
               Data(whole) != Data(text)) {
        std::abort();
    }
    return 0;
}
