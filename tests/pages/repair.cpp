/*
 * Rewrites an HTML text in one forward pass, copying it byte for byte except where a repair in
 * TRepairs applies. Repair builds a TRepairer, whose Run walks the text with a single index and
 * hands each '<' to Markup. Markup picks one of five cases: a comment, a CDATA section, a
 * declaration, a tag or a lone '<'. Each handler copies its span and moves the index past it.
 * After a script or style start tag, RawText copies the content unchanged up to the matching end
 * tag, so a CDATA-like sequence there is left alone. Only CDATA sections are ever changed.
 */
#include "tests/pages/repair.h"

#include "convert/ascii.h"

namespace quillaby::pages {

namespace {

// Needs at <= text.size(). The prefix must be lower case, since only the text side is lowered:
// text "</SCRIPT>" at 0 matches prefix "</script".
bool StartsWithNoCase(std::string_view text, std::size_t at, std::string_view prefix) {
    if (text.size() - at < prefix.size()) {
        return false;
    }
    for (std::size_t k = 0; k < prefix.size(); ++k) {
        if (ascii::ToLower(text[at + k]) != prefix[k]) {
            return false;
        }
    }
    return true;
}

class TRepairer {
public:
    // Only the view is kept, so html must outlive the repairer. The extra sixteenth leaves room
    // for references, which are longer than the characters they replace.
    TRepairer(std::string_view html, const TRepairs& repairs) : html_(html), repairs_(repairs) {
        out_.reserve(html.size() + html.size() / 16);
    }

    // Every branch moves i_ forward by at least one character, so the loop ends. out_ is moved
    // out, so Run gives its text only once.
    std::string Run() {
        while (i_ < html_.size()) {
            if (html_[i_] == '<') {
                Markup();
            } else {
                out_ += html_[i_++];
            }
        }
        return std::move(out_);
    }

private:
    // A CDATA section's text, escaped as text.
    void Cdata() {
        // Example: "<![CDATA[a<b]]>" writes "a&lt;b" and leaves i_ after "]]>". Without a "]]>",
        // the rest of the text is escaped and i_ reaches the end.
        constexpr std::string_view open = "<![CDATA[";
        const std::size_t close = html_.find("]]>", i_ + open.size());
        const std::size_t stop = close == std::string_view::npos ? html_.size() : close;
        for (const char c : html_.substr(i_ + open.size(), stop - i_ - open.size())) {
            out_ += c == '&' ? "&amp;" : c == '<' ? "&lt;" : c == '>' ? "&gt;" : std::string(1, c);
        }
        i_ = close == std::string_view::npos ? html_.size() : close + 3;
    }

    // Copies up to and including the given end, or to the end of the text.
    void CopyThrough(std::string_view end) {
        const std::size_t found = html_.find(end, i_);
        const std::size_t stop =
            found == std::string_view::npos ? html_.size() : found + end.size();
        out_.append(html_.substr(i_, stop - i_));
        i_ = stop;
    }

    void Markup() {
        // A comment is copied whole even when repairs apply, which keeps a CDATA-like text inside
        // it as it was.
        if (html_.compare(i_, 4, "<!--") == 0) {
            CopyThrough("-->");
            return;
        }
        if (repairs_.CdataSections && html_.compare(i_, 9, "<![CDATA[") == 0) {
            Cdata();
            return;
        }
        const bool endTag = i_ + 1 < html_.size() && html_[i_ + 1] == '/';
        const std::size_t nameAt = i_ + (endTag ? 2 : 1);
        // No letter after "<" or "</" means no tag. A '<' before a blank, a digit or the end is
        // written as it stands, and the scan goes on after it.
        if (nameAt >= html_.size() || !ascii::IsLetter(html_[nameAt])) {
            if (!endTag && nameAt < html_.size() &&
                (html_[nameAt] == '!' || html_[nameAt] == '?')) {
                CopyThrough(">"); // a DOCTYPE or a bogus comment
            } else {
                out_ += '<';
                ++i_;
            }
            return;
        }
        // Tested before Tag moves i_ past the name.
        const bool script = !endTag && StartsWithNoCase(html_, nameAt, "script");
        const bool style = !endTag && StartsWithNoCase(html_, nameAt, "style");
        Tag();
        if (script) {
            RawText("</script");
        } else if (style) {
            RawText("</style");
        }
    }

    // Copies a tag up to its '>', quoted values read as a browser reads them.
    void Tag() {
        // A quote opens a value only right after '=', with blanks allowed between them. So in <a
        // title="x>y"> the inner '>' does not end the tag, while in <a b"c> the '"' is plain and
        // the tag ends at '>'.
        char quote = 0;
        char last = 0; // the last character outside quotes that is not a blank
        while (i_ < html_.size()) {
            const char c = html_[i_++];
            out_ += c;
            if (quote != 0) {
                quote = c == quote ? 0 : quote;
                continue;
            }
            if (c == '>') {
                return;
            }
            if ((c == '"' || c == '\'') && last == '=') {
                quote = c;
            }
            if (!ascii::IsBlank(c)) {
                last = c;
            }
        }
    }

    void RawText(std::string_view end) {
        std::size_t at = i_;
        // Stops at the end tag's start without copying it, leaving i_ on its '<' so that Run
        // passes it to Markup as an ordinary end tag. Without an end tag, the rest of the text is
        // copied.
        while (at < html_.size() && !StartsWithNoCase(html_, at, end)) {
            ++at;
        }
        out_.append(html_.substr(i_, at - i_));
        i_ = at;
    }

    std::string_view html_;
    TRepairs repairs_;
    std::string out_;
    std::size_t i_ = 0;
};

} // namespace

const char* ReasonName(TReason reason) {
    switch (reason) {
    case TReason::CdataSection:
        return "a CDATA section";
    }
    // Reached for a value outside the listed ones.
    return "?";
}

std::string Repair(std::string_view html, const TRepairs& repairs) {
    return TRepairer(html, repairs).Run();
}

} // namespace quillaby::pages
