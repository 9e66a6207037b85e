/*
 * Works out which character encoding a web page uses from its first bytes, by looking in turn for
 * a byte order mark, a UTF-16 XML signature without a mark, a charset declared in an HTML meta
 * tag, and an XML declaration's encoding attribute. Each label is matched case-insensitively
 * against a static label table. Each label entry holds an index into a fixed list of encodings,
 * each paired with its iconv name, and a static_assert checks every index at compile time.
 * FindPageCharset runs the steps in that order through ByteOrderMark, PrescanCharset (a TPrescan
 * whose Run, Meta and Attribute share one read position) and XmlDeclarationCharset. Results point
 * into the static list, and a declared UTF-16 is turned into UTF-8.
 */
#include "convert/charset.h"

#include "convert/ascii.h"
#include "convert/utf8.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>

namespace quillaby {

namespace {

using K = TCharsetKind;

// Every encoding browsers know, with the name iconv knows it by where that
// differs. Where a browser reads more than the standard's table (Shift_JIS as
// Windows-31J, EUC-KR as code page 949, Big5 with the Hong Kong additions,
// GBK as GB18030), iconv's name is the wider one.
constexpr std::array<TWebCharset, 41> kCharsets = {{
    {"UTF-8", K::Utf8, "UTF-8"},
    {"IBM866", K::Other, "IBM866"},
    {"ISO-8859-2", K::Other, "ISO-8859-2"},
    {"ISO-8859-3", K::Other, "ISO-8859-3"},
    {"ISO-8859-4", K::Other, "ISO-8859-4"},
    {"ISO-8859-5", K::Other, "ISO-8859-5"},
    {"ISO-8859-6", K::Other, "ISO-8859-6"},
    {"ISO-8859-7", K::Other, "ISO-8859-7"},
    {"ISO-8859-8", K::Other, "ISO-8859-8"},
    {"ISO-8859-8-I", K::Other, "ISO-8859-8"},
    {"ISO-8859-10", K::Other, "ISO-8859-10"},
    {"ISO-8859-13", K::Other, "ISO-8859-13"},
    {"ISO-8859-14", K::Other, "ISO-8859-14"},
    {"ISO-8859-15", K::Other, "ISO-8859-15"},
    {"ISO-8859-16", K::Other, "ISO-8859-16"},
    {"KOI8-R", K::Other, "KOI8-R"},
    {"KOI8-U", K::Other, "KOI8-U"},
    {"macintosh", K::Other, "MACINTOSH"},
    {"windows-874", K::Other, "CP874"},
    {"windows-1250", K::Other, "CP1250"},
    {"windows-1251", K::Other, "CP1251"},
    {"windows-1252", K::Windows1252, ""},
    {"windows-1253", K::Other, "CP1253"},
    {"windows-1254", K::Other, "CP1254"},
    {"windows-1255", K::Other, "CP1255"},
    {"windows-1256", K::Other, "CP1256"},
    {"windows-1257", K::Other, "CP1257"},
    {"windows-1258", K::Other, "CP1258"},
    {"x-mac-cyrillic", K::Other, "MAC-CYRILLIC"},
    {"GBK", K::Other, "GB18030"},
    {"gb18030", K::Other, "GB18030"},
    {"Big5", K::Other, "BIG5-HKSCS"},
    {"EUC-JP", K::Other, "EUC-JP"},
    {"ISO-2022-JP", K::Other, "ISO-2022-JP"},
    {"Shift_JIS", K::Other, "WINDOWS-31J"},
    {"EUC-KR", K::Other, "CP949"},
    {"replacement", K::Replacement, ""},
    {"UTF-16BE", K::Utf16Be, "UTF-16BE"},
    {"UTF-16LE", K::Utf16Le, "UTF-16LE"},
    {"x-user-defined", K::UserDefined, ""},
    {"", K::Other, ""}, // end of the list
}};

// Scans the list by exact, case-sensitive name and returns kCharsets.size(), 41, when nothing
// matches. The empty name matches the end marker at index 40. Being constexpr, it runs at compile
// time inside each QUILLABY_LABEL.
constexpr std::size_t IndexOf(std::string_view name) {
    for (std::size_t i = 0; i < kCharsets.size(); ++i) {
        if (kCharsets[i].Name == name) {
            return i;
        }
    }
    return kCharsets.size();
}

// One entry of the label table. Charset is the position that IndexOf found for the encoding's
// name, and FindWebCharset turns it into a pointer into kCharsets.
struct TLabel {
    // FindWebCharset lowers only the caller's side, so an upper-case letter here could never match
    // anything.
    std::string_view Label; // lower case
    // A uint8_t is enough: the not-found value 41 still fits, so a bad name reaches the
    // static_assert instead of wrapping.
    std::uint8_t Charset;   // index in kCharsets
};

// Resolves the encoding name to its index at compile time, so a misspelled name yields 41 and
// fails the check below rather than pointing at a wrong entry.
#define QUILLABY_LABEL(label, name)                                                                \
    TLabel {                                                                                       \
        label, static_cast<std::uint8_t>(IndexOf(name))                                            \
    }

// The labels browsers know, each with its encoding.
constexpr TLabel kLabels[] = {
    QUILLABY_LABEL("unicode-1-1-utf-8", "UTF-8"),
    QUILLABY_LABEL("unicode11utf8", "UTF-8"),
    QUILLABY_LABEL("unicode20utf8", "UTF-8"),
    QUILLABY_LABEL("utf-8", "UTF-8"),
    QUILLABY_LABEL("utf8", "UTF-8"),
    QUILLABY_LABEL("x-unicode20utf8", "UTF-8"),
    QUILLABY_LABEL("866", "IBM866"),
    QUILLABY_LABEL("cp866", "IBM866"),
    QUILLABY_LABEL("csibm866", "IBM866"),
    QUILLABY_LABEL("ibm866", "IBM866"),
    QUILLABY_LABEL("csisolatin2", "ISO-8859-2"),
    QUILLABY_LABEL("iso-8859-2", "ISO-8859-2"),
    QUILLABY_LABEL("iso-ir-101", "ISO-8859-2"),
    QUILLABY_LABEL("iso8859-2", "ISO-8859-2"),
    QUILLABY_LABEL("iso88592", "ISO-8859-2"),
    QUILLABY_LABEL("iso_8859-2", "ISO-8859-2"),
    QUILLABY_LABEL("iso_8859-2:1987", "ISO-8859-2"),
    QUILLABY_LABEL("l2", "ISO-8859-2"),
    QUILLABY_LABEL("latin2", "ISO-8859-2"),
    QUILLABY_LABEL("csisolatin3", "ISO-8859-3"),
    QUILLABY_LABEL("iso-8859-3", "ISO-8859-3"),
    QUILLABY_LABEL("iso-ir-109", "ISO-8859-3"),
    QUILLABY_LABEL("iso8859-3", "ISO-8859-3"),
    QUILLABY_LABEL("iso88593", "ISO-8859-3"),
    QUILLABY_LABEL("iso_8859-3", "ISO-8859-3"),
    QUILLABY_LABEL("iso_8859-3:1988", "ISO-8859-3"),
    QUILLABY_LABEL("l3", "ISO-8859-3"),
    QUILLABY_LABEL("latin3", "ISO-8859-3"),
    QUILLABY_LABEL("csisolatin4", "ISO-8859-4"),
    QUILLABY_LABEL("iso-8859-4", "ISO-8859-4"),
    QUILLABY_LABEL("iso-ir-110", "ISO-8859-4"),
    QUILLABY_LABEL("iso8859-4", "ISO-8859-4"),
    QUILLABY_LABEL("iso88594", "ISO-8859-4"),
    QUILLABY_LABEL("iso_8859-4", "ISO-8859-4"),
    QUILLABY_LABEL("iso_8859-4:1988", "ISO-8859-4"),
    QUILLABY_LABEL("l4", "ISO-8859-4"),
    QUILLABY_LABEL("latin4", "ISO-8859-4"),
    QUILLABY_LABEL("csisolatincyrillic", "ISO-8859-5"),
    QUILLABY_LABEL("cyrillic", "ISO-8859-5"),
    QUILLABY_LABEL("iso-8859-5", "ISO-8859-5"),
    QUILLABY_LABEL("iso-ir-144", "ISO-8859-5"),
    QUILLABY_LABEL("iso8859-5", "ISO-8859-5"),
    QUILLABY_LABEL("iso88595", "ISO-8859-5"),
    QUILLABY_LABEL("iso_8859-5", "ISO-8859-5"),
    QUILLABY_LABEL("iso_8859-5:1988", "ISO-8859-5"),
    QUILLABY_LABEL("arabic", "ISO-8859-6"),
    QUILLABY_LABEL("asmo-708", "ISO-8859-6"),
    QUILLABY_LABEL("csiso88596e", "ISO-8859-6"),
    QUILLABY_LABEL("csiso88596i", "ISO-8859-6"),
    QUILLABY_LABEL("csisolatinarabic", "ISO-8859-6"),
    QUILLABY_LABEL("ecma-114", "ISO-8859-6"),
    QUILLABY_LABEL("iso-8859-6", "ISO-8859-6"),
    QUILLABY_LABEL("iso-8859-6-e", "ISO-8859-6"),
    QUILLABY_LABEL("iso-8859-6-i", "ISO-8859-6"),
    QUILLABY_LABEL("iso-ir-127", "ISO-8859-6"),
    QUILLABY_LABEL("iso8859-6", "ISO-8859-6"),
    QUILLABY_LABEL("iso88596", "ISO-8859-6"),
    QUILLABY_LABEL("iso_8859-6", "ISO-8859-6"),
    QUILLABY_LABEL("iso_8859-6:1987", "ISO-8859-6"),
    QUILLABY_LABEL("csisolatingreek", "ISO-8859-7"),
    QUILLABY_LABEL("ecma-118", "ISO-8859-7"),
    QUILLABY_LABEL("elot_928", "ISO-8859-7"),
    QUILLABY_LABEL("greek", "ISO-8859-7"),
    QUILLABY_LABEL("greek8", "ISO-8859-7"),
    QUILLABY_LABEL("iso-8859-7", "ISO-8859-7"),
    QUILLABY_LABEL("iso-ir-126", "ISO-8859-7"),
    QUILLABY_LABEL("iso8859-7", "ISO-8859-7"),
    QUILLABY_LABEL("iso88597", "ISO-8859-7"),
    QUILLABY_LABEL("iso_8859-7", "ISO-8859-7"),
    QUILLABY_LABEL("iso_8859-7:1987", "ISO-8859-7"),
    QUILLABY_LABEL("sun_eu_greek", "ISO-8859-7"),
    QUILLABY_LABEL("csiso88598e", "ISO-8859-8"),
    QUILLABY_LABEL("csisolatinhebrew", "ISO-8859-8"),
    QUILLABY_LABEL("hebrew", "ISO-8859-8"),
    QUILLABY_LABEL("iso-8859-8", "ISO-8859-8"),
    QUILLABY_LABEL("iso-8859-8-e", "ISO-8859-8"),
    QUILLABY_LABEL("iso-ir-138", "ISO-8859-8"),
    QUILLABY_LABEL("iso8859-8", "ISO-8859-8"),
    QUILLABY_LABEL("iso88598", "ISO-8859-8"),
    QUILLABY_LABEL("iso_8859-8", "ISO-8859-8"),
    QUILLABY_LABEL("iso_8859-8:1988", "ISO-8859-8"),
    QUILLABY_LABEL("visual", "ISO-8859-8"),
    QUILLABY_LABEL("csiso88598i", "ISO-8859-8-I"),
    QUILLABY_LABEL("iso-8859-8-i", "ISO-8859-8-I"),
    QUILLABY_LABEL("logical", "ISO-8859-8-I"),
    QUILLABY_LABEL("csisolatin6", "ISO-8859-10"),
    QUILLABY_LABEL("iso-8859-10", "ISO-8859-10"),
    QUILLABY_LABEL("iso-ir-157", "ISO-8859-10"),
    QUILLABY_LABEL("iso8859-10", "ISO-8859-10"),
    QUILLABY_LABEL("iso885910", "ISO-8859-10"),
    QUILLABY_LABEL("l6", "ISO-8859-10"),
    QUILLABY_LABEL("latin6", "ISO-8859-10"),
    QUILLABY_LABEL("iso-8859-13", "ISO-8859-13"),
    QUILLABY_LABEL("iso8859-13", "ISO-8859-13"),
    QUILLABY_LABEL("iso885913", "ISO-8859-13"),
    QUILLABY_LABEL("iso-8859-14", "ISO-8859-14"),
    QUILLABY_LABEL("iso8859-14", "ISO-8859-14"),
    QUILLABY_LABEL("iso885914", "ISO-8859-14"),
    QUILLABY_LABEL("csisolatin9", "ISO-8859-15"),
    QUILLABY_LABEL("iso-8859-15", "ISO-8859-15"),
    QUILLABY_LABEL("iso8859-15", "ISO-8859-15"),
    QUILLABY_LABEL("iso885915", "ISO-8859-15"),
    QUILLABY_LABEL("iso_8859-15", "ISO-8859-15"),
    QUILLABY_LABEL("l9", "ISO-8859-15"),
    QUILLABY_LABEL("iso-8859-16", "ISO-8859-16"),
    QUILLABY_LABEL("cskoi8r", "KOI8-R"),
    QUILLABY_LABEL("koi", "KOI8-R"),
    QUILLABY_LABEL("koi8", "KOI8-R"),
    QUILLABY_LABEL("koi8-r", "KOI8-R"),
    QUILLABY_LABEL("koi8_r", "KOI8-R"),
    QUILLABY_LABEL("koi8-ru", "KOI8-U"),
    QUILLABY_LABEL("koi8-u", "KOI8-U"),
    QUILLABY_LABEL("csmacintosh", "macintosh"),
    QUILLABY_LABEL("mac", "macintosh"),
    QUILLABY_LABEL("macintosh", "macintosh"),
    QUILLABY_LABEL("x-mac-roman", "macintosh"),
    QUILLABY_LABEL("dos-874", "windows-874"),
    QUILLABY_LABEL("iso-8859-11", "windows-874"),
    QUILLABY_LABEL("iso8859-11", "windows-874"),
    QUILLABY_LABEL("iso885911", "windows-874"),
    QUILLABY_LABEL("tis-620", "windows-874"),
    QUILLABY_LABEL("windows-874", "windows-874"),
    QUILLABY_LABEL("cp1250", "windows-1250"),
    QUILLABY_LABEL("windows-1250", "windows-1250"),
    QUILLABY_LABEL("x-cp1250", "windows-1250"),
    QUILLABY_LABEL("cp1251", "windows-1251"),
    QUILLABY_LABEL("windows-1251", "windows-1251"),
    QUILLABY_LABEL("x-cp1251", "windows-1251"),
    QUILLABY_LABEL("ansi_x3.4-1968", "windows-1252"),
    QUILLABY_LABEL("ascii", "windows-1252"),
    QUILLABY_LABEL("cp1252", "windows-1252"),
    QUILLABY_LABEL("cp819", "windows-1252"),
    QUILLABY_LABEL("csisolatin1", "windows-1252"),
    QUILLABY_LABEL("ibm819", "windows-1252"),
    QUILLABY_LABEL("iso-8859-1", "windows-1252"),
    QUILLABY_LABEL("iso-ir-100", "windows-1252"),
    QUILLABY_LABEL("iso8859-1", "windows-1252"),
    QUILLABY_LABEL("iso88591", "windows-1252"),
    QUILLABY_LABEL("iso_8859-1", "windows-1252"),
    QUILLABY_LABEL("iso_8859-1:1987", "windows-1252"),
    QUILLABY_LABEL("l1", "windows-1252"),
    QUILLABY_LABEL("latin1", "windows-1252"),
    QUILLABY_LABEL("us-ascii", "windows-1252"),
    QUILLABY_LABEL("windows-1252", "windows-1252"),
    QUILLABY_LABEL("x-cp1252", "windows-1252"),
    QUILLABY_LABEL("cp1253", "windows-1253"),
    QUILLABY_LABEL("windows-1253", "windows-1253"),
    QUILLABY_LABEL("x-cp1253", "windows-1253"),
    QUILLABY_LABEL("cp1254", "windows-1254"),
    QUILLABY_LABEL("csisolatin5", "windows-1254"),
    QUILLABY_LABEL("iso-8859-9", "windows-1254"),
    QUILLABY_LABEL("iso-ir-148", "windows-1254"),
    QUILLABY_LABEL("iso8859-9", "windows-1254"),
    QUILLABY_LABEL("iso88599", "windows-1254"),
    QUILLABY_LABEL("iso_8859-9", "windows-1254"),
    QUILLABY_LABEL("iso_8859-9:1989", "windows-1254"),
    QUILLABY_LABEL("l5", "windows-1254"),
    QUILLABY_LABEL("latin5", "windows-1254"),
    QUILLABY_LABEL("windows-1254", "windows-1254"),
    QUILLABY_LABEL("x-cp1254", "windows-1254"),
    QUILLABY_LABEL("cp1255", "windows-1255"),
    QUILLABY_LABEL("windows-1255", "windows-1255"),
    QUILLABY_LABEL("x-cp1255", "windows-1255"),
    QUILLABY_LABEL("cp1256", "windows-1256"),
    QUILLABY_LABEL("windows-1256", "windows-1256"),
    QUILLABY_LABEL("x-cp1256", "windows-1256"),
    QUILLABY_LABEL("cp1257", "windows-1257"),
    QUILLABY_LABEL("windows-1257", "windows-1257"),
    QUILLABY_LABEL("x-cp1257", "windows-1257"),
    QUILLABY_LABEL("cp1258", "windows-1258"),
    QUILLABY_LABEL("windows-1258", "windows-1258"),
    QUILLABY_LABEL("x-cp1258", "windows-1258"),
    QUILLABY_LABEL("x-mac-cyrillic", "x-mac-cyrillic"),
    QUILLABY_LABEL("x-mac-ukrainian", "x-mac-cyrillic"),
    QUILLABY_LABEL("chinese", "GBK"),
    QUILLABY_LABEL("csgb2312", "GBK"),
    QUILLABY_LABEL("csiso58gb231280", "GBK"),
    QUILLABY_LABEL("gb2312", "GBK"),
    QUILLABY_LABEL("gb_2312", "GBK"),
    QUILLABY_LABEL("gb_2312-80", "GBK"),
    QUILLABY_LABEL("gbk", "GBK"),
    QUILLABY_LABEL("iso-ir-58", "GBK"),
    QUILLABY_LABEL("x-gbk", "GBK"),
    QUILLABY_LABEL("gb18030", "gb18030"),
    QUILLABY_LABEL("big5", "Big5"),
    QUILLABY_LABEL("big5-hkscs", "Big5"),
    QUILLABY_LABEL("cn-big5", "Big5"),
    QUILLABY_LABEL("csbig5", "Big5"),
    QUILLABY_LABEL("x-x-big5", "Big5"),
    QUILLABY_LABEL("cseucpkdfmtjapanese", "EUC-JP"),
    QUILLABY_LABEL("euc-jp", "EUC-JP"),
    QUILLABY_LABEL("x-euc-jp", "EUC-JP"),
    QUILLABY_LABEL("csiso2022jp", "ISO-2022-JP"),
    QUILLABY_LABEL("iso-2022-jp", "ISO-2022-JP"),
    QUILLABY_LABEL("csshiftjis", "Shift_JIS"),
    QUILLABY_LABEL("ms932", "Shift_JIS"),
    QUILLABY_LABEL("ms_kanji", "Shift_JIS"),
    QUILLABY_LABEL("shift-jis", "Shift_JIS"),
    QUILLABY_LABEL("shift_jis", "Shift_JIS"),
    QUILLABY_LABEL("sjis", "Shift_JIS"),
    QUILLABY_LABEL("windows-31j", "Shift_JIS"),
    QUILLABY_LABEL("x-sjis", "Shift_JIS"),
    QUILLABY_LABEL("cseuckr", "EUC-KR"),
    QUILLABY_LABEL("csksc56011987", "EUC-KR"),
    QUILLABY_LABEL("euc-kr", "EUC-KR"),
    QUILLABY_LABEL("iso-ir-149", "EUC-KR"),
    QUILLABY_LABEL("korean", "EUC-KR"),
    QUILLABY_LABEL("ks_c_5601-1987", "EUC-KR"),
    QUILLABY_LABEL("ks_c_5601-1989", "EUC-KR"),
    QUILLABY_LABEL("ksc5601", "EUC-KR"),
    QUILLABY_LABEL("ksc_5601", "EUC-KR"),
    QUILLABY_LABEL("windows-949", "EUC-KR"),
    QUILLABY_LABEL("csiso2022kr", "replacement"),
    QUILLABY_LABEL("hz-gb-2312", "replacement"),
    QUILLABY_LABEL("iso-2022-cn", "replacement"),
    QUILLABY_LABEL("iso-2022-cn-ext", "replacement"),
    QUILLABY_LABEL("iso-2022-kr", "replacement"),
    QUILLABY_LABEL("replacement", "replacement"),
    QUILLABY_LABEL("unicodefffe", "UTF-16BE"),
    QUILLABY_LABEL("utf-16be", "UTF-16BE"),
    QUILLABY_LABEL("csunicode", "UTF-16LE"),
    QUILLABY_LABEL("iso-10646-ucs-2", "UTF-16LE"),
    QUILLABY_LABEL("ucs-2", "UTF-16LE"),
    QUILLABY_LABEL("unicode", "UTF-16LE"),
    QUILLABY_LABEL("unicodefeff", "UTF-16LE"),
    QUILLABY_LABEL("utf-16", "UTF-16LE"),
    QUILLABY_LABEL("utf-16le", "UTF-16LE"),
    QUILLABY_LABEL("x-user-defined", "x-user-defined"),
};

#undef QUILLABY_LABEL

// Every label names an encoding of the list.
constexpr bool AllLabelsKnown() {
    // The last entry is the empty-named end marker, so a valid index is below size() - 1 = 40.
    // That rules out both the marker and IndexOf's not-found value 41.
    for (const TLabel& label : kLabels) {
        if (label.Charset >= kCharsets.size() - 1) {
            return false;
        }
    }
    return true;
}
// Stops the build if any label names an encoding that kCharsets lacks.
static_assert(AllLabelsKnown());

// Drops leading and trailing bytes that ascii::IsBlank accepts; all-blank input gives an empty
// view. The result views the same memory, so it lives only as long as the text it came from.
std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && ascii::IsBlank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && ascii::IsBlank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// Only the text side is lowered, so word must already be lower case. Callers keep at within
// text.size(), and the size test then also refuses a word that would run past the end.
bool StartsWithNoCase(std::string_view text, std::size_t at, std::string_view word) {
    if (text.size() - at < word.size()) {
        return false;
    }
    for (std::size_t i = 0; i < word.size(); ++i) {
        if (ascii::ToLower(text[at + i]) != word[i]) {
            return false;
        }
    }
    return true;
}

// "&#233;" and "&#xE9;" as their characters, in UTF-8; every other '&' stays.
std::string WithNumericReferences(std::string_view value) {
    // One reservation is enough: each reference is longer than the one to four UTF-8 bytes it
    // becomes (the shortest, "&#1;", is four bytes for one), so the output never outgrows the
    // input.
    std::string out;
    out.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        // A reference needs at least one digit, a closing ';', and a code point from 1 to 0x10FFFF
        // outside the surrogates D800 to DFFF. Anything else leaves this '&' as a plain byte, and
        // the scan resumes at the next byte.
        if (value.substr(i, 2) == "&#") {
            const bool hex = i + 2 < value.size() && ascii::ToLower(value[i + 2]) == 'x';
            std::size_t at = i + (hex ? 3 : 2);
            char32_t code = 0;
            const std::size_t first = at;
            // Reading at most eight digits keeps the sum within 32 bits (eight hex digits peak at
            // 0xFFFFFFFF). A ninth digit leaves at on that digit rather than on ';', so the whole
            // reference stays as text.
            while (at < value.size() && at - first < 8 &&
                   (ascii::IsDigit(value[at]) || (hex && ascii::ToLower(value[at]) >= 'a' &&
                                                  ascii::ToLower(value[at]) <= 'f'))) {
                const char c = ascii::ToLower(value[at]);
                // For "&#xE9;": 'e' gives 14 and then 14 * 16 + 9 = 233, which AppendUtf8 writes
                // as the two bytes C3 A9.
                code = code * (hex ? 16 : 10) +
                       static_cast<char32_t>(ascii::IsDigit(c) ? c - '0' : c - 'a' + 10);
                ++at;
            }
            if (at > first && at < value.size() && value[at] == ';' && code > 0 &&
                code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF)) {
                AppendUtf8(out, code);
                // i lands on the ';', and the loop's ++i steps past it.
                i = at;
                continue;
            }
        }
        out += value[i];
    }
    return out;
}

