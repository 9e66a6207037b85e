/*
 * Copies an RSS or Atom feed through a byte-level state machine that follows tags, comments,
 * instructions, the DOCTYPE and CDATA sections, and checks that elements nest under one root. Text
 * between tags is gathered per piece and passed to one shared text encoder. CDATA inside an
 * element marked as holding HTML goes to a fresh encoder of its own, and everything else is copied
 * unchanged, with each '@' in it reported to the observer. TShifted stands between both encoders
 * and the observer, adding Shift so offsets count from the start of the feed. The first failure
 * sets the state to Invalid and is kept.
 */
#include "convert/feed.h"

#include "convert/ascii.h"

#include <cstring>

namespace quillaby::feed {

namespace {

// The name that begins at from in a tag, up to a blank, '/' or '>'.
std::string_view NameAt(std::string_view tag, std::size_t from) {
    std::size_t end = from;
    while (end < tag.size() && !ascii::IsBlank(tag[end]) && tag[end] != '/' && tag[end] != '>') {
        ++end;
    }
    return tag.substr(from, end - from);
}

// Keeps what follows the last ':', so "rdf:RDF" gives "RDF" and a name without a prefix comes back
// as it is.
std::string_view LocalName(std::string_view name) {
    const std::size_t colon = name.rfind(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// The value of the attribute name in a start tag, or nothing.
std::string_view Attribute(std::string_view tag, std::string_view name) {
    // Starts after the '<' and the element name. Each round skips blanks and '/', reads one
    // attribute name, then requires '=' and a quoted value, so an attribute without a value, or
    // the closing '>', ends the search with nothing. For <content type="html"> the name ends at 8,
    // "type" spans 9 to 13, the quote is at 14 and its match at 19, so the value returned is bytes
    // 15 to 18, "html".
    std::size_t i = 1 + NameAt(tag, 1).size();
    while (i < tag.size()) {
        while (i < tag.size() && (ascii::IsBlank(tag[i]) || tag[i] == '/')) {
            ++i;
        }
        const std::size_t nameFrom = i;
        while (i < tag.size() && tag[i] != '=' && !ascii::IsBlank(tag[i]) && tag[i] != '>') {
            ++i;
        }
        const std::string_view attribute = tag.substr(nameFrom, i - nameFrom);
        while (i < tag.size() && ascii::IsBlank(tag[i])) {
            ++i;
        }
        if (i >= tag.size() || tag[i] != '=') {
            return {};
        }
        ++i;
        while (i < tag.size() && ascii::IsBlank(tag[i])) {
            ++i;
        }
        if (i >= tag.size() || (tag[i] != '"' && tag[i] != '\'')) {
            return {};
        }
        // The value ends at the next byte equal to its opening quote, so the other quote character
        // may appear inside it.
        const std::size_t end = tag.find(tag[i], i + 1);
        if (end == std::string_view::npos) {
            return {};
        }
        // Names compare exactly, so a prefixed attribute never matches an unprefixed name.
        if (attribute == name) {
            return tag.substr(i + 1, end - i - 1);
        }
        i = end + 1;
    }
    return {};
}

// Not well-formed XML in any case: a tag longer than this.
constexpr std::size_t kLongestTag = 1 << 20;
// Bounds open_ and html_: a start tag that would open a 1001st element fails the feed.
constexpr std::size_t kDeepest = 1000;

} // namespace

// Tells the observer of what an encoder of a part of the feed tells, with the
// offsets moved to the feed's.
class TFeedEncoder::TShifted final : public TConvertObserver {
public:
    explicit TShifted(TConvertObserver* target) : target_(target) {}
    void PlainAt(std::uint64_t offset, TPlainIn where, std::string_view code) override {
        target_->PlainAt(Shift + offset, where, code);
    }
    void LinkAt(std::uint64_t offset, char quote) override {
        target_->LinkAt(Shift + offset, quote);
    }
    // Set by FlushText before each run of text and when an HTML CDATA section starts, since both
    // encoders report through this one object.
    std::uint64_t Shift = 0;

private:
    TConvertObserver* target_;
};

// Skips blanks, processing instructions, comments and DOCTYPE declarations, in any number and
// order, up to the first element, then judges its name. A construct that does not end within head
// gives false, and so does any other leading byte.
bool LooksLikeFeed(std::string_view head) {
    if (head.starts_with("\xEF\xBB\xBF")) {
        head.remove_prefix(3);
    }
    for (;;) {
        while (!head.empty() && ascii::IsBlank(head.front())) {
            head.remove_prefix(1);
        }
        std::size_t end = std::string_view::npos;
        if (head.starts_with("<?")) {
            end = head.find("?>");
            end = end == std::string_view::npos ? end : end + 2;
        } else if (head.starts_with("<!--")) {
            end = head.find("-->");
            end = end == std::string_view::npos ? end : end + 3;
        } else if (head.starts_with("<!")) {
            const std::size_t subset = head.find('[');
            const std::size_t close = head.find('>');
            // A DOCTYPE with an internal subset ends at "]>", and one without ends at its first
            // '>'. When there is no '[', subset is npos and never below close.
            end = subset < close ? head.find("]>", subset) : close;
            // Moves end past the '>': a search from the ']' of "]>" finds the byte after it, and a
            // search from close finds close itself.
            end = end == std::string_view::npos ? end : head.find('>', end) + 1;
        } else if (head.starts_with("<")) {
            const std::string_view name = NameAt(head, 1);
            // rss and feed must match with no prefix, while RDF may carry any prefix, as in
            // rdf:RDF.
            return name == "rss" || name == "feed" || LocalName(name) == "RDF";
        } else {
            return false;
        }
        if (end == std::string_view::npos) {
            return false;
        }
        head.remove_prefix(end);
    }
}

TFeedEncoder::TFeedEncoder(const TConvertOptions& options, TConvertObserver* observer)
    : options_(options), observer_(observer),
      shifted_(observer != nullptr ? std::make_unique<TShifted>(observer) : nullptr) {
    // Text between tags holds no markup and no template to keep. A link
    // keeps its scheme readable: feed readers take a link whose scheme is
    // written as references for an address relative to the feed's.
    options_.ConvertTags = false;
    options_.KeepTemplates = false;
    options_.ConvertLinks = false;
    // Built from the adjusted copy, so these overrides also reach every CDATA encoder made later
    // from options_. shifted_ is null when there is no observer, and then neither encoder reports.
    textEncoder_ = std::make_unique<TReferenceEncoder>(options_, shifted_.get());
}

TFeedEncoder::~TFeedEncoder() = default;

// Keeps only the first failure: later calls leave errorOffset_ and error_ as they were. Returns
// false so a caller can return its result directly, as Finish does.
bool TFeedEncoder::Fail(std::string_view why) {
    if (state_ != TState::Invalid) {
        state_ = TState::Invalid;
        errorOffset_ = offset_;
        error_ = why;
    }
    return false;
}

// Reports an '@' that passes unconverted; without an observer nothing happens.
void TFeedEncoder::Plain(std::uint64_t offset, TPlainIn where) {
    if (observer_ != nullptr) {
        observer_->PlainAt(offset, where, {});
    }
}

void TFeedEncoder::FlushText(std::string& out) {
    if (text_.empty()) {
        return;
    }
    if (shifted_) {
        // Shift maps an offset counted over every byte ever fed to the text encoder onto the feed.
        // A first run of 5 bytes at feed offset 10 gets Shift 10. A second run at offset 40 gets
        // 40 - 5 = 35, so its first byte, at encoder offset 5, lands on 40.
        shifted_->Shift = textFrom_ - textFed_;
    }
    textEncoder_->Feed(text_, out);
    textFed_ += text_.size();
    text_.clear();
}

// True only when an element is open and the innermost one holds HTML, so a CDATA section inside a
// child of description is copied unchanged.
bool TFeedEncoder::HtmlElement() const {
    return !html_.empty() && html_.back();
}

void TFeedEncoder::CdataBytes(std::string_view bytes, std::string& out) {
    if (cdataEncoder_) {
        cdataEncoder_->Feed(bytes, out);
        return;
    }
    out.append(bytes);
    // offset_ must already point just past bytes, since each '@' offset is counted back from it.
    const std::uint64_t from = offset_ - bytes.size();
    for (std::size_t at = bytes.find('@'); at != std::string_view::npos;
         at = bytes.find('@', at + 1)) {
        Plain(from + at, TPlainIn::Cdata);
    }
}

// A whole tag, tag_, read: written as it is, and the elements open follow it.
void TFeedEncoder::EndTag(std::string& out) {
    out += tag_;
    // The tag is written unconverted, so every '@' in it, whether in a name or a value, is
    // reported as lying in an attribute value.
    for (std::size_t at = tag_.find('@'); at != std::string::npos; at = tag_.find('@', at + 1)) {
        Plain(tagFrom_ + at, TPlainIn::AttributeValue);
    }
    state_ = TState::Text;
    // tag_[1] is the byte after '<', which Less accepted as '/' for an end tag or as the start of
    // a name.
    if (tag_[1] == '/') {
        const std::string_view name = NameAt(tag_, 2);
        if (open_.empty() || open_.back() != name) {
            Fail("an end tag that does not close the element open");
            return;
        }
        open_.pop_back();
        html_.pop_back();
        // Once the stack empties, the root has ended, and any later start tag or non-blank ASCII
        // text fails.
        rootEnded_ = open_.empty();
        return;
    }
    const std::string_view name = NameAt(tag_, 1);
    if (name.empty()) {
        Fail("a tag without a name");
        return;
    }
    if (rootEnded_) {
        Fail("a second root element");
        return;
    }
    // The first start tag is the root. Only a root named exactly feed makes atom_ true, and atom_
    // selects the HTML rule below.
    if (!rootSeen_) {
        rootSeen_ = true;
        atom_ = name == "feed";
    }
    // A self-closing element opens nothing, so nothing is pushed.
    if (tag_.ends_with("/>")) {
        return;
    }
    if (open_.size() == kDeepest) {
        Fail("elements nested too deeply");
        return;
    }
    const std::string_view local = LocalName(name);
    // In Atom, content, summary or title under any prefix count, with type exactly "html". In RSS,
    // only description and content:encoded count, exactly as written. For example, <atom:summary
    // type="html"> in an Atom feed holds HTML, and <summary type="xhtml"> does not.
    const bool html = atom_ ? (local == "content" || local == "summary" || local == "title") &&
                                  Attribute(tag_, "type") == "html"
                            : name == "description" || name == "content:encoded";
    // open_ and html_ grow and shrink together, one entry per open element.
    open_.emplace_back(name);
    html_.push_back(html);
}

bool TFeedEncoder::Feed(std::string_view piece, std::string& out) {
    static constexpr std::string_view kCdata = "<![CDATA[";
    static constexpr std::string_view kComment = "<!--";
    // base is the feed offset of piece[0]. offset_ is set from it before each byte, so Fail
    // records where the offending byte lies.
    const std::uint64_t base = offset_;
    for (std::size_t i = 0; i < piece.size() && state_ != TState::Invalid; ++i) {
        offset_ = base + i;
        const char b = piece[i];
        switch (state_) {
        case TState::Text: {
            // Up to the next '<'.
            const std::size_t lt = piece.find('<', i);
            const std::size_t end = lt == std::string_view::npos ? piece.size() : lt;
            // Outside the root only blanks may appear; bytes from 0x80 up are not checked here.
            if (!rootSeen_ || rootEnded_) {
                for (std::size_t k = i; k < end; ++k) {
                    const auto c = static_cast<unsigned char>(piece[k]);
                    if (c < 0x80 && !ascii::IsBlank(c)) {
                        offset_ = base + k;
                        Fail("text outside the root element");
                        break;
                    }
                }
                if (state_ == TState::Invalid) {
                    break;
                }
            }
            if (end != i) {
                // textFrom_ marks the first byte of the run. Feed flushes at its end, so text_ is
                // empty when each piece begins.
                if (text_.empty()) {
                    textFrom_ = base + i;
                }
                text_.append(piece.substr(i, end - i));
            }
            // i lands on the '<' or at the piece's end, and the loop's increment then moves past
            // the '<'.
            i = end;
            if (lt != std::string_view::npos) {
                // Text is flushed before the tag starts, so its encoded form comes before the tag
                // in out.
                FlushText(out);
                offset_ = base + lt;
                tagFrom_ = offset_;
                tag_.assign(1, '<');
                state_ = TState::Less;
            }
            break;
        }
        // The byte after '<' picks the construct: '?' starts an instruction; '!' starts a comment,
        // a CDATA section or a declaration; '/' or a name start begins a tag. Anything else, as in
        // "a < b", fails.
        case TState::Less:
            tag_ += b;
            if (b == '?') {
                // "<?" is written at once, and the instruction's bytes then pass straight through.
                out += tag_;
                marked_ = 0;
                state_ = TState::Instruction;
            } else if (b == '!') {
                state_ = TState::Bang;
            } else if (b == '/' || ascii::IsLetter(b) || b == '_' || b == ':' ||
                       static_cast<unsigned char>(b) >= 0x80) {
                quote_ = 0;
                state_ = TState::Tag;
            } else {
                Fail("a '<' that opens nothing");
            }
            break;
        // tag_ grows byte by byte until it equals "<!--" or "<![CDATA[", or stops being a prefix
        // of both. At that point it is a declaration, which must start with a letter, as <!DOCTYPE
        // does; "<!-x" or "<![x" fails.
        case TState::Bang:
            tag_ += b;
            if (tag_ == kComment) {
                out += tag_;
                marked_ = 0;
                state_ = TState::Comment;
            } else if (tag_ == kCdata) {
                if (open_.empty()) {
                    Fail("a CDATA section outside the root element");
                    break;
                }
                out += tag_;
                marked_ = 0;
                // offset_ is at the '[' ending the opener, so the content begins at the next byte.
                cdataFrom_ = offset_ + 1;
                if (HtmlElement()) {
                    // Each HTML section gets a fresh encoder whose offsets start at zero, so Shift
                    // is just where the section's content begins.
                    cdataEncoder_ = std::make_unique<TReferenceEncoder>(options_, shifted_.get());
                    if (shifted_) {
                        shifted_->Shift = cdataFrom_;
                    }
                }
                state_ = TState::Cdata;
            } else if (!kComment.starts_with(tag_) && !kCdata.starts_with(tag_)) {
                if (!ascii::IsLetter(tag_[2])) {
                    Fail("a '<!' that opens nothing");
                    break;
                }
                out += tag_;
                quote_ = 0;
                bracket_ = 0;
                state_ = TState::Declaration;
                if (b == '>') {
                    state_ = TState::Text;
                }
            }
            break;
        case TState::Tag:
            tag_ += b;
            // A quoted value may hold '>' without ending the tag; quote_ clears only on the
            // matching quote.
            if (quote_ != 0) {
                quote_ = b == quote_ ? 0 : quote_;
            } else if (b == '"' || b == '\'') {
                quote_ = b;
            } else if (b == '>') {
                EndTag(out);
            }
            // Checked on every byte, so a tag that never ends cannot grow tag_ without bound.
            if (tag_.size() > kLongestTag) {
                Fail("a tag too long");
            }
            break;
        case TState::Comment:
        case TState::Instruction:
            out += b;
            if (b == '@') {
                Plain(offset_,
                      state_ == TState::Comment ? TPlainIn::Comment : TPlainIn::Instruction);
            }
            if (state_ == TState::Comment) {
                // Counts trailing '-' up to 2, so "--->" ends the comment and "-x->" does not.
                // marked_ is 0 right after "<!--", so "<!-->" does not end it.
                marked_ = b == '-'                   ? std::min<std::size_t>(marked_ + 1, 2)
                          : b == '>' && marked_ == 2 ? 3
                                                     : 0;
            } else {
                // Only a '?' directly before '>' ends an instruction. "<?>" does not, because
                // marked_ was 0 when the '>' came.
                marked_ = b == '?' ? 1 : b == '>' && marked_ == 1 ? 3 : 0;
            }
            if (marked_ == 3) {
                state_ = TState::Text;
            }
            break;
        case TState::Declaration:
            out += b;
            if (b == '@') {
                Plain(offset_, TPlainIn::Tag);
            }
            // '>' ends the DOCTYPE only outside quotes and outside its bracketed internal subset.
            if (quote_ != 0) {
                quote_ = b == quote_ ? 0 : quote_;
            } else if (b == '"' || b == '\'') {
                quote_ = b;
            } else if (b == '[') {
                ++bracket_;
            } else if (b == ']') {
                --bracket_;
            } else if (b == '>' && bracket_ <= 0) {
                state_ = TState::Text;
            }
            break;
        case TState::Cdata:
            // Up to two ']' are held back in marked_, possibly across pieces, until the next byte
            // shows whether they begin "]]>". A third ']' makes the oldest one content, so "]]]>"
            // gives one ']' of content and then the end.
            if (b == ']') {
                if (marked_ == 2) {
                    offset_ = base + i; // the first of three: content
                    CdataBytes("]", out);
                } else {
                    ++marked_;
                }
            } else if (b == '>' && marked_ == 2) {
                // The encoder is finished before "]]>" is written, so all its output lands inside
                // the section.
                if (cdataEncoder_) {
                    cdataEncoder_->Finish(out);
                    cdataEncoder_.reset();
                }
                out += "]]>";
                marked_ = 0;
                state_ = TState::Text;
            } else {
                // The held ']' bytes were not an end after all and become content. offset_ is set
                // here so that CdataBytes counts their position back from it.
                if (marked_ != 0) {
                    offset_ = base + i;
                    CdataBytes(std::string_view("]]").substr(0, marked_), out);
                    marked_ = 0;
                }
                // A run up to the next ']'.
                const std::size_t close = piece.find(']', i);
                const std::size_t end = close == std::string_view::npos ? piece.size() : close;
                // offset_ is set past the run for CdataBytes. i = end - 1 lets the loop's
                // increment land on the ']' or end the piece. end is above i because piece[i] is
                // not ']'.
                offset_ = base + end;
                CdataBytes(piece.substr(i, end - i), out);
                i = end - 1;
            }
            break;
        case TState::Invalid:
            break;
        }
    }
    if (state_ == TState::Invalid) {
        return false;
    }
    // Text gathered from this piece is flushed now, so the text encoder receives text piece by
    // piece.
    offset_ = base + piece.size();
    FlushText(out);
    return true;
}

bool TFeedEncoder::Finish(std::string& out) {
    if (state_ == TState::Invalid) {
        return false;
    }
    FlushText(out);
    // Done before the state checks below, so the text encoder's last output reaches out even when
    // Finish then fails.
    textEncoder_->Finish(out);
    switch (state_) {
    case TState::Text:
        break;
    case TState::Cdata:
        return Fail("a CDATA section that does not end");
    case TState::Comment:
        return Fail("a comment that does not end");
    // Less, Bang, Tag, Instruction and Declaration all count as ending inside a tag.
    default:
        return Fail("ends inside a tag");
    }
    // A root must have been seen and every element closed, so an empty feed fails here.
    if (!rootSeen_ || !open_.empty()) {
        return Fail("ends before its root element does");
    }
    return true;
}

} // namespace quillaby::feed
