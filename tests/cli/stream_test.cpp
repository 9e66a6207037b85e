#include "cli/stream.h"

#include "convert/codepage.h"
#include "convert/convert.h"
#include "tests/support/literal_encoder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <stdexcept>
#include <string>
#include <vector>

using namespace quillaby::cli;
using quillaby::ConvertToReferences;
using quillaby::TConvertOptions;

namespace {

TCliOptions Options(TEncoding encoding = TEncoding::Utf8, bool letters = false) {
    TCliOptions options;
    options.Encoding = encoding;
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

TConverted Convert(std::string input, const TCliOptions& options, std::size_t maxRead = SIZE_MAX) {
    TStringSource source(std::move(input), maxRead);
    TStringSink sink;
    TConverted c;
    c.Result = ConvertInput(source, sink, options, nullptr);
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
            const auto c = Convert(page, Options(TEncoding::Utf8, letters), maxRead);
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
    TEncoding Encoding;
};

class TwoEncoders : public testing::TestWithParam<TTwoEncoderCase> {};

TEST_P(TwoEncoders, GiveWhatOneGives) {
    const TTwoEncoderCase& param = GetParam();
    const std::string unit =
        "<p title=\"a > b\">x@y.org</p>\n"
        "<script>if (a > b) { c = \"info@example.org\"; }</script>R&D > 5 &amp; 6\n"
        "<a href=\"mailto:m@n.org?subject=Hi\">tel: 555</a> <a href='tel:+1 555'>Call</a>\n"
        "<img alt='1>2' src=a.png>\u00e9 z@w.net ";
    TCliOptions options = Options(param.Encoding);
    options.Convert = param.Convert;
    const bool utf8 = param.Encoding == TEncoding::Utf8;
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
        whole.Feed(page, told.Readable.PlainAts);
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
        const TStreamResult result = ConvertInput(source, sink, options, &report);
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
    testing::Values(TTwoEncoderCase{"Defaults", {}, TEncoding::Utf8},
                    TTwoEncoderCase{"Letters", {true, false, false}, TEncoding::Utf8},
                    TTwoEncoderCase{"Tags", {false, true, false}, TEncoding::Utf8},
                    TTwoEncoderCase{"Links", {false, false, true}, TEncoding::Utf8},
                    TTwoEncoderCase{"All", {true, true, true}, TEncoding::Utf8},
                    TTwoEncoderCase{"Windows1252", {}, TEncoding::Windows1252},
                    TTwoEncoderCase{
                        "Windows1252Links", {true, false, true}, TEncoding::Windows1252}),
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
        const auto checked = CheckInput(source, TEncoding::Utf8);
        EXPECT_EQ(checked.Status, TStreamStatus::InvalidInput);
        EXPECT_EQ(checked.Offset, c.Offset);
    }
    // A sequence that a chunk's end cuts but the next completes is valid.
    const std::string cut = std::string(kChunkSize - 1, ' ') + "€";
    TStringSource source(cut);
    EXPECT_EQ(CheckInput(source, TEncoding::Utf8).Status, TStreamStatus::Ok);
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
    const auto c = Convert(input, Options(TEncoding::Windows1252), 100);
    ASSERT_EQ(c.Result.Status, TStreamStatus::Ok);
    EXPECT_EQ(c.Output, expected);
    EXPECT_EQ(c.Result.Consumed, input.size());

    // A bare '&' ends at the blank after its letters; the bytes after it convert.
    const auto open = Convert("R&D caf\xe9 \x83\x81 5", Options(TEncoding::Windows1252));
    EXPECT_EQ(open.Output, "R&D caf&#233; &#402;\x81 &#53;");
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
    EXPECT_THROW(ConvertInput(source, sink, Options(), nullptr), std::runtime_error);
}

TEST(ConvertInput, ReportsReadAndWriteErrors) {
    TStringSource source("text");
    TFailingSink full;
    const auto written = ConvertInput(source, full, Options(), nullptr);
    EXPECT_EQ(written.Status, TStreamStatus::WriteError);
    EXPECT_EQ(written.Error, ENOSPC);

    TFailingSource broken;
    TStringSink sink;
    const auto read = ConvertInput(broken, sink, Options(), nullptr);
    EXPECT_EQ(read.Status, TStreamStatus::ReadError);
    EXPECT_EQ(read.Error, EIO);
}

} // namespace
