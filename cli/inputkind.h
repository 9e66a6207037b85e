// What a file holds, as far as the converter is concerned, by its name and
// its first bytes: a page, a feed, JSON, other text, or bytes that are no text
// at all.
#pragma once

#include <string_view>

namespace quillaby::cli {

enum class TInputKind {
    Page,   // HTML, XHTML and any XML but a feed: converted as a page
    Feed,   // an RSS or Atom feed: converted as a feed (convert/feed.h)
    Json,   // a .json file: converted as JSON (convert/json.h)
    Text,   // other text (.txt, .js, .css, ...): checked, never converted
    Binary, // an image, a font, an archive: skipped
};

// The kind of a file named name whose first bytes are head. Standard input
// ("-") is always a page.
TInputKind KindOfInput(std::string_view name, std::string_view head);

} // namespace quillaby::cli