// The character set a Content-Type value such as "text/html; charset=utf-8"
// names, or nothing.
std::optional<std::string_view> CharsetOfContent(std::string_view content) {
    // Tries each case-insensitive "charset" in turn. The first one followed, after optional
    // blanks, by '=' decides the answer, and any later ones are never looked at.
    constexpr std::string_view kWord = "charset";
    std::size_t at = 0;
    for (;;) {
        std::size_t found = std::string_view::npos;
        for (std::size_t i = at; i + kWord.size() <= content.size(); ++i) {
            if (StartsWithNoCase(content, i, kWord)) {
                found = i;
                break;
            }
        }
        if (found == std::string_view::npos) {
            return std::nullopt;
        }
        std::size_t i = found + kWord.size();
        while (i < content.size() && ascii::IsBlank(content[i])) {
            ++i;
        }
        // No '=' after this hit, so the search resumes past it. In "charsetx; charset=koi8-r" the
        // first hit is skipped and the second yields "koi8-r". Since at only moves forward, the
        // loop ends.
        if (i >= content.size() || content[i] != '=') {
            at = i;
            continue;
        }
        ++i;
        while (i < content.size() && ascii::IsBlank(content[i])) {
            ++i;
        }
        // Note that "charset=;" does not stop here: it returns an empty view, which callers treat
        // as a label naming nothing.
        if (i >= content.size()) {
            return std::nullopt;
        }
        // A quoted value is returned whole up to the same quote character, blanks and ';'
        // included. An unclosed quote gives nothing.
        if (content[i] == '"' || content[i] == '\'') {
            const std::size_t close = content.find(content[i], i + 1);
            if (close == std::string_view::npos) {
                return std::nullopt;
            }
            return content.substr(i + 1, close - i - 1);
        }
        // An unquoted value ends at a blank, a ';' or the end. For example, "text/html;
        // charset=utf-8" gives "utf-8".
        std::size_t end = i;
        while (end < content.size() && !ascii::IsBlank(content[end]) && content[end] != ';') {
            ++end;
        }
        return content.substr(i, end - i);
    }
}

