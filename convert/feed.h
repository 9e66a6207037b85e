// RSS and Atom feeds, converted as a feed reader reads them: the text of the
// elements as in an XHTML page (references are XML too), and the CDATA
// sections that hold HTML as HTML fragments (the reader decodes their
// references when it shows that HTML). Everything else passes unchanged:
// tags with their attribute values (feed readers' fallback parsers do not
// decode references there), comments, processing instructions, the DOCTYPE
// and every other CDATA section.
//
// A CDATA section holds HTML in the elements whose content is HTML: in an RSS
// feed (root rss or RDF) description and content:encoded, in an Atom feed
// (root feed) content, summary and title with type="html". Each such section
// is converted by an encoder of its own, from a fresh start, without
// ConvertLinks: feed readers take a link whose scheme is written as references
// for an address relative to the feed's, so a link keeps its scheme readable
// (its '@' and '.' are converted as in any attribute value).
//
// The feed must be well-formed as far as the converter reads it: every tag
// ends, every end tag closes the element open, comments, processing
// instructions and CDATA sections end, one root element holds the rest. On
// anything else Feed or Finish returns false, and the output is of no use.
// The text is valid UTF-8: the converter validates every input before it
// converts it.
#pragma once

#include "convert/convert.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quillaby::feed {

// Whether the first bytes of a file show an RSS or Atom feed: after a
// byte-order mark, blanks, the XML declaration, comments, processing
// instructions and a DOCTYPE, the root element is rss, feed or RDF (any
// prefix).
bool LooksLikeFeed(std::string_view head);

class TFeedEncoder {
public:
    // observer, when there is one, is told of each '@' left as it is and of
    // each link in plain form, with offsets from the start of the feed.
    explicit TFeedEncoder(const TConvertOptions& options, TConvertObserver* observer = nullptr);
    ~TFeedEncoder();

    // Converts the next piece, cut anywhere, appending to out. False once the
    // feed is known not to be well-formed.
    bool Feed(std::string_view piece, std::string& out);
    // Ends the feed; true when it was well-formed to its end.
    bool Finish(std::string& out);

    std::uint64_t ErrorOffset() const { return errorOffset_; }
    std::string_view Error() const { return error_; }

private:
    enum class TState : std::uint8_t {
        Text,        // between tags
        Less,        // after a '<'
        Bang,        // after "<!": a comment, a CDATA section or a declaration follows
        Tag,         // in a start or end tag
        Comment,     // in a comment
        Instruction, // in a processing instruction
        Cdata,       // in a CDATA section
        Declaration, // in a DOCTYPE
        Invalid,
    };

    class TShifted;

    bool Fail(std::string_view why);
    void Plain(std::uint64_t offset, TPlainIn where);
    void FlushText(std::string& out);
    void EndTag(std::string& out);
    bool HtmlElement() const;
    void CdataBytes(std::string_view bytes, std::string& out);

    TConvertOptions options_;
    TConvertObserver* observer_;
    std::unique_ptr<TShifted> shifted_;
    TState state_ = TState::Text;
    std::uint64_t offset_ = 0; // of the byte being read
    std::uint64_t errorOffset_ = 0;
    std::string_view error_;

    // The text being gathered for the text encoder, and where it began.
    std::string text_;
    std::uint64_t textFrom_ = 0;
    std::unique_ptr<TReferenceEncoder> textEncoder_;
    std::uint64_t textFed_ = 0; // bytes fed to the text encoder

    // The tag or declaration being read, whole; the element names open;
    // whether the root has ended; whether the feed is Atom's.
    std::string tag_;
    std::uint64_t tagFrom_ = 0;
    std::vector<std::string> open_;
    std::vector<bool> html_; // for each element open: its CDATA holds HTML
    bool rootSeen_ = false;
    bool rootEnded_ = false;
    bool atom_ = false;
    char quote_ = 0;         // in a tag: the quote of the value being read
    std::size_t marked_ = 0; // how much of an end ("-->", "?>", "]]>") or "<![CDATA[" is matched
    int bracket_ = 0;        // in a DOCTYPE: '[' open

    // The CDATA section being read as HTML: its encoder, and where its
    // content began.
    std::unique_ptr<TReferenceEncoder> cdataEncoder_;
    std::uint64_t cdataFrom_ = 0;
};

} // namespace quillaby::feed
