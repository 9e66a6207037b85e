// The promise of the conversion: a browser builds the same page from the
// converted source. Each page is parsed with gumbo before and after conversion,
// with and without the letters, and the two trees, comments included, must be
// equal. A page with a mailto: or tel: link is converted with the links on
// too: a browser must decode the same href from it. Each tally also counts the
// characters of the always set that the conversion, without the letters,
// leaves plain in the text a browser shows.

#include "convert/ascii.h"
#include "convert/convert.h"
#include "tests/pages/page_tree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace quillaby::pages {
namespace {

namespace fs = std::filesystem;

// The real pages: folders of HTML pages from Debian packages, every page of
// each, and our own pages for what they lack.
//   python3-doc           generated documentation
//   sqlite3-doc           documentation kept as hand-written HTML, with inline
//                         scripts after a bare '&' on nearly every page
//   libjs-jquery-ui-docs  hand-written demo pages, scripts and styles inline
//   libjs-bootstrap5-doc  site templates: navigation, forms, SVG, RTL text
//   debian-reference-en   XHTML written by DocBook, with an XML declaration
struct TCorpus {
    const char* Name; // the package, which also names its pages
    fs::path Dir;
    std::size_t AtLeast; // fewer pages than this means the package is not there
    int Parts;           // the pages are compared in this many parts, which ctest runs side by side
};

const TCorpus kCorpora[] = {
    {"python3-doc", QUILLABY_PAGES_DOC_DIR, 200, 4},
    {"sqlite3-doc", "/usr/share/doc/sqlite3", 400, 3},
    {"libjs-jquery-ui-docs", "/usr/share/doc/libjs-jquery-ui-docs/examples", 100, 1},
    {"libjs-bootstrap5-doc", "/usr/share/doc/libjs-bootstrap5/examples", 30, 1},
    {"debian-reference-en", QUILLABY_PAGES_REFERENCE_DIR, 10, 1},
};

const fs::path kFixturesDir = QUILLABY_PAGES_FIXTURES_DIR;

// Pages larger than this are left out: they add time, not kinds of markup.
constexpr std::uintmax_t kLargestPage = 200 * 1024;

// Under the sanitizers every third page is compared: the same kinds of markup
// in a third of the time.
#if defined(__SANITIZE_ADDRESS__)
constexpr std::size_t kEvery = 3;
#else
constexpr std::size_t kEvery = 1;
#endif

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + path.string());
    }
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct TPage {
    std::string Name; // the package's name and the path under its folder, or the fixture's
    fs::path Path;
};

std::vector<TPage> PagesUnder(const fs::path& dir, bool recursive, const std::string& prefix) {
    std::vector<TPage> pages;
    const auto add = [&](const fs::directory_entry& entry) {
        const fs::path ext = entry.path().extension();
        if (entry.is_regular_file() && (ext == ".html" || ext == ".htm") &&
            entry.file_size() <= kLargestPage) {
            pages.push_back(
                {prefix + fs::relative(entry.path(), dir).generic_string(), entry.path()});
        }
    };
    if (recursive) {
        for (const auto& entry : fs::recursive_directory_iterator(
                 dir, fs::directory_options::follow_directory_symlink)) {
            add(entry);
        }
    } else {
        for (const auto& entry : fs::directory_iterator(dir)) {
            add(entry);
        }
    }
    std::sort(pages.begin(), pages.end(),
              [](const TPage& a, const TPage& b) { return a.Name < b.Name; });
    return pages;
}

constexpr TConvertOptions kOptionSets[] = {{false, false}, {true, false}};
constexpr TConvertOptions kLinks{false, false, true};

std::string OptionsName(const TConvertOptions& options) {
    return options.ConvertLinks     ? "with links"
           : options.ConvertLetters ? "with letters"
                                    : "without letters";
}

// Whether a page may hold a mailto: or tel: link.
bool MayHoldLinks(std::string_view html) {
    std::string lower(html);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](char c) { return ascii::ToLower(c); });
    return lower.find("mailto:") != std::string::npos || lower.find("tel:") != std::string::npos;
}

// How one page fared under both option sets.
struct TOutcome {
    bool Differs = false;
    bool WithLinks = false;       // compared with the links on too
    std::string Report;           // the differences, for the failure message
    TSetCharacters SetCharacters; // shown in the page, and left plain without the letters
};

