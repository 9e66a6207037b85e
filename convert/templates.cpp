// With KeepTemplates: the first words of template tags, the blocks whose body
// passes unchanged, and front matter (convert.h says what passes).
#include "convert/tables.h"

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
        // "{%" the tag's first word is read.
        wordState_ = templateEnd_[0] == '%' ? TWordState::Before : TWordState::None;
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

// A character of a "{%" tag while its first word, or a condition after it,
// is read.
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
    if (pass_ == TPass::Template) {
        const std::size_t block = tables::FindTemplateBlock(word);
        if (block == tables::kNoTemplateBlock) {
            return;
        }
        tagBlock_ = static_cast<std::uint8_t>(block);
    } else {
        const tables::TTemplateBlock& block = tables::kTemplateBlocks[block_];
        if (word == block.End) {
            tagAction_ = TTagAction::Close;
            return;
        }
        if (word != block.Name) {
            return;
        }
        tagBlock_ = block_;
    }
    tagAction_ = TTagAction::Open;
    if (tables::kTemplateBlocks[tagBlock_].If != tables::TBlockIf::Always) {
        wordState_ = TWordState::After;
        WatchCondition(cp);
    }
}

// After the first word of a tag that opens a block only on a condition.
void TReferenceEncoder::WatchCondition(char32_t cp) {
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
