// Pages in an encoding other than UTF-8 and Windows-1252, read and written
// through the system's iconv.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <iconv.h>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quillaby {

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

// A character that the system's iconv reads otherwise than browsers do (the
// Encoding Standard's tables), or does not read at all.
struct TBrowserCharacter {
    std::uint32_t Bytes; // its two bytes, the first in the high byte
    char32_t Iconv;      // what iconv reads them as; 0: iconv refuses them
    char32_t Browser;    // what browsers read them as
};

// Writes UTF-8 text in the encoding, piece by piece, each character that
// browsers read from other bytes than iconv writes it as (TIconvDecoder)
// written as the bytes browsers read it from.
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
    bool EncodeAsBrowsersRead(std::string_view in, std::string& out);

    TIconv fromUtf8_;
    std::vector<TBrowserCharacter> byBrowser_; // the encoding's, by the character browsers read
    std::array<bool, 256> leads_{};            // the first bytes of their UTF-8 forms
    std::bitset<0x10000> inTable_;             // those below U+10000
    std::string held_;
};

// Reads a page's bytes as UTF-8, piece by piece, the pieces cut anywhere, and
// checks as it goes that the text it gives, written again in the encoding,
// gives back exactly the bytes it came from: characters a conversion leaves
// as they are then come out as the same bytes. Multi-byte characters are read
// whole, so a trail byte of one is never taken for an ASCII character. Each
// character is the one browsers read from its bytes, where the system's iconv
// reads another (in EUC-JP, ISO-2022-JP and Big5 pages) or none (Big5's A1FE,
// "／"); bytes that browsers read and iconv cannot write back leave the page
// refused.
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
    // Replaces in what iconv appended to out, from start, the characters it
    // read otherwise than browsers.
    void AsBrowsersRead(std::string& out, std::size_t start) const;
    // The offset in bytes of the first escape sequence that ISO-2022-JP's
    // markup does not have.
    static std::size_t UnknownEscape(std::string_view bytes);

    TIconv toUtf8_;
    TIconvEncoder back_;
    std::span<const TBrowserCharacter> characters_;
    bool escapesAreMarkup_;
    std::string held_;         // bytes cut by the last piece's end
    std::uint64_t offset_ = 0; // where held_ (or the next piece) begins in the input
    // The round trip, compared as two streams: the input bytes not yet matched
    // and the bytes written again not yet matched; matched_ counts the rest.
    std::string pendingIn_;
    std::string pendingBack_;
    std::uint64_t matched_ = 0;
};

} // namespace quillaby