// The pre-scan over one run of bytes.
class TPrescan {
public:
    // complete says the bytes are the whole document. When it is false, a meta tag cut off by the
    // end of the bytes yields no result, and the scan stops there.
    TPrescan(std::string_view bytes, bool complete) : b_(bytes), complete_(complete) {}

    // Moves p_ forward in one pass, and the first meta tag naming a known encoding ends the scan.
    // Comments, other tags and '<!', '</', '<?' runs are skipped whole, so a "<meta" inside them
    // is never read. If no meta tag names a known encoding, found may hold only UnknownLabel.
    TDeclaredCharset Run() {
        TDeclaredCharset found;
        while (p_ < b_.size()) {
            if (b_.substr(p_, 4) == "<!--") {
                // To the first "-->" after the "<!", which may share its dashes.
                const std::size_t close = b_.find("-->", p_ + 2);
                // An unclosed comment swallows the rest, so the scan ends.
                if (close == std::string_view::npos) {
                    break;
                }
                p_ = close + 3;
                // Bypasses the shared ++p_, since p_ already stands just after "-->".
                continue;
            }
            // The blank or '/' after "<meta" keeps "<metadata" an ordinary tag. A "<meta" at the
            // very end of the bytes fails the length test, falls to the tag branch, and there sets
            // cut_.
            if (StartsWithNoCase(b_, p_, "<meta") && p_ + 5 < b_.size() &&
                (ascii::IsBlank(Byte(p_ + 5)) || b_[p_ + 5] == '/')) {
                // p_ is now on the blank or '/', which Attribute skips first.
                p_ += 5;
                if (Meta(found)) {
                    return found;
                }
                if (cut_) {
                    break;
                }
            } else if (b_[p_] == '<' && p_ + 1 < b_.size() &&
                       (ascii::IsLetter(b_[p_ + 1]) ||
                        (b_[p_ + 1] == '/' && p_ + 2 < b_.size() && ascii::IsLetter(b_[p_ + 2])))) {
                // Another tag: its attributes are read so that a '>' in a
                // quoted value does not end it.
                while (p_ < b_.size() && !ascii::IsBlank(Byte(p_)) && b_[p_] != '>') {
                    ++p_;
                }
                std::string name;
                std::string value;
                // Attributes are read and dropped. The loop leaves p_ on the '>' (which the ++p_
                // below passes) or at the end with cut_ set.
                while (Attribute(name, value)) {
                }
                if (cut_) {
                    break;
                }
            } else if (b_[p_] == '<' && p_ + 1 < b_.size() &&
                       (b_[p_ + 1] == '!' || b_[p_ + 1] == '/' || b_[p_ + 1] == '?')) {
                // Runs of '<!', '<?' and '</' not followed by a letter reach to the next '>', even
                // one inside quotes. Without any '>', the scan ends.
                const std::size_t close = b_.find('>', p_ + 2);
                if (close == std::string_view::npos) {
                    break;
                }
                p_ = close;
            }
            ++p_;
        }
        return found;
    }

private:
    // Gives the byte as 0 to 255 for the blank tests, so bytes from 0x80 up are not passed as
    // negative chars.
    unsigned char Byte(std::size_t at) const { return static_cast<unsigned char>(b_[at]); }

