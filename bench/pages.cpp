/*
 * Builds the benchmarks' inputs in memory, each the same text on every run. The file list comes
 * from the python3 documentation folders, sorted, and the page-based builders read those files in
 * turn, going back to the first when the list runs out, until they have enough bytes. Prose draws
 * words from a seeded generator, Dense repeats one fixed unit, and SearchIndex and Feed wrap prose
 * or pages in JSON records or RSS items. Nothing is cached, so each call lists and reads the files
 * again.
 */
#include "bench/pages.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <random>
#include <sstream>
#include <vector>

namespace quillaby::bench {

namespace {

// The paths of python3-doc's pages, in name order.
std::vector<std::filesystem::path> DocumentationFiles() {
    std::vector<std::filesystem::path> files;
    for (const auto& dir : std::filesystem::directory_iterator("/usr/share/doc")) {
        const auto html = dir.path() / "html";
        // A prefix test: rfind from position 0 only matches at the start, so only folders whose
        // names begin with python3 and that hold an html folder are searched.
        if (dir.path().filename().string().rfind("python3", 0) == 0 &&
            std::filesystem::is_directory(html)) {
            for (const auto& f : std::filesystem::recursive_directory_iterator(html)) {
                if (f.path().extension() == ".html") {
                    files.push_back(f.path());
                }
            }
        }
    }
    // The callers take indexes modulo the file count, so an empty list must stop the program here.
    if (files.empty()) {
        std::cerr << "no HTML pages under /usr/share/doc/python3*/html: install python3-doc\n";
        std::exit(1);
    }
    // Sorting makes the order independent of the directory iteration order, which keeps the joined
    // text the same from run to run.
    std::sort(files.begin(), files.end());
    return files;
}

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

} // namespace

std::string DocumentationPages(std::size_t size) {
    const std::vector<std::filesystem::path> files = DocumentationFiles();
    std::string text;
    for (std::size_t i = 0; text.size() < size; i = (i + 1) % files.size()) {
        text += ReadFile(files[i]);
    }
    // The last page read usually overshoots, so it is cut partway to give exactly size bytes.
    text.resize(size);
    return text;
}

std::vector<std::string> SmallPages(std::size_t count, std::size_t size) {
    const std::vector<std::filesystem::path> files = DocumentationFiles();
    std::vector<std::string> pages;
    for (std::size_t i = 0; pages.size() < count; i = (i + 1) % files.size()) {
        std::string page = ReadFile(files[i]);
        // The page is cut just after the last line break at or before position size; a page with
        // no line break there becomes empty, since npos plus one is zero.
        if (page.size() > size) {
            page.resize(page.rfind('\n', size) + 1);
        }
        pages.push_back(std::move(page));
    }
    return pages;
}

std::string Prose(std::size_t size) {
    static const char* const words[] = {
        "the",   "quick",   "brown", "fox",    "jumps",   "over",  "lazy",
        "dog",   "and",     "then",  "writes", "to",      "its",   "friends",
        "about", "weather", "in",    "little", "village", "where", "nothing",
        "much",  "happens", "every", "day",    "people",  "walk",  "slowly",
    };
    // A fixed seed gives the same text on every run.
    std::mt19937 rng(42);
    std::uniform_int_distribution<std::size_t> pick(0, std::size(words) - 1);
    std::uniform_int_distribution<int> roll(0, 99);
    std::string text;
    while (text.size() < size) {
        // Out of 100 rolls: 0 adds the address, 1 the number, 2 to 7 a word and comma, 8 to 11 a
        // sentence end with a CRLF break, and the remaining 88 a word and space.
        const int r = roll(rng);
        if (r == 0) {
            text += "jane.doe@example.org ";
        } else if (r == 1) {
            text += "555-0123 ";
        } else if (r < 8) {
            text += words[pick(rng)];
            text += ", ";
        } else if (r < 12) {
            text += words[pick(rng)];
            text += ".\r\nThe ";
        } else {
            text += words[pick(rng)];
            text += ' ';
        }
    }
    text.resize(size);
    return text;
}

std::string Dense(std::size_t size) {
    const std::string unit = "555-0123.@:;*,?A\u00e9\u00e4\u00f6\u00fc\u00df 0";
    std::string text;
    while (text.size() < size) {
        text += unit;
    }
    // Whole units only, so the two-byte characters in the unit are never split.
    text.resize(size - size % unit.size());
    return text;
}

std::string SearchIndex(std::size_t size) {
    std::string text = "{\"config\": {\"lang\": [\"en\"]}, \"docs\": [";
    const std::string prose = Prose(size);
    std::size_t at = 0;
    for (std::size_t page = 0; text.size() < size; ++page) {
        // Bodies are 1000 to 1999 bytes long, for example 1500 for record 1500, and the start
        // wraps back into the prose.
        std::string body = prose.substr(at % (prose.size() - 2048), 1000 + page % 1000);
        at += body.size();
        // Prose holds no quotes or backslashes, so its line breaks are the only characters that
        // need JSON escapes; the ++i skips the second byte of each escape.
        for (std::size_t i = 0; i < body.size(); ++i) {
            if (body[i] == '\r' || body[i] == '\n') {
                body.replace(i, 1, body[i] == '\r' ? "\\r" : "\\n");
                ++i;
            }
        }
        text += page == 0 ? "\n" : ",\n";
        text += "{\"location\": \"page" + std::to_string(page) + "/#section\", \"title\": \"Page " +
                std::to_string(page) + "\", \"text\": \"" + body + "\"}";
    }
    // The loop stops only after passing size, so the index ends up a little longer than size.
    return text + "\n]}\n";
}

std::string Feed(std::size_t size) {
    std::string text = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<rss version=\"2.0\" "
                       "xmlns:content=\"http://purl.org/rss/1.0/modules/content/\">\n<channel>"
                       "<title>Notes 2024</title><link>https://example.org/</link>\n";
    std::string pages = DocumentationPages(size);
    // Each ]]> gets a space inside it so that page text cannot end a CDATA section early.
    for (std::size_t end = pages.find("]]>"); end != std::string::npos; end = pages.find("]]>")) {
        pages.replace(end, 3, "]] >");
    }
    // Each item takes the next 4000 bytes, and its description repeats the first 300 of them.
    for (std::size_t at = 0, item = 0; at < pages.size(); ++item) {
        const std::string body = pages.substr(at, 4000);
        at += body.size();
        text += "<item><title>Item " + std::to_string(item) + "</title><link>https://example.org/" +
                std::to_string(item) + ".html</link><description><![CDATA[" + body.substr(0, 300) +
                "]]></description><content:encoded><![CDATA[" + body +
                "]]></content:encoded></item>\n";
    }
    return text + "</channel></rss>\n";
}

} // namespace quillaby::bench
