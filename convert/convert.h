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
//   tag close:       a '>' met in a tag, outside a quoted attribute value,
//                    ends the tag; the '>' is not consumed.
//   tag step:        with tags recognised (ConvertTags off), any character in
//                    a tag, or a '<' that opens one, is written through the tag
//                    set and consumed.
//   reference close: a character that cannot belong to a reference ends an
//                    open one; a ';' that does so is marked as closing it. The
//                    character is not consumed.
//   reference step:  an '&', or a character of an open reference, is written
//                    unchanged and consumed.
//   character step:  only when neither a tag nor a reference is open: a marked
//                    ';' is written as itself, a member of the sets as its
//                    reference, anything else unchanged; it is consumed.
// An iteration may so consume two characters: the tag step one and the
// reference step the next, and inside a tag with a reference open the two take
// turns. The tag close looks only at the character at the position when it
// runs. The pass ends where the text ends, wherever in an iteration that is.
//
// Markup is read as a browser reads it:
// - A reference holds only ASCII letters, ASCII digits and '#' after its '&'.
//   Any other character ends it, whichever step meets it, and is then taken as
//   if no reference were open ("R&D 2" gives "R&D &#50;"). Every existing
//   reference, named or numeric, with its ';' or without, passes unchanged.
// - A '<' outside a tag opens one only when an ASCII letter, '/', '!' or '?'
//   follows it; any other '<' is an ordinary character.
// - A tag's name runs from its '<' to a blank, '/' or '>'. In a tag that
//   begins "<!" (a DOCTYPE and the like) the tag set applies everywhere,
//   except in a DOCTYPE ("<!doctype", any case, then a character that is not a
//   letter), which passes unchanged. In any other tag it applies only inside
//   attribute values: the tag's name and the attributes' names pass unchanged.
//   A value follows an attribute's name and '=' (blanks allowed around it); a
//   value that begins with '"' or '\'' runs to the same quote, and inside it a
//   '>' does not end the tag; any other value runs to the next blank or '>'.
// - A '<' in a tag is an ordinary character of the tag's name, of an
//   attribute's name or of a value.
// - Page code passes unchanged, every character of it, its end included, and
//   the pass goes on after it outside tags and references:
//     a comment, "<!--" up to the first "-->" or "--!>" ("<!-->" and "<!--->"
//     are whole, empty comments);
//     a processing instruction or XML declaration, "<?" up to the first "?>"
//     (the '?' after the '<' may be that of the end: "<?>" is whole);
//     a CDATA section, "<![CDATA[" up to the first "]]>".
//   Each, once its beginning is complete, and the rest of the text when no
//   end follows.
// - The content of script, style, xmp, iframe, noembed and noframes elements
//   passes unchanged up to the end tag that closes it: "</" and the element's
//   name (any case) followed by a blank, '/' or '>', which the tag step then
//   takes from the blank, '/' or '>' on as a tag after its name. That of a
//   plaintext element passes unchanged to the end of the text.
// - With KeepTemplates, template expressions pass unchanged: "{{" to the next
//   "}}", "{%" to "%}", "{#" to "#}" and "<%" to "%>", in text, in tags and
//   in attribute values alike, but not in the page code above (whose content
//   passes anyway). The steps skip them: the pass goes on after one as if it
//   were not there, save that it ends a reference that was open. The
//   characters of the opening pair are not those of the end ("{%}" is not
//   whole). A template expression with no end runs to the end of the text.
//   Without KeepTemplates these are ordinary characters.
// - With KeepTemplates, template blocks whose body is not page text (the
//   table kTemplateBlocks in tables.h: raw, comment, translation, capture and
//   set blocks and the like, and the definitions KeepDefinitions names) pass
//   unchanged from the '{' of the tag that opens one to the '}' of the tag
//   that ends it. A tag's first word follows its "{%" or "{{" and any trim
//   marks and blanks. A raw block ends at the first "{%", trim marks and
//   blanks, its end word, blanks and trim marks and "%}"; in any other, the
//   template expressions of the body are read, and the block ends at the tag
//   whose first word is its end word, the blocks it nests in nesting. A block
//   with no end runs to the end of the text.
// - With KeepTemplates, front matter at the very start of the text (after a
//   byte-order mark) passes unchanged: "---" (perhaps with a word of letters
//   after it, "---js") or "+++", then blanks and a line feed, up to and
//   with the first line that holds the same three characters (or, after
//   "---", "...") and blanks only; or a '{' that opens no template
//   expression, up to the '}' that balances it: braces inside double quotes
//   do not count, and a '\' takes the character after it along. The opening line's
//   characters are written as they are even when what follows shows no front
//   matter. Front matter with no end runs to the end of the text.
// With ConvertTags on nothing of this is markup: no tag, comment or other page
// code is recognised, and only template expressions (with KeepTemplates) and
// references keep their characters.
//
// JSON data blocks: the content of a script element whose type attribute (the
// first one, blanks around its value aside, any case) is application/ld+json
// or application/json is JSON a browser hands to programs as it is, not page
// code. When the whole of it, up to the end tag, is JSON (json.h), it is
// written with the converted characters of its strings as JSON escapes ("@"
// becomes "\u0040"), the same data to any JSON parser; otherwise, and when it
// is longer than kHeldJson bytes or has no end tag, it passes unchanged.
//
// Links, with ConvertLinks on: in a tag other than a declaration, the value of
// an attribute named href (any case) that begins with "mailto:" or "tel:" (any
// case) is written whole as references, its scheme included: every character
// of it but those of a reference in it (an '&', the letters, digits and '#'
// after it, and a ';' that ends them), which pass unchanged. A browser decodes
// references in attribute values, so the link works as before.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quillaby {