TOutcome ComparePage(const TPage& page) {
    const std::string html = ReadFile(page.Path);
    const TPageTree before = DescribePage(html);
    TOutcome outcome;
    outcome.SetCharacters.Shown = CountSetCharacters(html).Shown;
    std::vector<TConvertOptions> optionSets(std::begin(kOptionSets), std::end(kOptionSets));
    outcome.WithLinks = MayHoldLinks(html);
    if (outcome.WithLinks) {
        optionSets.push_back(kLinks);
    }
    for (const TConvertOptions& options : optionSets) {
        const std::string converted = ConvertToReferences(html, options).Converted;
        if (const auto difference = FirstDifference(before, DescribePage(converted))) {
            outcome.Differs = true;
            outcome.Report +=
                page.Name + " (" + OptionsName(options) + "): " + Describe(*difference) + "\n";
        }
        if (!options.ConvertLetters && !options.ConvertLinks) {
            outcome.SetCharacters.Plain = CountSetCharacters(converted).Plain;
        }
    }
    return outcome;
}

struct TTally {
    int Compared = 0;
    int WithLinks = 0;
    int Equal = 0;
    std::string Failures;
    std::size_t Shown = 0; // characters of the always set in the shown text
    std::size_t Plain = 0; // of them left plain by the conversion without the letters
    int PagesWithPlain = 0;
};

TTally CompareAll(const std::vector<TPage>& pages) {
    TTally tally;
    for (const TPage& page : pages) {
        const TOutcome outcome = ComparePage(page);
        ++tally.Compared;
        tally.WithLinks += outcome.WithLinks ? 1 : 0;
        tally.Shown += outcome.SetCharacters.Shown;
        tally.Plain += outcome.SetCharacters.Plain;
        tally.PagesWithPlain += outcome.SetCharacters.Plain != 0 ? 1 : 0;
        if (!outcome.Differs) {
            ++tally.Equal;
        } else {
            tally.Failures += outcome.Report;
        }
    }
    return tally;
}

void Print(const std::string& what, const TTally& tally) {
    std::cout << what << ": " << tally.Compared << " pages compared (" << tally.WithLinks
              << " also with links), " << tally.Equal << " equal, comments included, "
              << tally.Compared - tally.Equal << " differing; " << tally.Plain << " of "
              << tally.Shown << " characters of the always set in the shown text left plain, on "
              << tally.PagesWithPlain << " pages\n";
}

// The comparison itself must see what a browser would show differently, and
// only that; otherwise every page would pass.
TEST(PageTree, SeesWhatABrowserShowsAndNothingElse) {
    struct TCase {
        const char* Before;
        const char* After;
        bool Same;
    };
    const TCase cases[] = {
        // References decode to the characters they stand for, in text and values.
        {"<p>a@b.c 5</p>", "<p>a&#64;b&#46;c &#53;</p>", true},
        {"<a href=\"mailto:a@b.c?x=1&amp;y=2\">",
         "<a href=\"mailto&#58;a&#64;b&#46;c?x=1&amp;y&#61;2\">", true},
        {"<p>caf\xc3\xa9 \xe2\x82\xac</p>", "<p>caf&#233; &euro;</p>", true},
        {"<title>1.2</title>", "<title>&#49;&#46;&#50;</title>", true},
        // What a browser shows differently.
        {"<p>a@b</p>", "<p>a@c</p>", false},
        {"<p title=\"x\">", "<p title=\"y\">", false},
        {"<p data-a=1>", "<p data-b=1>", false},
        {"<p>", "<div>", false},
        {"<x-a>", "<x-b>", false},
        {"<p>a<b>b</b></p>", "<p>a</p><b>b</b>", false},
        {"<p>x</p>", "<p>x</p><!-- -->", false},
        // A comment's data is read as written, references and all.
        {"<p>a</p><!-- x > y -->", "<p>a</p><!-- x &#62; y -->", false},
        {"<!--#include virtual=\"/inc/footer.html\" -->",
         "<!--#include virtual=\"/inc/footer&#46;html\" -->", false},
        {"<?xml version=\"1.0\"?><p>", "<?xml version=\"1&#46;0\"?><p>", false},
        {"<script>a.b</script>", "<script>a&#46;b</script>", false},
        {"<style>p.x{}</style>", "<style>p&#46;x{}</style>", false},
        {"<textarea>&lt;</textarea>", "<textarea>&amp;lt;</textarea>", false},
        {"<svg><a xlink:href=x></a></svg>", "<svg><a href=x></a></svg>", false},
        // The DOCTYPE and the rendering mode it sets.
        {"<!DOCTYPE html><p>", "<p>", false},
        {"<!DOCTYPE html PUBLIC \"-//W3C//DTD HTML 4.01//EN\"><p>",
         "<!DOCTYPE html PUBLIC \"-//W3C//DTD HTML 4&#46;01//EN\"><p>", false},
        {"<!DOCTYPE html SYSTEM \"http://a.b/c.dtd\"><p>",
         "<!DOCTYPE html SYSTEM \"http://a.b/c&#46;dtd\"><p>", false},
    };
    for (const TCase& c : cases) {
        const auto difference = FirstDifference(DescribePage(c.Before), DescribePage(c.After));
        EXPECT_EQ(!difference.has_value(), c.Same)
            << c.Before << "\n"
            << c.After << (difference ? "\n" + Describe(*difference) : "");
    }
}

