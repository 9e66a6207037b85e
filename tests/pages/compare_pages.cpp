// compare_pages BEFORE AFTER: whether a browser builds the same page from two
// files, as the page comparison judges it. Exit status 0 when it does; 1, with
// the first difference on standard output, when it does not; 2 when a file
// cannot be read.
#include "tests/pages/page_tree.h"

#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

namespace {

bool ReadFile(const char* path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad() && in.is_open();
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: compare_pages BEFORE AFTER\n";
        return 2;
    }
    std::string before;
    std::string after;
    if (!ReadFile(argv[1], before) || !ReadFile(argv[2], after)) {
        std::cerr << "compare_pages: cannot read " << argv[1] << " or " << argv[2] << '\n';
        return 2;
    }
    using namespace quillaby::pages;
    if (const auto difference = FirstDifference(DescribePage(before), DescribePage(after))) {
        std::cout << Describe(*difference) << '\n';
        return 1;
    }
    return 0;
}
