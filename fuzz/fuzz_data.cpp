// JSON and feeds on hostile input: no crash; pieces of any size give the
// one-call result. JSON that converts gives the same data to a JSON parser,
// with nothing outside its strings changed; a feed that converts converts to
// itself again.
#include "convert/feed.h"
#include "convert/json.h"
#include "convert/utf8.h"
#include "tests/support/json_data.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) {
        return 0;
    }
    const quillaby::TConvertOptions options{(data[0] & 1) != 0, false, (data[0] & 4) != 0, false};
    const bool feed = (data[0] & 2) != 0;
    unsigned seed = data[1];
    const std::string_view text(reinterpret_cast<const char*>(data + 2), size - 2);

    // A feed is given valid UTF-8 alone, as the converter validates every
    // input first.
    if (feed && quillaby::FindInvalidUtf8(text) != std::string_view::npos) {
        return 0;
    }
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
               quillaby::support::JsonData(whole) != quillaby::support::JsonData(text)) {
        std::abort();
    }
    return 0;
}
