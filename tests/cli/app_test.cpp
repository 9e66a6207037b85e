#include "cli/app.h"

#include "tests/cli/temp_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

using namespace quillaby::cli;
using quillaby::cli::testing::ReadAll;
using quillaby::cli::testing::TTempDir;

namespace {

struct TRun {
    int Status;
    std::string Out;
    std::string Err;
};

// Runs the converter in-process with standard input read from stdinFile.
TRun RunProgram(std::vector<std::string> args, const std::string& stdinFile = "/dev/null") {
    const std::vector<std::string_view> views(args.begin(), args.end());
    TStringSink out;
    std::ostringstream err;
    const int in = ::open(stdinFile.c_str(), O_RDONLY);
    const int status = RunConverter(views, {in, out, err});
    ::close(in);
    return {status, out.Text, err.str()};
}

TEST(Converter, FilesOneAfterAnotherEachFromAFreshStart) {
    TTempDir dir;
    // The first file ends inside a tag and with a reference open; the second
    // is converted as though nothing came before it.
    const std::string a = dir.File("a.html", "R&D <b");
    const std::string b = dir.File("b.html", "x@y.z 1\n");
    const auto run = RunProgram({"--count", a, b});
    EXPECT_EQ(run.Status, 0);
    EXPECT_EQ(run.Out, "R&D <bx&#64;y&#46;z &#49;\n");
    EXPECT_EQ(run.Err, "6 characters\n8 characters\n");

    const auto fromStdin = RunProgram({"-", "--letters"}, b);
    EXPECT_EQ(fromStdin.Out, "&#120;&#64;&#121;&#46;&#122; &#49;\n");
    EXPECT_EQ(fromStdin.Err, "");
}

TEST(Converter, WarnsOfAddressesLeftInPlainForm) {
    TTempDir dir;
    const std::string page =
        dir.File("page.html", "<p>Write to ann@example.org.\n<script>x='a@b.org'</script>\n"
                              "<p>R&D: bob@example.com\n");
    const auto run = RunProgram({page});
    EXPECT_EQ(run.Status, 0);
    EXPECT_EQ(run.Err, page + ":3: warning: address in plain form: bob@example.com\n");
    EXPECT_NE(run.Out.find("ann&#64;example&#46;org&#46;"), std::string::npos);
}

TEST(Converter, InvalidInputWritesNothingOfThatFile) {
    TTempDir dir;
    const std::string good = dir.File("good.html", "1");
    const std::string bad = dir.File("bad.html", "caf\xc3\xa9 \xe9t\xe9");
    const auto run = RunProgram({"--count", good, bad, good});
    EXPECT_EQ(run.Status, 2);
    EXPECT_EQ(run.Out, "&#49;&#49;");
    EXPECT_EQ(run.Err, "1 characters\nquillaby-convert: " + bad +
                           ": not valid UTF-8 at byte offset 6\n1 characters\n");

    // The same bytes are fine as Windows-1252.
    const auto latin = RunProgram({"--encoding=windows-1252", bad});
    EXPECT_EQ(latin.Status, 0);
    EXPECT_EQ(latin.Out, "caf\xc3\xa9 &#233;t&#233;");
}

TEST(Converter, UnreadableFileNamesTheReasonAndTheOthersGoOn) {
    TTempDir dir;
    const std::string good = dir.File("good.html", "1");
    const std::string missing = good + "/page.html"; // its parent is a file
    const auto run = RunProgram({missing, good, dir.Path.string()});
    EXPECT_EQ(run.Status, 1);
    EXPECT_EQ(run.Out, "&#49;");
    EXPECT_EQ(run.Err, "quillaby-convert: " + missing + ": Not a directory\n" +
                           "quillaby-convert: " + dir.Path.string() + ": Is a directory\n");
}

TEST(Converter, InPlaceReplacesEachFileOrLeavesIt) {
    TTempDir dir;
    const std::string a = dir.File("a.html", "<b>5</b>");
    const std::string bad = dir.File("bad.html", "5 \xff");
    const std::string c = dir.File("c.html", "a@b.c");
    const auto run = RunProgram({"--in-place", "--letters", a, bad, c});
    EXPECT_EQ(run.Status, 2);
    EXPECT_EQ(run.Out, "");
    EXPECT_EQ(run.Err, "quillaby-convert: " + bad + ": not valid UTF-8 at byte offset 2\n");
    EXPECT_EQ(ReadAll(a), "<b>&#53;</b>");
    EXPECT_EQ(ReadAll(bad), "5 \xff");
    EXPECT_EQ(ReadAll(c), "&#97;&#64;&#98;&#46;&#99;");
}

TEST(Converter, UsageHelpAndVersion) {
    const auto usage = RunProgram({"--in-place"});
    EXPECT_EQ(usage.Status, 2);
    EXPECT_EQ(usage.Out, "");
    EXPECT_NE(usage.Err.find("Usage: quillaby-convert"), std::string::npos);

    const auto help = RunProgram({"--help"});
    EXPECT_EQ(help.Status, 0);
    EXPECT_TRUE(help.Out.starts_with("Usage: quillaby-convert"));
    EXPECT_EQ(RunProgram({"--version"}).Out, "quillaby-convert " QUILLABY_TEST_VERSION "\n");
}

} // namespace
