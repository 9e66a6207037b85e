// Reads byte sequences, one a line in hexadecimal, and writes for each the
// code points (hexadecimal, space-separated) that the converter reads from
// them as a whole page in the encoding named by the one argument, or "-"
// where it leaves the page as it is. browser_decoding_test.py compares them
// with a browser's decoder.
#include "convert/charset.h"
#include "convert/codepage.h"
#include "convert/transcode.h"
#include "convert/utf8.h"

#include <cstdio>
#include <iostream>
#include <string>

namespace {

using namespace quillaby;

// The text a page of bytes gives, or nothing (false) when it is refused.
bool Read(const TWebCharset& charset, const std::string& bytes, std::string& text) {
    if (charset.Kind == TCharsetKind::Windows1252) {
        AppendWindows1252AsUtf8(text, bytes);
        return true;
    }
    if (charset.Kind == TCharsetKind::Utf8) {
        text = bytes;
        return FindInvalidUtf8(bytes) == std::string::npos;
    }
    TIconvDecoder decoder(charset.IconvName);
    return decoder.Decode(bytes, true, text).Status == TDecodeStatus::Ok;
}

} // namespace

int main(int argc, char** argv) {
    const TWebCharset* charset = argc == 2 ? FindWebCharset(argv[1]) : nullptr;
    if (charset == nullptr) {
        std::cerr << "usage: browser_decoding_dump ENCODING < sequences\n";
        return 2;
    }
    std::string line;
    while (std::getline(std::cin, line)) {
        std::string bytes;
        for (std::size_t i = 0; i + 1 < line.size(); i += 2) {
            bytes += static_cast<char>(std::stoi(line.substr(i, 2), nullptr, 16));
        }
        std::string text;
        std::cout << line << '\t';
        if (!Read(*charset, bytes, text) || text.empty()) {
            std::cout << "-\n";
            continue;
        }
        const auto* p = reinterpret_cast<const unsigned char*>(text.data());
        const auto* end = p + text.size();
        for (bool first = true; p < end; first = false) {
            const TDecoded d = DecodeUtf8(p, end, true);
            char hex[16];
            std::snprintf(hex, sizeof hex, "%s%x", first ? "" : " ",
                          static_cast<unsigned>(d.CodePoint));
            std::cout << hex;
            p += d.Length;
        }
        std::cout << '\n';
    }
    return 0;
}
