// The reference encoder: rewrites selected characters of a web page as HTML
// decimal character references ("@" becomes "&#64;"), leaving tags and existing
// references alone, so that a browser shows the same page while programs that
// scan its source no longer find addresses and numbers in plain form.
//
// Text is UTF-8. Characters are code points; a byte that is not valid UTF-8 is
// one character of its own and passes unchanged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace quillaby {

struct TConvertOptions {
    bool ConvertLetters = false; // also convert the ASCII letters outside tags
    bool ConvertTags = false;    // do not recognise tags: convert their characters too
};

struct TConvertResult {
    std::string Converted;
    std::size_t Consumed = 0; // characters gone through: always the whole text
};

// Converts a whole text in one call. Never fails.
TConvertResult ConvertToReferences(std::string_view text, const TConvertOptions& options);

// The same conversion over a text that arrives in pieces. The pieces may be cut
// anywhere, inside a UTF-8 sequence included; the output of all Feed calls and
// the final Finish, joined, is exactly what ConvertToReferences gives for the
// whole text.
class TReferenceEncoder {
public:
    explicit TReferenceEncoder(const TConvertOptions& options);

    // Converts the next piece of text, appending the result to out. Up to three
    // bytes of a UTF-8 sequence cut by the end of the piece are held back for
    // the next call.
    void Feed(std::string_view piece, std::string& out);

    // Ends the text: bytes still held back are written (they were not valid
    // UTF-8). The encoder then starts afresh for a new text.
    void Finish(std::string& out);

    // Characters gone through so far in the current text, held-back bytes not
    // included. Finish does not reset it.
    std::size_t Consumed() const { return consumed_; }

private:
    enum class TNameState : std::uint8_t { Done, AfterOpen, Letters };
    enum class TRawKind : std::uint8_t { None, Script, Style };
    enum class TNameKind : std::uint8_t { Other, Script, Style, Doctype };

    const unsigned char* RunFast(const unsigned char* p, const unsigned char* end,
                                 const unsigned char* limit);
    bool ReadName(const unsigned char* p, const unsigned char* limit);
    const unsigned char* RunText(const unsigned char* p, const unsigned char* end,
                                 const unsigned char* limit, bool atEnd);
    const unsigned char* RunTag(const unsigned char* p, const unsigned char* end,
                                const unsigned char* limit, bool atEnd);
    const unsigned char* RunName(const unsigned char* p, const unsigned char* end,
                                 const unsigned char* limit, bool atEnd);
    const unsigned char* RunPlain(const unsigned char* p, const unsigned char* end, int kind);
    void Step(char32_t cp, const unsigned char* bytes, unsigned length);
    void UpdateName(char32_t cp);
    void StepRaw(char32_t cp, const unsigned char* bytes, unsigned length);
    void EndName();
    void BeginRawAfter();
    void PutBytes(const unsigned char* bytes, unsigned length);
    void PutReference(char32_t cp);
    void Convert(const unsigned char* p, const unsigned char* end, bool atEnd, std::string& out,
                 const unsigned char** stoppedAt);

    TConvertOptions options_;
    std::size_t consumed_ = 0;

    // The two pieces of state of the algorithm, and where in an iteration it is:
    // afterTagStep_ is true between the tag step and the reference step.
    bool inTag_ = false;
    bool inReference_ = false;
    bool afterTagStep_ = false;

    // The name of the tag being read: the ASCII letters after its last '<'.
    TNameState nameState_ = TNameState::Done;
    std::uint8_t nameLength_ = 0;
    char name_[9] = {};
    TNameKind nameKind_ = TNameKind::Other;

    // Script and style content passes unchanged up to its end tag.
    TRawKind raw_ = TRawKind::None;
    std::uint8_t rawMatched_ = 0;

    // Bytes of a UTF-8 sequence that the last piece cut off.
    unsigned char carry_[4] = {};
    std::uint8_t carryLength_ = 0;

    // Each block of input is converted into this buffer, which has room for
    // the longest result and some slack, then appended to the output at once.
    std::unique_ptr<char[]> buffer_;
    char* o_ = nullptr;
};

} // namespace quillaby
