// Pages in an encoding other than UTF-8 and Windows-1252, read and written
// through the system's iconv.
#pragma once

#include <cstdint>
#include <iconv.h>
#include <string>
#include <string_view>

namespace quillaby::cli {

// One conversion descriptor of iconv, closed with its owner.
class TIconv {
public:
    // Opens the conversion from one encoding to another, by iconv's names;
    // Valid() says whether iconv has them.
    TIconv(std::string_view to, std::string_view from);
    ~TIconv();
    TIconv(const TIconv&) = delete;
    TIconv& operator=(const TIconv&) = delete;

    bool Valid() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
    iconv_t Get() const { return cd_; }

private:
    iconv_t cd_;
};

// Whether iconv can read and write the encoding iconv knows by that name.
bool IconvHas(std::string_view encoding);

enum class TDecodeStatus {
    Ok,
    Invalid, // a byte sequence the encoding does not have, or one cut short at the end
    Inexact, // writing the text again in the encoding would not give the same bytes
};

struct TDecodeResult {
    TDecodeStatus Status = TDecodeStatus::Ok;
    std::uint64_t Offset = 0; // not Ok: the offset of the first byte concerned
};

// Reads a page's bytes as UTF-8, piece by piece, the pieces cut anywhere, and
// checks as it goes that the text it gives, written again in the encoding,
// gives back exactly the bytes it came from: characters a conversion leaves
// as they are then come out as the same bytes. Multi-byte characters are read
// whole, so a trail byte of one is never taken for an ASCII character.
class TIconvDecoder {
public:
    // encoding: iconv's name for it; iconv must have it (IconvHas).
    explicit TIconvDecoder(std::string_view encoding);

    // Appends the UTF-8 text of the next piece to out. The bytes of a
    // character cut by the piece's end are held back for the next call;
    // atEnd says that no more follow. After a result that is not Ok, nothing
    // more is read.
    TDecodeResult Decode(std::string_view piece, bool atEnd, std::string& out);

private:
    TDecodeResult Compare(std::string_view bytes, std::string_view text, bool atEnd);

    TIconv toUtf8_;
    TIconv back_;
    std::string held_;         // bytes cut by the last piece's end
    std::uint64_t offset_ = 0; // where held_ (or the next piece) begins in the input
    // The round trip, compared as two streams: the input bytes not yet matched
    // and the bytes written again not yet matched; matched_ counts the rest.
    std::string pendingIn_;
    std::string pendingBack_;
    std::uint64_t matched_ = 0;
};

// Writes UTF-8 text in the encoding, piece by piece.
class TIconvEncoder {
public:
    explicit TIconvEncoder(std::string_view encoding);

    // Appends the encoding of text to out; a character cut by text's end is
    // held back for the next call. False when a character cannot be written
    // in the encoding, which never happens for text a TIconvDecoder gave,
    // with ASCII characters put in.
    bool Encode(std::string_view text, std::string& out);
    // Ends the text, returning to the encoding's initial state (a stateful
    // encoding such as ISO-2022-JP may need bytes for that).
    bool Finish(std::string& out);

private:
    TIconv fromUtf8_;
    std::string held_;
};

} // namespace quillaby::cli
