// The settings file's reader and in-place writer on hostile files: no crash;
// a key written reads back as written; no other line changes, nor any other
// key's value.
#include "convert/ascii.h"
#include "settings/inidocument.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

namespace {

void Require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

// True when the bytes that differ between before and after lie within one
// line of before: every other line is kept, whatever was added.
bool ChangedWithinOneLine(const std::string& before, const std::string& after) {
    // Counts the leading bytes both texts share; for before "a\nb\n" and after "a\nc\n" this gives
    // 2.
    std::size_t prefix = 0;
    while (prefix < before.size() && prefix < after.size() && before[prefix] == after[prefix]) {
        ++prefix;
    }
    std::size_t suffix = 0;
    // Bounding by size minus prefix keeps the shared tail from overlapping the shared head in
    // either text; in the example the tail is the final "\n", so suffix is 1.
    while (suffix < before.size() - prefix && suffix < after.size() - prefix &&
           before[before.size() - 1 - suffix] == after[after.size() - 1 - suffix]) {
        ++suffix;
    }
    // Only bytes taken from before are checked, so added text may hold newlines; in the example
    // removed is "b", with no newline, so the change passes.
    const std::string removed = before.substr(prefix, before.size() - prefix - suffix);
    return removed.find('\n') == std::string::npos;
}

// Compares after ASCII lowercasing; names of different lengths are never equal.
bool SameName(const std::string& a, const std::string& b) {
    return std::ranges::equal(a, b, std::equal_to<>(), quillaby::ascii::ToLower<char>,
                              quillaby::ascii::ToLower<char>);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const std::string section = input.ConsumeRandomLengthString(12);
    const std::string key = input.ConsumeRandomLengthString(12);
    const std::string other = input.ConsumeRandomLengthString(12);
    const std::string value = input.ConsumeRandomLengthString(1500);
    const int number = input.ConsumeIntegral<int>();
    const std::string text = input.ConsumeRemainingBytesAsString();

    quillaby::TIniDocument document(text);
    // Both reads are taken before the write so that the checks after it can compare them.
    const std::optional<std::string> otherBefore = document.Read(section, other);
    const std::optional<std::string> otherElsewhere = document.Read(other, key);
    if (const auto read = document.Read(section, key)) {
        Require(read->size() <= quillaby::MaxIniValueLength);
        // The parsed number is ignored; the parse only has to finish without a crash.
        quillaby::ParseIniInteger(*read, 0);
    }

    const bool writable = quillaby::IsValidIniName(section) && quillaby::IsValidIniName(key) &&
                          quillaby::IsValidIniValue(value);
    try {
        document.Write(section, key, value);
        Require(writable);
    } catch (const std::invalid_argument&) {
        // A refused write must be one the checks above predicted, and must leave the text
        // unchanged.
        Require(!writable && document.Text() == text);
        return 0;
    }

    // A value longer than MaxIniValueLength reads back cut to that length; a shorter one reads
    // back whole.
    Require(document.Read(section, key) == value.substr(0, quillaby::MaxIniValueLength));
    Require(ChangedWithinOneLine(text, document.Text()));
    if (!SameName(key, other)) {
        Require(document.Read(section, other) == otherBefore);
    }
    if (!SameName(section, other)) {
        Require(document.Read(other, key) == otherElsewhere);
    }

    // The fallback number ^ 1 always differs from number (6 gives 7), so a match shows the decimal
    // text parsed.
    Require(quillaby::ParseIniInteger(std::to_string(number), number ^ 1) == number);
    return 0;
}
