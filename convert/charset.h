// The encodings web pages are written in, as browsers know them: the names
// (labels) a page or a user may give one, and the declaration a page makes of
// its own, found the way a browser's pre-scan finds it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quillaby {

enum class TCharsetKind {
    Utf8,
    Windows1252,
    Utf16Le,
    Utf16Be,
    Other,       // read through the system's converter (iconv), under IconvName
    Replacement, // a label browsers refuse to read a page in (ISO-2022-KR and the like)
    UserDefined, // x-user-defined
};

// An encoding browsers know.
struct TWebCharset {
    std::string_view Name;      // its standard name, "Shift_JIS", "windows-1252"
    TCharsetKind Kind;          // how it is read
    std::string_view IconvName; // Other, Utf16Le, Utf16Be: the name iconv knows it by
};

// The encoding a label stands for: blanks around it ignored, letters in any
// case ("Latin1", " ISO-8859-1 "). Null for a label no browser knows.
const TWebCharset* FindWebCharset(std::string_view label);

// The encodings themselves, for the two read without iconv.
const TWebCharset& Utf8Charset();
const TWebCharset& Windows1252Charset();

// What the pre-scan found in a page's first bytes.
struct TDeclaredCharset {
    // The encoding of the first declaration that names one browsers know, as
    // a browser takes it: a declaration of UTF-16 stands for UTF-8 (a page
    // whose declaration can be read is not UTF-16) and x-user-defined for
    // windows-1252. Null when there is none.
    const TWebCharset* Charset = nullptr;
    std::string Label;        // the name as the page writes it, lower case
    std::string UnknownLabel; // the first name before it that no browser knows
};

// Finds the page's own declaration in bytes, its beginning in an encoding that
// writes ASCII as ASCII, as a browser's pre-scan does: the first <meta
// charset=...> or <meta http-equiv="Content-Type" content="...; charset=...">
// outside comments, other tags' attributes skipped whole, names in any case.
// A declaration whose name no browser knows is passed over. Numeric
// references in the values ("windows-&#49;&#50;&#53;&#50;") count as the
// characters they stand for, as they do once a browser parses the page.
// complete says that bytes is the whole page: a tag cut short by its end then
// counts as far as it goes; otherwise it counts for nothing, since the bytes
// after it could change it. Reads every byte of bytes at most a few times;
// a caller pre-scanning as browsers do passes the first 1024 bytes.
TDeclaredCharset PrescanCharset(std::string_view bytes, bool complete);

// The bytes browsers pre-scan.
inline constexpr std::size_t kPrescanLength = 1024;

// The encoding a byte-order mark at the start of bytes names, and its length
// in length; null, with length 0, when there is none.
const TWebCharset* ByteOrderMark(std::string_view bytes, std::size_t& length);

// The encoding an XML declaration at the very start of bytes names
// (<?xml version="1.0" encoding="ISO-8859-1"?>), read as browsers read it:
// the first "encoding" in the declaration, '=' and the name in quotes, blanks
// allowed around the '='. A declaration of UTF-16 stands for UTF-8, as in a
// <meta>. A declaration counts only whole, up to its '>'.
TDeclaredCharset XmlDeclarationCharset(std::string_view bytes);

// How a document is parsed, which decides the declaration that names its
// encoding: an HTML page by the pre-scan of its <meta> (an XML declaration
// only when it has none), an XML document (XHTML, a feed) by its XML
// declaration alone.
enum class TMarkup {
    Html,
    Xml,
};

// How a file of that name is parsed where it is served: as XML for .xhtml,
// .xht, .xml, .rss, .atom, .rdf and .svg (in any case), else as HTML.
TMarkup MarkupOfName(std::string_view name);

// How a page's encoding was found.
enum class TCharsetSource {
    None,           // nothing names it: UTF-8, unless the user says otherwise
    ByteOrderMark,  // a byte-order mark, MarkLength bytes long
    Utf16Xml,       // "<?x" in UTF-16, without a byte-order mark
    Meta,           // a <meta>
    XmlDeclaration, // the XML declaration's encoding
};

struct TPageCharset {
    // The encoding named, or null when nothing names one.
    const TWebCharset* Charset = nullptr;
    TCharsetSource Source = TCharsetSource::None;
    std::size_t MarkLength = 0;
    std::string Label;        // a declaration's name as the page writes it, lower case
    std::string UnknownLabel; // the first name declared that no browser knows
};

// The encoding a page names for itself, found in its first bytes, head (the
// first kPrescanLength bytes, or all of it when complete), as browsers find
// it: a byte-order mark wins over any declaration; then in an HTML page the
// first <meta> that names an encoding browsers know, else its XML
// declaration; in an XML document its XML declaration. Without a byte-order
// mark, a document that begins "<?x" in UTF-16 is UTF-16, as browsers read
// it. Every front end reads a file by this one rule, and takes UTF-8 where
// nothing names an encoding.
TPageCharset FindPageCharset(std::string_view head, bool complete, TMarkup markup);

} // namespace quillaby
