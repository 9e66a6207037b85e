// What a browser builds from a page, written out line by line so that two
// pages can be compared: the DOCTYPE and the rendering mode, then each element
// with its attributes, each run of text, decoded, and each comment with its
// data, indented by depth.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillaby::pages {

using TPageTree = std::vector<std::string>;

// Parses a UTF-8 page with gumbo, as a browser's HTML parser would.
TPageTree DescribePage(std::string_view html);

struct TTreeDifference {
    std::size_t Line = 0; // the first line that differs
    std::string Before;   // that line in the first tree ("" past its end)
    std::string After;    // and in the second
    std::string Context;  // the element lines that enclose it
};

std::optional<TTreeDifference> FirstDifference(const TPageTree& before, const TPageTree& after);

// A one-paragraph account of a difference, for a failure message.
std::string Describe(const TTreeDifference& difference);

// The characters of the always set in the text a browser shows of a page: the
// text of its elements, without the content of script, style, iframe, noembed
// and noframes elements.
struct TSetCharacters {
    std::size_t Shown = 0; // in the decoded text
    std::size_t Plain = 0; // of them, written in the source as themselves, not as references
};

TSetCharacters CountSetCharacters(std::string_view html);

} // namespace quillaby::pages
