// Which encoding one input is read and written in, decided from its first
// bytes as a browser decides it.
#pragma once

#include "convert/charset.h"

#include <string>
#include <string_view>

namespace quillaby::cli {

struct TPageEncoding {
    // The encoding, or null when the input is refused before it is read;
    // Refusal then says why.
    const TWebCharset* Charset = nullptr;
    std::string Refusal;
    // A name the page declares that no browser knows, for the message when
    // the page is not valid UTF-8 either.
    std::string UnknownLabel;
};

// Decides the encoding of an input from its first bytes, head (the first
// kPrescanLength bytes, or all of it when complete): what the page names for
// itself (FindPageCharset, as markup reads it), else option (the --encoding
// given; null for auto), else UTF-8. A byte-order mark or declaration that
// option contradicts, an encoding browsers refuse to read, and one that iconv
// lacks refuse the input.
TPageEncoding DecidePageEncoding(std::string_view head, bool complete, const TWebCharset* option,
                                 TMarkup markup = TMarkup::Html);

} // namespace quillaby::cli