struct TConvertOptions {
    bool ConvertLetters = false; // also convert the ASCII letters outside tags
    bool ConvertTags = false;    // do not recognise tags: convert their characters too
    bool ConvertLinks = false;   // convert the values of mailto: and tel: links whole
    bool KeepTemplates = false;  // pass template expressions ({{ }}, {% %}, {# #}, <% %>) unchanged
};

// Where an '@' written as itself stands: in a tag (an attribute's name, a
// DOCTYPE), in the content of a script, a style sheet or another raw text
// element, in a comment, a processing instruction, a CDATA section or a
// template expression, block or front matter, in a JSON data block that does
// not parse or is too long to hold back, or (in a feed) in an attribute value.
enum class TPlainIn : std::uint8_t {
    Tag,
    Script,
    Style,
    RawText,
    Comment,
    Instruction,
    Cdata,
    Template,
    InvalidJson,
    LongJson,
    AttributeValue,
};

// Told, as a conversion goes, of what it leaves readable in the text. Offsets
// count bytes from the start of the text.
class TConvertObserver {
public:
    virtual ~TConvertObserver() = default;
    // The '@' at offset is written as itself, where it stands. For one left in
    // template code (TPlainIn::Template), code names it ("template
    // expression", "front matter", "{% raw %} block"); it is empty elsewhere.
    // It lives as long as the program.
    virtual void PlainAt(std::uint64_t offset, TPlainIn where, std::string_view code) = 0;
    // With KeepTemplates, once in each Feed whose text ends inside a template
    // expression, block or front matter (the outermost): where it began.
    virtual void OpenAt(std::uint64_t offset) { static_cast<void>(offset); }
    // At Finish, when the text ends inside one: what was left without its
    // end ("template expression", "front matter", "{% raw %} block"), which
    // passed unchanged from where OpenAt last said to the end of the text.
    virtual void Unclosed(std::string_view what) { static_cast<void>(what); }
    // With ConvertLinks: a mailto: or tel: link's value begins at offset, its
    // scheme written there as itself in the text (the conversion then writes
    // the value as references). quote is the quote that ends the value, or 0
    // for a value without quotes, which a blank or a '>' ends.
    virtual void LinkAt(std::uint64_t offset, char quote) = 0;
};

struct TConvertResult {
    std::string Converted;
    std::size_t Consumed = 0; // characters gone through: always the whole text
};

// With KeepTemplates, for a whole template file: the templates it defines
// ("{{ define "name" }}" in Go, "{% macro name() %}" in Jinja) whose body is
// to pass unchanged: those used inside a script or style element of the text
// ("{{ template "name" }}", "{{ block "name" }}", "{{ name(...) }}"), whose
// body is that element's raw text; and those used nowhere in it, whose body
// holds no tag: used by other files, they are not known to be page text.
// The others are page text, converted as any. Offset is that of the tag.
struct TKeptDefinition {
    std::string Name;
    std::uint64_t Offset = 0;
    bool UsedHere = false; // used inside a script or style of the text
};
std::vector<TKeptDefinition> FindKeptDefinitions(std::string_view text);

// Converts a whole text in one call. Never fails.
TConvertResult ConvertToReferences(std::string_view text, const TConvertOptions& options);

