// With KeepTemplates: the first words of template tags, the blocks whose body
// passes unchanged, and front matter (convert.h says what passes).
#include "convert/tables.h"

#include <algorithm>
#include <utility>

namespace quillaby {

namespace {

// The states of front matter, in passMatched_. kFrontLine, inside a line, is
// the one in which only a line feed changes anything.
enum TFrontState : std::uint8_t {
    kFrontLine,
    // Its opening line: nothing read yet, one to three of its characters, a
    // word after them, blanks.
    kFrontStart,
    kFrontOpen1,
    kFrontOpen2,
    kFrontOpen3,
    kFrontWord,
    kFrontOpenBlanks,
    // A line of it: at its start, one to three characters of an end, blanks
    // after them.
    kFrontLineStart,
    kFrontClose1,
    kFrontClose2,
    kFrontClose3,
    kFrontCloseBlanks,
    // A JSON object: outside strings, inside one, after a '\' outside or
    // inside one.
    kFrontJson,
    kFrontJsonString,
    kFrontJsonEscape,
    kFrontJsonStringEscape,
};

// The states of a template expression, in passMatched_: as in convert.h, and
// kExpressionWatch while its tag's first word or a condition after it is read.
constexpr std::uint8_t kExpressionAfterEnd1 = 1;
constexpr std::uint8_t kExpressionBegin2 = 2;
constexpr std::uint8_t kExpressionWatch = 3;

// The states of a raw block's body: in its text, after '{', after "{%" (and
// trim marks and blanks), in the end word, after it, after its '%'.
enum TRawState : std::uint8_t {
    kRawText,
    kRawBrace,
    kRawTag,
    kRawWord,
    kRawAfterWord,
    kRawPercent,
};

bool IsBlank(char32_t c) {
    return c < 0x80 && ascii::IsBlank(c);
}

} // namespace

void TReferenceEncoder::ContinuesText() {
    if (pass_ == TPass::FrontMatter) {
        BeginPass(TPass::None, 0);
    }
}

std::uint64_t TReferenceEncoder::OffsetOf(const unsigned char* at) const {
    return inputOffset_ + static_cast<std::uint64_t>(at - inputBase_);
}

// Why an '@' written as itself stays plain, for the observer.
std::string_view TReferenceEncoder::Why() const {
    switch (pass_) {
    case TPass::Template:
        return "template expression";
    case TPass::Block:
        return tables::kTemplateBlocks[block_].Why;
    case TPass::FrontMatter:
        return "front matter";
    default:
        return {};
    }
}

// A character of a template expression ("{{", "{%", "{#", "<%" up to its
// end), the outermost or one in a block's body. Returns true for the last
// character of its end.
bool TReferenceEncoder::StepExpression(char32_t cp) {
    if (passMatched_ == kExpressionBegin2) {
        // The second character of the beginning counts for nothing, but after
        // "{%" or "{{" the tag's first word is read.
        wordState_ = TagOpener() != 0 ? TWordState::Before : TWordState::None;
        wordLength_ = 0;
        tagAction_ = TTagAction::None;
        passMatched_ = wordState_ != TWordState::None ? kExpressionWatch : 0;
        return false;
    }
    if (passMatched_ == kExpressionAfterEnd1 && cp == static_cast<unsigned char>(templateEnd_[1])) {
        return true;
    }
    if (wordState_ != TWordState::None) {
        WatchTag(cp);
    }
    passMatched_ = cp == static_cast<unsigned char>(templateEnd_[0]) ? kExpressionAfterEnd1
                   : wordState_ != TWordState::None                  ? kExpressionWatch
                                                                     : 0;
    return false;
}

// The character after the '{' of the "{%" or "{{" tag being read, or 0 for
// another template expression.
char TReferenceEncoder::TagOpener() const {
    return templateEnd_[1] != '}'   ? 0
           : templateEnd_[0] == '}' ? '{'
           : templateEnd_[0] == '%' ? '%'
                                    : 0;
}

// A character of a "{%" or "{{" tag while its first word, or a condition
// after it, is read.
void TReferenceEncoder::WatchTag(char32_t cp) {
    static_assert(sizeof word_ == tables::kMaxTemplateWord);
    switch (wordState_) {
    case TWordState::Before:
        if (tables::IsTrimMark(cp) || IsBlank(cp)) {
            return;
        }
        if (!tables::InTemplateWord(cp)) {
            wordState_ = TWordState::None;
            return;
        }
        wordState_ = TWordState::Reading;
        [[fallthrough]];
    case TWordState::Reading:
        if (!tables::InTemplateWord(cp)) {
            WordEnded(cp);
        } else if (wordLength_ < sizeof word_) {
            word_[wordLength_++] = static_cast<char>(cp);
        } else {
            wordLength_ = sizeof word_ + 1; // longer than any word looked for
        }
        return;
    case TWordState::After:
        WatchCondition(cp);
        return;
    case TWordState::None:
        return;
    }
}

// The tag's first word is read (cp is the character after it): what the tag
// does, outside blocks or to the block whose body it is in.
void TReferenceEncoder::WordEnded(char32_t cp) {
    const std::string_view word =
        wordLength_ <= sizeof word_ ? std::string_view(word_, wordLength_) : std::string_view();
    wordState_ = TWordState::None;
    tagAction_ = TTagAction::None;
    const char opener = TagOpener();
    tables::TBlockIf condition = tables::TBlockIf::Always;
    if (pass_ == TPass::Template) {
        const std::size_t block = tables::FindTemplateBlock(word, opener);
        if (block == tables::kNoTemplateBlock) {
            return;
        }
        tagBlock_ = static_cast<std::uint8_t>(block);
        condition = tables::kTemplateBlocks[block].If;
    } else {
        const tables::TTemplateBlock& block = tables::kTemplateBlocks[block_];
        if (opener != block.Opener) {
            return;
        }
        if (word == block.End) {
            tagAction_ = TTagAction::Close;
            return;
        }
        if (!tables::NestsIn(block, word)) {
            return;
        }
        tagBlock_ = block_;
        // A definition inside one nests whatever its name.
        condition = block.If == tables::TBlockIf::Kept ? tables::TBlockIf::Always : block.If;
    }
    // A definition opens one only once its name is known to be kept.
    tagAction_ = condition == tables::TBlockIf::Kept ? TTagAction::None : TTagAction::Open;
    if (condition != tables::TBlockIf::Always) {
        wordState_ = TWordState::After;
        definitionLength_ = 0;
        definitionQuote_ = 0;
        WatchCondition(cp);
    }
}

// After the first word of a tag that opens a block only on a condition.
void TReferenceEncoder::WatchCondition(char32_t cp) {
    if (tables::kTemplateBlocks[tagBlock_].If == tables::TBlockIf::Kept) {
        WatchDefinition(cp);
        return;
    }
    if (tables::kTemplateBlocks[tagBlock_].If == tables::TBlockIf::NoEquals) {
        if (cp == '=') {
            tagAction_ = TTagAction::None;
            wordState_ = TWordState::None;
        }
        return;
    }
    if (IsBlank(cp)) {
        return;
    }
    if (cp == '"' || cp == '\'') {
        tagAction_ = TTagAction::None;
    }
    wordState_ = TWordState::None;
}

// After "define" or "macro": the name defined, in quotes ("{{ define "x" }}")
// or a word ("{% macro x() %}"). The block opens when it is one of those kept.
void TReferenceEncoder::WatchDefinition(char32_t cp) {
    if (definitionQuote_ == 0) {
        if (IsBlank(cp)) {
            return;
        }
        if (cp == '"' || cp == '`') {
            definitionQuote_ = static_cast<char>(cp);
            return;
        }
        if (!tables::InTemplateWord(cp)) {
            wordState_ = TWordState::None;
            return;
        }
        definitionQuote_ = ' '; // a word
    }
    const bool ends = definitionQuote_ == ' ' ? !tables::InTemplateWord(cp)
                                              : cp == static_cast<unsigned char>(definitionQuote_);
    if (!ends) {
        if (definitionLength_ < sizeof definition_ && cp < 0x80) {
            definition_[definitionLength_++] = static_cast<char>(cp);
        } else {
            definitionLength_ = sizeof definition_ + 1; // none of those kept
        }
        return;
    }
    const std::string_view name(definition_,
                                std::min<std::size_t>(definitionLength_, sizeof definition_));
    const bool kept =
        definitionLength_ <= sizeof definition_ &&
        std::find(keptDefinitions_.begin(), keptDefinitions_.end(), name) != keptDefinitions_.end();
    tagAction_ = kept ? TTagAction::Open : TTagAction::None;
    wordState_ = TWordState::None;
}

void TReferenceEncoder::KeepDefinitions(std::vector<std::string> names) {
    keptDefinitions_ = std::move(names);
}

// A template expression ended: the outermost one may open a block, one in a
// block's body may open another of its name or end one.
void TReferenceEncoder::EndExpression() {
    wordState_ = TWordState::None;
    const TTagAction action = std::exchange(tagAction_, TTagAction::None);
    if (pass_ == TPass::Template) {
        if (action == TTagAction::Open) {
            BeginPass(TPass::Block, 0);
            block_ = tagBlock_;
            blockDepth_ = 1;
            blockInner_ = false;
        } else {
            BeginPass(TPass::None, 0);
        }
        return;
    }
    blockInner_ = false;
    passMatched_ = 0;
    if (action == TTagAction::Open) {
        ++blockDepth_;
    } else if (action == TTagAction::Close && --blockDepth_ == 0) {
        BeginPass(TPass::None, 0);
    }
}

// A character of a block's body, or of the tag that ends it.
void TReferenceEncoder::StepBlock(char32_t cp) {
    if (tables::kTemplateBlocks[block_].Raw) {
        StepRawBlock(cp);
        return;
    }
    if (blockInner_) {
        if (StepExpression(cp)) {
            EndExpression();
        }
        return;
    }
    if (passMatched_ == 1 && (cp == '{' || cp == '%' || cp == '#')) {
        // A template expression of the body.
        blockInner_ = true;
        templateEnd_[0] = static_cast<char>(cp == '{' ? '}' : cp);
        templateEnd_[1] = '}';
        passMatched_ = kExpressionBegin2;
        StepExpression(cp);
        return;
    }
    passMatched_ = cp == '{' ? 1 : 0;
}

// A character of a raw block's body: only its end tag is looked for.
void TReferenceEncoder::StepRawBlock(char32_t cp) {
    const std::string_view end = tables::kTemplateBlocks[block_].End;
    switch (passMatched_) {
    case kRawBrace:
        if (cp == '%') {
            passMatched_ = kRawTag;
            return;
        }
        break;
    case kRawTag:
        if (tables::IsTrimMark(cp) || IsBlank(cp)) {
            return;
        }
        if (cp == static_cast<unsigned char>(end[0])) {
            passMatched_ = kRawWord;
            wordLength_ = 1;
            return;
        }
        break;
    case kRawWord:
        if (wordLength_ < end.size()) {
            if (cp == static_cast<unsigned char>(end[wordLength_])) {
                ++wordLength_;
                return;
            }
            break;
        }
        [[fallthrough]];
    case kRawAfterWord:
        if (tables::IsTrimMark(cp) || IsBlank(cp)) {
            passMatched_ = kRawAfterWord;
            return;
        }
        if (cp == '%') {
            passMatched_ = kRawPercent;
            return;
        }
        break;
    case kRawPercent:
        if (cp == '}') {
            BeginPass(TPass::None, 0);
            return;
        }
        break;
    default:
        break;
    }
    passMatched_ = cp == '{' ? kRawBrace : kRawText;
}

// Whether what may begin front matter is being read: the steps still look
// at each character as they would outside it.
bool TReferenceEncoder::OpeningFrontMatter() const {
    return pass_ == TPass::FrontMatter && passMatched_ >= kFrontStart &&
           passMatched_ <= kFrontOpenBlanks;
}

// Whether the text fed so far ends inside a template expression, block or
// front matter.
bool TReferenceEncoder::InTemplateCode() const {
    return pass_ == TPass::Template || pass_ == TPass::Block ||
           (pass_ == TPass::FrontMatter && !OpeningFrontMatter());
}

// Tells the observer where the outermost one that the text fed so far ends
// in began, once.
void TReferenceEncoder::TellOpen() {
    if (observer_ != nullptr && !openTold_ && InTemplateCode()) {
        observer_->OpenAt(openAt_);
        openTold_ = true;
    }
}

// At the end of the text: what it ends in, if anything, has no end. Front
// matter whose end line the text ends in is whole.
void TReferenceEncoder::TellUnclosed() {
    if (observer_ == nullptr || !InTemplateCode() ||
        (pass_ == TPass::FrontMatter &&
         (passMatched_ == kFrontClose3 || passMatched_ == kFrontCloseBlanks))) {
        return;
    }
    TellOpen();
    observer_->Unclosed(Why());
}

// At the start of the text, a '{' that opens no template expression: JSON
// front matter.
bool TReferenceEncoder::OpensFrontMatter(char32_t cp, unsigned next, const unsigned char* at) {
    if (passMatched_ != kFrontStart || cp != '{' || OpensTemplate(cp, next)) {
        return false;
    }
    openAt_ = OffsetOf(at);
    frontDelimiter_ = 0;
    frontDepth_ = 1;
    passMatched_ = kFrontJson;
    return true;
}

// A character of front matter, or of what may begin it. Returns false for a
// character that shows there is none; the steps then take it.
bool TReferenceEncoder::StepFrontMatter(char32_t cp, const unsigned char* at) {
    const bool blank = IsBlank(cp) && cp != '\n';
    switch (passMatched_) {
    case kFrontStart:
        if (cp == 0xFEFF && consumed_ == 1) {
            return true; // a byte-order mark, the text's first character
        }
        if (cp != '-' && cp != '+') {
            break;
        }
        frontDelimiter_ = static_cast<char>(cp);
        passMatched_ = kFrontOpen1;
        openAt_ = OffsetOf(at);
        return true;
    case kFrontOpen1:
    case kFrontOpen2:
        if (cp != static_cast<unsigned char>(frontDelimiter_)) {
            break;
        }
        ++passMatched_;
        return true;
    case kFrontOpen3:
    case kFrontWord:
    case kFrontOpenBlanks:
        if (cp == '\n') {
            passMatched_ = kFrontLineStart;
            return true;
        }
        if (blank) {
            passMatched_ = kFrontOpenBlanks;
            return true;
        }
        if (passMatched_ != kFrontOpenBlanks && frontDelimiter_ == '-' && ascii::IsLetter(cp)) {
            passMatched_ = kFrontWord;
            return true;
        }
        break;
    case kFrontLineStart:
        if (cp == static_cast<unsigned char>(frontDelimiter_) ||
            (frontDelimiter_ == '-' && cp == '.')) {
            frontClose_ = static_cast<char>(cp);
            passMatched_ = kFrontClose1;
            return true;
        }
        passMatched_ = cp == '\n' ? kFrontLineStart : kFrontLine;
        return true;
    case kFrontClose1:
    case kFrontClose2:
        if (cp == static_cast<unsigned char>(frontClose_)) {
            ++passMatched_;
            return true;
        }
        passMatched_ = cp == '\n' ? kFrontLineStart : kFrontLine;
        return true;
    case kFrontClose3:
    case kFrontCloseBlanks:
        if (cp == '\n') {
            BeginPass(TPass::None, 0); // its end, line feed included
        } else {
            passMatched_ = blank ? kFrontCloseBlanks : kFrontLine;
        }
        return true;
    case kFrontLine:
        if (cp == '\n') {
            passMatched_ = kFrontLineStart;
        }
        return true;
    case kFrontJson:
        if (cp == '{') {
            ++frontDepth_;
        } else if (cp == '}' && --frontDepth_ == 0) {
            BeginPass(TPass::None, 0);
        } else if (cp == '"') {
            passMatched_ = kFrontJsonString;
        } else if (cp == '\\') {
            passMatched_ = kFrontJsonEscape;
        }
        return true;
    case kFrontJsonString:
        passMatched_ = cp == '"'    ? kFrontJson
                       : cp == '\\' ? kFrontJsonStringEscape
                                    : kFrontJsonString;
        return true;
    case kFrontJsonEscape:
        passMatched_ = kFrontJson;
        return true;
    case kFrontJsonStringEscape:
        passMatched_ = kFrontJsonString;
        return true;
    default:
        return true;
    }
    BeginPass(TPass::None, 0); // no front matter
    return false;
}

} // namespace quillaby

