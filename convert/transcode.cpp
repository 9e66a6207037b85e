/*
 * Converts page bytes in an encoding iconv knows into UTF-8, and checks each conversion by writing
 * the text back. TIconvDecoder joins each piece to the bytes held from the last one and runs them
 * through its toUtf8_ descriptor. It rewrites the table characters to what browsers read, and puts
 * in browser characters for table bytes that iconv refuses. Its TIconvEncoder back_ then encodes
 * the new text again, and Compare matches the result against the bytes used as two streams, so
 * pieces cut anywhere and stateful encodings still compare exactly. Finish must follow the last
 * Encode so that a stateful encoding's closing bytes are written.
 */
#include "convert/transcode.h"

#include "convert/utf8.h"

#include <algorithm>
#include <cerrno>
#include <span>

namespace quillaby {

namespace {

// glibc's tables against the Encoding Standard's, every two-byte sequence
// compared (tests/convert/browser_decoding_test.py). Each character browsers
// read here is read from those bytes alone, so that it is written back as
// them. Not here: EUC-JP's A1C1, which iconv reads as U+301C and browsers as
// U+FF5E, a character iconv also reads from 8F A2 B7, so that the two could
// not be told apart when written back (no conversion writes either as a
// reference but inside a --links value); and the characters browsers read
// that iconv refuses where their code point has other bytes too, which
// leave the page refused.
constexpr TBrowserCharacter kBig5[] = {
    {0xA145, 0x2022, 0x2027}, {0xA14E, 0xFF64, 0xFE51}, {0xA15A, 0, 0x2574},
    {0xA1C2, 0x203E, 0xAF},   {0xA1C3, 0, 0xFFE3},      {0xA1C5, 0, 0x2CD},
    {0xA1E3, 0x223C, 0xFF5E}, {0xA1F2, 0x2641, 0x2295}, {0xA1F3, 0x2609, 0x2299},
    {0xA1FE, 0, 0xFF0F},      {0xA240, 0, 0xFF3C},      {0xA241, 0xFF0F, 0x2215},
    {0xA242, 0xFF3C, 0xFE68}, {0xA244, 0xA5, 0xFFE5},   {0xA246, 0xA2, 0xFFE0},
    {0xA247, 0xA3, 0xFFE1},   {0xA3C0, 0, 0x2400},      {0xA3C1, 0, 0x2401},
    {0xA3C2, 0, 0x2402},      {0xA3C3, 0, 0x2403},      {0xA3C4, 0, 0x2404},
    {0xA3C5, 0, 0x2405},      {0xA3C6, 0, 0x2406},      {0xA3C7, 0, 0x2407},
    {0xA3C8, 0, 0x2408},      {0xA3C9, 0, 0x2409},      {0xA3CA, 0, 0x240A},
    {0xA3CB, 0, 0x240B},      {0xA3CC, 0, 0x240C},      {0xA3CD, 0, 0x240D},
    {0xA3CE, 0, 0x240E},      {0xA3CF, 0, 0x240F},      {0xA3D0, 0, 0x2410},
    {0xA3D1, 0, 0x2411},      {0xA3D2, 0, 0x2412},      {0xA3D3, 0, 0x2413},
    {0xA3D4, 0, 0x2414},      {0xA3D5, 0, 0x2415},      {0xA3D6, 0, 0x2416},
    {0xA3D7, 0, 0x2417},      {0xA3D8, 0, 0x2418},      {0xA3D9, 0, 0x2419},
    {0xA3DA, 0, 0x241A},      {0xA3DB, 0, 0x241B},      {0xA3DC, 0, 0x241C},
    {0xA3DD, 0, 0x241D},      {0xA3DE, 0, 0x241E},      {0xA3DF, 0, 0x241F},
    {0xA3E0, 0, 0x2421},      {0xA3E1, 0, 0x20AC}};

// Decode scans these tables whole and the encoder sorts its own copy by Browser, so the order of
// entries does not matter to lookups.
constexpr TBrowserCharacter kEucJp[] = {
    {0xA1C2, 0x2016, 0x2225}, {0xA1DD, 0x2212, 0xFF0D}, {0xA1F1, 0xA2, 0xFFE0},
    {0xA1F2, 0xA3, 0xFFE1},   {0xA2CC, 0xAC, 0xFFE2},   {0xADA1, 0, 0x2460},
    {0xADA2, 0, 0x2461},      {0xADA3, 0, 0x2462},      {0xADA4, 0, 0x2463},
    {0xADA5, 0, 0x2464},      {0xADA6, 0, 0x2465},      {0xADA7, 0, 0x2466},
    {0xADA8, 0, 0x2467},      {0xADA9, 0, 0x2468},      {0xADAA, 0, 0x2469},
    {0xADAB, 0, 0x246A},      {0xADAC, 0, 0x246B},      {0xADAD, 0, 0x246C},
    {0xADAE, 0, 0x246D},      {0xADAF, 0, 0x246E},      {0xADB0, 0, 0x246F},
    {0xADB1, 0, 0x2470},      {0xADB2, 0, 0x2471},      {0xADB3, 0, 0x2472},
    {0xADB4, 0, 0x2473},      {0xADB5, 0, 0x2160},      {0xADB6, 0, 0x2161},
    {0xADB7, 0, 0x2162},      {0xADB8, 0, 0x2163},      {0xADB9, 0, 0x2164},
    {0xADBA, 0, 0x2165},      {0xADBB, 0, 0x2166},      {0xADBC, 0, 0x2167},
    {0xADBD, 0, 0x2168},      {0xADBE, 0, 0x2169},      {0xADC0, 0, 0x3349},
    {0xADC1, 0, 0x3314},      {0xADC2, 0, 0x3322},      {0xADC3, 0, 0x334D},
    {0xADC4, 0, 0x3318},      {0xADC5, 0, 0x3327},      {0xADC6, 0, 0x3303},
    {0xADC7, 0, 0x3336},      {0xADC8, 0, 0x3351},      {0xADC9, 0, 0x3357},
    {0xADCA, 0, 0x330D},      {0xADCB, 0, 0x3326},      {0xADCC, 0, 0x3323},
    {0xADCD, 0, 0x332B},      {0xADCE, 0, 0x334A},      {0xADCF, 0, 0x333B},
    {0xADD0, 0, 0x339C},      {0xADD1, 0, 0x339D},      {0xADD2, 0, 0x339E},
    {0xADD3, 0, 0x338E},      {0xADD4, 0, 0x338F},      {0xADD5, 0, 0x33C4},
    {0xADD6, 0, 0x33A1},      {0xADDF, 0, 0x337B},      {0xADE0, 0, 0x301D},
    {0xADE1, 0, 0x301F},      {0xADE3, 0, 0x33CD},      {0xADE4, 0, 0x2121},
    {0xADE5, 0, 0x32A4},      {0xADE6, 0, 0x32A5},      {0xADE7, 0, 0x32A6},
    {0xADE8, 0, 0x32A7},      {0xADE9, 0, 0x32A8},      {0xADEA, 0, 0x3231},
    {0xADEB, 0, 0x3232},      {0xADEC, 0, 0x3239},      {0xADED, 0, 0x337E},
    {0xADEE, 0, 0x337D},      {0xADEF, 0, 0x337C},      {0xADF3, 0, 0x222E},
    {0xADF4, 0, 0x2211},      {0xADF8, 0, 0x221F},      {0xADF9, 0, 0x22BF},
    {0xF9A7, 0, 0x70BB},      {0xF9AF, 0, 0x4EFC},      {0xF9C1, 0, 0x50F4},
    {0xF9C7, 0, 0x51EC},      {0xF9CE, 0, 0x5307},      {0xF9CF, 0, 0x5324},
    {0xF9D4, 0, 0xFA0E},      {0xF9D6, 0, 0x548A},      {0xF9DA, 0, 0x5759},
    {0xF9DF, 0, 0xFA0F},      {0xF9E0, 0, 0xFA10},      {0xF9E1, 0, 0x589E},
    {0xF9EE, 0, 0x5BEC},      {0xF9F2, 0, 0x5CF5},      {0xF9F4, 0, 0x5D53},
    {0xF9F5, 0, 0xFA11},      {0xF9FE, 0, 0x5FB7},      {0xFAA3, 0, 0x6085},
    {0xFAA7, 0, 0x6120},      {0xFAB3, 0, 0x654E},      {0xFAB6, 0, 0x663B},
    {0xFABB, 0, 0x6665},      {0xFABE, 0, 0xFA12},      {0xFAC6, 0, 0xF929},
    {0xFACB, 0, 0x6801},      {0xFACE, 0, 0xFA13},      {0xFAD0, 0, 0xFA14},
    {0xFAD4, 0, 0x6A6B},      {0xFAD8, 0, 0x6AE2},      {0xFAE6, 0, 0x6DF8},
    {0xFAE7, 0, 0x6DF2},      {0xFAF3, 0, 0x7028},      {0xFAFB, 0, 0xFA15},
    {0xFBA3, 0, 0xFA16},      {0xFBB3, 0, 0x7501},      {0xFBB5, 0, 0x7682},
    {0xFBB7, 0, 0x769E},      {0xFBBA, 0, 0xFA17},      {0xFBC1, 0, 0x7930},
    {0xFBC2, 0, 0xFA18},      {0xFBC3, 0, 0xFA19},      {0xFBC4, 0, 0xFA1A},
    {0xFBC6, 0, 0xFA1B},      {0xFBC9, 0, 0x7AE7},      {0xFBCA, 0, 0xFA1C},
    {0xFBCD, 0, 0xFA1D},      {0xFBD1, 0, 0x7DA0},      {0xFBD2, 0, 0x7DD6},
    {0xFBD6, 0, 0xFA1E},      {0xFBD8, 0, 0x8362},      {0xFBE1, 0, 0xFA1F},
    {0xFBE2, 0, 0x85B0},      {0xFBE3, 0, 0xFA20},      {0xFBE4, 0, 0xFA21},
    {0xFBE5, 0, 0x8807},      {0xFBED, 0, 0xFA22},      {0xFBF0, 0, 0x8B7F},
    {0xFBF2, 0, 0x8CF4},      {0xFBF4, 0, 0x8D76},      {0xFBF5, 0, 0xFA23},
    {0xFBF7, 0, 0xFA24},      {0xFBF8, 0, 0xFA25},      {0xFBFA, 0, 0x90DE},
    {0xFBFB, 0, 0xFA26},      {0xFBFC, 0, 0x9115},      {0xFCB9, 0, 0xFA27},
    {0xFCC0, 0, 0xFA28},      {0xFCCE, 0, 0x9592},      {0xFCCF, 0, 0xF9DC},
    {0xFCD0, 0, 0xFA29},      {0xFCD4, 0, 0x973B},      {0xFCD6, 0, 0x974D},
    {0xFCD8, 0, 0x9751},      {0xFCDC, 0, 0xFA2A},      {0xFCDD, 0, 0xFA2B},
    {0xFCDF, 0, 0xFA2C},      {0xFCE0, 0, 0x999E},      {0xFCE2, 0, 0x9AD9},
    {0xFCE5, 0, 0x9B72},      {0xFCEC, 0, 0xFA2D},      {0xFCEE, 0, 0x9ED1},
    {0xFCF1, 0, 0x2170},      {0xFCF2, 0, 0x2171},      {0xFCF3, 0, 0x2172},
    {0xFCF4, 0, 0x2173},      {0xFCF5, 0, 0x2174},      {0xFCF6, 0, 0x2175},
    {0xFCF7, 0, 0x2176},      {0xFCF8, 0, 0x2177},      {0xFCF9, 0, 0x2178},
    {0xFCFA, 0, 0x2179},      {0xFCFC, 0, 0xFFE4},      {0xFCFD, 0, 0xFF07},
    {0xFCFE, 0, 0xFF02}};

// In JIS X 0208 mode; iconv refuses nothing that browsers read there that
// could be written back.
constexpr TBrowserCharacter kIso2022Jp[] = {{0x2141, 0x301C, 0xFF5E}, {0x2142, 0x2016, 0x2225},
                                            {0x215D, 0x2212, 0xFF0D}, {0x2171, 0xA2, 0xFFE0},
                                            {0x2172, 0xA3, 0xFFE1},   {0x224C, 0xAC, 0xFFE2}};

// The characters of an encoding, by iconv's name, that browsers read
// otherwise than iconv.
std::span<const TBrowserCharacter> BrowserCharacters(std::string_view encoding) {
    // Names are matched exactly, so another name iconv accepts for the same encoding gets no
    // table.
    if (encoding == "BIG5-HKSCS") {
        return kBig5;
    }
    if (encoding == "EUC-JP") {
        return kEucJp;
    }
    if (encoding == "ISO-2022-JP") {
        return kIso2022Jp;
    }
    // With no table, the decoder rewrites nothing and the encoder takes its plain iconv path.
    return {};
}

// Browsers read an escape byte in ISO-2022-JP only as the start of one of
// the escape sequences; iconv passes one it does not know (half-width
// katakana's "ESC ( I", which browsers read) through as a character.
bool EscapesAreMarkup(std::string_view encoding) {
    // Decode refuses a page when an escape byte survives into the UTF-8 it appended.
    return encoding == "ISO-2022-JP";
}

// Runs cd over in, appending what it writes to out and taking from in what it
// read. Returns 0 when it read all of in, else the error that stopped it:
// EILSEQ for a sequence it cannot convert, EINVAL for one cut short by in's end.
int Run(iconv_t cd, std::string_view& in, std::string& out) {
    // Each pass offers iconv room for most input and, on E2BIG, resumes with the rest of in from
    // where it stopped.
    for (;;) {
        const std::size_t start = out.size();
        // Four output bytes per input byte plus slack: 10 input bytes get 72 bytes of room. Too
        // little room only costs another pass.
        const std::size_t room = 4 * in.size() + 32;
        out.resize(start + room);
        char* inPointer = const_cast<char*>(in.data());
        std::size_t inLeft = in.size();
        char* outPointer = out.data() + start;
        std::size_t outLeft = room;
        const std::size_t done = ::iconv(cd, &inPointer, &inLeft, &outPointer, &outLeft);
        // iconv returns (size_t)-1 on failure, and errno is read at once, before resize or
        // remove_prefix run other code.
        const int error = done == static_cast<std::size_t>(-1) ? errno : 0;
        // Shrinks out to what iconv actually wrote and drops from in what it consumed, so the
        // caller sees both even after an error.
        out.resize(out.size() - outLeft);
        in.remove_prefix(in.size() - inLeft);
        // After EILSEQ or EINVAL, in starts at the offending bytes.
        if (error != E2BIG) {
            return error;
        }
    }
}

// Appends what cd writes to return to its initial state.
void Reset(iconv_t cd, std::string& out) {
    // With null input, iconv writes only the bytes that return its shift state to the initial one;
    // 64 bytes is the room offered for them.
    char buffer[64];
    char* outPointer = buffer;
    std::size_t outLeft = sizeof buffer;
    ::iconv(cd, nullptr, nullptr, &outPointer, &outLeft);
    out.append(buffer, sizeof buffer - outLeft);
}

} // namespace

// iconv_open takes NUL-terminated names, hence the temporary strings. On failure it yields
// (iconv_t)-1, which Valid() tests.
TIconv::TIconv(std::string_view to, std::string_view from)
    : cd_(::iconv_open(std::string(to).c_str(), std::string(from).c_str())) {}

TIconv::~TIconv() {
    // A failed open leaves nothing to close.
    if (Valid()) {
        ::iconv_close(cd_);
    }
}

bool IconvHas(std::string_view encoding) {
    // Both directions are opened only to probe: the decoder needs UTF-8 out, and its checking
    // encoder needs UTF-8 in.
    return TIconv("UTF-8", encoding).Valid() && TIconv(encoding, "UTF-8").Valid();
}

// characters_ views a static table, so it never dangles. back_ opens the reverse direction for the
// round trip in Compare.
TIconvDecoder::TIconvDecoder(std::string_view encoding)
    : toUtf8_("UTF-8", encoding), back_(encoding), characters_(BrowserCharacters(encoding)),
      escapesAreMarkup_(EscapesAreMarkup(encoding)) {}

TDecodeResult TIconvDecoder::Decode(std::string_view piece, bool atEnd, std::string& out) {
    // Bytes held from the last piece go in front, so offsets below count from offset_, where held_
    // begins.
    std::string joined;
    std::string_view in = piece;
    if (!held_.empty()) {
        joined = held_ + std::string(piece);
        in = joined;
    }
    const std::string_view whole = in;
    const std::size_t start = out.size();
    int error = 0;
    // A pass ends early only to step over two bytes that iconv refuses but for which the table
    // gives a browser character.
    for (;;) {
        // Marks where this pass's text starts, so that AsBrowsersRead rewrites only it. A browser
        // character appended by an earlier pass could equal one that another entry rewrites.
        const std::size_t run = out.size();
        error = Run(toUtf8_.Get(), in, out);
        if (error == 0 && atEnd) {
            // A character held back in case a combining one follows
            // (windows-1258's letters).
            Reset(toUtf8_.Get(), out);
        }
        AsBrowsersRead(out, run);
        // Bytes iconv refuses that browsers read.
        const TBrowserCharacter* known = nullptr;
        // Table entries are two bytes, so a refusal with fewer bytes left cannot match one.
        if (error == EILSEQ && in.size() >= 2) {
            // High byte first, as in TBrowserCharacter::Bytes: bytes A1 40 give 0xA140.
            const std::uint32_t bytes = static_cast<std::uint32_t>(
                static_cast<unsigned char>(in[0]) << 8 | static_cast<unsigned char>(in[1]));
            for (const TBrowserCharacter& c : characters_) {
                // Only entries that iconv refuses count here; AsBrowsersRead has already rewritten
                // the ones it reads otherwise.
                if (c.Bytes == bytes && c.Iconv == 0) {
                    known = &c;
                }
            }
        }
        // Any other error, a clean stop or a cut sequence ends the loop.
        if (known == nullptr) {
            break;
        }
        AppendUtf8(out, known->Browser);
        in.remove_prefix(2);
    }
    // Example: offset_ 100, one held byte and a 10-byte piece give an 11-byte whole. If iconv
    // stops at a character cut by the end with 2 bytes left, taken is 9, those 2 are held, and
    // offset_ becomes 109, the first held byte.
    const std::size_t taken = whole.size() - in.size();
    const std::string_view bytes = whole.substr(0, taken);
    // A cut sequence is only an error at the end; before that it waits for the next piece.
    if (error == EINVAL && !atEnd) {
        held_ = std::string(in);
    } else if (error != 0) {
        // offset_ is not advanced on failure, since nothing more is read.
        return {TDecodeStatus::Invalid, offset_ + taken};
    } else {
        held_.clear();
    }
    // iconv consumes the escapes it knows and writes nothing for them, so an escape byte in the
    // new text is one it passed through.
    if (escapesAreMarkup_) {
        const std::size_t escape = std::string_view(out).find('\x1b', start);
        if (escape != std::string_view::npos) {
            return {TDecodeStatus::Invalid, offset_ + UnknownEscape(bytes)};
        }
    }
    // Compare gets only this call's new text, from start, together with the bytes that produced
    // it.
    const TDecodeResult compared = Compare(bytes, std::string_view(out).substr(start), atEnd);
    offset_ += taken;
    return compared;
}

void TIconvDecoder::AsBrowsersRead(std::string& out, std::size_t start) const {
    // Only entries that iconv reads as some character are rewritten; Decode handles the refused
    // ones.
    for (const TBrowserCharacter& c : characters_) {
        if (c.Iconv == 0) {
            continue;
        }
        std::string iconv;
        AppendUtf8(iconv, c.Iconv);
        std::string browser;
        AppendUtf8(browser, c.Browser);
        // The search resumes past the replacement, so a browser character is never searched for
        // this entry again, even if its UTF-8 contains iconv's.
        for (std::size_t at = out.find(iconv, start); at != std::string::npos;
             at = out.find(iconv, at + browser.size())) {
            out.replace(at, iconv.size(), browser);
        }
    }
}

std::size_t TIconvDecoder::UnknownEscape(std::string_view bytes) {
    // An escape counts as unknown unless its next two bytes are one of the four designations
    // checked. One with fewer than two bytes after it within bytes counts as unknown too. Returns
    // 0, the start of bytes, when all are known.
    for (std::size_t at = bytes.find('\x1b'); at != std::string_view::npos;
         at = bytes.find('\x1b', at + 1)) {
        const std::string_view escape = bytes.substr(at + 1, 2);
        if (escape != "(B" && escape != "(J" && escape != "$@" && escape != "$B") {
            return at;
        }
    }
    return 0;
}

TDecodeResult TIconvDecoder::Compare(std::string_view bytes, std::string_view text, bool atEnd) {
    std::string back;
    // Text the encoder cannot write, or an end inside a cut character, is inexact from matched_
    // plus what is pending, which is where this call's bytes begin.
    if (!back_.Encode(text, back) || (atEnd && !back_.Finish(back))) {
        return {TDecodeStatus::Inexact, matched_ + pendingIn_.size()};
    }
    // Most encodings write each character as it comes: the two then match
    // piece by piece, and nothing is kept.
    if (pendingIn_.empty() && pendingBack_.empty() && back == bytes) {
        matched_ += bytes.size();
        return {};
    }
    // Otherwise both sides are queued, so bytes a stateful encoding writes late can still match in
    // a later call.
    pendingIn_.append(bytes);
    pendingBack_.append(back);
    // Example: pendingIn_ "ab" and pendingBack_ "a" give common 1 and same 1. The "b" stays
    // pending until the next call's written bytes arrive.
    const std::size_t common = std::min(pendingIn_.size(), pendingBack_.size());
    const auto differ =
        std::mismatch(pendingIn_.begin(), pendingIn_.begin() + common, pendingBack_.begin());
    const auto same = static_cast<std::size_t>(differ.first - pendingIn_.begin());
    // A difference within the common prefix is inexact at once. At the end, anything left over on
    // one side means the streams differ in length.
    if (same < common || (atEnd && pendingIn_.size() != pendingBack_.size())) {
        return {TDecodeStatus::Inexact, matched_ + same};
    }
    // Only the matched prefix is dropped, which keeps the longer side's excess for the next call.
    pendingIn_.erase(0, same);
    pendingBack_.erase(0, same);
    matched_ += same;
    return {};
}

// byBrowser_ is sorted by Browser so that EncodeAsBrowsersRead can find an entry with lower_bound.
TIconvEncoder::TIconvEncoder(std::string_view encoding) : fromUtf8_(encoding, "UTF-8") {
    const std::span<const TBrowserCharacter> characters = BrowserCharacters(encoding);
    byBrowser_.assign(characters.begin(), characters.end());
    std::sort(byBrowser_.begin(), byBrowser_.end(),
              [](const TBrowserCharacter& a, const TBrowserCharacter& b) {
                  return a.Browser < b.Browser;
              });
    // leads_ and inTable_ let the scan skip most characters without a search. inTable_ holds only
    // code points below U+10000; a table character above that is still found through leads_ and
    // the search.
    for (const TBrowserCharacter& c : characters) {
        std::string utf8;
        AppendUtf8(utf8, c.Browser);
        leads_[static_cast<unsigned char>(utf8[0])] = true;
        if (c.Browser < inTable_.size()) {
            inTable_[c.Browser] = true;
        }
    }
}

// Held bytes of a character cut by the last call are joined in front and then cleared; each path
// sets held_ again if the end is still cut.
bool TIconvEncoder::Encode(std::string_view text, std::string& out) {
    std::string joined;
    std::string_view in = text;
    if (!held_.empty()) {
        joined = held_ + std::string(text);
        in = joined;
    }
    held_.clear();
    // Only encodings with a table need the character-by-character scan.
    if (!byBrowser_.empty()) {
        return EncodeAsBrowsersRead(in, out);
    }
    const int error = Run(fromUtf8_.Get(), in, out);
    // A character cut by text's end is not an error before Finish.
    if (error == EINVAL) {
        held_ = std::string(in);
        return true;
    }
    // EILSEQ, a character the encoding lacks, gives false.
    return error == 0;
}

// Characters not in the table go to iconv in runs. The run [run, at) is flushed just before each
// table character, which is then written on its own.
bool TIconvEncoder::EncodeAsBrowsersRead(std::string_view in, std::string& out) {
    const auto begin = reinterpret_cast<const unsigned char*>(in.data());
    const auto end = begin + in.size();
    std::string iconv;
    std::size_t run = 0; // characters not yet written
    for (const unsigned char* p = begin; p < end;) {
        // Continuation bytes are never the first byte of a UTF-8 form, so they too are skipped one
        // at a time.
        if (!leads_[*p]) {
            ++p; // no character of the table begins with this byte
            continue;
        }
        // The code point is built without checking the trail bytes. A sequence skipped here is
        // left to iconv in the run, and a marked one is checked by DecodeUtf8 below.
        if ((*p & 0xF0) == 0xE0 && end - p >= 3) {
            // Most of a CJK page: three bytes, looked up at once.
            const unsigned codePoint = (*p & 0x0Fu) << 12 | (p[1] & 0x3Fu) << 6 | (p[2] & 0x3Fu);
            if (!inTable_[codePoint]) {
                p += 3;
                continue;
            }
        }
        // With atEnd false, a character cut by the end gives Length 0. An invalid byte gives
        // Length 1 and matches no entry.
        const TDecoded d = DecodeUtf8(p, end, false);
        if (d.Length == 0) {
            break; // cut by the end: held back with the run before it
        }
        const auto at = static_cast<std::size_t>(p - begin);
        p += d.Length;
        const auto known = std::lower_bound(
            byBrowser_.begin(), byBrowser_.end(), d.CodePoint,
            [](const TBrowserCharacter& c, char32_t codePoint) { return c.Browser < codePoint; });
        // Sharing a lead byte with table characters does not make this character one of them.
        if (known == byBrowser_.end() || known->Browser != d.CodePoint) {
            continue;
        }
        std::string_view before = in.substr(run, at - run);
        // The run before a complete table character cannot end in a cut character, so any error
        // here, EINVAL included, fails.
        if (Run(fromUtf8_.Get(), before, out) != 0) {
            return false;
        }
        // Writing iconv's own reading of these bytes makes iconv emit exactly those bytes. It goes
        // through the same descriptor, so a stateful encoding's shift state stays in step.
        if (known->Iconv != 0) {
            iconv.clear();
            AppendUtf8(iconv, known->Iconv);
            std::string_view character = iconv;
            if (Run(fromUtf8_.Get(), character, out) != 0) {
                return false;
            }
        } else {
            // Bytes that iconv refuses are written as they are, high byte first.
            out += static_cast<char>(known->Bytes >> 8);
            out += static_cast<char>(known->Bytes & 0xFF);
        }
        // The table character is done; the next run starts after it.
        run = static_cast<std::size_t>(p - begin);
    }
    // The tail, including a character cut by the end, goes to iconv. EINVAL holds it for the next
    // call.
    std::string_view rest = in.substr(run);
    const int error = Run(fromUtf8_.Get(), rest, out);
    if (error == EINVAL) {
        held_ = std::string(rest);
        return true;
    }
    return error == 0;
}

bool TIconvEncoder::Finish(std::string& out) {
    // Bytes still held are a character the text ended inside, which cannot be written.
    if (!held_.empty()) {
        return false;
    }
    // Returns a stateful encoding to its initial state; for a stateless one iconv writes nothing.
    Reset(fromUtf8_.Get(), out);
    return true;
}

} // namespace quillaby
