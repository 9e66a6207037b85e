#include "convert/json.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using quillaby::TConvertOptions;
using quillaby::json::ConvertJson;
using quillaby::json::TJsonEncoder;

namespace {

struct TJsonRow {
    std::string Input;
    // Because empty means refusal, no valid row can expect empty output. The empty input is itself
    // listed as invalid.
    std::string Converted; // empty: not JSON
    TConvertOptions Options = {};
};

// This lets gtest print a failing row as its input and the two flags.
std::ostream& operator<<(std::ostream& os, const TJsonRow& row) {
    return os << row.Input << " letters=" << row.Options.ConvertLetters
              << " links=" << row.Options.ConvertLinks;
}

// The fields are positional. The rows show the first flag turning on the conversion of every
// letter and the third the handling of mailto: and tel: strings.
const TConvertOptions kLetters{true, false, false, false};
const TConvertOptions kLinks{false, false, true, false};

class JsonTable : public testing::TestWithParam<TJsonRow> {};

// Every cut of the text gives the result of the whole, and the result is JSON
// that converts to itself.
TEST_P(JsonTable, EscapesInStringsAlone) {
    const TJsonRow& row = GetParam();
    std::string whole;
    const bool valid = ConvertJson(row.Input, row.Options, whole);
    // A refused row passes once the refusal matches and checks nothing further.
    ASSERT_EQ(valid, !row.Converted.empty());
    if (!valid) {
        return;
    }
    EXPECT_EQ(whole, row.Converted);
    for (std::size_t i = 0; i <= row.Input.size(); ++i) {
        TJsonEncoder encoder(row.Options);
        std::string out;
        ASSERT_TRUE(encoder.Feed(std::string_view(row.Input).substr(0, i), out));
        ASSERT_TRUE(encoder.Feed(std::string_view(row.Input).substr(i), out));
        // Finish takes no output, so all converted text must already be out after the two Feed
        // calls.
        ASSERT_TRUE(encoder.Finish());
        ASSERT_EQ(out, whole) << "cut at " << i;
    }
    std::string again;
    // Already escaped text converts to itself, so running the converter twice is harmless.
    ASSERT_TRUE(ConvertJson(whole, row.Options, again));
    EXPECT_EQ(again, whole);
}

// By default '@', '.', digits, an uppercase 'A', 'é' and 'ƒ' are escaped, while the lowercase 'b',
// CJK, the emoji and surrogate escapes are not. With kLetters the key's 'k' is escaped too, and a
// BOM at the start is copied through.
INSTANTIATE_TEST_SUITE_P(
    Strings, JsonTable,
    testing::Values(
        TJsonRow{R"({"email": "jane@example.org"})", R"({"email": "jane\u0040example\u002eorg"})"},
        // Keys are strings too; numbers, literals and blanks stay.
        TJsonRow{" {\"@id\" : [12, -0.5e+3, true, false, null, \"3\"]}\r\n",
                 " {\"\\u0040id\" : [12, -0.5e+3, true, false, null, \"\\u0033\"]}\r\n"},
        // Escapes stay as they are, their digits too; an escaped quote ends nothing.
        TJsonRow{R"(["\u0040\n\/\\", "a\"@"])", R"(["\u0040\n\/\\", "a\"\u0040"])"},
        TJsonRow{R"("\ud83d\ude00 \uD83D")", R"("\ud83d\ude00 \uD83D")"},
        // Outside ASCII: the accented letters of the set, the rest as it is.
        TJsonRow{"\"caf\u00e9 \u0192 \u4e16 \U0001f600\"",
                 "\"caf\\u00e9 \\u0192 \u4e16 \U0001f600\""},
        TJsonRow{"\xEF\xBB\xBF[\"A\"]", "\xEF\xBB\xBF[\"\\u0041\"]"},
        TJsonRow{R"({"k":"Ab"})", R"({"\u006b":"\u0041\u0062"})", kLetters},
        TJsonRow{R"({"k":"Ab"})", R"({"k":"\u0041b"})"}, TJsonRow{"[]", "[]"},
        TJsonRow{"{ }", "{ }"}, TJsonRow{"0", "0"}, TJsonRow{"\"\"", "\"\""}));

// With links, a string that begins with mailto: or tel: is written whole.
INSTANTIATE_TEST_SUITE_P(
    Links, JsonTable,
    testing::Values(
        TJsonRow{"[\"MailTo:j@x.y\", \"tel:+44 \U0001f600\", \"mail\", \"t\", "
                 "\"a mailto:b\"]",
                 R"(["\u004d\u0061\u0069\u006c\u0054\u006f\u003a\u006a\u0040\u0078\u002e\u0079", )"
                 R"("\u0074\u0065\u006c\u003a\u002b\u0034\u0034\u0020\ud83d\ude00", )"
                 R"("mail", "t", "a mailto\u003ab"])",
                 kLinks},
        TJsonRow{R"(["mailto:\u0040"])", R"(["\u006d\u0061\u0069\u006c\u0074\u006f\u003a\u0040"])",
                 kLinks},
        TJsonRow{R"(["mai\"lto:"])", R"(["mai\"lto\u003a"])", kLinks}));

// What is not one JSON value is refused.
INSTANTIATE_TEST_SUITE_P(
    Invalid, JsonTable,
    testing::Values(TJsonRow{R"({"a": {{ site.email }}})", ""},
                    TJsonRow{"{\"a\":1}\n{\"a\":2}\n", ""}, TJsonRow{R"({"a":1,})", ""},
                    TJsonRow{R"(["\x"])", ""}, TJsonRow{"01", ""}, TJsonRow{R"(["a)", ""},
                    TJsonRow{"", ""}, TJsonRow{" ", ""}, TJsonRow{"tru", ""}, TJsonRow{"[1.]", ""},
                    TJsonRow{"-", ""}, TJsonRow{"1e", ""}, TJsonRow{"[1 2]", ""},
                    TJsonRow{"\"a\tb\"", ""}, TJsonRow{"\"\xFF\"", ""},
                    TJsonRow{"[\"\xE2\x82\"]", ""}, TJsonRow{"{\"a\" 1}", ""},
                    TJsonRow{"{1:2}", ""}, TJsonRow{"[}", ""}, TJsonRow{"'a'", ""},
                    TJsonRow{"[1] \xEF\xBB\xBF", ""}, TJsonRow{"\"\\u12G4\"", ""}));

TEST(JsonErrors, SayWhereAndWhy) {
    TJsonEncoder encoder({});
    std::string out;
    // Feed refuses as soon as a second value begins. The '{' is at offset 9: eight bytes of the
    // first object, then the newline.
    EXPECT_FALSE(encoder.Feed("{\"a\": 1}\n{", out));
    EXPECT_EQ(encoder.ErrorOffset(), 9u);
    EXPECT_EQ(encoder.Error(), "a second value follows the first, as in JSON Lines");
    TJsonEncoder cut({});
    // A prefix that merely stops mid-value is accepted by Feed, and only Finish reports it as
    // incomplete.
    EXPECT_TRUE(cut.Feed("[1, \"a", out));
    EXPECT_FALSE(cut.Finish());
    EXPECT_EQ(cut.Error(), "ends before its value is complete");
}

} // namespace