    // Reads a meta tag's attributes, from just after "<meta". True when it
    // declares an encoding browsers know, which found then holds.
    bool Meta(TDeclaredCharset& found) {
        bool gotPragma = false;
        enum class TNeed { Unset, Pragma, NoPragma } need = TNeed::Unset;
        std::optional<std::string> label;
        const TWebCharset* charset = nullptr;
        bool seenCharset = false;
        bool seenContent = false;
        bool seenEquiv = false;
        std::string name;
        std::string value;
        while (Attribute(name, value)) {
            // Only the first attribute of each name counts, so <meta charset=a charset=b> is read
            // as "a".
            if (name == "http-equiv" && !seenEquiv) {
                seenEquiv = true;
                // The value arrives lower-cased from Attribute, so "Content-Type" matches once any
                // character references are decoded.
                gotPragma = WithNumericReferences(value) == "content-type";
            } else if (name == "content" && !seenContent) {
                seenContent = true;
                const std::string content = WithNumericReferences(value);
                const std::optional<std::string_view> named = CharsetOfContent(content);
                // The first label found wins: content sets it only if charset has not, and charset
                // only if content has not, so attribute order decides when both appear.
                if (named && !label) {
                    label = std::string(Trimmed(*named));
                    charset = FindWebCharset(*label);
                    need = TNeed::Pragma;
                }
            } else if (name == "charset" && !seenCharset) {
                seenCharset = true;
                if (!label) {
                    label = std::string(Trimmed(WithNumericReferences(value)));
                    charset = FindWebCharset(*label);
                    need = TNeed::NoPragma;
                }
            }
        }
        // The tag ran past the end of bytes that may grow. Attributes not yet seen, such as a
        // later http-equiv, could change the outcome, so nothing is decided, and Run stops on
        // cut_.
        if (cut_ && !complete_) {
            return false;
        }
        if (need == TNeed::Unset || (need == TNeed::Pragma && !gotPragma)) {
            return false;
        }
        // The label is unknown. It is kept only if it is the first unknown one and is not empty,
        // and the scan goes on to later meta tags.
        if (charset == nullptr) {
            if (found.UnknownLabel.empty() && !label->empty()) {
                found.UnknownLabel = *label;
            }
            return false;
        }
        // UTF-16 is read as UTF-8 and x-user-defined as windows-1252, while Label still holds what
        // the page wrote, in lower case.
        if (charset->Kind == TCharsetKind::Utf16Le || charset->Kind == TCharsetKind::Utf16Be) {
            charset = &Utf8Charset();
        } else if (charset->Kind == TCharsetKind::UserDefined) {
            charset = &Windows1252Charset();
        }
        found.Charset = charset;
        found.Label = *label;
        return true;
    }

