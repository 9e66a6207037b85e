// The initialization-file format in memory: what a read finds, where a write
// puts its key, and that every other byte stays where it was.
#include "settings/inidocument.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace quillaby {
namespace {

// Expected holds std::nullopt when the key is not found, which differs from a found empty value.
struct TReadCase {
    const char* Name;
    std::string Text;
    const char* Section;
    const char* Key;
    std::optional<std::string> Expected;
};

class ReadTest : public testing::TestWithParam<TReadCase> {};

TEST_P(ReadTest, FindsTheValue) {
    const TReadCase& c = GetParam();
    // Each case parses a fresh document from its text.
    EXPECT_EQ(TIniDocument(c.Text).Read(c.Section, c.Key), c.Expected);
}

// Names match without regard to case, blanks around names and values are dropped, and one matching
// pair of quotes is taken off. Only CRLF or LF ends a line, so in "[a]\rk=1" the k=1 is text after
// the header. Only the first section of a name is read, and its first key of a name wins. Values
// are cut to 1023 characters after the quotes go: 1500 quoted v's give 1023 v's, not a quote and
// 1022. A NUL makes "k\0" a name other than "k", and stays inside a value.
INSTANTIATE_TEST_SUITE_P(
    Rules, ReadTest,
    testing::Values(
        TReadCase{"Plain", "[window]\r\nleft=5\r\n", "window", "left", "5"},
        TReadCase{"NamesIgnoreCase", "[WinDow]\r\nLEFT=5\r\n", "window", "Left", "5"},
        TReadCase{"MissingKey", "[window]\r\ntop=5\r\n", "window", "left", std::nullopt},
        TReadCase{"MissingSection", "[text]\r\nleft=5\r\n", "window", "left", std::nullopt},
        TReadCase{"KeyOfAnotherSection", "[window]\r\n[text]\r\nleft=5\r\n", "window", "left",
                  std::nullopt},
        TReadCase{"KeyBeforeAnySection", "left=5\r\n[window]\r\n", "window", "left", std::nullopt},
        TReadCase{"EmptyValue", "[window]\r\nleft=\r\n", "window", "left", ""},
        TReadCase{"BlanksAround", " [ window ] \r\n\t left \t= \t5 6\t \r\n", "window", "left",
                  "5 6"},
        TReadCase{"DoubleQuotes", "[a]\r\nk=\" x \"\r\n", "a", "k", " x "},
        TReadCase{"SingleQuotes", "[a]\r\nk='x'\r\n", "a", "k", "x"},
        TReadCase{"UnmatchedQuotes", "[a]\r\nk=\"x'\r\n", "a", "k", "\"x'"},
        TReadCase{"OneQuote", "[a]\r\nk=\"\r\n", "a", "k", "\""},
        TReadCase{"FirstEqualsSplits", "[a]\r\nk=x=y\r\n", "a", "k", "x=y"},
        TReadCase{"TextAfterHeaderIgnored", "[a] trailing\r\nk=1\r\n", "a", "k", "1"},
        TReadCase{"HeaderWithoutBracket", "[a\r\nk=1\r\n", "a", "k", "1"},
        TReadCase{"CommentsAreNotKeys", "[a]\r\n;k=1\r\n#k=2\r\nk=3\r\n", "a", "k", "3"},
        TReadCase{"LineWithoutEquals", "[a]\r\nk\r\nk=3\r\n", "a", "k", "3"},
        TReadCase{"EmptyNameIgnored", "[a]\r\n=1\r\n", "a", "", std::nullopt},
        TReadCase{"LfOnly", "[a]\nk=1\nj=2", "a", "j", "2"},
        TReadCase{"LoneCrIsText", "[a]\rk=1\r\n", "a", "k", std::nullopt},
        TReadCase{"NoFinalLineBreak", "[a]\r\nk=1", "a", "k", "1"},
        TReadCase{"ByteOrderMark", "\xEF\xBB\xBF[a]\r\nk=1\r\n", "a", "k", "1"},
        TReadCase{"FirstDuplicateSection", "[a]\r\nk=1\r\n[A]\r\nk=2\r\nj=3\r\n", "a", "k", "1"},
        TReadCase{"LaterDuplicateNotRead", "[a]\r\nk=1\r\n[A]\r\nj=3\r\n", "a", "j", std::nullopt},
        TReadCase{"FirstDuplicateKey", "[a]\r\nk=1\r\nK=2\r\n", "a", "k", "1"},
        TReadCase{"NulBytes", std::string("[a]\r\nk\0=1\r\nk=2\0x\r\n", 18), "a", "k",
                  std::string("2\0x", 3)},
        TReadCase{"LongValueCut", "[a]\r\nk=" + std::string(5000, 'v') + "\r\n", "a", "k",
                  std::string(1023, 'v')},
        TReadCase{"QuotesBeforeCut", "[a]\r\nk=\"" + std::string(1500, 'v') + "\"\r\n", "a", "k",
                  std::string(1023, 'v')}),
    [](const auto& info) { return std::string(info.param.Name); });

struct TWriteCase {
    const char* Name;
    std::string Before;
    const char* Section;
    const char* Key;
    const char* Value;
    std::string After;
};

class WriteTest : public testing::TestWithParam<TWriteCase> {};

// Each write must read back as the value given, which is why values with outer blanks or quotes
// are written quoted.
TEST_P(WriteTest, PutsTheKeyInPlace) {
    const TWriteCase& c = GetParam();
    TIniDocument document(c.Before);
    document.Write(c.Section, c.Key, c.Value);
    EXPECT_EQ(document.Text(), c.After);
    EXPECT_EQ(document.Read(c.Section, c.Key), std::string(c.Value));
}

// A replaced value keeps the line's spelling of the name and its blanks around the value. A new
// key goes after the section's last key line, before comments and blank lines. A new section goes
// at the end, after a line break added to a last line that lacks one. "[b]\ny=2\n" gets its new
// section with LF breaks. The byte order mark stays first. Only the first matching key in the
// first matching section changes.
INSTANTIATE_TEST_SUITE_P(
    Rules, WriteTest,
    testing::Values(
        TWriteCase{"EmptyFile", "", "window", "left", "5", "[window]\r\nleft=5\r\n"},
        TWriteCase{"ReplacedInPlaceKeepingSpelling",
                   "; mine\r\n[Window]\r\nLeft = 17 \r\ntop=3\r\n\r\n[other]\r\nx=y\r\n", "window",
                   "left", "5",
                   "; mine\r\n[Window]\r\nLeft = 5 \r\ntop=3\r\n\r\n[other]\r\nx=y\r\n"},
        TWriteCase{"EmptyValueReplaced", "[a]\r\nk=  \r\n", "a", "k", "5", "[a]\r\nk=5\r\n"},
        TWriteCase{"QuotedValueReplaced", "[a]\r\nk=\"x\"\r\n", "a", "k", "5", "[a]\r\nk=5\r\n"},
        TWriteCase{"AddedAfterLastKeyOfSection", "[a]\r\nx=1\r\n; about b\r\n\r\n[b]\r\ny=2\r\n",
                   "a", "k", "5", "[a]\r\nx=1\r\nk=5\r\n; about b\r\n\r\n[b]\r\ny=2\r\n"},
        TWriteCase{"AddedRightAfterBareHeader", "[a]\r\n\r\n[b]\r\n", "a", "k", "5",
                   "[a]\r\nk=5\r\n\r\n[b]\r\n"},
        TWriteCase{"SectionAddedAtEnd", "[b]\r\ny=2\r\n", "a", "k", "5",
                   "[b]\r\ny=2\r\n[a]\r\nk=5\r\n"},
        TWriteCase{"BreakAddedToLastLine", "[b]\r\ny=2", "a", "k", "5",
                   "[b]\r\ny=2\r\n[a]\r\nk=5\r\n"},
        TWriteCase{"BreakAddedToLastKeyLine", "[a]\r\nx=1", "a", "k", "5", "[a]\r\nx=1\r\nk=5\r\n"},
        TWriteCase{"BreakAddedToBareHeader", "[a]", "a", "k", "5", "[a]\r\nk=5\r\n"},
        TWriteCase{"LfFileStaysLf", "[b]\ny=2\n", "a", "k", "5", "[b]\ny=2\n[a]\nk=5\n"},
        TWriteCase{"LfFileAddedInSection", "[a]\nx=1\n[b]\r\n", "a", "k", "5",
                   "[a]\nx=1\nk=5\n[b]\r\n"},
        TWriteCase{"ByteOrderMarkKept", "\xEF\xBB\xBF[a]\r\nk=1\r\n", "a", "k", "5",
                   "\xEF\xBB\xBF[a]\r\nk=5\r\n"},
        TWriteCase{"OnlyByteOrderMark", "\xEF\xBB\xBF", "a", "k", "5",
                   "\xEF\xBB\xBF[a]\r\nk=5\r\n"},
        TWriteCase{"OnlyFirstDuplicateChanged", "[a]\r\nk=1\r\nk=2\r\n[A]\r\nk=3\r\n", "a", "k",
                   "5", "[a]\r\nk=5\r\nk=2\r\n[A]\r\nk=3\r\n"},
        TWriteCase{"AddedToFirstDuplicateSection", "[a]\r\nx=1\r\n[a]\r\nk=3\r\n", "a", "k", "5",
                   "[a]\r\nx=1\r\nk=5\r\n[a]\r\nk=3\r\n"},
        TWriteCase{"BlanksKeptByQuoting", "", "a", "k", " 5 ", "[a]\r\nk=\" 5 \"\r\n"},
        TWriteCase{"QuotesKeptByQuoting", "", "a", "k", "'5'", "[a]\r\nk=\"'5'\"\r\n"},
        TWriteCase{"LoneCrEndingLastLineKept", "[a]\nx=\r", "a", "k", "5", "[a]\nx=\r\r\nk=5\n"},
        TWriteCase{"LoneCrLinesAreOneLine", "[b]\rk=1", "b", "k", "5", "[b]\rk=1\r\nk=5\r\n"}),
    [](const auto& info) { return std::string(info.param.Name); });

// Refused as section and key names alike: empty names, names with outer blanks, names starting
// with '[', ';' or '#', and names holding '=', ']' or a line break. A value holding a line break
// is refused too, and each refusal leaves the text unchanged.
TEST(WriteTest, RefusesWhatCannotBeWritten) {
    TIniDocument document("[a]\r\n");
    for (const char* name : {"", " a", "a ", "[a", ";a", "#a", "a=b", "a]", "a\nb", "a\rb"}) {
        EXPECT_THROW(document.Write(name, "k", "1"), std::invalid_argument) << name;
        EXPECT_THROW(document.Write("a", name, "1"), std::invalid_argument) << name;
    }
    EXPECT_THROW(document.Write("a", "k", "1\r\n[b]"), std::invalid_argument);
    EXPECT_EQ(document.Text(), "[a]\r\n");
}

struct TIntegerCase {
    const char* Text;
    int Expected;
};

class IntegerTest : public testing::TestWithParam<TIntegerCase> {};

TEST_P(IntegerTest, ReadsAsSettingsAreRead) {
    // ParseIniInteger gives the default, here -7, for anything that is not a whole 32-bit signed
    // integer.
    EXPECT_EQ(ParseIniInteger(GetParam().Text, -7), GetParam().Expected) << GetParam().Text;
}

// Decimal takes one optional sign and leading zeros. Hex takes 0x, 0X or $ and no sign, and values
// above 0x7FFFFFFF are refused rather than wrapped, so 0xFFFFFFFF is not -1. No blanks are allowed
// on either side. Tests are named by index because the texts are not valid test names.
INSTANTIATE_TEST_SUITE_P(
    Forms, IntegerTest,
    testing::Values(TIntegerCase{"0", 0}, TIntegerCase{"426", 426}, TIntegerCase{"-12", -12},
                    TIntegerCase{"+12", 12}, TIntegerCase{"0x1F4", 500}, TIntegerCase{"0X1f4", 500},
                    TIntegerCase{"$1F4", 500}, TIntegerCase{"0x0", 0}, TIntegerCase{"00012", 12},
                    TIntegerCase{"2147483647", 2147483647},
                    TIntegerCase{"-2147483648", -2147483647 - 1},
                    TIntegerCase{"0x7FFFFFFF", 2147483647}, TIntegerCase{"$7fffffff", 2147483647},
                    // Not a number, or not one that fits: the default.
                    TIntegerCase{"", -7}, TIntegerCase{"abc", -7}, TIntegerCase{"0x", -7},
                    TIntegerCase{"$", -7}, TIntegerCase{"-", -7}, TIntegerCase{"+", -7},
                    TIntegerCase{"0xG", -7}, TIntegerCase{"0x-5", -7}, TIntegerCase{"0x+5", -7},
                    TIntegerCase{"$-5", -7}, TIntegerCase{"-$5", -7}, TIntegerCase{"+-5", -7},
                    TIntegerCase{"--5", -7}, TIntegerCase{"5 ", -7}, TIntegerCase{" 5", -7},
                    TIntegerCase{"12abc", -7}, TIntegerCase{"1.5", -7},
                    TIntegerCase{"2147483648", -7}, TIntegerCase{"-2147483649", -7},
                    TIntegerCase{"0x80000000", -7}, TIntegerCase{"0xFFFFFFFF", -7},
                    TIntegerCase{"$100000000", -7}, TIntegerCase{"99999999999999999999999999", -7},
                    TIntegerCase{"0x10000000000000000000", -7}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

} // namespace
} // namespace quillaby
