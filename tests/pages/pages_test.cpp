// The promise of the conversion: a browser builds the same page from the
// converted source. Each page is parsed with gumbo before and after conversion,
// with and without the letters, and the two trees must be equal. The few pages
// that differ for a documented reason are listed below with that reason, and
// the test shows that the reason, and nothing else, makes them differ.

#include "convert/convert.h"
#include "tests/pages/page_tree.h"
#include "tests/pages/repair.h"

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

// The real pages: a documentation tree of HTML pages, every page of it, and
// our own pages for what such a tree lacks.
const fs::path kDocumentationDir = QUILLABY_PAGES_DOC_DIR;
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

// The documentation's pages are compared in this many parts, which ctest runs
// side by side.
constexpr int kParts = 4;

struct TAllowedPage {
    const char* Page; // the fixture's file name, or the path under the documentation
    std::vector<TReason> Reasons;
};

// Pages that differ after conversion, each for a documented reason.
const std::vector<TAllowedPage> kAllowedPages = {
    {"limit-open-ampersand.html", {TReason::OpenAmpersand}},
    {"limit-greater-than-in-value.html", {TReason::GreaterThanInQuotedValue}},
};

const TAllowedPage* FindAllowed(const std::string& page) {
    const auto it = std::find_if(kAllowedPages.begin(), kAllowedPages.end(),
                                 [&](const TAllowedPage& a) { return page == a.Page; });
    return it == kAllowedPages.end() ? nullptr : &*it;
}

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + path.string());
    }
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct TPage {
    std::string Name; // as listed in kAllowedPages
    fs::path Path;
};

