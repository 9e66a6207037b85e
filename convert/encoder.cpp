// The encoder's steps and states, one character at a time, and the entry
// points. The bulk loops that take runs of characters at once are in bulk.cpp.
#include "convert/json.h"
#include "convert/tables.h"
#include "convert/utf8.h"

#include <algorithm>

namespace quillaby {

TReferenceEncoder::TReferenceEncoder(const TConvertOptions& options, TConvertObserver* observer)
    : options_(options), observer_(observer), buffer_(new char[tables::kBufferSize]) {
    if (options.KeepTemplates) {
        BeginPass(TPass::FrontMatter, 1); // what may begin front matter
    }
}

namespace {

// The states of a comment's end, as a browser reads it: in its text, just
// after "<!--" or "<!---", after one '-', after two or more, after "--!".
enum TCommentState : std::uint8_t {
    kCommentText,
    kCommentStart,
    kCommentStartDash,
    kCommentDash,
    kCommentDashes,
    kCommentBang,
    kCommentEnded,
};

constexpr std::uint8_t NextCommentState(std::uint8_t state, char32_t c) {
    switch (c) {
    case '-':
        return state == kCommentText || state == kCommentBang ? kCommentDash
               : state == kCommentStart                       ? kCommentStartDash
                                                              : kCommentDashes;
    case '>':
        return state == kCommentText || state == kCommentDash ? kCommentText : kCommentEnded;
    case '!':
        return state == kCommentDashes ? kCommentBang : kCommentText;
    default:
        return kCommentText;
    }
}

} // namespace

void TReferenceEncoder::UpdateName(char32_t cp) {
    if (nameState_ == TNameState::AfterOpen) {
        nameState_ = TNameState::Reading;
        if (declaration_) {
            return; // the '!'
        }
    }
    if (declaration_) {
        UpdateDeclarationName(cp);
        return;
    }
    if (ascii::IsLetter(cp)) {
        if (nameLength_ < sizeof name_) {
            name_[nameLength_] = static_cast<char>(ascii::ToLower(cp));
            ++nameLength_;
        } else {
            nameLength_ = sizeof name_ + 1; // longer than any name looked for
        }
        return;
    }
    nameState_ = TNameState::Done;
    nameKind_ = TNameKind::Other;
    if (cp < 0x80 && tables::EndsName(cp) && nameLength_ <= sizeof name_) {
        const std::size_t element = tables::FindRawTextElement({name_, nameLength_});
        if (element != tables::kNoRawTextElement) {
            nameKind_ = TNameKind::RawText;
            nameElement_ = static_cast<std::uint8_t>(element);
        }
    }
}

// After "<!": "--" begins a comment and "[CDATA[" a CDATA section; "doctype"
// (any case) followed by a character that is not a letter names a DOCTYPE.
void TReferenceEncoder::UpdateDeclarationName(char32_t cp) {
    constexpr std::string_view kComment = "--";
    constexpr std::string_view kCdata = "[CDATA[";
    constexpr std::string_view kDoctype = "doctype";
    const std::string_view before(name_, nameLength_);
    bool doctype = before.size() <= kDoctype.size();
    for (std::size_t i = 0; i < before.size() && doctype; ++i) {
        doctype = ascii::ToLower(before[i]) == kDoctype[i];
    }
    nameState_ = TNameState::Done; // unless what comes keeps the name going
    if (doctype && before.size() == kDoctype.size() && !ascii::IsLetter(cp)) {
        nameKind_ = TNameKind::Doctype;
        return;
    }
    if (cp >= 0x80 || nameLength_ == sizeof name_) {
        return;
    }
    name_[nameLength_++] = static_cast<char>(cp);
    const std::string_view name(name_, nameLength_);
    if (name == kComment || name == kCdata) {
        nameKind_ = name == kComment ? TNameKind::Comment : TNameKind::Cdata;
    } else if ((doctype && ascii::IsLetter(cp)) || kComment.starts_with(name) ||
               kCdata.starts_with(name)) {
        nameState_ = TNameState::Reading;
    }
}

void TReferenceEncoder::BeginPass(TPass pass, std::uint8_t matched) {
    pass_ = pass;
    passMatched_ = matched;
}

// After the tag that just closed: the content of a raw text element begins,
// held back when it is a JSON data block.
void TReferenceEncoder::BeginRawText() {
    if (nameKind_ == TNameKind::RawText) {
        BeginPass(TPass::RawText, 0);
        passElement_ = nameElement_;
        if (ScriptTag()) {
            EndType();
            holdJson_ = jsonType_;
            typeNameLength_ = 0;
            typeNameEnded_ = typeNext_ = typeReading_ = typeDone_ = jsonType_ = false;
        }
    }
}

// A character of a script tag: follows its first type attribute.
void TReferenceEncoder::FollowType(char32_t cp, TTagPart before) {
    const TTagPart after = part_;
    if (typeDone_) {
        return;
    }
    if (typeReading_) {
        if (after != before) {
            EndType(); // the character after the value
        } else {
            TypeCharacter(cp);
        }
        return;
    }
    if (after == TTagPart::Name) {
        const bool blank = cp < 0x80 && ascii::IsBlank(cp);
        if (before != TTagPart::Name || (typeNameEnded_ && !blank)) {
            typeNameLength_ = 0;
            typeNameEnded_ = false;
        }
        if (blank) {
            typeNameEnded_ = true;
        } else if (typeNameLength_ < sizeof typeName_) {
            typeName_[typeNameLength_++] = cp < 0x80 ? static_cast<char>(ascii::ToLower(cp)) : 0;
        }
    } else if (before == TTagPart::Name && after == TTagPart::BeforeValue) {
        typeNext_ = std::string_view(typeName_, typeNameLength_) == "type";
    } else if (before == TTagPart::BeforeValue && after != TTagPart::BeforeValue) {
        typeReading_ = typeNext_;
        typeNext_ = false;
        typeValueLength_ = 0;
        typeGap_ = false;
        if (typeReading_ && after == TTagPart::Unquoted) {
            TypeCharacter(cp);
        }
    }
}

// A character of the type's value: blanks around it aside, kept in lower case
// while it may be one looked for.
void TReferenceEncoder::TypeCharacter(char32_t cp) {
    if (cp < 0x80 && ascii::IsBlank(cp)) {
        typeGap_ = typeValueLength_ != 0;
    } else if (typeGap_ || typeValueLength_ == sizeof typeValue_) {
        typeValueLength_ = sizeof typeValue_; // none looked for
    } else {
        typeValue_[typeValueLength_++] = cp < 0x80 ? static_cast<char>(ascii::ToLower(cp)) : 0;
    }
}

// The type's value ends (or the tag, with the value being read).
void TReferenceEncoder::EndType() {
    if (!typeReading_) {
        return;
    }
    typeReading_ = false;
    typeDone_ = true;
    const std::string_view value(typeValue_, typeValueLength_);
    jsonType_ = value == "application/ld+json" || value == "application/json";
}

// Output that is not written a block at a time: a JSON data block let go.
void TReferenceEncoder::Write(std::string_view text) {
    if (out_ != nullptr) {
        out_->append(buffer_.get(), static_cast<std::size_t>(o_ - buffer_.get()));
        o_ = buffer_.get();
        out_->append(text);
    } else {
        std::memcpy(o_, text.data(), text.size());
        o_ += text.size();
    }
}

// A byte of a JSON data block, held back; a block longer than the bound
// passes as it is.
void TReferenceEncoder::HoldJson(const unsigned char* bytes, unsigned length) {
    if (held_.empty()) {
        heldFrom_ = inputOffset_ + static_cast<std::uint64_t>(bytes - inputBase_);
    }
    held_.append(reinterpret_cast<const char*>(bytes), length);
    if (held_.size() > kHeldJson) {
        PassHeld(TPlainIn::LongJson);
    }
}

// The block held back, unchanged, its '@'s told of; the content passes from
// here on.
void TReferenceEncoder::PassHeld(TPlainIn where) {
    Write(held_);
    if (observer_ != nullptr) {
        for (std::size_t at = held_.find('@'); at != std::string::npos;
             at = held_.find('@', at + 1)) {
            observer_->PlainAt(heldFrom_ + at, where, {});
        }
    }
    held_.clear();
    held_.shrink_to_fit();
    holdJson_ = false;
}

// The end tag of a JSON data block, whose "</" and name end what is held.
void TReferenceEncoder::ReleaseJson(std::size_t endTagLength) {
    const std::string_view block = std::string_view(held_).substr(0, held_.size() - endTagLength);
    std::string converted;
    if (json::ConvertJson(block, options_, converted)) {
        Write(converted);
        Write(std::string_view(held_).substr(block.size()));
        held_.clear();
        holdJson_ = false;
    } else {
        PassHeld(TPlainIn::InvalidJson);
    }
}

// After the tag step took a character of a tag: a comment or a CDATA section
// that it completed the beginning of starts, and the tag with it is gone.
void TReferenceEncoder::BeginPassAfterTag() {
    if (nameKind_ == TNameKind::Comment || nameKind_ == TNameKind::Cdata) {
        BeginPass(nameKind_ == TNameKind::Comment ? TPass::Comment : TPass::Cdata,
                  nameKind_ == TNameKind::Comment ? kCommentStart : 0);
        nameKind_ = TNameKind::Other;
        inTag_ = false;
        afterTagStep_ = false;
    }
}

// The one byte besides '@' and those from 0x80 on at which a character of the
// content passing changes the state of its end, in state 0; 0 for none.
unsigned char TReferenceEncoder::PassStop() const {
    switch (pass_) {
    case TPass::RawText:
        return tables::kRawTextElements[passElement_].Ends ? '<' : 0;
    case TPass::Comment:
        return '-';
    case TPass::Instruction:
        return '?';
    case TPass::Cdata:
        return ']';
    case TPass::Template:
        return static_cast<unsigned char>(templateEnd_[0]);
    case TPass::Block:
        return blockInner_ ? static_cast<unsigned char>(templateEnd_[0]) : '{';
    case TPass::FrontMatter:
        return '\n';
    case TPass::None:
        break;
    }
    return 0;
}

// A character of content that passes unchanged: written, and its end followed.
// Returns false for a character that is not part of it: the blank, '/' or '>'
// after the name in a raw text element's end tag, which the steps then take as
// a character of that tag.
bool TReferenceEncoder::StepPass(char32_t cp, const unsigned char* bytes, unsigned length) {
    const bool ascii = cp < 0x80;
    switch (pass_) {
    case TPass::RawText: {
        const tables::TRawTextElement& element = tables::kRawTextElements[passElement_];
        if (!element.Ends) {
            break;
        }
        const std::size_t endLength = element.Name.size() + 2; // "</" and the name
        if (passMatched_ == endLength) {
            if (ascii && tables::EndsName(cp)) {
                // The end tag, after its name.
                if (holdJson_) {
                    ReleaseJson(endLength);
                }
                pass_ = TPass::None;
                inTag_ = true;
                afterTagStep_ = false;
                declaration_ = false;
                part_ = TTagPart::TagName;
                nameState_ = TNameState::Done;
                nameKind_ = TNameKind::Other;
                return false;
            }
            passMatched_ = 0;
        }
        const char expected = passMatched_ == 0   ? '<'
                              : passMatched_ == 1 ? '/'
                                                  : element.Name[passMatched_ - 2];
        passMatched_ = ascii && static_cast<char>(ascii::ToLower(cp)) == expected
                           ? static_cast<std::uint8_t>(passMatched_ + 1)
                       : cp == '<' ? 1
                                   : 0;
        break;
    }
    case TPass::Comment:
        passMatched_ = NextCommentState(passMatched_, cp);
        if (passMatched_ == kCommentEnded) {
            BeginPass(TPass::None, 0);
        }
        break;
    case TPass::Instruction:
        if (cp == '>' && passMatched_ == 1) {
            BeginPass(TPass::None, 0);
        } else {
            passMatched_ = cp == '?' ? 1 : 0;
        }
        break;
    case TPass::Cdata:
        if (cp == '>' && passMatched_ == 2) {
            BeginPass(TPass::None, 0);
        } else {
            passMatched_ = cp == ']' ? std::min<std::uint8_t>(passMatched_ + 1, 2) : 0;
        }
        break;
    case TPass::Template:
        if (StepExpression(cp)) {
            EndExpression();
        }
        break;
    case TPass::Block:
        StepBlock(cp);
        break;
    case TPass::FrontMatter:
        if (!StepFrontMatter(cp, bytes)) {
            return false;
        }
        break;
    case TPass::None:
        break;
    }
    if (holdJson_) {
        HoldJson(bytes, length);
        return true;
    }
    PutBytes(bytes, length);
    if (cp == '@') {
        Plain(bytes);
    }
    return true;
}

// Whether a character opens a template expression, by the byte after it.
bool TReferenceEncoder::OpensTemplate(char32_t cp, unsigned next) const {
    return options_.KeepTemplates && ((cp == '{' && (next == '{' || next == '%' || next == '#')) ||
                                      (cp == '<' && next == '%'));
}

void TReferenceEncoder::BeginTemplate(char32_t cp, unsigned next) {
    templateEnd_[0] = static_cast<char>(next == '{' ? '}' : next);
    templateEnd_[1] = cp == '<' ? '>' : '}';
    BeginPass(TPass::Template, 2);
}

void TReferenceEncoder::OpenTag(unsigned next) {
    EndLink();
    if (next == '?') {
        // A processing instruction: its '?' may be that of its end.
        BeginPass(TPass::Instruction, 0);
        return;
    }
    inTag_ = true;
    declaration_ = next == '!';
    part_ = TTagPart::Open;
    nameState_ = TNameState::AfterOpen;
    nameLength_ = 0;
    nameKind_ = TNameKind::Other;
}

bool TReferenceEncoder::InQuotes() const {
    return !declaration_ && tables::InQuotes(part_);
}

bool TReferenceEncoder::ConvertsInTag() const {
    return declaration_ ? nameKind_ != TNameKind::Doctype : tables::InValue(part_);
}

// A character of a tag, taken by the tag step or the reference step: where in
// the tag it stands, and in a script tag its type.
void TReferenceEncoder::TagCharacter(char32_t cp) {
    if (!declaration_) {
        const TTagPart before = part_;
        part_ = tables::Next(part_, cp);
        if (ScriptTag()) {
            FollowType(cp, before);
        }
    }
}

// An '@' left as it is: in content that passes, or else in a tag.
void TReferenceEncoder::Plain(const unsigned char* at) {
    if (observer_ == nullptr) {
        return;
    }
    TPlainIn where = TPlainIn::Tag;
    switch (pass_) {
    case TPass::RawText:
        where = passElement_ == tables::kScriptElement                   ? TPlainIn::Script
                : tables::kRawTextElements[passElement_].Name == "style" ? TPlainIn::Style
                                                                         : TPlainIn::RawText;
        break;
    case TPass::Comment:
        where = TPlainIn::Comment;
        break;
    case TPass::Instruction:
        where = TPlainIn::Instruction;
        break;
    case TPass::Cdata:
        where = TPlainIn::Cdata;
        break;
    case TPass::Template:
    case TPass::Block:
    case TPass::FrontMatter:
        where = TPlainIn::Template;
        break;
    case TPass::None:
        break;
    }
    observer_->PlainAt(OffsetOf(at), where, Why());
}

// Writes a character of a tag that the tag step (tagStep) or the reference
// step took; before is the part of the tag before it.
void TReferenceEncoder::PutTagCharacter(char32_t cp, const unsigned char* bytes, unsigned length,
                                        TTagPart before, bool tagStep) {
    if (options_.ConvertLinks && !declaration_ && PutLinkCharacter(cp, bytes, before)) {
        return;
    }
    if (tagStep && (cp == '@' || cp == '.') && ConvertsInTag()) {
        PutReference(cp);
        return;
    }
    PutBytes(bytes, length);
    if (cp == '@') {
        Plain(bytes);
    }
}

// With ConvertLinks, for a character of a tag that is no declaration: follows
// the attributes' names, and writes the values of mailto: and tel: links.
// Returns true when it wrote the character or held it back; false leaves it
// to be written as any character of a tag.
bool TReferenceEncoder::PutLinkCharacter(char32_t cp, const unsigned char* bytes, TTagPart before) {
    const TTagPart after = part_;
    if (after == TTagPart::Name) {
        // The last word of the name: a blank ends one, and what follows begins
        // the next ("<a title href=..." is read as two attributes).
        const bool blank = cp < 0x80 && ascii::IsBlank(cp);
        if (before != TTagPart::Name || (attributeEnded_ && !blank)) {
            attributeLength_ = 0;
            attributeEnded_ = false;
        }
        if (blank) {
            attributeEnded_ = true;
        } else if (attributeLength_ < sizeof attribute_) {
            attribute_[attributeLength_++] = cp < 0x80 ? static_cast<char>(ascii::ToLower(cp)) : 0;
        } else {
            attributeLength_ = sizeof attribute_ + 1; // longer than "href"
        }
        return false;
    }
    if (before == TTagPart::Name && after == TTagPart::BeforeValue) {
        href_ = std::string_view(attribute_, attributeLength_) == "href";
        return false;
    }
    if (before == TTagPart::BeforeValue && after != TTagPart::BeforeValue) {
        const bool href = href_;
        href_ = false;
        if (!href || !tables::InValue(after)) {
            return false;
        }
        link_ = TLink::Scheme;
        schemeLength_ = 0;
        linkReference_ = false;
        if (after != TTagPart::Unquoted) {
            linkQuote_ = static_cast<char>(cp);
            return false; // the quote that opens the value
        }
        linkQuote_ = 0; // and this character begins the value
    } else if (link_ == TLink::None) {
        return false;
    } else if (after != before) {
        EndLink(); // the character after the value
        return false;
    }

    if (link_ == TLink::Scheme) {
        const char c = cp < 0x80 ? static_cast<char>(ascii::ToLower(cp)) : '\0';
        const char first = schemeLength_ == 0 ? c : static_cast<char>(ascii::ToLower(scheme_[0]));
        const std::string_view scheme = first == 'm' ? "mailto:" : first == 't' ? "tel:" : "";
        if (scheme.empty() || c != scheme[schemeLength_]) {
            EndLink(); // no link: what was held back, as it is
            return false;
        }
        if (schemeLength_ == 0) {
            schemeOffset_ = inputOffset_ + static_cast<std::uint64_t>(bytes - inputBase_);
        }
        scheme_[schemeLength_++] = *bytes;
        if (schemeLength_ < scheme.size()) {
            return true; // held back
        }
        for (std::uint8_t i = 0; i < schemeLength_; ++i) {
            PutReference(scheme_[i]);
        }
        link_ = TLink::Value;
        if (observer_ != nullptr) {
            observer_->LinkAt(schemeOffset_, linkQuote_);
        }
        return true;
    }

    // A character of a link's value: the characters of a reference pass.
    if (cp == '&') {
        linkReference_ = true;
        return false;
    }
    if (linkReference_ && (tables::InReference(cp) || cp == ';')) {
        linkReference_ = cp != ';';
        return false;
    }
    linkReference_ = false;
    if (cp == kInvalidCharacter) {
        return false;
    }
    o_ = tables::WriteAnyReference(o_, cp);
    return true;
}

// The href value being read ends: a scheme held back is written as it is.
void TReferenceEncoder::EndLink() {
    if (link_ == TLink::Scheme) {
        PutBytes(scheme_, schemeLength_);
    }
    link_ = TLink::None;
    href_ = false;
}

// Whether a byte takes the one after it to know what it does: a '<' that may
// open a tag or a template, a '{' that may open a template.
bool TReferenceEncoder::NeedsNext(unsigned char b) const {
    if (pass_ != TPass::None && !OpeningFrontMatter()) {
        return false;
    }
    if (b == '<') {
        return options_.KeepTemplates || (!inTag_ && !options_.ConvertTags);
    }
    return b == '{' && options_.KeepTemplates;
}

// One character through the steps of an iteration (named in convert.h),
// starting wherever in an iteration the encoder stands.
void TReferenceEncoder::Step(char32_t cp, const unsigned char* bytes, unsigned length,
                             unsigned next) {
    ++consumed_;
    if (pass_ == TPass::FrontMatter && OpensFrontMatter(cp, next, bytes)) {
        PutBytes(bytes, length);
        return;
    }
    if (pass_ != TPass::None && StepPass(cp, bytes, length)) {
        return;
    }
    if (OpensTemplate(cp, next)) {
        // Skipped by the steps; it ends a tag's name being read and a
        // reference, and a link's scheme held back is written as it is.
        if (nameState_ != TNameState::Done) {
            UpdateName(cp);
            nameState_ = TNameState::Done;
        }
        inReference_ = false;
        if (link_ == TLink::Scheme) {
            EndLink();
        }
        BeginTemplate(cp, next);
        openAt_ = OffsetOf(bytes);
        openTold_ = false;
        PutBytes(bytes, length);
        return;
    }
    if (nameState_ != TNameState::Done) {
        UpdateName(cp);
    }
    // Whichever step meets a character that no reference holds ends the one open.
    const bool endsReference = inReference_ && !tables::InReference(cp);
    if (endsReference) {
        inReference_ = false;
    }

    // The reference close and the reference step of an iteration whose tag step
    // took the character before.
    if (afterTagStep_) {
        afterTagStep_ = false;
        if (cp == '&' || inReference_) {
            inReference_ = true;
            const TTagPart before = part_;
            TagCharacter(cp);
            PutTagCharacter(cp, bytes, length, before, false);
            return;
        }
        // Still in the tag: the iteration ends and the next one takes this character.
    }

    // Tag close.
    bool closesTag = false;
    if (cp == '>' && inTag_ && !InQuotes()) {
        inTag_ = false;
        closesTag = true;
        EndLink();
    }

    // Tag step.
    if (!options_.ConvertTags && (inTag_ || (cp == '<' && tables::OpensTag(next)))) {
        const TTagPart before = part_;
        if (!inTag_) {
            OpenTag(next);
            if (!inTag_) {
                PutBytes(bytes, length); // the '<' of a processing instruction
                return;
            }
        } else {
            TagCharacter(cp);
        }
        PutTagCharacter(cp, bytes, length, before, true);
        afterTagStep_ = true;
        BeginPassAfterTag();
        return;
    }

    // Reference close, reference step and character step. Outside a tag
    // nothing was consumed yet, so all three look at this character.
    if (cp == '&' || inReference_) {
        inReference_ = true;
        PutBytes(bytes, length);
    } else if (endsReference && cp == ';') {
        PutBytes(bytes, length); // marked by the reference close
    } else if (tables::InAlwaysSet(cp) || (options_.ConvertLetters && ascii::IsLetter(cp))) {
        PutReference(cp);
    } else {
        PutBytes(bytes, length);
    }

    if (closesTag) {
        BeginRawText();
    }
}

void TReferenceEncoder::Feed(std::string_view piece, std::string& out) {
    FeedPiece(piece, &out);
}

char* TReferenceEncoder::Feed(std::string_view piece, char* out) {
    o_ = out;
    FeedPiece(piece, nullptr);
    return o_;
}

void TReferenceEncoder::Finish(std::string& out) {
    FinishText(&out);
}

char* TReferenceEncoder::Finish(char* out) {
    o_ = out;
    FinishText(nullptr);
    return o_;
}

void TReferenceEncoder::FeedPiece(std::string_view piece, std::string* out) {
    out_ = out;
    auto p = reinterpret_cast<const unsigned char*>(piece.data());
    const auto end = p + piece.size();
    const unsigned char* stop = nullptr;
    const std::uint64_t pieceOffset = fed_;
    fed_ += piece.size();
    if (carryLength_ != 0) {
        // Finish the cut sequence with up to three bytes of this piece.
        unsigned char joined[7];
        const std::size_t take = std::min<std::size_t>(3, piece.size());
        std::memcpy(joined, carry_, carryLength_);
        std::memcpy(joined + carryLength_, p, take);
        const std::size_t n = carryLength_ + take;
        inputBase_ = joined;
        inputOffset_ = pieceOffset - carryLength_;
        Convert(joined, joined + n, false, out, &stop);
        const auto done = static_cast<std::size_t>(stop - joined);
        if (done < carryLength_) {
            // Still cut off: this piece was too short to finish it.
            carryLength_ = static_cast<std::uint8_t>(n - done);
            std::memmove(carry_, joined + done, carryLength_);
            return;
        }
        p += done - carryLength_;
        carryLength_ = 0;
    }
    inputBase_ = reinterpret_cast<const unsigned char*>(piece.data());
    inputOffset_ = pieceOffset;
    Convert(p, end, false, out, &stop);
    carryLength_ = static_cast<std::uint8_t>(end - stop);
    std::memcpy(carry_, stop, carryLength_);
    TellOpen();
}

void TReferenceEncoder::FinishText(std::string* out) {
    out_ = out;
    if (out != nullptr) {
        o_ = buffer_.get(); // the held-back bytes fit in it
    }
    const unsigned char* stop = nullptr;
    inputBase_ = carry_;
    inputOffset_ = fed_ - carryLength_;
    Convert(carry_, carry_ + carryLength_, true, nullptr, &stop);
    carryLength_ = 0;
    TellUnclosed();
    // A JSON data block without its end tag.
    if (holdJson_) {
        PassHeld(TPlainIn::Script);
    }
    // A link's scheme that the text ends in.
    EndLink();
    if (out != nullptr) {
        out->append(buffer_.get(), static_cast<std::size_t>(o_ - buffer_.get()));
    }
    fed_ = 0;
}

TConvertResult ConvertToReferences(std::string_view text, const TConvertOptions& options) {
    TConvertResult result;
    std::string& out = result.Converted;
    TReferenceEncoder encoder(options);
    // Size the result from how much the first part of the text grew, so that
    // a long text is not copied again and again as the result grows.
    constexpr std::size_t kSample = 64 * 1024;
    const std::string_view head = text.substr(0, kSample);
    out.reserve(head.size() + head.size() / 4 + 16);
    encoder.Feed(head, out);
    if (text.size() > head.size()) {
        const double growth = static_cast<double>(out.size()) / static_cast<double>(head.size());
        const auto rest = static_cast<double>(text.size() - head.size());
        out.reserve(out.size() + static_cast<std::size_t>(rest * growth * 1.125) + 64);
        encoder.Feed(text.substr(head.size()), out);
    }
    encoder.Finish(out);
    result.Consumed = encoder.Consumed();
    return result;
}

} // namespace quillaby