    // Reads the next attribute of a tag into name and value, both in lower
    // case. False at the tag's '>' or at the end of the bytes (cut_ then says
    // so; an attribute cut short is still given when the bytes are complete).
    bool Attribute(std::string& name, std::string& value) {
        // Both are cleared first, so a valueless attribute never carries the previous attribute's
        // value.
        name.clear();
        value.clear();
        // A '/' between attributes is skipped like a blank.
        while (p_ < b_.size() && (ascii::IsBlank(Byte(p_)) || b_[p_] == '/')) {
            ++p_;
        }
        if (p_ >= b_.size()) {
            cut_ = true;
            return false;
        }
        // p_ is left on the '>' for the caller.
        if (b_[p_] == '>') {
            return false;
        }
        // The name.
        for (;; ++p_) {
            if (p_ >= b_.size()) {
                return Cut(name);
            }
            const char c = b_[p_];
            // '=' ends the name only once the name has a character, so a leading '=' becomes part
            // of the name.
            if (c == '=' && !name.empty()) {
                ++p_;
                break;
            }
            // Blanks after the name: if the next non-blank byte is not '=', the attribute has no
            // value and the next call starts at that byte.
            if (ascii::IsBlank(Byte(p_))) {
                while (p_ < b_.size() && ascii::IsBlank(Byte(p_))) {
                    ++p_;
                }
                if (p_ >= b_.size()) {
                    return Cut(name);
                }
                if (b_[p_] != '=') {
                    return true;
                }
                ++p_;
                break;
            }
            // A '/' or '>' ends a valueless attribute, and p_ stays on it for the next call.
            if (c == '/' || c == '>') {
                return true;
            }
            name += ascii::ToLower(c);
        }
        // The value.
        while (p_ < b_.size() && ascii::IsBlank(Byte(p_))) {
            ++p_;
        }
        if (p_ >= b_.size()) {
            return Cut(name);
        }
        // A quoted value may hold blanks and '>'. The closing quote is consumed.
        if (b_[p_] == '"' || b_[p_] == '\'') {
            const char quote = b_[p_];
            for (++p_;; ++p_) {
                if (p_ >= b_.size()) {
                    return Cut(name);
                }
                if (b_[p_] == quote) {
                    ++p_;
                    return true;
                }
                value += ascii::ToLower(b_[p_]);
            }
        }
        // '=' followed, after any blanks, by '>' gives an empty value, and p_ stays on the '>'.
        if (b_[p_] == '>') {
            return true;
        }
        // An unquoted value ends before a blank or '>', which are left for the next call. Any '/'
        // or quote inside stays part of the value.
        for (; p_ < b_.size(); ++p_) {
            if (ascii::IsBlank(Byte(p_)) || b_[p_] == '>') {
                return true;
            }
            value += ascii::ToLower(b_[p_]);
        }
        return Cut(name);
    }

