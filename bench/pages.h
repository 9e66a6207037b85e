// The benchmarks' inputs, the same text on every run:
//   page   real HTML pages (Debian's python3-doc), read in name order and joined
//   prose  mostly lower-case running text with a few addresses and numbers
//   dense  nearly every character converted
//   json   a search index as MkDocs writes it, its texts prose
//   feed   an RSS feed whose items hold the pages in CDATA sections
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace quillaby::bench {

// The first `size` bytes of the joined pages; exits with a message when the
// pages are not installed.
std::string DocumentationPages(std::size_t size);

// `count` pages, each at most its first `size` bytes, cut after a line
// break; the same page may come more than once.
std::vector<std::string> SmallPages(std::size_t count, std::size_t size);

// `size` bytes of prose.
std::string Prose(std::size_t size);

// Nearly `size` bytes (whole repetitions of a short unit) of dense text.
std::string Dense(std::size_t size);

// A JSON search index of about `size` bytes.
std::string SearchIndex(std::size_t size);

// An RSS feed holding about `size` bytes of the pages.
std::string Feed(std::size_t size);

} // namespace quillaby::bench
