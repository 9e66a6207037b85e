// The reference encoder: rewrites selected characters of a web page as HTML
// decimal character references ("@" becomes "&#64;"), leaving tags and existing
// references alone, so that a browser shows the same page while programs that
// scan its source no longer find addresses and numbers in plain form.
//
// Text is UTF-8. Characters are code points; a byte that is not valid UTF-8 is
// one character of its own and passes unchanged.
//
// The sets. The always set is converted outside tags and references whatever
// the options: @ : . ; * , ? the digits, A, the accented letters
// äöüßÖÜÄñÑéâàåçêëèïîìÅÉæÆôòûùÿáíóúÇ and the signs ¢ £ ¥ ƒ. The letter set, the
// ASCII letters, is added outside tags when ConvertLetters is on. The tag set,
// converted inside tags, is @ and . alone. A converted character is written as
// "&#N;", N its code point in decimal.
//
// The pass. Two pieces of state, "in a tag" and "in a reference", both off at
// the start. Each iteration of the pass runs these five steps, in this order,
// on the character at the current position:
//   tag close:       a '>' met in a tag ends the tag; the '>' is not consumed.
//   tag step:        with tags recognised (ConvertTags off), a '<' or any
//                    character in a tag opens or continues the tag and is
//                    written through the tag set and consumed.
//   reference close: a ';' met in a reference ends it and is marked as closing
//                    it; it is not consumed.
//   reference step:  an '&' or any character in a reference opens or continues
//                    the reference and is written unchanged and consumed.
//   character step:  only when neither a tag nor a reference is open: a marked
//                    ';' is written as itself, a member of the sets as its
//                    reference, anything else unchanged; it is consumed.
// An iteration may so consume two characters: the tag step one and the
// reference step the next, and inside a tag with a reference open the two take
// turns. The tag close and the reference close look only at the character at
// the position when they run: a '>' that the reference step copies does not
// end the tag, nor does a ';' that the tag step copies end the reference. The
// pass ends where the text ends, wherever in an iteration that is.
//
// Page code stays code: with tags recognised, the content of a script or
// style element passes unchanged up to the end tag that closes it ("</script"
// or "</style", any case), which the tag step then takes; inside a DOCTYPE
// declaration the tag step writes @ and . unchanged.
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

    // The bulk loops and the block driver that picks one for each state (bulk.cpp).
    void Convert(const unsigned char* p, const unsigned char* end, bool atEnd, std::string& out,
                 const unsigned char** stoppedAt);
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

    // One character through the steps, and the states they keep (encoder.cpp).
    void Step(char32_t cp, const unsigned char* bytes, unsigned length);
    void UpdateName(char32_t cp);
    void StepRaw(char32_t cp, const unsigned char* bytes, unsigned length);
    void EndName();
    void BeginRawAfter();

    // Output into buffer_ (sets.h).
    void PutBytes(const unsigned char* bytes, unsigned length);
    void PutReference(char32_t cp);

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
