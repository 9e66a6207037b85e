#include "cli/app.h"
#include "cli/pages.h"

#include "tests/support/injected_calls.h"
#include "tests/support/markup_rows.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <linux/openat2.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace quillaby::cli;
using quillaby::support::kMarkupRows;
using quillaby::support::ReadAll;
using quillaby::support::TInjectedCalls;
using quillaby::support::TTempDir;

namespace {

namespace fs = std::filesystem;

// Whether the system opens a path beneath a folder (openat2, Linux 5.6 on),
// which following links needs; qemu-user, which runs the cross-checks, does
// not.
bool OpensBeneath() {
    open_how how{};
    how.flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
    how.resolve = RESOLVE_BENEATH;
    const long fd = ::syscall(SYS_openat2, AT_FDCWD, ".", &how, sizeof how);
    if (fd >= 0) {
        ::close(static_cast<int>(fd));
        return true;
    }
    return errno != ENOSYS;
}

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

// Markup read as a browser reads it, as the encoder's tests have it, through
// standard input with the rows' options.
TEST(Converter, ConvertsTheMarkupRows) {
    TTempDir dir;
    for (const auto& row : kMarkupRows) {
        SCOPED_TRACE(row.Input);
        std::vector<std::string> args;
        if (row.Letters) {
            args.emplace_back("--letters");
        }
        if (row.Tags) {
            args.emplace_back("--tags");
        }
        if (row.Templates) {
            args.emplace_back("--templates");
        }
        const auto run = RunProgram(args, dir.File("row.html", row.Input));
        EXPECT_EQ(run.Status, 0);
        EXPECT_EQ(run.Out, row.Output);
    }
}

TEST(Converter, WarnsOfAddressesLeftInPlainForm) {
    TTempDir dir;
    const std::string page = dir.File(
        "page.html", "<p>Write to ann@example.org.\n"
                     "<script type=\"application/ld+json\">{\"email\": \"a@b.org\",}</script>\n"
                     "<style>/* bob@example.com */</style>\n");
    const auto run = RunProgram({"--count", page});
    EXPECT_EQ(run.Status, 0);
    EXPECT_EQ(
        run.Err,
        page + ":2:47: warning: address in plain form in JSON that does not parse: a@b.org\n" +
            page + ":3:11: warning: address in plain form in a style sheet: bob@example.com\n" +
            "132 characters\n");
    EXPECT_NE(run.Out.find("ann&#64;example&#46;org&#46;"), std::string::npos);

    const auto quiet = RunProgram({"--count", "-q", page});
    EXPECT_EQ(quiet.Status, 0);
    EXPECT_EQ(quiet.Out, run.Out);
    EXPECT_EQ(quiet.Err, "");
}

// With --templates, addresses left in template code say which, and template
// code without its end is reported where it begins: the rest of the file is
// left as it is.
TEST(Converter, WarnsOfTemplateCodeLeftAsItIs) {
    TTempDir dir;
    const std::string page =
        dir.File("page.html", "---\nauthor: ann@example.org\n---\n<p>{{ \"bob@example.com\" }}\n"
                              "{% raw %}cy@example.net{% endraw %} 1.\n"
                              "  {% capture x %}dan@example.org 2.\n");
    const auto run = RunProgram({"--templates", page});
    EXPECT_EQ(run.Status, 0);
    EXPECT_EQ(run.Out, "---\nauthor: ann@example.org\n---\n<p>{{ \"bob@example.com\" }}\n"
                       "{% raw %}cy@example.net{% endraw %} &#49;&#46;\n"
                       "  {% capture x %}dan@example.org 2.\n");
    EXPECT_EQ(run.Err,
              page + ":2:9: warning: address in plain form in the front matter: ann@example.org\n" +
                  page +
                  ":4:8: warning: address in plain form in the template expression: "
                  "bob@example.com\n" +
                  page +
                  ":5:10: warning: address in plain form in the {% raw %} block: cy@example.net\n" +
                  page +
                  ":6:18: warning: address in plain form in the {% capture %} block: "
                  "dan@example.org\n" +
                  page +
                  ":6:3: warning: the {% capture %} block has no end: left as it is to the end "
                  "of the file\n");
}

// A Go template defined and used as script in the same file keeps its
// script; one used by other files, not known to be page text, is kept and
// reported.
TEST(Converter, KeepsDefinitionsUsedAsScript) {
    TTempDir dir;
    const std::string text = "{{ define \"__ga_js_set_doNotTrack\" }}\n"
                             "var dnt = (navigator.doNotTrack || window.doNotTrack);\n{{ end }}\n"
                             "  {{ define \"title\" }}{{ .Title }} 2.0{{ end }}\n"
                             "<script>{{ template \"__ga_js_set_doNotTrack\" $ }}</script>1.\n";
    const std::string page = dir.File("ga.html", text);
    const auto run = RunProgram({"--templates", page});
    EXPECT_EQ(run.Status, 0);
    EXPECT_EQ(run.Out, text.substr(0, text.size() - 3) + "&#49;&#46;\n");
    EXPECT_EQ(run.Err, page + ":4:3: warning: left as it is, not known to be page text: a "
                              "template defined here and used in another file\n");
}

// A JSON data block that does not parse is reported where it is, even when
// it crosses from one chunk of the input into the next.
TEST(Converter, WarnsOfAddressesInJsonThatDoesNotParseAcrossChunks) {
    TTempDir dir;
    const std::string block =
        "<script type=application/json>{\"a\": \"x@y.org\", {{ b }}, \"c\": \"z@y.org\"}</script>";
    for (const std::size_t before : {std::size_t{10}, std::size_t{65536 - 40}}) {
        const std::string page = dir.File("page.html", std::string(before, ' ') + block + "\n");
        const auto run = RunProgram({page});
        EXPECT_EQ(run.Status, 0);
        const std::string column = std::to_string(before + 38);
        const std::string where = ": warning: address in plain form in JSON that does not parse: ";
        EXPECT_EQ(run.Err, page + ":1:" + column + where + "x@y.org\n" + page +
                               ":1:" + std::to_string(before + 63) + where + "z@y.org\n");
    }
}

// JSON files as JSON, feeds as feeds, other text left and checked, binary
// files skipped; JSON that does not parse is left whole, with the reason.
TEST(Converter, EachKindOfFileAsWhatItIs) {
    TTempDir dir;
    const std::string site = (dir.Path / "site").string();
    std::filesystem::create_directories(dir.Path / "site/img");
    const std::string json = dir.File("site/search.json", "[{\"text\": \"jo@x.org 1\"}]\n");
    const std::string lines = dir.File("site/lines.json", "{\"a\": 1}\n{\"b\": \"jo@x.org\"}\n");
    const std::string feed = dir.File(
        "site/index.xml", "<?xml version=\"1.0\"?><feed><content type=\"html\"><![CDATA[<b>2</b>]]>"
                          "</content><link href=\"a.html\"/></feed>");
    const std::string text = dir.File("site/a.txt", "jo@x.org\n");
    const std::string cut = dir.File("site/cut.xml", "<rss><item><description><![CDATA[1");
    const std::string image = dir.File("site/img/a.png", std::string("\x89PNG\r\n\x1a\n\0\0", 10));
    const auto run = RunProgram(
        {"--in-place", "-r", "--include=*.json", "--include=*.xml", "--include=*.txt", site});
    EXPECT_EQ(run.Status, 2);
    EXPECT_EQ(ReadAll(json), "[{\"text\": \"jo\\u0040x\\u002eorg \\u0031\"}]\n");
    EXPECT_EQ(ReadAll(lines), "{\"a\": 1}\n{\"b\": \"jo@x.org\"}\n");
    EXPECT_EQ(ReadAll(feed),
              "<?xml version=\"1.0\"?><feed><content type=\"html\"><![CDATA[<b>&#50;</b>]]>"
              "</content><link href=\"a.html\"/></feed>");
    EXPECT_EQ(ReadAll(text), "jo@x.org\n");
    const std::string notJson = ": not JSON at byte offset 9 (a second value follows the first, as "
                                "in JSON Lines); left as it is\n";
    const std::string notFeed = ": not a well-formed feed at byte offset 34 (a CDATA section "
                                "that does not end); left as it is\n";
    EXPECT_EQ(run.Err, text + ":1:1: warning: address in plain form: jo@x.org\n" +
                           "quillaby-convert: " + cut + notFeed + "quillaby-convert: " + lines +
                           notJson);
    EXPECT_EQ(ReadAll(cut), "<rss><item><description><![CDATA[1");

    // Nothing of JSON that does not parse is written to standard output.
    const auto out = RunProgram({json, lines});
    EXPECT_EQ(out.Status, 2);
    EXPECT_EQ(out.Out, ReadAll(json));

    // The check reads every text file it is given, and skips the image.
    const auto check = RunProgram({"--check", "-r", "--include=*", site});
    EXPECT_EQ(check.Status, 1);
    EXPECT_EQ(check.Out, text + ":1:1: address in plain form: jo@x.org\n" + lines +
                             ":2:8: address in plain form: jo@x.org\n");
    EXPECT_EQ(check.Err, "");
}

// A warning's line and column are those of the address in the text as
// written, on standard output, in the file replaced or in the -o file, where
// an editor's "go to" must land; --check changes nothing, and places it in the
// file as it is.
TEST(Converter, PlacesWarningsInTheTextAsWritten) {
    const std::string text =
        "<p>Call 0113 496 0000.</p><script>var m = \"jane@example.org\";</script>\n";
    // In Windows-1252 a column is a byte: each character counts once.
    const std::string narrow = "<meta charset=windows-1252><p>\xe9t\xe9 1</p>\r"
                               "<p>\xe9 2 <!-- ann@example.org -->\n";
    struct TCase {
        const char* Name;
        std::vector<std::string> Args;
        const std::string& Text;
        const char* Place;
    };
    const TCase cases[] = {
        {"standard output", {}, text, ":1:92: warning: address in plain form in a script: "},
        {"the file replaced",
         {"--in-place"},
         text,
         ":1:92: warning: address in plain form in a script: "},
        {"the -o file",
         {"-o", "out.html"},
         text,
         ":1:92: warning: address in plain form in a script: "},
        {"the file as it is", {"--check"}, text, ":1:44: address in plain form: "},
        {"Windows-1252, replaced",
         {"--in-place"},
         narrow,
         ":2:22: warning: address in plain form in a comment: "},
        {"Windows-1252, as it is", {"--check"}, narrow, ":2:13: address in plain form: "},
    };
    for (const auto& c : cases) {
        TTempDir dir;
        const std::string page = dir.File("page.html", c.Text);
        std::vector<std::string> args = c.Args;
        if (args.size() == 2) {
            args[1] = (dir.Path / args[1]).string();
        }
        args.push_back(page);
        const auto run = RunProgram(args);
        const std::string& told = c.Args.empty() || c.Args[0] != "--check" ? run.Err : run.Out;
        const std::string address = c.Text == text ? "jane@example.org" : "ann@example.org";
        EXPECT_EQ(told, page + c.Place + address + "\n") << c.Name;
    }
}

TEST(Converter, CheckListsAddressesInPlainFormAndChangesNothing) {
    TTempDir dir;
    const std::string text = "<p>jane&#64;example&#46;org, caf\xc3\xa9 bob@example.com\n"
                             "<script>var m = \"ann@example.org\";</script>\n";
    const std::string page = dir.File("page.html", text);
    const std::string clean = dir.File("clean.html", "<p>&#64; 12 x.y</p>\n");
    const auto run = RunProgram({"--check", clean, page});
    EXPECT_EQ(run.Status, 1);
    EXPECT_EQ(run.Out, page + ":1:35: address in plain form: bob@example.com\n" + page +
                           ":2:18: address in plain form: ann@example.org\n");
    EXPECT_EQ(run.Err, "");
    EXPECT_EQ(ReadAll(page), text);

    EXPECT_EQ(RunProgram({"--check", clean}).Status, 0);
    const auto quiet = RunProgram({"--check", "-q", page});
    EXPECT_EQ(quiet.Status, 1);
    EXPECT_EQ(quiet.Out + quiet.Err, "");
    // Windows-1252: each byte a character.
    const std::string latin = dir.File("latin.html", "caf\xe9 a@b.org");
    EXPECT_EQ(RunProgram({"--check", "--encoding=windows-1252", latin}).Out,
              latin + ":1:6: address in plain form: a@b.org\n");
    const auto fromStdin = RunProgram({"--check"}, page);
    EXPECT_EQ(fromStdin.Status, 1);
    EXPECT_TRUE(fromStdin.Out.starts_with("(standard input):1:35: address in plain form: "))
        << fromStdin.Out;
}

TEST(Converter, LinksAreConvertedWholeAndCheckedWithLinks) {
    TTempDir dir;
    const std::string text = "<p><a href=\"MAILTO:jo@x.org\">jo@x.org</a>\n"
                             "<a title=x href=tel:+44-20 x=1>call</a>\n";
    const std::string page = dir.File("page.html", text);
    // Without --links the schemes and the number stay readable; only the
    // address is in plain form.
    const auto check = RunProgram({"--check", page});
    EXPECT_EQ(check.Out, page + ":1:20: address in plain form: jo@x.org\n" + page +
                             ":1:30: address in plain form: jo@x.org\n");
    const auto links = RunProgram({"--check", "--links", page});
    EXPECT_EQ(links.Status, 1);
    EXPECT_EQ(links.Out, page + ":1:13: address in plain form: MAILTO:jo@x.org\n" + page +
                             ":1:30: address in plain form: jo@x.org\n" + page +
                             ":2:17: address in plain form: tel:+44-20\n");

    const auto convert = RunProgram({"--in-place", "--links", page});
    EXPECT_EQ(convert.Status, 0);
    EXPECT_EQ(convert.Err, "");
    EXPECT_EQ(ReadAll(page),
              "<p><a href=\"&#77;&#65;&#73;&#76;&#84;&#79;&#58;&#106;&#111;&#64;&#120;"
              "&#46;&#111;&#114;&#103;\">jo&#64;x&#46;org</a>\n<a title=x "
              "href=&#116;&#101;&#108;&#58;&#43;&#52;&#52;&#45;&#50;&#48; "
              "x=1>call</a>\n");
    const auto after = RunProgram({"--check", "--links", page});
    EXPECT_EQ(after.Status, 0);
    EXPECT_EQ(after.Out, "");
    // A second conversion changes nothing.
    EXPECT_EQ(RunProgram({"--links", page}).Out, ReadAll(page));
}

TEST(Converter, RecursiveWalksThePagesInSortedOrder) {
    TTempDir dir;
    std::filesystem::create_directories(dir.Path / "site/b");
    std::filesystem::create_directories(dir.Path / "other");
    const std::string a = dir.File("site/a.HTM", "a@b.org");
    const std::string b = dir.File("site/b/index.html", "c@d.org");
    const std::string x = dir.File("site/b/x.xhtml", "1");
    const std::string text = dir.File("site/notes.txt", "e@f.org");
    const std::string dash = dir.File("site/b-c.html", "2");
    const std::string outside = dir.File("other/o.html", "g@h.org");
    // Links are left alone unless --follow is given.
    std::filesystem::create_directory_symlink(dir.Path / "other", dir.Path / "site/b/link");
    std::filesystem::create_symlink(outside, dir.Path / "site/linked.html");
    std::filesystem::create_symlink("b/x.xhtml", dir.Path / "site/inner.html");
    const std::string site = (dir.Path / "site").string();

    // "b-c.html" before the folder "b": the order of the whole paths.
    const auto check = RunProgram({"--check", "-r", "-v", site});
    EXPECT_EQ(check.Status, 1);
    EXPECT_EQ(check.Out, a + ":1:1: address in plain form: a@b.org\n" + b +
                             ":1:1: address in plain form: c@d.org\n");
    EXPECT_EQ(check.Err, a + ": checked\n" + dash + ": checked\n" + b + ": checked\n" + x +
                             ": checked\n" + site + "/inner.html: a symbolic link, left alone\n" +
                             site + "/linked.html: a symbolic link, left alone\n");

    const auto convert = RunProgram({"--in-place", "-r", "--count", site});
    EXPECT_EQ(convert.Status, 0);
    EXPECT_EQ(convert.Err, "7 characters\n1 characters\n7 characters\n1 characters\n"
                           "4 files converted, 0 already done, 0 not converted\n");
    EXPECT_EQ(ReadAll(x), "&#49;");
    EXPECT_EQ(ReadAll(text), "e@f.org");
    EXPECT_EQ(RunProgram({"--check", "-r", site}).Status, 0);

    // --follow takes a link to a file in the tree, never one out of it.
    if (!OpensBeneath()) {
        GTEST_SKIP() << "links cannot be followed here: no openat2";
    }
    const auto followed = RunProgram({"--in-place", "-r", "-L", "-v", site});
    EXPECT_EQ(followed.Status, 1);
    EXPECT_NE(followed.Err.find(site + "/inner.html: already done\n"), std::string::npos)
        << followed.Err;
    EXPECT_NE(followed.Err.find("quillaby-convert: " + site + "/linked.html: leads out of " + site +
                                "; not followed\n"),
              std::string::npos)
        << followed.Err;
    EXPECT_EQ(ReadAll(outside), "g@h.org");
    EXPECT_TRUE(std::filesystem::is_symlink(dir.Path / "site/inner.html"));
    EXPECT_EQ(RunProgram({"--check", "-L", site}).Status, 2); // only with -r
}

// A page met three times, itself and through two links, is converted once.
TEST(Converter, FollowedLinksToOnePageConvertItOnce) {
    if (!OpensBeneath()) {
        GTEST_SKIP() << "links cannot be followed here: no openat2";
    }
    TTempDir dir;
    fs::create_directories(dir.Path / "site/en");
    fs::create_directories(dir.Path / "site/fr");
    const std::string page = dir.File("site/en/page.html", "1");
    fs::create_symlink("../en/page.html", dir.Path / "site/fr/page.html");
    fs::create_symlink("en/page.html", dir.Path / "site/page.html");
    const std::string site = (dir.Path / "site").string();
    const auto run = RunProgram({"--in-place", "-r", "-L", "-v", site});
    EXPECT_EQ(run.Status, 0);
    EXPECT_EQ(run.Err, page + ": converted\n" + site + "/fr/page.html: already done\n" + site +
                           "/page.html: already done\n"
                           "1 file converted, 2 already done, 0 not converted\n");
    EXPECT_EQ(ReadAll(page), "&#49;");
}

// A page with another hard link: a new file under the walked name, the
// other name keeps the old text, and -v says so.
TEST(Converter, AHardLinkKeepsTheOldText) {
    TTempDir dir;
    const std::string page = dir.File("page.html", "1");
    const std::string other = (dir.Path / "other.html").string();
    std::filesystem::create_hard_link(page, other);
    const auto run = RunProgram({"--in-place", "-v", page});
    EXPECT_EQ(run.Status, 0);
    EXPECT_EQ(run.Err, page + ": converted; its other name keeps the old text\n"
                              "1 file converted, 0 already done, 0 not converted\n");
    EXPECT_EQ(ReadAll(page), "&#49;");
    EXPECT_EQ(ReadAll(other), "1");
}

TEST(Converter, RecursiveLeavesOutWhatIsExcludedAndTakesWhatIsIncluded) {
    TTempDir dir;
    const std::string site = (dir.Path / "site").string();
    std::filesystem::create_directories(dir.Path / "site/drafts/deep");
    std::filesystem::create_directories(dir.Path / "site/blog/drafts");
    const std::string page = dir.File("site/index.html", "1");
    const std::string draft = dir.File("site/drafts/deep/a.html", "1");
    const std::string blogDraft = dir.File("site/blog/drafts/b.html", "1");
    const std::string post = dir.File("site/blog/post.html", "1");
    const std::string layout = dir.File("site/blog/post.tmpl.html", "1");
    const std::string feed = dir.File("site/feed.xml", "<rss>1</rss>");
    const std::string sitemap = dir.File("site/blog/sitemap.xml", "<urlset>1</urlset>");
    // "drafts/" names both folders by name, which are then not entered;
    // "*.tmpl.html" a name at any depth; "/blog/*.xml" a path from the top.
    const auto run =
        RunProgram({"--in-place", "-r", "--exclude", "drafts/", "--exclude=*.tmpl.html",
                    "--include=*.xml", "--exclude=/blog/*.xml", site});
    EXPECT_EQ(run.Status, 0) << run.Err;
    EXPECT_EQ(ReadAll(page), "&#49;");
    EXPECT_EQ(ReadAll(post), "&#49;");
    EXPECT_EQ(ReadAll(feed), "<rss>&#49;</rss>");
    for (const std::string& left : {draft, blogDraft, layout}) {
        EXPECT_EQ(ReadAll(left), "1") << left;
    }
    EXPECT_EQ(ReadAll(sitemap), "<urlset>1</urlset>");
    EXPECT_EQ(RunProgram({"--exclude=x", page}).Status, 2); // only with -r
}

TEST(MatchesPattern, AsRsyncAndRipgrepReadPatterns) {
    const struct {
        const char* Pattern;
        const char* Path;
        bool Directory;
        bool Matches;
    } cases[] = {
        {"drafts", "drafts", true, true},
        {"drafts", "blog/drafts", true, true},    // by its name
        {"drafts/", "blog/drafts", false, false}, // directories only
        {"/drafts", "blog/drafts", true, false},  // from the top only
        {"/drafts", "drafts", true, true},
        {"*.html", "a/b/c.html", false, true},
        {"blog/*.html", "blog/a.html", false, true},
        {"blog/*.html", "blog/x/a.html", false, false}, // '*' stays in one name
        {"blog/**.html", "blog/x/a.html", false, true},
        {"[ab]?.htm", "x/b1.htm", false, true},
        {"*.xml", "feed.xml.html", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MatchesPattern(c.Pattern, c.Path, c.Directory), c.Matches)
            << c.Pattern << " " << c.Path;
    }
}

// What a walk gives, one line each, and a change to make to the tree when a
// page is found.
class TRecordingVisitor final : public TPageVisitor {
public:
    std::vector<std::string> Seen;
    std::function<void(const std::string& path)> OnPage;

