/*
 * Turns what FindPageCharset finds in an input's first bytes into the encoding the input is read
 * in, or a refusal with its message. Named checks one candidate: it refuses the replacement and
 * user-defined kinds, an encoding that --encoding contradicts, and a UTF-16 or other encoding that
 * iconv lacks. DecidePageEncoding words each message by how the page named its encoding.
 */
#include "cli/pageencoding.h"

#include "convert/transcode.h"

namespace quillaby::cli {

namespace {

TPageEncoding Refused(std::string why) {
    TPageEncoding refused;
    refused.Refusal = std::move(why);
    return refused;
}

// The encoding named, unless option contradicts it or it cannot be read.
TPageEncoding Named(const TWebCharset& named, std::string_view how, const TWebCharset* option) {
    if (named.Kind == TCharsetKind::Replacement) {
        return Refused(std::string(how) +
                       " an encoding that browsers do not read pages in; not converted");
    }
    if (named.Kind == TCharsetKind::UserDefined) {
        return Refused(std::string(how) + " an encoding of bytes, not of text; not converted");
    }
    // Charsets are compared by address, so an --encoding that agrees with the page must be the
    // very same TWebCharset entry.
    if (option != nullptr && option != &named) {
        return Refused(std::string(how) + ' ' + std::string(named.Name) + ", but --encoding says " +
                       std::string(option->Name) + "; not converted");
    }
    if ((named.Kind == TCharsetKind::Other || named.Kind == TCharsetKind::Utf16Le ||
         named.Kind == TCharsetKind::Utf16Be) &&
        !IconvHas(named.IconvName)) {
        return Refused(std::string(how) + ' ' + std::string(named.Name) +
                       ", which this system's iconv cannot convert; not converted");
    }
    TPageEncoding encoding;
    encoding.Charset = &named;
    return encoding;
}

} // namespace

TPageEncoding DecidePageEncoding(std::string_view head, bool complete, const TWebCharset* option,
                                 TMarkup markup) {
    const TPageCharset page = FindPageCharset(head, complete, markup);
    switch (page.Source) {
    case TCharsetSource::ByteOrderMark:
        return Named(*page.Charset, "its byte-order mark says", option);
    case TCharsetSource::Utf16Xml:
        return Named(*page.Charset, "begins in", option);
    case TCharsetSource::Meta:
    case TCharsetSource::XmlDeclaration:
        // For the two refused kinds the declared label is quoted, because their message names no
        // encoding: 'declares "x", an encoding of bytes, not of text; not converted'.
        return Named(*page.Charset,
                     page.Charset->Kind == TCharsetKind::Replacement ||
                             page.Charset->Kind == TCharsetKind::UserDefined
                         ? "declares \"" + page.Label + "\","
                         : std::string("declares"),
                     option);
    case TCharsetSource::None:
        break;
    }
    // Passing null as option means the fallback is still checked for kind and iconv support but
    // can never be contradicted.
    TPageEncoding encoding =
        Named(option != nullptr ? *option : Utf8Charset(), "is read as", nullptr);
    encoding.UnknownLabel = page.UnknownLabel;
    return encoding;
}

} // namespace quillaby::cli
