#include "cli/app.h"
#include "cli/pages.h"

#include "tests/support/markup_rows.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fcntl.h>
#include <filesystem>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace quillaby::cli;
using quillaby::support::kMarkupRows;
using quillaby::support::ReadAll;
using quillaby::support::TTempDir;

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
    const std::string outside = dir.File("other/o.html", "g@h.org");
    // A link to a directory is not followed; a link to a page is that page.
    std::filesystem::create_directory_symlink(dir.Path / "other", dir.Path / "site/b/link");
    std::filesystem::create_symlink(outside, dir.Path / "site/linked.html");
    const std::string site = (dir.Path / "site").string();

    const auto check = RunProgram({"--check", "-r", site});
    EXPECT_EQ(check.Status, 1);
    EXPECT_EQ(check.Out, a + ":1:1: address in plain form: a@b.org\n" + b +
                             ":1:1: address in plain form: c@d.org\n" + site +
                             "/linked.html:1:1: address in plain form: g@h.org\n");

    const auto convert = RunProgram({"--in-place", "-r", "--count", site});
    EXPECT_EQ(convert.Status, 0);
    EXPECT_EQ(convert.Err, "7 characters\n7 characters\n1 characters\n7 characters\n"
                           "4 files converted, 0 already done, 0 not converted\n");
    EXPECT_EQ(ReadAll(x), "&#49;");
    EXPECT_EQ(ReadAll(outside), "g&#64;h&#46;org");
    EXPECT_EQ(ReadAll(text), "e@f.org");
    EXPECT_EQ(RunProgram({"--check", "-r", site}).Status, 0);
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
}

// Each page in its own encoding: the byte-order mark, else its declaration,
// else UTF-8; what cannot be converted exactly is left as it is.
TEST(Converter, EachPageInItsOwnEncoding) {
    TTempDir dir;
    const std::string meta = "<meta charset=\"";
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
             at + "lying.html: not valid UTF-8 at byte offset 25\n",
             at + "klingon.html: not valid UTF-8 at byte offset 27 (it declares \"klingon\", an "
                  "encoding browsers do not know)\n",
             at + "inexact.html: Shift_JIS text written again would not give the same bytes at "
                  "byte offset 21, so it cannot be converted exactly\n",
             at + "refused.html: declares \"iso-2022-kr\", an encoding that browsers do not read "
                  "pages in; not converted\n",
             std::string("5 files converted, 0 already done, 4 not converted\n"),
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