std::vector<TPage> PagesUnder(const fs::path& dir, bool recursive) {
    std::vector<TPage> pages;
    const auto add = [&](const fs::directory_entry& entry) {
        if (entry.is_regular_file() && entry.path().extension() == ".html" &&
            entry.file_size() <= kLargestPage) {
            pages.push_back({fs::relative(entry.path(), dir).generic_string(), entry.path()});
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

std::string OptionsName(const TConvertOptions& options) {
    return options.ConvertLetters ? "with letters" : "without letters";
}

// How one page fared under both option sets.
struct TOutcome {
    bool Differs = false;
    std::string Report; // the differences, for the failure message
};

TOutcome ComparePage(const TPage& page) {
    const std::string html = ReadFile(page.Path);
    const TPageTree before = DescribePage(html);
    TOutcome outcome;
    for (const TConvertOptions& options : kOptionSets) {
        const std::string converted = ConvertToReferences(html, options).Converted;
        if (const auto difference = FirstDifference(before, DescribePage(converted))) {
            outcome.Differs = true;
            outcome.Report +=
                page.Name + " (" + OptionsName(options) + "): " + Describe(*difference) + "\n";
        }
    }
    return outcome;
}

struct TTally {
    int Compared = 0;
    int Equal = 0;
    int DifferingAllowed = 0;
    std::string Failures;
};

TTally CompareAll(const std::vector<TPage>& pages) {
    TTally tally;
    for (const TPage& page : pages) {
        const TOutcome outcome = ComparePage(page);
        ++tally.Compared;
        if (!outcome.Differs) {
            ++tally.Equal;
        } else if (FindAllowed(page.Name) != nullptr) {
            ++tally.DifferingAllowed;
        } else {
            tally.Failures += outcome.Report;
        }
    }
    return tally;
}

void Print(const std::string& what, const TTally& tally) {
    std::cout << what << ": " << tally.Compared << " pages compared, " << tally.Equal << " equal, "
              << tally.DifferingAllowed << " differing for a listed reason, "
              << tally.Compared - tally.Equal - tally.DifferingAllowed << " differing otherwise\n";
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
        {"<p>a</p><!-- x > y -->", "<p>a</p><!-- x &#62; y -->", true},
        // What a browser shows differently.
        {"<p>a@b</p>", "<p>a@c</p>", false},
        {"<p title=\"x\">", "<p title=\"y\">", false},
        {"<p data-a=1>", "<p data-b=1>", false},
        {"<p>", "<div>", false},
        {"<x-a>", "<x-b>", false},
        {"<p>a<b>b</b></p>", "<p>a</p><b>b</b>", false},
        {"<p>x</p>", "<p>x</p><!-- -->", false},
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

// The repairs change what they are meant to and keep the page's tree.
TEST(Repair, TakesAwayOneReasonAndKeepsThePage) {
    struct TCase {
        const char* Html;
        TRepairs Repairs;
        const char* Expected;
    };
    const TRepairs amp{true, false};
    const TRepairs gt{false, true};
    const TCase cases[] = {
        {"AT&T &amp; &#64; &#x40; &copy;", amp, "AT&amp;T &amp; &#64; &#x40; &copy;"},
        {"<a href=\"?a=1&b=2\" title='&'>&", amp, "<a href=\"?a=1&amp;b=2\" title='&amp;'>&amp;"},
        {"<script>a && b</script><style>a&b</style><!-- & -->", amp,
         "<script>a && b</script><style>a&b</style><!-- & -->"},
        {"<a title=\"a>b\" alt='>'>c > d", gt, "<a title=\"a&gt;b\" alt='&gt;'>c > d"},
        {"<a title=\"a>b\">&x", TRepairs{}, "<a title=\"a>b\">&x"},
    };
    for (const TCase& c : cases) {
        const std::string repaired = Repair(c.Html, c.Repairs);
        EXPECT_EQ(repaired, c.Expected);
        EXPECT_FALSE(FirstDifference(DescribePage(c.Html), DescribePage(repaired)).has_value())
            << c.Html;
    }
}

class DocumentationPages : public testing::TestWithParam<int> {};

TEST_P(DocumentationPages, ConvertedPagesParseTheSame) {
    ASSERT_TRUE(fs::is_directory(kDocumentationDir))
        << kDocumentationDir << " is missing: install python3-doc (scripts/install-deps.sh test)";
    const std::vector<TPage> all = PagesUnder(kDocumentationDir, true);
    ASSERT_GE(all.size(), 200u) << "too few pages under " << kDocumentationDir;

    std::vector<TPage> mine;
    for (std::size_t i = kEvery * static_cast<std::size_t>(GetParam()); i < all.size();
         i += kEvery * kParts) {
        mine.push_back(all[i]);
    }
    const TTally tally = CompareAll(mine);
    Print("documentation part " + std::to_string(GetParam() + 1) + " of " + std::to_string(kParts),
          tally);
    EXPECT_TRUE(tally.Failures.empty()) << tally.Failures;
}

INSTANTIATE_TEST_SUITE_P(Parts, DocumentationPages, testing::Range(0, kParts));

TEST(OwnPages, ConvertedPagesParseTheSame) {
    const std::vector<TPage> pages = PagesUnder(kFixturesDir, false);
    ASSERT_FALSE(pages.empty());
    const TTally tally = CompareAll(pages);
    Print("own pages", tally);
    EXPECT_TRUE(tally.Failures.empty()) << tally.Failures;
}

// A listed page must differ, and must differ only for its listed reasons:
// repairing them makes the converted page parse the same, and each of them
// is needed for that.
TEST(AllowedPages, DifferOnlyForTheirListedReasons) {
    const auto repairsFor = [](const std::vector<TReason>& reasons) {
        TRepairs r;
        for (const TReason reason : reasons) {
            (reason == TReason::OpenAmpersand ? r.OpenAmpersands : r.GreaterThansInValues) = true;
        }
        return r;
    };
    const auto differs = [](const std::string& html) {
        const TPageTree before = DescribePage(html);
        return std::any_of(
            std::begin(kOptionSets), std::end(kOptionSets), [&](const TConvertOptions& o) {
                return FirstDifference(before, DescribePage(ConvertToReferences(html, o).Converted))
                    .has_value();
            });
    };

    for (const TAllowedPage& allowed : kAllowedPages) {
        SCOPED_TRACE(allowed.Page);
        fs::path path = kFixturesDir / allowed.Page;
        if (!fs::exists(path)) {
            path = kDocumentationDir / allowed.Page;
        }
        const std::string html = ReadFile(path);
        EXPECT_TRUE(differs(html)) << "listed, but parses the same after conversion";

        const std::string repaired = Repair(html, repairsFor(allowed.Reasons));
        ASSERT_FALSE(FirstDifference(DescribePage(html), DescribePage(repaired)).has_value())
            << "the repair changed the page itself";
        EXPECT_FALSE(differs(repaired)) << "still differs once its listed reasons are repaired";

        for (std::size_t i = 0; i < allowed.Reasons.size() && allowed.Reasons.size() > 1; ++i) {
            std::vector<TReason> others = allowed.Reasons;
            others.erase(others.begin() + static_cast<std::ptrdiff_t>(i));
            EXPECT_TRUE(differs(Repair(html, repairsFor(others))))
                << "needs no repair for " << ReasonName(allowed.Reasons[i]);
        }
    }
}

} // namespace
} // namespace quillaby::pages