    // The bytes end inside an attribute.
    bool Cut(const std::string& name) {
        // When the bytes are complete, a cut-short attribute with a name still counts, and the
        // next call finds the end and returns false.
        cut_ = true;
        return complete_ && !name.empty();
    }

    // b_ views the caller's bytes, which must outlive the scanner.
    std::string_view b_;
    bool complete_;
    // The read position shared by Run, Meta and Attribute. Each leaves it on the byte the next
    // step should examine.
    std::size_t p_ = 0;
    // Set by Attribute and never cleared, so once set, Run stops at the end of the current tag.
    bool cut_ = false; // the bytes ended inside a tag
};

} // namespace

// Trims blanks, then compares case-insensitively with each label in table order. For example, "
// Latin1 " trims to "Latin1", matches "latin1", and yields the windows-1252 entry. An unknown or
// empty label gives null.
const TWebCharset* FindWebCharset(std::string_view label) {
    label = Trimmed(label);
    for (const TLabel& known : kLabels) {
        if (known.Label.size() == label.size() &&
            std::equal(label.begin(), label.end(), known.Label.begin(),
                       [](char a, char b) { return ascii::ToLower(a) == b; })) {
            return &kCharsets[known.Charset];
        }
    }
    return nullptr;
}

// Looked up by name on each call. The reference points into the static list, so it stays valid.
const TWebCharset& Utf8Charset() {
    return kCharsets[IndexOf("UTF-8")];
}

