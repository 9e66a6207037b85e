#include "cli/stream.h"

#include "cli/mapped.h"
#include "files/descriptor.h"
#include "tests/support/temp_dir.h"

#include "convert/codepage.h"
#include "convert/convert.h"
#include "tests/support/literal_encoder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace quillaby::cli;
using quillaby::ConvertToReferences;
using quillaby::FindWebCharset;
using quillaby::TConvertOptions;
using quillaby::TWebCharset;
using quillaby::Utf8Charset;
using quillaby::Windows1252Charset;

namespace {

TCliOptions Options(bool letters = false) {
    TCliOptions options;
    options.Convert.ConvertLetters = letters;
    return options;
}

// A page longer than a few chunks, with multi-byte characters cut by chunk
// ends and state (an open tag, script content) that must carry across them.
std::string LongPage() {
    std::string page = "<!DOCTYPE html><html><body>\n";
    while (page.size() < 3 * kChunkSize + 1000) {
        page += "<p class=\"x.y\">Café 12:30, ƒ, mail me@example.org; R&amp;D €5</p>\n"
                "<script>if (a.b) { c = 1; }</script>\n";
    }
    return page;
}

struct TConverted {
    TStreamResult Result;
    std::string Output;
};

TConverted Convert(std::string input, const TCliOptions& options, std::size_t maxRead = SIZE_MAX,
                   const TWebCharset& charset = Utf8Charset()) {
    TStringSource source(std::move(input), maxRead);
    TStringSink sink;
    TConverted c;
    c.Result = ConvertInput(source, sink, options, charset, nullptr);
    c.Output = std::move(sink.Text);
    return c;
}

TEST(ConvertInput, ChunksGiveWhatOneCallGives) {
    const std::string page = LongPage();
    for (const bool letters : {false, true}) {
        const auto expected = ConvertToReferences(page, {letters, false});
        // Reads of every size: a whole chunk, odd small ones that cut
        // sequences, and single bytes.
        for (const std::size_t maxRead : {SIZE_MAX, std::size_t{4093}, std::size_t{7}}) {
            const auto c = Convert(page, Options(letters), maxRead);
            ASSERT_EQ(c.Result.Status, TStreamStatus::Ok);
            EXPECT_EQ(c.Output, expected.Converted) << maxRead;
            EXPECT_EQ(c.Result.Consumed, expected.Consumed);
        }
    }
    const auto single = Convert("a@b é\n", Options(), 1);
    EXPECT_EQ(single.Output, "a&#64;b &#233;\n");
    EXPECT_EQ(single.Result.Consumed, 6u);
}

// A long input goes two chunks at a time, the second by a new encoder from
// just after its first '>' whenever the first encoder ends there as a text
// begins. Wherever the chunks' ends fall (in a tag, before a '>' in quotes or
// in script content, in a reference, in a link), with every option and in
// both encodings, the output, the count and the addresses reported are those
// of one encoder over the whole text.
struct TTwoEncoderCase {
    const char* Name;
    TConvertOptions Convert;
    const TWebCharset* Charset;
};

class TwoEncoders : public testing::TestWithParam<TTwoEncoderCase> {};

TEST_P(TwoEncoders, GiveWhatOneGives) {
    const TTwoEncoderCase& param = GetParam();
    const std::string unit =
        "<p title=\"a > b\">x@y.org</p>\n"
        "<script>if (a > b) { c = \"info@example.org\"; }</script>R&D > 5 &amp; 6\n"
        "<a href=\"mailto:m@n.org?subject=Hi\">tel: 555</a> <a href='tel:+1 555'>Call</a>\n"
        "<img alt='1>2' src=a.png>\u00e9 z@w.net ";
    TCliOptions options = Options();
    options.Convert = param.Convert;
    const bool utf8 = param.Charset == &Utf8Charset();
    for (const std::size_t shift : {0, 7, 23, 41, 60, 88, 101}) {
        std::string page(shift, '.');
        while (page.size() < 5 * kChunkSize) {
            page += unit;
        }
        quillaby::literal::TKeptReadable told;
        quillaby::TReferenceEncoder encoder(param.Convert, &told);
        std::string expected;
        encoder.Feed(page, expected);
        encoder.Finish(expected);
        std::vector<TPlainAddress> expectedAddresses;
        TPlainAddressReport whole([&](const TPlainAddress& a) { expectedAddresses.push_back(a); });
        // Placed in the output, whose every '@' is one the encoder told of.
        std::vector<TPlainAddressReport::TPlainAt> plainAts;
        for (std::size_t at = expected.find('@'); at != std::string::npos;
             at = expected.find('@', at + 1)) {
            const std::size_t i = plainAts.size();
            ASSERT_LT(i, told.Where.size());
            plainAts.push_back(
                {at, told.Readable.Whys[i], TPlainAddressReport::TPlainAt::Plain, told.Where[i]});
        }
        ASSERT_EQ(plainAts.size(), told.Where.size());
        whole.Feed(expected, plainAts);
        whole.Finish();
        std::string input = page;
        if (!utf8) {
            input.clear();
            quillaby::AppendUtf8AsWindows1252(input, page);
            const std::string converted = std::move(expected);
            quillaby::AppendUtf8AsWindows1252(expected, converted);
        }

        std::vector<TPlainAddress> addresses;
        TPlainAddressReport report([&](const TPlainAddress& a) { addresses.push_back(a); });
        TStringSource source(input);
        TStringSink sink;
        const TStreamResult result = ConvertInput(source, sink, options, *param.Charset, &report);
        ASSERT_EQ(result.Status, TStreamStatus::Ok);
        EXPECT_EQ(sink.Text, expected) << shift;
        EXPECT_EQ(result.Consumed, encoder.Consumed()) << shift;
        EXPECT_EQ(addresses, expectedAddresses) << shift;
        if (!param.Convert.ConvertTags) {
            EXPECT_GT(addresses.size(), 100u);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    ConvertInput, TwoEncoders,
    testing::Values(TTwoEncoderCase{"Defaults", {}, &Utf8Charset()},
                    TTwoEncoderCase{"Letters", {true, false, false}, &Utf8Charset()},
                    TTwoEncoderCase{"Tags", {false, true, false}, &Utf8Charset()},
                    TTwoEncoderCase{"Links", {false, false, true}, &Utf8Charset()},
                    TTwoEncoderCase{"All", {true, true, true}, &Utf8Charset()},
                    TTwoEncoderCase{"Windows1252", {}, &Windows1252Charset()},
                    TTwoEncoderCase{
                        "Windows1252Links", {true, false, true}, &Windows1252Charset()}),
    [](const testing::TestParamInfo<TTwoEncoderCase>& info) { return info.param.Name; });

TEST(ConvertInput, InvalidUtf8StopsBeforeItsChunk) {
    struct TCase {
        std::string Input;
        std::uint64_t Offset;
        std::size_t Written; // input bytes whose output was written
    };
    const std::string before(kChunkSize + 10, 'x');
    const std::vector<TCase> cases = {
        {"ab\xff", 2, 0},
        {"caf\xc3", 3, 0},                     // cut short by the end
        {"\xe2\x82" + std::string("x"), 0, 0}, // cut short inside
        {"ok \xed\xa0\x80", 3, 0},             // a surrogate
        {"x\xc0\xaf", 1, 0},                   // an overlong "/"
        // The bad byte in the second chunk: the first chunk is out already.
        {before + "\x80", kChunkSize + 10, kChunkSize},
        // A sequence cut by a chunk's end, found bad with the next chunk:
        // the output stops right before it.
        {std::string(kChunkSize - 1, 'x') + "\xe2" + "x", kChunkSize - 1, kChunkSize - 1},
    };
    for (const TCase& c : cases) {
        // However little each read delivers.
        const auto converted = Convert(c.Input, Options(), 5);
        EXPECT_EQ(converted.Result.Status, TStreamStatus::InvalidInput);
        EXPECT_EQ(converted.Result.Offset, c.Offset);
        EXPECT_EQ(converted.Output, std::string(c.Written, 'x'));

        TStringSource source(c.Input);
        const auto checked = ValidateInput(source, Utf8Charset());
        EXPECT_EQ(checked.Status, TStreamStatus::InvalidInput);
        EXPECT_EQ(checked.Offset, c.Offset);
    }
    // A sequence that a chunk's end cuts but the next completes is valid.
    const std::string cut = std::string(kChunkSize - 1, ' ') + "€";
    TStringSource source(cut);
    EXPECT_EQ(ValidateInput(source, Utf8Charset()).Status, TStreamStatus::Ok);
    EXPECT_EQ(Convert(cut, Options()).Output, cut);
}

TEST(ConvertInput, Windows1252IsTheCodePageByteForByte) {
    // Every byte but '<' and '&', which would open a tag or a reference: the
    // members of the sets give their references, all others come back as the
    // same byte, the five unassigned ones included.
    const std::string_view members = "@:.;*,?0123456789A"
                                     "\xe4\xf6\xfc\xdf\xd6\xdc\xc4\xf1\xd1\xe9\xe2\xe0\xe5"
                                     "\xe7\xea\xeb\xe8\xef\xee\xec\xc5\xc9\xe6\xc6\xf4\xf2"
                                     "\xfb\xf9\xff\xe1\xed\xf3\xfa\xc7\xa2\xa3\xa5";
    std::string input;
    std::string expected;
    for (int b = 1; b < 256; ++b) {
        const char ch = static_cast<char>(b);
        if (ch == '<' || ch == '&') {
            continue;
        }
        input += ch;
        if (b == 0x83) {
            expected += "&#402;";
        } else if (members.find(ch) != std::string_view::npos) {
            expected += "&#" + std::to_string(b) + ";";
        } else {
            expected += ch;
        }
    }
    const auto c = Convert(input, Options(), 100, Windows1252Charset());
    ASSERT_EQ(c.Result.Status, TStreamStatus::Ok);
    EXPECT_EQ(c.Output, expected);
    EXPECT_EQ(c.Result.Consumed, input.size());

    // A bare '&' ends at the blank after its letters; the bytes after it convert.
    const auto open = Convert("R&D caf\xe9 \x83\x81 5", Options(), SIZE_MAX, Windows1252Charset());
    EXPECT_EQ(open.Output, "R&D caf&#233; &#402;\x81 &#53;");
}

const TWebCharset& Charset(std::string_view label) {
    return *FindWebCharset(label);
}

// Pages in encodings read through iconv: the text the encoder reads is the
// characters, so that the bytes of a multi-byte character are never taken for
// '@' or '\', and whatever passes unchanged comes out as the same bytes.
TEST(ConvertInput, OtherEncodingsGoThroughTheirCharacters) {
    const struct {
        const char* Label;
        std::string Input;
        std::string Output;
    } cases[] = {
        // Shift_JIS: "ァ" is 0x83 0x40, "ソ" 0x83 0x5C, "表" 0x95 0x5C.
        {"shift_jis", "\x83\x40\x83\x5c\x95\x5c a@b.c 1\\",
         "\x83\x40\x83\x5c\x95\x5c a&#64;b&#46;c &#49;\\"},
        // EUC-KR (code page 949): "한국어 555".
        {"euc-kr", "\xc7\xd1\xb1\xb9\xbe\xee 555", "\xc7\xd1\xb1\xb9\xbe\xee &#53;&#53;&#53;"},
        // ISO-8859-2: 0xE9 is "é", converted; 0xB1 "ą", not.
        {"iso-8859-2", "\xe9\xb1", "&#233;\xb1"},
        // windows-1258 holds a letter back in case an accent follows: the
        // last one comes out all the same.
        {"windows-1258", "1 abc", "&#49; abc"},
        // ISO-2022-JP: the escapes come back around the characters they hold.
        // Each character is the one browsers read: "!r" is "￡" (U+FFE1),
        // which iconv reads as "£" and which stays.
        {"iso-2022-jp", "\x1b$BF|K\\\x1b(B 12 \x1b$B!r\x1b(B",
         "\x1b$BF|K\\\x1b(B &#49;&#50; \x1b$B!r\x1b(B"},
        // EUC-JP: "￠￡" (A1F1 A1F2) stay; "①" (ADA1), which iconv refuses, is read.
        {"euc-jp", "\xa1\xf1\xa1\xf2 5 \xad\xa1", "\xa1\xf1\xa1\xf2 &#53; \xad\xa1"},
        // Big5: "／" (A1FE) and "￣" (A1C3), which iconv refuses, are read;
        // "∕" (A241), "￥" (A244) and "￠" (A246) stay.
        {"big5", "\xa1\xfe\xa1\xc3\xa2\x41\xa2\x44\xa2\x46 1",
         "\xa1\xfe\xa1\xc3\xa2\x41\xa2\x44\xa2\x46 &#49;"},
        // UTF-16 with its byte-order mark, which stays.
        {"utf-16le",
         std::string("\xff\xfe@\0"
                     "1\0<\0b\0>\0",
                     12),
         std::string("\xff\xfe&\0#\0"
                     "6\0"
                     "4\0;\0&\0#\0"
                     "4\0"
                     "9\0;\0<\0b\0>\0",
                     28)},
    };
    for (const auto& c : cases) {
        for (const std::size_t maxRead : {SIZE_MAX, std::size_t{1}}) {
            const auto converted = Convert(c.Input, Options(), maxRead, Charset(c.Label));
            ASSERT_EQ(converted.Result.Status, TStreamStatus::Ok) << c.Label;
            EXPECT_EQ(converted.Output, c.Output) << c.Label;
        }
    }
}

TEST(ConvertInput, AcrossChunksInMultiByteEncodings) {
    // A two-byte character cut by every chunk's end: Shift_JIS "ァ", and
    // Big5 "／" and EUC-JP "①", which browsers read and iconv does not.
    for (const auto& [label, character] :
         {std::pair{"sjis", "\x83\x40"}, std::pair{"big5", "\xa1\xfe"},
          std::pair{"euc-jp", "\xad\xa1"}}) {
        std::string input(kChunkSize - 1, 'x');
        input += character + std::string("@");
        input += input;
        const auto converted = Convert(input, Options(), 4093, Charset(label));
        ASSERT_EQ(converted.Result.Status, TStreamStatus::Ok) << label;
        std::string expected(kChunkSize - 1, 'x');
        expected += character + std::string("&#64;");
        EXPECT_EQ(converted.Output, expected + expected) << label;
    }
}

TEST(ConvertInput, RefusesWhatTheEncodingDoesNotGiveBackExactly) {
    const struct {
        const char* Label;
        std::string Input;
        TStreamStatus Status;
        std::uint64_t Offset;
    } cases[] = {
        {"euc-kr", "ok \xff", TStreamStatus::InvalidInput, 3},
        {"euc-kr", "ok \xc7", TStreamStatus::InvalidInput, 3}, // cut short by the end
        {"shift_jis", "ab\x83", TStreamStatus::InvalidInput, 2},
        // "纊" in the NEC selection of IBM's extensions, 0xED 0x40, is written
        // back as IBM's own, 0xFA 0x5C.
        {"shift_jis", "12 \xed\x40", TStreamStatus::Inexact, 3},
        {"utf-16le", std::string("a\0\x00\xd8", 4), TStreamStatus::InvalidInput, 2},
        // Half-width katakana's escape, which iconv would pass as a character
        // and the bytes after it as ASCII.
        {"iso-2022-jp", "12 \x1b(I1\x1b(B", TStreamStatus::InvalidInput, 3},
    };
    for (const auto& c : cases) {
        const auto converted = Convert(c.Input, Options(), SIZE_MAX, Charset(c.Label));
        EXPECT_EQ(converted.Result.Status, c.Status) << c.Label;
        EXPECT_EQ(converted.Result.Offset, c.Offset) << c.Label;
        EXPECT_EQ(converted.Output, "") << c.Label;
        TStringSource source(c.Input);
        const auto checked = ValidateInput(source, Charset(c.Label));
        EXPECT_EQ(checked.Status, c.Status) << c.Label;
        EXPECT_EQ(checked.Offset, c.Offset) << c.Label;
    }
}

class TFailingSink final : public TByteSink {
public:
    bool Write(std::string_view) override {
        errno = ENOSPC;
        return false;
    }
};

class TFailingSource final : public TByteSource {
public:
    std::ptrdiff_t Read(char*, std::size_t) override {
        errno = EIO;
        return -1;
    }
};

// A regular file is checked through a mapping, a window at a time: a bad byte
// is found wherever it is, and characters cut by a window's end are whole.
TEST(ValidateMappedUtf8, FindsWhatReadingFinds) {
    const quillaby::support::TTempDir dir;
    std::string text;
    while (text.size() < 3 * (1 << 20) + 100) {
        text += "caf\u00e9 \u20ac \U0001F600 <p>a@b.org</p>\n";
    }
    for (const std::size_t at : {std::size_t{0}, std::size_t{(1 << 20) - 1}, std::size_t{1 << 20},
                                 std::size_t{(2 << 20) + 1}, text.size() - 1, text.size()}) {
        std::string input = text;
        if (at < input.size()) {
            input[at] = '\xff';
        }
        const std::string path = dir.File("page.html", input);
        const quillaby::files::TUniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
        const auto mapped = ValidateMappedUtf8(fd.Get(), input.size());
        ASSERT_TRUE(mapped.has_value());
        TStringSource source(input);
        const TStreamResult read = ValidateInput(source, Utf8Charset());
        EXPECT_EQ(mapped->Status, read.Status) << at;
        EXPECT_EQ(mapped->Offset, read.Offset) << at;
        EXPECT_EQ(mapped->Status,
                  at < input.size() ? TStreamStatus::InvalidInput : TStreamStatus::Ok);
    }
}

// A mapped file that another program shrinks raises SIGBUS when its lost
// pages are read: the read ends, the program goes on.
TEST(ReadMapped, SurvivesAFileThatShrinks) {
    const quillaby::support::TTempDir dir;
    const std::string path = dir.File("page.html", std::string(3 * 65536, 'x'));
    const quillaby::files::TUniqueFd fd(::open(path.c_str(), O_RDWR | O_CLOEXEC));
    const TMapping mapping(fd.Get(), 0, 3 * 65536);
    ASSERT_TRUE(mapping.Mapped());
    ASSERT_EQ(::ftruncate(fd.Get(), 0), 0);
    std::size_t xs = 0;
    EXPECT_FALSE(ReadMapped([&] {
        for (const char c : mapping.Bytes()) {
            xs += c == 'x' ? 1 : 0;
        }
    }));
    EXPECT_LT(xs, 3u * 65536);
    EXPECT_TRUE(ReadMapped([] {}));
}

// A sink that throws, as a write that runs out of memory would.
class TThrowingSink final : public TByteSink {
public:
    bool Write(std::string_view) override { throw std::runtime_error("no room"); }
};

// What a write throws leaves the conversion while the second thread is at
// work on what the first will write next: it waits for that thread first.
TEST(ConvertInput, AThrowWaitsForTheSecondThread) {
    std::string page;
    while (page.size() < 4 * kChunkSize) {
        page += "<p class=x>a@b.org <b>1</b></p>\n";
    }
    TStringSource source(page);
    TThrowingSink sink;
    EXPECT_THROW(ConvertInput(source, sink, Options(), Utf8Charset(), nullptr), std::runtime_error);
}

// Under a limit on processes (as in a container) no second thread can start:
// a page dense with tags is converted on one, as it would be on two. Run in a
// child, as a user other than root where the test runs as root, whom the
// limit does not bind.
TEST(ConvertInput, OneThreadWhereASecondCannotStart) {
    std::string page;
    while (page.size() < 6 * kChunkSize) {
        page += "<p class=\"a.b\">x@y.org <b>1</b> <i title='c.d'>R&amp;D</i></p>\n";
    }
    const std::string expected = ConvertToReferences(page, {}).Converted;
    constexpr int kCannotLimit = 3;
    const pid_t child = ::fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        constexpr uid_t kNobody = 65534;
        const rlimit one = {1, 1};
        if ((::geteuid() == 0 && (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) ||
            ::setrlimit(RLIMIT_NPROC, &one) != 0) {
            ::_exit(kCannotLimit);
        }
        bool started = true;
        try {
            std::thread([] {}).join();
        } catch (const std::system_error&) {
            started = false;
        }
        if (started) {
            ::_exit(kCannotLimit); // the limit binds no thread here
        }
        const TConverted converted = Convert(page, Options());
        ::_exit(converted.Result.Status == TStreamStatus::Ok && converted.Output == expected ? 0
                                                                                             : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the child ended by signal " << WTERMSIG(status);
    if (WEXITSTATUS(status) == kCannotLimit) {
        GTEST_SKIP() << "no limit on processes binds threads here";
    }
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(ConvertInput, ReportsReadAndWriteErrors) {
    TStringSource source("text");
    TFailingSink full;
    const auto written = ConvertInput(source, full, Options(), Utf8Charset(), nullptr);
    EXPECT_EQ(written.Status, TStreamStatus::WriteError);
    EXPECT_EQ(written.Error, ENOSPC);

    TFailingSource broken;
    TStringSink sink;
    const auto read = ConvertInput(broken, sink, Options(), Utf8Charset(), nullptr);
    EXPECT_EQ(read.Status, TStreamStatus::ReadError);
    EXPECT_EQ(read.Error, EIO);
}

} // namespace