// Where a character of a tag stands, read as a browser reads it: just after a
// '<', in the tag's name, before an attribute's name, in or after one, before
// a value, in a value without quotes, or in one in single or double quotes.
enum class TTagPart : std::uint8_t {
    Open,
    TagName,
    BeforeName,
    Name,
    BeforeValue,
    Unquoted,
    Quoted1,
    Quoted2,
};

// The same conversion over a text that arrives in pieces. The pieces may be cut
// anywhere, inside a UTF-8 sequence included; the output of all Feed calls and
// the final Finish, joined, is exactly what ConvertToReferences gives for the
// whole text.
class TReferenceEncoder {
public:
    // observer, when there is one, is told of the text of every Feed as the
    // encoder goes through it.
    explicit TReferenceEncoder(const TConvertOptions& options,
                               TConvertObserver* observer = nullptr);

    // Converts the next piece of text, appending the result to out. Up to three
    // bytes of a UTF-8 sequence cut by the end of the piece, or a '<' or '{'
    // that ends it, are held back for the next call.
    void Feed(std::string_view piece, std::string& out);

    // Ends the text: bytes still held back are written (they were not valid
    // UTF-8, or a '<' or '{' that opens nothing). The encoder is then done: a new text
    // takes a new encoder.
    void Finish(std::string& out);

    // The most bytes of a JSON data block held back until its end tag shows
    // whether it is JSON (json.h); a longer block passes as it is.
    static constexpr std::size_t kHeldJson = 64 * 1024;

    // The most bytes that Feed writes for a piece of size bytes, and Finish
    // for a size of 0: what the piece gives, and a JSON data block held back.
    static constexpr std::size_t MaxOutput(std::size_t size) {
        return MaxPieceOutput(size + kHeldJson);
    }
    // The most bytes that a piece of size bytes gives by itself.
    static constexpr std::size_t MaxPieceOutput(std::size_t size) {
        return 6 * (size + 4 + 7) + 64;
    }

    // The same as the two above, written at out instead of appended to a
    // string, which saves copying the result once more: out has room for
    // MaxOutput(piece.size()) bytes, MaxOutput(0) for Finish. Both return the
    // end of what they wrote.
    char* Feed(std::string_view piece, char* out);
    char* Finish(char* out);

    // The text fed is the rest of another one, from where that one was
    // AsAtStart(): what begins it is not front matter. Call before any Feed.
    void ContinuesText();

    // With KeepTemplates: the names of the templates defined in the text
    // ("{{ define "name" }}", "{% macro name() %}") whose body passes
    // unchanged, as FindKeptDefinitions finds them. Call before any Feed.
    void KeepDefinitions(std::vector<std::string> names);

    // Characters gone through so far in the current text, held-back bytes not
    // included. Finish does not reset it.
    std::size_t Consumed() const { return consumed_; }

    // Whether the text fed so far ends where a new text would begin: outside
    // tags, references, raw text content and other page code, with nothing
    // held back. What follows then converts exactly as a new encoder converts
    // it (the offsets it tells the observer aside, which count from where each
    // began).
    bool AsAtStart() const {
        return !inTag_ && !inReference_ && !afterTagStep_ && pass_ == TPass::None &&
               nameState_ == TNameState::Done && link_ == TLink::None && carryLength_ == 0;
    }

private:
    enum class TNameState : std::uint8_t { Done, AfterOpen, Reading };
    // What the name of the tag being read makes of it: nothing, a DOCTYPE, a
    // raw text element (nameElement_ tells which), or, in a tag that began
    // "<!", the beginning of a comment or a CDATA section.
    enum class TNameKind : std::uint8_t { Other, Doctype, RawText, Comment, Cdata };
    // Content that passes unchanged up to its end: raw text content (of the
    // element passElement_), a comment, a processing instruction, a CDATA
    // section or a template expression.
    enum class TPass : std::uint8_t {
        None,
        RawText,
        Comment,
        Instruction,
        Cdata,
        Template,
        Block,
        FrontMatter
    };
    // Reading a template tag's first word: not, before it (trim marks and
    // blanks), in it, or after it, where a condition of the block it names
    // is looked at.
    enum class TWordState : std::uint8_t { None, Before, Reading, After };
    // What a template tag does to the block it is in, once it ends.
    enum class TTagAction : std::uint8_t { None, Open, Close };

    // Both Feeds and both Finishes: out is the string to append to, or null to
    // write at o_ (encoder.cpp).
    void FeedPiece(std::string_view piece, std::string* out);
    void FinishText(std::string* out);