const TWebCharset& Windows1252Charset() {
    return kCharsets[IndexOf("windows-1252")];
}

// Each call runs a fresh scanner, so no state carries over between calls.
TDeclaredCharset PrescanCharset(std::string_view bytes, bool complete) {
    return TPrescan(bytes, complete).Run();
}

TDeclaredCharset XmlDeclarationCharset(std::string_view bytes) {
    TDeclaredCharset found;
    // Only a declaration starting at byte 0, spelled in lower case, is read. Any leading byte
    // means no result.
    if (!bytes.starts_with("<?xml")) {
        return found;
    }
    // A declaration is read only whole, up to its '>'.
    const std::size_t end = bytes.find('>');
    if (end == std::string_view::npos) {
        return found;
    }
    const std::string_view declaration = bytes.substr(0, end);
    // Takes the first "encoding" after "<?xml", wherever it sits within the declaration.
    std::size_t at = declaration.find("encoding", 5);
    if (at == std::string_view::npos) {
        return found;
    }
    // Here whitespace is any byte from 0x00 to 0x20, control bytes included.
    const auto skipControlsAndSpaces = [&] {
        while (at < declaration.size() && static_cast<unsigned char>(declaration[at]) <= 0x20) {
            ++at;
        }
    };
    at += 8;
    skipControlsAndSpaces();
    if (at >= declaration.size() || declaration[at] != '=') {
        return found;
    }
    ++at;
    skipControlsAndSpaces();
    if (at >= declaration.size() || (declaration[at] != '"' && declaration[at] != '\'')) {
        return found;
    }
    // The value must close with the same quote character it opened with.
    const std::size_t close = declaration.find(declaration[at], at + 1);
    if (close == std::string_view::npos) {
        return found;
    }
    const std::string_view name = declaration.substr(at + 1, close - at - 1);
    // An empty name, or one holding a space or control byte, gives no result at all, not even an
    // unknown label.
    if (name.empty() || std::any_of(name.begin(), name.end(),
                                    [](char c) { return static_cast<unsigned char>(c) <= 0x20; })) {
        return found;
    }
    // Lower-cased so that Label reads the same as the meta path's. For example,
    // encoding="ISO-8859-1" gives "iso-8859-1" and the windows-1252 entry.
    std::string label;
    for (const char c : name) {
        label += ascii::ToLower(c);
    }
    const TWebCharset* charset = FindWebCharset(label);
    if (charset == nullptr) {
        found.UnknownLabel = std::move(label);
        return found;
    }
    // UTF-16 becomes UTF-8. Unlike in Meta, x-user-defined is returned as it is.
    if (charset->Kind == TCharsetKind::Utf16Le || charset->Kind == TCharsetKind::Utf16Be) {
        charset = &Utf8Charset();
    }
    found.Charset = charset;
    found.Label = std::move(label);
    return found;
}

