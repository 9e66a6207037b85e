// quillaby-convert -r --in-place on a tree of small real pages, against the
// same run under eatmydata, which turns every fsync and syncfs into nothing:
// the cost of making the new pages durable. The tree is made afresh before
// each run and flushed to the disk (sync), in the temporary folder ($TMPDIR),
// which should be on the disk the sites live on, not a tmpfs. Runs are taken
// in turns; wall clock and processor time (user and system) are medians.
//
// Usage: bench_inplace QUILLABY_CONVERT [PAGES] [RUNS]
#include "bench/pages.h"
#include "bench/process.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr std::size_t kPageSize = 4096;
constexpr std::size_t kPagesPerFolder = 100;

// The program on PATH, or empty.
std::string OnPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string folders = path != nullptr ? path : "/usr/bin:/bin";
    for (std::size_t start = 0; start <= folders.size();) {
        const std::size_t end = std::min(folders.find(':', start), folders.size());
        const std::string candidate = folders.substr(start, end - start) + "/" + name;
        if (::access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
        start = end + 1;
    }
    return {};
}

void MakeTree(const std::filesystem::path& tree, const std::vector<std::string>& pages) {
    for (std::size_t i = 0; i < pages.size(); ++i) {
        char folder[32];
        char name[32];
        std::snprintf(folder, sizeof folder, "f%04zu", i / kPagesPerFolder);
        std::snprintf(name, sizeof name, "p%03zu.html", i % kPagesPerFolder);
        std::filesystem::create_directories(tree / folder);
        std::ofstream(tree / folder / name, std::ios::binary) << pages[i];
    }
    ::sync();
}

} // namespace

using quillaby::bench::Median;
using quillaby::bench::Run;
using quillaby::bench::TRun;

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s QUILLABY_CONVERT [PAGES] [RUNS]\n", argv[0]);
        return 2;
    }
    const std::string converter = argv[1];
    const std::size_t count = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 20000;
    const int runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 3;
    const std::string eatmydata = OnPath("eatmydata");
    if (eatmydata.empty()) {
        std::fprintf(stderr, "eatmydata is not installed (apt-get install eatmydata)\n");
        return 1;
    }
    const std::vector<std::string> pages = quillaby::bench::SmallPages(count, kPageSize);
    std::string pattern =
        (std::filesystem::temp_directory_path() / "quillaby-bench-XXXXXX").string();
    const std::filesystem::path dir = ::mkdtemp(pattern.data());
    const std::filesystem::path tree = dir / "site";

    std::printf("\nquillaby-convert -r --in-place -q on %zu pages of at most %zu bytes in %s,\n"
                "against the same under eatmydata; medians of %d runs, taken in turns.\n\n",
                count, kPageSize, dir.c_str(), runs);
    std::vector<double> wall[2];
    std::vector<double> cpu[2];
    for (int i = 0; i < runs; ++i) {
        for (int eat = 0; eat < 2; ++eat) {
            MakeTree(tree, pages);
            std::vector<std::string> command = {converter, "-r", "--in-place", "-q", tree.string()};
            if (eat == 1) {
                command.insert(command.begin(), eatmydata);
            }
            const TRun run = Run(command);
            wall[eat].push_back(run.Seconds);
            cpu[eat].push_back(run.ProcessorSeconds);
            std::filesystem::remove_all(tree);
        }
    }
    std::filesystem::remove(dir);
    const double durable = Median(wall[0]);
    const double eaten = Median(wall[1]);
    std::printf("%12s %15s %7s %5s %14s %15s\n", "durable s", "eatmydata s", "ratio", "goal",
                "durable cpu s", "eatmydata cpu s");
    std::printf("%12.2f %15.2f %7.2f %5.1f %14.2f %15.2f\n", durable, eaten, durable / eaten, 1.5,
                Median(cpu[0]), Median(cpu[1]));
}
