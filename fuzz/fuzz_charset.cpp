// The pre-scan for a page's own encoding on hostile bytes: no crash; a
// declaration found in the first bytes of a page is found the same in the
// whole page, and when the bytes are known to be the whole page; the name it
// reports stands for the encoding it found. The same for the whole decision,
// the byte-order mark and the XML declaration with it.
#include "convert/charset.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

void Require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quillaby;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::string_view head = bytes.substr(0, size / 2);
    const TDeclaredCharset partial = PrescanCharset(head, false);
    const TDeclaredCharset whole = PrescanCharset(bytes, false);
    const TDeclaredCharset complete = PrescanCharset(bytes, true);
    if (partial.Charset != nullptr) {
        Require(whole.Charset == partial.Charset && whole.Label == partial.Label);
    }
    if (whole.Charset != nullptr) {
        Require(complete.Charset == whole.Charset && complete.Label == whole.Label);
    }
    for (const TDeclaredCharset* found : {&partial, &whole, &complete}) {
        if (found->Charset == nullptr) {
            continue;
        }
        const TWebCharset* named = FindWebCharset(found->Label);
        Require(named != nullptr);
        Require(
            named == found->Charset ||
            (found->Charset == &Utf8Charset() &&
             (named->Kind == TCharsetKind::Utf16Le || named->Kind == TCharsetKind::Utf16Be)) ||
            (found->Charset == &Windows1252Charset() && named->Kind == TCharsetKind::UserDefined));
        Require(found->Charset->Kind != TCharsetKind::Utf16Le &&
                found->Charset->Kind != TCharsetKind::Utf16Be &&
                found->Charset->Kind != TCharsetKind::UserDefined);
    }
    // What a page's first bytes name for it, the whole page names too: its
    // <meta>, and in an XML document its XML declaration.
    for (const TMarkup markup : {TMarkup::Html, TMarkup::Xml}) {
        const TPageCharset first = FindPageCharset(head, false, markup);
        const TPageCharset all = FindPageCharset(bytes, false, markup);
        if (first.Charset != nullptr &&
            (markup == TMarkup::Xml || first.Source != TCharsetSource::XmlDeclaration)) {
            Require(all.Charset == first.Charset && all.Source == first.Source &&
                    all.Label == first.Label);
        }
    }
    return 0;
}