namespace quillaby {

namespace {

// A "{{ ... }}" or "{% ... %}" tag of a whole text: where it begins and ends
// (npos for no end), the character after its '{', its first word, and what
// follows the word: a name in quotes or a word, and whether a '(' does.
struct TTag {
    std::size_t Begin = 0;
    std::size_t End = std::string_view::npos;
    char Opener = 0;
    std::string_view Word;
    std::string_view Name;
    bool Call = false;
};

TTag ReadTag(std::string_view text, std::size_t i) {
    TTag tag;
    tag.Begin = i;
    tag.Opener = text[i + 1];
    const std::size_t close = text.find(tag.Opener == '%' ? "%}" : "}}", i + 2);
    if (close == std::string_view::npos) {
        return tag;
    }
    tag.End = close + 2;
    const auto skip = [&](std::size_t k, auto keep) {
        while (k < close && keep(static_cast<unsigned char>(text[k]))) {
            ++k;
        }
        return k;
    };
    const auto word = [](unsigned char c) { return tables::InTemplateWord(c); };
    const auto blank = [](unsigned char c) { return ascii::IsBlank(c); };
    std::size_t k =
        skip(i + 2, [](unsigned char c) { return tables::IsTrimMark(c) || ascii::IsBlank(c); });
    std::size_t w = skip(k, word);
    tag.Word = text.substr(k, w - k);
    tag.Call = w < close && text[w] == '(';
    k = skip(w, blank);
    if (k < close && (text[k] == '"' || text[k] == '`')) {
        const std::size_t quote = text.find(text[k], k + 1);
        if (quote < close) {
            tag.Name = text.substr(k + 1, quote - k - 1);
        }
    } else {
        tag.Name = text.substr(k, skip(k, word) - k);
    }
    return tag;
}

// The content of the script and style elements of a text: from the '>' of
// each start tag to its end tag, found as the encoder finds them.
std::vector<std::pair<std::size_t, std::size_t>> RawTextSpans(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        c = static_cast<char>(ascii::ToLower(static_cast<unsigned char>(c)));
    }
    std::vector<std::pair<std::size_t, std::size_t>> spans;
    for (std::size_t i = lower.find('<'); i != std::string::npos; i = lower.find('<', i + 1)) {
        for (const std::string_view name :
             {std::string_view("script"), std::string_view("style")}) {
            const std::size_t after = i + 1 + name.size();
            if (lower.compare(i + 1, name.size(), name) != 0 || after >= lower.size() ||
                !tables::EndsName(static_cast<unsigned char>(lower[after]))) {
                continue;
            }
            const std::size_t begin = lower.find('>', after);
            if (begin == std::string::npos) {
                return spans;
            }
            const std::size_t end = lower.find("</" + std::string(name), begin);
            spans.emplace_back(begin + 1, end == std::string::npos ? lower.size() : end);
            i = spans.back().second;
        }
    }
    return spans;
}

} // namespace

