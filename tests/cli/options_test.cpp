/*
 * Checks that ParseCommandLine turns an argument list into a command and its options. It covers
 * each option in its short, long, bundled and spaced forms, the defaults, file names around "-"
 * and "--", encoding labels, help and version taking precedence, and the combinations refused as
 * usage errors. Every case goes through Parse, and a refused list must also carry a non-empty
 * message.
 */
#include "cli/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace quillaby::cli;

namespace {

// Lets each test write its arguments as a braced list of literals.
TParsedCommandLine Parse(std::vector<std::string_view> args) {
    return ParseCommandLine(args);
}

TEST(CommandLine, ReadsEveryOption) {
    // -rq bundles two short flags in one word, Recursive and Quiet, and the two words after it are
    // the files.
    const auto parsed =
        Parse({"--letters", "--tags", "--links", "--templates", "--encoding=windows-1252",
               "--count", "--in-place", "-rq", "a.html", "b.html"});
    // Verbose is checked in a parse of its own, since -q together with -v is refused as a usage
    // error.
    EXPECT_TRUE(Parse({"-v", "--in-place", "a"}).Options.Verbose);
    ASSERT_EQ(parsed.Command, TCommand::Convert);
    const TCliOptions& o = parsed.Options;
    EXPECT_TRUE(o.Convert.ConvertLetters);
    EXPECT_TRUE(o.Convert.ConvertTags);
    EXPECT_TRUE(o.Convert.ConvertLinks);
    EXPECT_TRUE(o.Convert.KeepTemplates);
    // Encoding is compared by address, so the parser must hand back the one shared
    // Windows1252Charset object.
    EXPECT_EQ(o.Encoding, &quillaby::Windows1252Charset());
    EXPECT_TRUE(o.Count);
    EXPECT_TRUE(o.InPlace);
    EXPECT_TRUE(o.Recursive);
    EXPECT_TRUE(o.Quiet);
    EXPECT_FALSE(o.Check);
    EXPECT_EQ(o.Files, (std::vector<std::string>{"a.html", "b.html"}));

    // Here -r is paired with --check and -L is paired with -r; without them, each is refused in
    // UsageErrors.
    const auto check = Parse({"--check", "--recursive", "-L", "--quiet", "site"});
    ASSERT_EQ(check.Command, TCommand::Convert);
    EXPECT_TRUE(check.Options.Check);
    EXPECT_TRUE(check.Options.Recursive);
    EXPECT_TRUE(check.Options.Follow);
    EXPECT_TRUE(check.Options.Quiet);
    // -rL bundles both flags, and Follow is still set.
    EXPECT_TRUE(Parse({"--check", "-rL", "site"}).Options.Follow);

    // -o and --output, the file in the same word or the next.
    for (const auto& args : std::vector<std::vector<std::string_view>>{
             {"-o", "out.html", "a.html"},
             {"-oout.html", "a.html"},
             {"-qo", "out.html", "a.html"},
             {"--output=out.html", "a.html"},
             {"a.html", "--output", "out.html"},
         }) {
        // Every form must give the same output file and leave only a.html in Files; args.front()
        // labels a failing case.
        const auto output = Parse(args);
        ASSERT_EQ(output.Command, TCommand::Convert) << args.front();
        EXPECT_EQ(output.Options.Output, "out.html") << args.front();
        EXPECT_EQ(output.Options.Files, std::vector<std::string>{"a.html"}) << args.front();
    }
}

TEST(CommandLine, DefaultsAndFileNames) {
    // An empty list is not an error: the command is Convert, every flag is off and there are no
    // files.
    const auto none = Parse({});
    ASSERT_EQ(none.Command, TCommand::Convert);
    EXPECT_FALSE(none.Options.Convert.ConvertLetters);
    EXPECT_FALSE(none.Options.Convert.ConvertTags);
    EXPECT_EQ(none.Options.Encoding, nullptr); // auto
    EXPECT_TRUE(none.Options.Files.empty());

    // "-" is standard input; after "--" everything is a file, options included.
    const auto files = Parse({"-", "x", "--", "--tags", "-"});
    ASSERT_EQ(files.Command, TCommand::Convert);
    // --tags came after "--", so it is a file name and ConvertTags stays off.
    EXPECT_FALSE(files.Options.Convert.ConvertTags);
    EXPECT_EQ(files.Options.Files, (std::vector<std::string>{"-", "x", "--tags", "-"}));

    // The label may come in the next word, and it matches whatever its case: here it is
    // Windows-1252, while the first test used windows-1252.
    const auto spaced = Parse({"--encoding", "Windows-1252", "f"});
    ASSERT_EQ(spaced.Command, TCommand::Convert);
    EXPECT_EQ(spaced.Options.Encoding, &quillaby::Windows1252Charset());
    EXPECT_EQ(spaced.Options.Files, std::vector<std::string>{"f"});

    // Every name browsers know, and auto for the default.
    const struct {
        std::string_view Arg;
        const char* Name; // null: auto
    } names[] = {
        {"--encoding=latin1", "windows-1252"}, {"--encoding=US-ASCII", "windows-1252"},
        {"--encoding=sjis", "Shift_JIS"},      {"--encoding=utf8", "UTF-8"},
        {"--encoding=auto", nullptr},
    };
    for (const auto& n : names) {
        // Each label follows --encoding=utf-8, so the later value must win; for auto, that resets
        // Encoding to nullptr instead of keeping UTF-8.
        const auto parsed = Parse({"--encoding=utf-8", n.Arg});
        ASSERT_EQ(parsed.Command, TCommand::Convert) << n.Arg;
        if (n.Name == nullptr) {
            EXPECT_EQ(parsed.Options.Encoding, nullptr);
        } else {
            ASSERT_NE(parsed.Options.Encoding, nullptr) << n.Arg;
            // The canonical name is compared, so aliases such as latin1 and US-ASCII must resolve
            // to windows-1252.
            EXPECT_EQ(parsed.Options.Encoding->Name, n.Name);
        }
    }
}

TEST(CommandLine, HelpAndVersionWinOverFiles) {
    EXPECT_EQ(Parse({"x", "--help"}).Command, TCommand::Help);
    // Help wins even over options that would otherwise be refused together, such as --check with
    // --in-place.
    EXPECT_EQ(Parse({"-h", "--check", "--in-place"}).Command, TCommand::Help);
    EXPECT_EQ(Parse({"--version", "x"}).Command, TCommand::Version);
    // V inside a bundle selects Version, even after q.
    EXPECT_EQ(Parse({"-qV"}).Command, TCommand::Version);
    // The version text must contain the QUILLABY_TEST_VERSION string.
    EXPECT_NE(VersionText().find(QUILLABY_TEST_VERSION), std::string::npos);
    EXPECT_TRUE(HelpText().starts_with(UsageText()));
}

TEST(CommandLine, UsageErrors) {
    const std::vector<std::vector<std::string_view>> bad = {
        {"--bogus"},
        {"-x", "file"},
        {"--encoding=latin-1"},
        {"--encoding=iso-2022-kr"}, // browsers read no page in it
        {"-q", "-v", "a"},
        {"--encoding="},
        {"--encoding"},
        {"--letters=yes"},
        {"--in-place"},           // nothing to replace
        {"--in-place", "a", "-"}, // standard input cannot be replaced
        {"--check", "--in-place", "a"},
        {"--check", "--count", "a"},
        {"-r", "dir"}, // a directory is walked only to replace or check its pages
        {"-r", "--check"},
        {"-rx", "--check", "dir"},
        {"-L", "--check", "a"}, // links are followed only under -r
        {"-o"},
        {"--output="},
        {"-o", "out", "a", "b"}, // one input
        {"-o", "out", "--in-place", "a"},
        {"-o", "out", "--check", "a"},
    };
    for (const auto& args : bad) {
        const auto parsed = Parse(args);
        // args.front() names the failing list, and every refusal must come with a message.
        EXPECT_EQ(parsed.Command, TCommand::UsageError) << args.front();
        EXPECT_FALSE(parsed.Error.empty());
    }
}

} // namespace