// gumbo 0.10 sets the mode from a DOCTYPE's name, from whole public
// identifiers and from system identifiers; it misses the modes that only a
// prefix of a public identifier would set. Whatever the mode, the identifiers
// themselves are compared too.
TEST(PageTree, ReadsTheRenderingModeFromTheDoctype) {
    const std::pair<const char*, const char*> cases[] = {
        {"<!DOCTYPE html>", "#mode no-quirks"},
        {"<p>", "#mode quirks"},
        {"<!DOCTYPE htm>", "#mode quirks"},
        {"<!DOCTYPE HTML PUBLIC \"-//W3O//DTD W3 HTML Strict 3.0//EN//\">", "#mode quirks"},
        {"<!DOCTYPE html SYSTEM \"http://www.ibm.com/data/dtd/v11/ibmxhtml1-transitional.dtd\">",
         "#mode quirks"},
    };
    for (const auto& [html, mode] : cases) {
        EXPECT_EQ(DescribePage(html).at(1), mode) << html;
    }
}

struct TPart {
    const TCorpus* Corpus;
    int Part;
};

std::vector<TPart> AllParts() {
    std::vector<TPart> parts;
    for (const TCorpus& corpus : kCorpora) {
        for (int i = 0; i < corpus.Parts; ++i) {
            parts.push_back({&corpus, i});
        }
    }
    return parts;
}

class PackagePages : public testing::TestWithParam<TPart> {};

TEST_P(PackagePages, ConvertedPagesParseTheSame) {
    const TCorpus& corpus = *GetParam().Corpus;
    ASSERT_TRUE(fs::is_directory(corpus.Dir)) << corpus.Dir << " is missing: install "
                                              << corpus.Name << " (scripts/install-deps.sh test)";
    const std::vector<TPage> all = PagesUnder(corpus.Dir, true, std::string(corpus.Name) + "/");
    ASSERT_GE(all.size(), corpus.AtLeast) << "too few pages under " << corpus.Dir;

    std::vector<TPage> mine;
    const auto step = kEvery * static_cast<std::size_t>(corpus.Parts);
    for (std::size_t i = kEvery * static_cast<std::size_t>(GetParam().Part); i < all.size();
         i += step) {
        mine.push_back(all[i]);
    }
    const TTally tally = CompareAll(mine);
    Print(std::string(corpus.Name) + " part " + std::to_string(GetParam().Part + 1) + " of " +
              std::to_string(corpus.Parts),
          tally);
    EXPECT_TRUE(tally.Failures.empty()) << tally.Failures;
}

INSTANTIATE_TEST_SUITE_P(Packages, PackagePages, testing::ValuesIn(AllParts()),
                         [](const testing::TestParamInfo<TPart>& info) {
                             std::string name = info.param.Corpus->Name;
                             std::replace_if(
                                 name.begin(), name.end(),
                                 [](char c) { return !ascii::IsAlnum(c); }, '_');
                             return name + "_" + std::to_string(info.param.Part + 1);
                         });

TEST(OwnPages, ConvertedPagesParseTheSame) {
    const std::vector<TPage> pages = PagesUnder(kFixturesDir, false, "");
    ASSERT_FALSE(pages.empty());
    const TTally tally = CompareAll(pages);
    Print("own pages", tally);
    EXPECT_TRUE(tally.Failures.empty()) << tally.Failures;
}

} // namespace
} // namespace quillaby::pages