    void Page(const TFoundPage& page) override {
        struct stat info {};
        Seen.push_back(page.Path +
                       (::fstatat(page.Folder, page.Name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0
                            ? ""
                            : " (not in its folder)"));
        if (OnPage) {
            OnPage(page.Path);
        }
    }
    void Error(const TWalkError& error) override {
        Seen.push_back(error.Path + ": " + error.What +
                       (error.Error != 0 ? std::string(": ") + std::strerror(error.Error) : ""));
    }
    void LinkLeftAlone(const std::string& path) override { Seen.push_back(path + ": link"); }
};

// A folder swapped for a link to another while the walk is under way is not
// entered; one swapped for another folder after the walk closed it is not
// taken for the one it left.
TEST(WalkPages, AFolderSwappedMeanwhileLeadsNowhereElse) {
    TTempDir dir;
    fs::create_directories(dir.Path / "secret");
    dir.File("secret/s.html", "");
    std::string deep = "site/sub";
    for (std::size_t i = 0; i < kMaxOpenFolders + 2; ++i) {
        deep += "/d";
    }
    fs::create_directories(dir.Path / deep);
    dir.File("site/a.html", "");
    dir.File("site/sub/b.html", "");
    dir.File(deep + "/c.html", "");
    dir.File("site/sub/e.html", ""); // after the folder "d"
    fs::copy(dir.Path / "site/sub", dir.Path / "copy", fs::copy_options::recursive);
    const std::string site = (dir.Path / "site").string();

    TRecordingVisitor swapLink;
    swapLink.OnPage = [&](const std::string& path) {
        if (path.ends_with("/a.html")) {
            fs::rename(dir.Path / "site/sub", dir.Path / "aside");
            fs::create_directory_symlink(dir.Path / "secret", dir.Path / "site/sub");
        }
    };
    WalkPages(site, {}, true, swapLink);
    EXPECT_EQ(swapLink.Seen, (std::vector<std::string>{
                                 site + "/a.html",
                                 site + "/sub: cannot open folder: " + std::strerror(ENOTDIR),
                             }));
    fs::remove(dir.Path / "site/sub");
    fs::rename(dir.Path / "aside", dir.Path / "site/sub");

    // The deepest page is found with the folders above closed; "sub" is then
    // another folder, whose b.html is not the one the walk listed.
    TRecordingVisitor swapFolder;
    swapFolder.OnPage = [&](const std::string& path) {
        if (path.ends_with("/c.html")) {
            fs::rename(dir.Path / "site/sub", dir.Path / "aside");
            fs::rename(dir.Path / "copy", dir.Path / "site/sub");
        }
    };
    WalkPages(site, {}, false, swapFolder);
    EXPECT_EQ(swapFolder.Seen,
              (std::vector<std::string>{
                  site + "/a.html",
                  site + "/sub/b.html",
                  site + "/" + deep.substr(5) + "/c.html",
                  site + "/sub: cannot open folder again: another one has taken its place",
              }));
}

TEST(Converter, ErrorsNameTheFileAndTheOthersGoOn) {
    TTempDir dir;
    const std::string good = dir.File("good.html", "1");
    const std::string missing = (dir.Path / "missing.html").string();
    const std::string folder = dir.Path.string();
    const std::string notFound = ": No such file or directory\n";
    const std::string isFolder = ": Is a directory (-r reads the pages in it)\n";
    struct TCase {
        std::vector<std::string> Args;
        std::string Out;
        std::string Err;
    };
    // Each run fails with status 1 and goes on with the good file.
    const std::vector<TCase> cases = {
        {{missing, good}, "&#49;", missing + notFound},
        {{"--check", missing, good}, "", missing + notFound},
        {{folder, good}, "&#49;", folder + ": Is a directory\n"},
        {{"--check", folder, good}, "", folder + isFolder},
        {{"--in-place", folder, good}, "", folder + isFolder},
    };
    for (const TCase& c : cases) {
        const auto run = RunProgram(c.Args);
        EXPECT_EQ(run.Status, 1) << c.Args.front();
        EXPECT_EQ(run.Out, c.Out) << c.Args.front();
        EXPECT_EQ(run.Err, "quillaby-convert: " + c.Err) << c.Args.front();
    }
    EXPECT_EQ(ReadAll(good), "&#49;"); // the last run replaced it

    const auto both = RunProgram({"--check", "--in-place", good});
    EXPECT_EQ(both.Status, 2);
    EXPECT_TRUE(both.Err.starts_with("quillaby-convert: --check writes nothing")) << both.Err;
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

// A page whose last byte another writer keeps flipping between a letter and
// a byte that is not UTF-8: whichever each read finds, a run that ends with
// status 0 has written only bytes that were checked.
TEST(Converter, APageThatChangesWhileReadPassesNoUncheckedBytes) {
    TTempDir dir;
    const std::string text(1 << 20, 'x');
    const std::string page = dir.File("page.html", text);
    std::atomic<bool> stop = false;
    std::thread writer([&] {
        const int fd = ::open(page.c_str(), O_WRONLY);
        for (bool bad = true; !stop; bad = !bad) {
            [[maybe_unused]] const auto written =
                ::pwrite(fd, bad ? "\xff" : "x", 1, static_cast<off_t>(text.size() - 1));
        }
        ::close(fd);
    });
    int passed = 0;
    for (int i = 0; i < 100; ++i) {
        const auto run = RunProgram({page});
        if (run.Status == 0) {
            ++passed;
            EXPECT_EQ(run.Out, text) << "run " << i;
        } else {
            EXPECT_EQ(run.Status, 2);
            EXPECT_NE(run.Err.find(": not valid UTF-8 at byte offset 1048575"), std::string::npos)
                << run.Err;
        }
    }
    stop = true;
    writer.join();
    RecordProperty("passed", passed);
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
    // What is told of each file keeps the order of the files, though the
    // new files take their places together.
    const std::string done = dir.File("done.html", "&#49;");
    const std::string d = dir.File("d.html", "1");
    const std::string e = dir.File("e.html", "2");
    const auto told = RunProgram({"--in-place", "-v", e, done, bad, d});
    EXPECT_EQ(told.Err, e + ": converted\n" + done + ": already done\nquillaby-convert: " + bad +
                            ": not valid UTF-8 at byte offset 2\n" + d +
                            ": converted\n2 files converted, 1 already done, 1 not converted\n");
}

// The superuser's conversion of another user's page that cannot give the
// new file that user's ownership leaves the page as it is, and says why.
TEST(Converter, InPlaceNamesAnOwnerThatCannotBeKept) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only the superuser may give a file away";
    }
    TTempDir dir;
    const std::string page = dir.File("page.html", "<p>1</p>");
    ASSERT_EQ(::chown(page.c_str(), 65534, 65534), 0);
    TRun run;
    {
        TInjectedCalls calls;
        calls->Fchown = [](int, uid_t, gid_t) {
            errno = EPERM;
            return -1;
        };
        run = RunProgram({"--in-place", page});
    }
    EXPECT_EQ(run.Status, 1);
    EXPECT_EQ(run.Err, "quillaby-convert: " + page +
                           ": cannot give the new file the old one's owner, group and mode: "
                           "Operation not permitted\n");
    EXPECT_EQ(ReadAll(page), "<p>1</p>");
}

// Each page in its own encoding: the byte-order mark, else its declaration,
// else UTF-8; what cannot be converted exactly is left as it is.
TEST(Converter, EachPageInItsOwnEncoding) {
    TTempDir dir;
    const std::string meta = "<meta charset=\"";
    const std::string xml = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>";
    const struct {
        const char* Name;
        std::string Page;
        std::string Converted; // empty: left as it is
    } pages[] = {
        {"utf8.html", "caf\xc3\xa9 1", "caf&#233; &#49;"},
        {"latin.html", meta + "iso-8859-1\">caf\xe9 1", meta + "iso-8859-1\">caf&#233; &#49;"},
        // The trail bytes of "ァ" and "ソ" are '@' and '\'.
        {"sjis.html", meta + "Shift_JIS\">\x83\x40\x83\x5c a@b",
         meta + "Shift_JIS\">\x83\x40\x83\x5c a&#64;b"},
        {"korean.html",
         "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=EUC-KR\">\xc7\xd1 5",
         "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=EUC-KR\">\xc7\xd1 &#53;"},
        // An XML declaration: in an HTML page when it has no <meta>, even
        // where the bytes are valid UTF-8 ("caf\xc3\xa9" is "cafÃ©" in
        // Latin-1); in an XML document (by its name) in place of a <meta>.
        {"declared.html", xml + "<p>caf\xc3\xa9 1", xml + "<p>caf\xc3\xa9 &#49;"},
        {"feed.xml", xml + "<rss>caf\xe9 1</rss>", xml + "<rss>caf&#233; &#49;</rss>"},
        {"page.xhtml", xml + meta + "utf-8\"/>caf\xe9", xml + meta + "utf-8\"/>caf&#233;"},
        {"utf16.html",
         std::string("\xfe\xff\0"
                     "5",
                     4),
         std::string("\xfe\xff\0&\0#\0"
                     "5\0"
                     "3\0;",
                     12)},
        // Bytes that contradict the declaration, a name no browser knows, a
        // character that would not come back as the same bytes.
        {"lying.html", meta + "utf-8\">caf\xe9", ""},
        {"klingon.html", meta + "klingon\">caf\xe9", ""},
        {"inexact.html", meta + "sjis\">\xed\x40 1", ""},
        {"refused.html", meta + "iso-2022-kr\">1", ""},
        {"bytes.xml", "<?xml version='1.0' encoding='x-user-defined'?><a>1</a>", ""},
    };
    std::vector<std::string> args = {"--in-place", "-v"};
    for (const auto& page : pages) {
        args.push_back(dir.File(page.Name, page.Page));
    }
    const auto run = RunProgram(args);
    EXPECT_EQ(run.Status, 2);
    for (const auto& page : pages) {
        EXPECT_EQ(ReadAll(dir.Path / page.Name),
                  page.Converted.empty() ? page.Page : page.Converted)
            << page.Name;
    }
    const std::string at = "quillaby-convert: " + dir.Path.string() + "/";
    for (const std::string& message : {
             dir.Path.string() + "/sjis.html: converted (Shift_JIS)\n",
             dir.Path.string() + "/utf16.html: converted (UTF-16BE)\n",
             dir.Path.string() + "/declared.html: converted (windows-1252)\n",
             dir.Path.string() + "/page.xhtml: converted (windows-1252)\n",
             at + "lying.html: not valid UTF-8 at byte offset 25\n",
             at + "klingon.html: not valid UTF-8 at byte offset 27 (it declares \"klingon\", an "
                  "encoding browsers do not know)\n",
             at + "inexact.html: Shift_JIS text written again would not give the same bytes at "
                  "byte offset 21, so it cannot be converted exactly\n",
             at + "refused.html: declares \"iso-2022-kr\", an encoding that browsers do not read "
                  "pages in; not converted\n",
             at + "bytes.xml: declares \"x-user-defined\", an encoding of bytes, not of text; "
                  "not converted\n",
             std::string("8 files converted, 0 already done, 5 not converted\n"),
         }) {
        EXPECT_NE(run.Err.find(message), std::string::npos) << message << "\nin:\n" << run.Err;
    }
}

TEST(Converter, AnEncodingGivenMustAgreeWithThePage) {
    TTempDir dir;
    const std::string text = "<meta charset=\"utf-8\"><p>\xc2\xa3"
                             "38.50";
    const std::string page = dir.File("page.html", text);
    const auto run = RunProgram({"--in-place", "--encoding=windows-1252", page});
    EXPECT_EQ(run.Status, 2);
    EXPECT_EQ(run.Err, "quillaby-convert: " + page +
                           ": declares UTF-8, but --encoding says windows-1252; not converted\n");
    EXPECT_EQ(ReadAll(page), text);
    // A byte-order mark is a declaration too.
    const std::string marked = dir.File("marked.html", "\xef\xbb\xbf"
                                                       "1");
    EXPECT_EQ(RunProgram({"--encoding=latin1", marked}).Err,
              "quillaby-convert: " + marked +
                  ": its byte-order mark says UTF-8, but --encoding says windows-1252; not "
                  "converted\n");
    // A name of the same encoding agrees; a page that declares none takes the
    // one given.
    const std::string latin = dir.File("latin.html", "<meta charset=latin1>\xe9");
    const std::string bare = dir.File("bare.html", "\xc7\xd1 1");
    const auto agreed = RunProgram({"--encoding=iso-8859-1", latin});
    EXPECT_EQ(agreed.Status, 0);
    EXPECT_EQ(agreed.Out, "<meta charset=latin1>&#233;");
    EXPECT_EQ(RunProgram({"--encoding=euc-kr", bare}).Out, "\xc7\xd1 &#49;");
    EXPECT_EQ(RunProgram({"--encoding=auto", bare}).Status, 2);
}

TEST(Converter, AFileWhoseTextIsConvertedAlreadyIsNotTouched) {
    TTempDir dir;
    const std::string done = dir.File("done.html", "<p>a&#64;b&#46;c</p>\n");
    const std::string shorter = dir.File("shorter.html", "abc1");
    struct stat before {};
    ASSERT_EQ(::stat(done.c_str(), &before), 0);
    ::usleep(20000); // a rewrite would show in the time
    const auto run = RunProgram({"--in-place", "--verbose", done, shorter});
    EXPECT_EQ(run.Status, 0);
    EXPECT_EQ(run.Err, done + ": already done\n" + shorter +
                           ": converted\n1 file converted, 1 already done, 0 not converted\n");
    struct stat after {};
    ASSERT_EQ(::stat(done.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    EXPECT_EQ(ReadAll(shorter), "abc&#49;");
    // Nothing was made beside them.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path),
                            std::filesystem::directory_iterator()),
              2);
    EXPECT_EQ(RunProgram({"--in-place", "--count", done, shorter}).Err,
              "21 characters\n8 characters\n0 files converted, 2 already done, 0 not converted\n");
}

TEST(Converter, ALongPageThatChangesLateIsConvertedWhole) {
    // More converted text than is kept in memory after the first difference.
    TTempDir dir;
    std::string text(3 * 1024 * 1024, 'x');
    text += "1";
    text += std::string(2 * 1024 * 1024, '.');
    const std::string page = dir.File("long.html", text);
    const auto run = RunProgram({"--in-place", page});
    EXPECT_EQ(run.Status, 0);
    EXPECT_EQ(
        ReadAll(page), std::string(3 * 1024 * 1024, 'x') + "&#49;" + [] {
            std::string dots;
            for (int i = 0; i < 2 * 1024 * 1024; ++i) {
                dots += "&#46;";
            }
            return dots;
        }());
}

TEST(Converter, UsageHelpAndVersion) {
    const auto usage = RunProgram({"--in-place"});
    EXPECT_EQ(usage.Status, 2);
    EXPECT_EQ(usage.Out, "");
    EXPECT_NE(usage.Err.find("Usage: quillaby-convert"), std::string::npos);

    const auto help = RunProgram({"--help"});
    EXPECT_EQ(help.Status, 0);
    EXPECT_TRUE(help.Out.starts_with("Usage: quillaby-convert"));
    EXPECT_EQ(RunProgram({"-V"}).Out, "quillaby-convert " QUILLABY_TEST_VERSION "\n");
}

} // namespace