// Case-insensitive suffix test: "feed.RSS" ends in ".rss" and is Xml, while any other name,
// including one with no extension, is Html.
TMarkup MarkupOfName(std::string_view name) {
    for (const std::string_view xml : {".xhtml", ".xht", ".xml", ".rss", ".atom", ".rdf", ".svg"}) {
        if (name.size() >= xml.size() &&
            std::equal(xml.begin(), xml.end(), name.end() - static_cast<std::ptrdiff_t>(xml.size()),
                       [](char a, char b) { return a == ascii::ToLower(b); })) {
            return TMarkup::Xml;
        }
    }
    return TMarkup::Html;
}

// Stops at the first source that names an encoding: byte order mark, UTF-16 "<?x" without a mark,
// the meta pre-scan (Html only), then the XML declaration (either markup). ByteOrderMark always
// sets MarkLength, to 0 when there is no mark.
TPageCharset FindPageCharset(std::string_view head, bool complete, TMarkup markup) {
    TPageCharset page;
    if (const TWebCharset* marked = ByteOrderMark(head, page.MarkLength)) {
        page.Charset = marked;
        page.Source = TCharsetSource::ByteOrderMark;
        return page;
    }
    // The explicit length 6 keeps the NUL bytes in the view, since a bare literal would end at the
    // first NUL. In UTF-16LE, each ASCII byte of "<?x" is followed by a zero byte.
    if (head.starts_with(std::string_view("<\0?\0x\0", 6))) {
        page.Charset = &kCharsets[IndexOf("UTF-16LE")];
        page.Source = TCharsetSource::Utf16Xml;
        return page;
    }
    if (head.starts_with(std::string_view("\0<\0?\0x", 6))) {
        page.Charset = &kCharsets[IndexOf("UTF-16BE")];
        page.Source = TCharsetSource::Utf16Xml;
        return page;
    }
    TDeclaredCharset declared;
    if (markup == TMarkup::Html) {
        declared = PrescanCharset(head, complete);
        if (declared.Charset != nullptr) {
            page.Source = TCharsetSource::Meta;
        }
    }
    // An Html page without a usable meta tag still gets the XML declaration check.
    if (declared.Charset == nullptr) {
        TDeclaredCharset xml = XmlDeclarationCharset(head);
        if (xml.Charset != nullptr) {
            page.Source = TCharsetSource::XmlDeclaration;
            declared = std::move(xml);
        } else if (declared.UnknownLabel.empty()) {
            declared.UnknownLabel = std::move(xml.UnknownLabel);
        }
    }
    // With nothing found, Charset stays null and Source is left as it was constructed.
    page.Charset = declared.Charset;
    page.Label = std::move(declared.Label);
    page.UnknownLabel = std::move(declared.UnknownLabel);
    return page;
}

// Sets length to the mark's size in bytes, or 0 when there is none. EF BB BF is UTF-8, FE FF is
// UTF-16BE and FF FE is UTF-16LE, and the three prefixes never overlap.
const TWebCharset* ByteOrderMark(std::string_view bytes, std::size_t& length) {
    length = 0;
    if (bytes.starts_with("\xEF\xBB\xBF")) {
        length = 3;
        return &Utf8Charset();
    }
    if (bytes.starts_with("\xFE\xFF")) {
        length = 2;
        return &kCharsets[IndexOf("UTF-16BE")];
    }
    if (bytes.starts_with("\xFF\xFE")) {
        length = 2;
        return &kCharsets[IndexOf("UTF-16LE")];
    }
    return nullptr;
}

} // namespace quillaby
