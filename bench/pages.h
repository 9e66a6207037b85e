// Real web pages for the benchmarks: Debian's python3-doc HTML, read in name
// order and joined, so that every run measures the same text.
#pragma once

#include <cstddef>
#include <string>

namespace quillaby::bench {

// The first `size` bytes of the joined pages; exits with a message when the
// pages are not installed.
std::string DocumentationPages(std::size_t size);

} // namespace quillaby::bench