std::vector<TKeptDefinition> FindKeptDefinitions(std::string_view text) {
    const auto spans = RawTextSpans(text);
    const auto inRawText = [&](std::size_t at) {
        return std::any_of(spans.begin(), spans.end(),
                           [at](const auto& span) { return at >= span.first && at < span.second; });
    };
    std::vector<TTag> tags;
    for (std::size_t i = text.find('{'); i != std::string_view::npos; i = text.find('{', i + 1)) {
        if (i + 1 < text.size() && (text[i + 1] == '{' || text[i + 1] == '%')) {
            tags.push_back(ReadTag(text, i));
            if (tags.back().End == std::string_view::npos) {
                break;
            }
            i = tags.back().End - 1;
        }
    }
    // The names used, in script or style content and elsewhere.
    std::vector<std::string_view> usedInRawText;
    std::vector<std::string_view> usedElsewhere;
    for (const TTag& tag : tags) {
        std::string_view used;
        if (tag.Opener == '{' && (tag.Word == "template" || tag.Word == "block")) {
            used = tag.Name;
        } else if (tag.Opener == '{' && tag.Call) {
            used = tag.Word; // a macro called
        } else if (tag.Opener == '%' && tag.Word == "call") {
            used = tag.Name;
        }
        if (!used.empty()) {
            (inRawText(tag.Begin) ? usedInRawText : usedElsewhere).push_back(used);
        }
    }
    const auto contains = [](const std::vector<std::string_view>& names, std::string_view name) {
        return std::find(names.begin(), names.end(), name) != names.end();
    };
    std::vector<TKeptDefinition> kept;
    for (std::size_t t = 0; t < tags.size(); ++t) {
        const TTag& tag = tags[t];
        const std::size_t row = tag.End == std::string_view::npos
                                    ? tables::kNoTemplateBlock
                                    : tables::FindTemplateBlock(tag.Word, tag.Opener);
        if (row == tables::kNoTemplateBlock ||
            tables::kTemplateBlocks[row].If != tables::TBlockIf::Kept || tag.Name.empty()) {
            continue;
        }
        if (std::any_of(tag.Name.begin(), tag.Name.end(),
                        [](char c) { return static_cast<unsigned char>(c) >= 0x80; })) {
            continue; // an encoder keeps names of ASCII characters only
        }
        if (contains(usedInRawText, tag.Name)) {
            kept.push_back({std::string(tag.Name), tag.Begin, true});
            continue;
        }
        if (contains(usedElsewhere, tag.Name)) {
            continue;
        }
        // Used by other files: kept unless its body holds a tag.
        const tables::TTemplateBlock& block = tables::kTemplateBlocks[row];
        std::size_t depth = 1;
        std::size_t bodyEnd = text.size();
        for (std::size_t u = t + 1; u < tags.size() && tags[u].End != std::string_view::npos; ++u) {
            if (tags[u].Opener != block.Opener) {
                continue;
            }
            if (tables::NestsIn(block, tags[u].Word)) {
                ++depth;
            } else if (tags[u].Word == block.End && --depth == 0) {
                bodyEnd = tags[u].Begin;
                break;
            }
        }
        bool holdsTag = false;
        for (std::size_t i = tag.End; i + 1 < bodyEnd && !holdsTag; ++i) {
            const auto next = static_cast<unsigned char>(text[i + 1]);
            holdsTag = text[i] == '<' && (ascii::IsLetter(next) || next == '/');
        }
        if (!holdsTag) {
            kept.push_back({std::string(tag.Name), tag.Begin, false});
        }
    }
    return kept;
}

} // namespace quillaby