    // The bulk loops and the block driver that picks one for each state (bulk.cpp).
    void Convert(const unsigned char* p, const unsigned char* end, bool atEnd, std::string* out,
                 const unsigned char** stoppedAt);
    const unsigned char* RunFast(const unsigned char* p, const unsigned char* end,
                                 const unsigned char* limit);
    struct TFastWalk; // the fast loop's parts: the text, the tags, and the switch between
    void WalkText(TFastWalk& walk);
    void WalkDenseText(TFastWalk& walk);
    void OpenTagInWindow(TFastWalk& walk, const unsigned char* at);
    void WalkTag(TFastWalk& walk);
    bool MayOpenTemplate(const TFastWalk& walk, const unsigned char* at) const;
    bool ReadName(const unsigned char* p, const unsigned char* limit);
    const unsigned char* RunText(const unsigned char* p, const unsigned char* end,
                                 const unsigned char* limit, bool atEnd);
    const unsigned char* RunTag(const unsigned char* p, const unsigned char* end,
                                const unsigned char* limit, bool atEnd);
    const unsigned char* RunName(const unsigned char* p, const unsigned char* end);
    const unsigned char* RunReference(const unsigned char* p, const unsigned char* end);
    const unsigned char* RunPass(const unsigned char* p, const unsigned char* end);

    // One character through the steps, and the states they keep (encoder.cpp).
    // next is the byte after the character, 0 at the end of the text; it
    // matters only for a '<' and, with KeepTemplates, a '{'.
    bool NeedsNext(unsigned char b) const;
    void Step(char32_t cp, const unsigned char* bytes, unsigned length, unsigned next);
    bool OpensTemplate(char32_t cp, unsigned next) const;
    void BeginTemplate(char32_t cp, unsigned next);
    void OpenTag(unsigned next);
    void TagCharacter(char32_t cp);
    bool InQuotes() const;
    bool ConvertsInTag() const;
    void UpdateName(char32_t cp);
    void UpdateDeclarationName(char32_t cp);
    void BeginPass(TPass pass, std::uint8_t matched);
    void BeginPassAfterTag();
    void BeginRawText();
    bool ScriptTag() const;
    void FollowType(char32_t cp, TTagPart before);
    void EndType();
    void TypeCharacter(char32_t cp);
    void HoldJson(const unsigned char* bytes, unsigned length);
    void ReleaseJson(std::size_t endTagLength);
    void PassHeld(TPlainIn where);
    void Write(std::string_view text);
    bool StepPass(char32_t cp, const unsigned char* bytes, unsigned length);

    // Template blocks and front matter (templates.cpp).
    bool StepExpression(char32_t cp);
    void WatchTag(char32_t cp);
    void WordEnded(char32_t cp);
    void WatchCondition(char32_t cp);
    void WatchDefinition(char32_t cp);
    char TagOpener() const;
    void EndExpression();
    void StepBlock(char32_t cp);
    void StepRawBlock(char32_t cp);
    bool StepFrontMatter(char32_t cp, const unsigned char* at);
    bool OpensFrontMatter(char32_t cp, unsigned next, const unsigned char* at);
    bool OpeningFrontMatter() const;
    bool InTemplateCode() const;
    void TellOpen();
    void TellUnclosed();
    std::string_view Why() const;
    std::uint64_t OffsetOf(const unsigned char* at) const;
    unsigned char PassStop() const;

    // Output into buffer_ (tables.h).
    void PutBytes(const unsigned char* bytes, unsigned length);
    void PutReference(char32_t cp);

    // What the observer is told, and the links (encoder.cpp).
    void Plain(const unsigned char* at);
    void PutTagCharacter(char32_t cp, const unsigned char* bytes, unsigned length, TTagPart before,
                         bool tagStep);
    bool PutLinkCharacter(char32_t cp, const unsigned char* bytes, TTagPart before);
    void EndLink();

    TConvertOptions options_;
    TConvertObserver* observer_;
    std::size_t consumed_ = 0;

    // Where the bytes being converted stand in the text: the byte at
    // inputBase_ is at offset inputOffset_. fed_ counts the bytes of all Feeds.
    const unsigned char* inputBase_ = nullptr;
    std::uint64_t inputOffset_ = 0;
    std::uint64_t fed_ = 0;

