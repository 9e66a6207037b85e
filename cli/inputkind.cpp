/*
 * Sorts an input into a kind from its name and first bytes, testing in a fixed order. Standard
 * input is taken as a page without looking at it. Next comes binary, from a listed extension or
 * from a NUL byte in head when head does not open with a UTF-16 byte-order mark. Then .json, then
 * the listed text extensions. Anything left is a feed when feed::LooksLikeFeed accepts head, and a
 * page otherwise. Because of this order, a file named x.json that holds a NUL is binary, not JSON.
 */
#include "cli/inputkind.h"

#include "convert/ascii.h"
#include "convert/feed.h"

#include <algorithm>
#include <array>

namespace quillaby::cli {

namespace {

// The extension of a name, after its last '.', in lower case; empty for none.
std::string ExtensionOf(std::string_view name) {
    // Only the last path component counts, so a dot in a directory name ("v1.2/index") gives no
    // extension.
    const std::size_t slash = name.rfind('/');
    const std::string_view base = slash == std::string_view::npos ? name : name.substr(slash + 1);
    const std::size_t dot = base.rfind('.');
    std::string extension;
    // dot != 0 leaves a hidden name such as ".htaccess" with no extension; "a.tar.gz" gives "gz",
    // and "name." gives an empty extension.
    if (dot != std::string_view::npos && dot != 0) {
        for (const char c : base.substr(dot + 1)) {
            extension += ascii::ToLower(c);
        }
    }
    return extension;
}

// Text that is neither markup nor JSON: a reference would show as it is there.
constexpr std::array kTextExtensions = {
    "txt",  "text",     "js",    "mjs",    "cjs",         "css", "map",
    "md",   "markdown", "rst",   "csv",    "tsv",         "yml", "yaml",
    "toml", "ini",      "jsonl", "ndjson", "webmanifest", "sh",  "py",
};

// What is published beside pages and is no text.
constexpr std::array kBinaryExtensions = {
    "png", "jpg",  "jpeg",  "gif",  "webp",  "avif", "ico",    "bmp", "tif",  "tiff",
    "psd", "woff", "woff2", "ttf",  "otf",   "eot",  "pdf",    "zip", "gz",   "tgz",
    "bz2", "xz",   "zst",   "br",   "7z",    "rar",  "tar",    "mp3", "mp4",  "m4a",
    "ogg", "oga",  "ogv",   "webm", "wav",   "flac", "mov",    "avi", "wasm", "exe",
    "dll", "so",   "bin",   "jar",  "class", "pyc",  "pickle", "inv", "db",   "sqlite",
};

// The comparison is exact, so extension must already be lower case, as ExtensionOf returns it.
template <std::size_t N>
bool Among(const std::array<const char*, N>& list, std::string_view extension) {
    return std::any_of(list.begin(), list.end(),
                       [extension](const char* e) { return extension == e; });
}

} // namespace

TInputKind KindOfInput(std::string_view name, std::string_view head) {
    if (name == "-") {
        return TInputKind::Page;
    }
    const std::string extension = ExtensionOf(name);
    // UTF-16 text holds NUL bytes inside its ASCII characters, so a head that opens with either
    // byte-order mark skips the NUL test.
    const bool utf16 = head.starts_with("\xFF\xFE") || head.starts_with("\xFE\xFF");
    if (Among(kBinaryExtensions, extension) ||
        (!utf16 && head.find('\0') != std::string_view::npos)) {
        return TInputKind::Binary;
    }
    if (extension == "json") {
        return TInputKind::Json;
    }
    if (Among(kTextExtensions, extension)) {
        return TInputKind::Text;
    }
    return feed::LooksLikeFeed(head) ? TInputKind::Feed : TInputKind::Page;
}

} // namespace quillaby::cli
