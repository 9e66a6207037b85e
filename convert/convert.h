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

    void Run(const unsigned char* p, const unsigned char* end, bool atEnd, std::string& out,
             std::size_t* stoppedAt);
    void Step(char32_t cp, const unsigned char* bytes, unsigned length);
    void UpdateName(char32_t cp);
    void StepRaw(char32_t cp, const unsigned char* bytes, unsigned length);
    void Flush(std::string& out);
    const unsigned char* SkipPlain(const unsigned char* p, const unsigned char* end) const;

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
    bool inDoctype_ = false;

    // Script and style content passes unchanged up to its end tag.
    TRawKind raw_ = TRawKind::None;
    std::uint8_t rawMatched_ = 0;

    // Bytes of a UTF-8 sequence that the last piece cut off.
    unsigned char carry_[4] = {};
    std::uint8_t carryLength_ = 0;

    // Converted characters gather here and go out in one append.
    char pending_[256];
    std::size_t pendingLength_ = 0;
    std::string* out_ = nullptr;
};

} // namespace quillaby