    // Links: the last word of the attribute's name being read (its first
    // letters, lower case; longer than "href" counts as no match), and whether
    // a blank ended it; whether the value about to begin is an href's.
    char attribute_[4] = {};
    std::uint8_t attributeLength_ = 0;
    bool attributeEnded_ = false;
    bool href_ = false;
    // The href value being read: not a link, the start of its scheme held
    // back until it is known, or a link written as references; the quote that
    // ends it; whether a reference in it is open.
    enum class TLink : std::uint8_t { None, Scheme, Value };
    TLink link_ = TLink::None;
    char linkQuote_ = 0;
    bool linkReference_ = false;
    unsigned char scheme_[7] = {};
    std::uint8_t schemeLength_ = 0;
    std::uint64_t schemeOffset_ = 0;

    // The two pieces of state of the pass, and where in an iteration it is:
    // afterTagStep_ is true between the tag step and the reference close.
    bool inTag_ = false;
    bool inReference_ = false;
    bool afterTagStep_ = false;

    // The tag being read: whether it began "<!", and, when it did not, where
    // in it the last character stands.
    bool declaration_ = false;
    TTagPart part_ = TTagPart::Open;

    // The name of the tag being read: the characters after its '<' (after
    // "<!" in a declaration), letters in lower case in an element's name.
    TNameState nameState_ = TNameState::Done;
    std::uint8_t nameLength_ = 0;
    char name_[9] = {};
    TNameKind nameKind_ = TNameKind::Other;
    std::uint8_t nameElement_ = 0;

    // Content that passes unchanged: which kind, and how far its end was
    // matched (for raw text, how much of "</name"; for a comment, which state
    // of its end; for a processing instruction, 1 after a '?'; for CDATA, the
    // ']'s; for a template, 1 after the first character of its end, 2 before
    // the second character of its beginning). 0 is always the state in which
    // a character outside PassStop() changes nothing.
    TPass pass_ = TPass::None;
    std::uint8_t passMatched_ = 0;
    std::uint8_t passElement_ = 0;
    char templateEnd_[2] = {};

    // With KeepTemplates. The first word of the template tag being read, and
    // what it does; the block it would open.
    TWordState wordState_ = TWordState::None;
    std::uint8_t wordLength_ = 0;
    char word_[17] = {}; // tables::kMaxTemplateWord
    TTagAction tagAction_ = TTagAction::None;
    std::uint8_t tagBlock_ = 0;
    // The name a "define" or "macro" tag defines, and the quote it is in
    // (' ' for a word, 0 before it); the names of those kept.
    char definition_[64] = {};
    std::uint8_t definitionLength_ = 0;
    char definitionQuote_ = 0;
    std::vector<std::string> keptDefinitions_;
    // The block whose body passes: which, how deep in blocks of its name,
    // and whether a template expression of the body is being read.
    std::uint8_t block_ = 0;
    std::uint32_t blockDepth_ = 0;
    bool blockInner_ = false;
    // Front matter: the character of its lines of three ('-', '+'; 0 for a
    // JSON object), the one of the end line being matched, and for JSON, how
    // deep in braces it is.
    char frontDelimiter_ = 0;
    char frontClose_ = 0;
    std::uint32_t frontDepth_ = 0;
    // Where the outermost template expression, block or front matter that
    // passes began, and whether the observer was told.
    std::uint64_t openAt_ = 0;
    bool openTold_ = false;

    // The script tag being read: the last word of the attribute's name (as
    // for links), whether the value about to begin is its type's, the type's
    // value being read (lower case; longer than the longest type looked for
    // counts as none), and whether the first type was read. Then whether its
    // content is a JSON data block, held back in held_ (the first byte of it
    // at offset heldFrom_) until its end tag.
    char typeName_[5] = {};
    std::uint8_t typeNameLength_ = 0;
    bool typeNameEnded_ = false;
    bool typeNext_ = false;
    bool typeReading_ = false;
    bool typeDone_ = false;
    bool jsonType_ = false;
    char typeValue_[24] = {};
    std::uint8_t typeValueLength_ = 0;
    bool typeGap_ = false; // a blank after the value's first characters
    bool holdJson_ = false;
    std::string held_;
    std::uint64_t heldFrom_ = 0;

    // Bytes that the last piece cut off: a UTF-8 sequence, or a '<' (or with
    // KeepTemplates a '{') whose next byte decides what it opens.
    unsigned char carry_[4] = {};
    std::uint8_t carryLength_ = 0;

    // Where output is written. A string's output is converted a block of
    // input at a time into this buffer, which has room for the longest result
    // and some slack, then appended to the string at once.
    std::unique_ptr<char[]> buffer_;
    char* o_ = nullptr;
    // The string output is appended to, or null when written at o_.
    std::string* out_ = nullptr;
};

} // namespace quillaby
