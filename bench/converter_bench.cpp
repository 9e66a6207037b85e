// The whole quillaby-convert process against a floor from the same run: a
// program that reads the same file in the same chunk size and writes it out
// unchanged. Both write to /dev/null; each time is the median of the runs, and
// the peak resident memory the largest the converter reached. Beside the wall
// clock, the processor time (user and system) the process used, which other
// work on a busy machine disturbs less.
//
// Then one page in UTF-8, Windows-1252 and Shift_JIS, each declared by the
// page: the code page and iconv beside UTF-8, in MB/s from the same run.
//
// Usage: bench_converter QUILLABY_CONVERT STREAM_COPY [RUNS]
#include "bench/pages.h"
#include "bench/process.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iconv.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr std::size_t kInputSize = 32 << 20;

// text, UTF-8, in the encoding iconv knows by name.
std::string Transcoded(const std::string& text, const char* name) {
    const iconv_t cd = ::iconv_open(name, "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        std::perror(name);
        std::exit(1);
    }
    std::string out(2 * text.size() + 16, '\0');
    char* in = const_cast<char*>(text.data());
    std::size_t inLeft = text.size();
    char* o = out.data();
    std::size_t outLeft = out.size();
    while (inLeft > 0 && ::iconv(cd, &in, &inLeft, &o, &outLeft) == static_cast<std::size_t>(-1)) {
        ++in; // a byte iconv cannot read at all
        --inLeft;
    }
    ::iconv_close(cd);
    out.resize(out.size() - outLeft);
    return out;
}

} // namespace

using quillaby::bench::Median;
using quillaby::bench::Run;
using quillaby::bench::TRun;

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s QUILLABY_CONVERT STREAM_COPY [RUNS]\n", argv[0]);
        return 2;
    }
    const std::string converter = argv[1];
    const std::string floor = argv[2];
    const int runs = argc > 3 ? std::max(5, std::atoi(argv[3])) : 7;

    std::string pattern =
        (std::filesystem::temp_directory_path() / "quillaby-bench-XXXXXX").string();
    const std::filesystem::path dir = ::mkdtemp(pattern.data());
    struct TInput {
        const char* Name;
        double Goal;
    };
    // Goals for the processor time, against the floor's: the validation of
    // the whole file before the first byte is written included.
    const TInput inputs[] = {{"page", 4}, {"prose", 2.5}, {"dense", 2.5}};
    auto fileOf = [&](const TInput& input) { return (dir / input.Name).string() + ".html"; };
    // The inputs are made by a child process, so that this one stays small: a
    // program's peak memory counts what its process shared with this one
    // before it started the program.
    if (::fork() == 0) {
        for (const TInput& input : inputs) {
            const std::string name = input.Name;
            std::ofstream(fileOf(input), std::ios::binary)
                << (name == "page"    ? quillaby::bench::DocumentationPages(kInputSize)
                    : name == "prose" ? quillaby::bench::Prose(kInputSize)
                                      : quillaby::bench::Dense(kInputSize));
        }
        std::_Exit(0);
    }
    int made = 0;
    ::wait(&made);
    if (!WIFEXITED(made) || WEXITSTATUS(made) != 0) {
        return 1;
    }

    std::printf("quillaby-convert FILE >/dev/null against reading FILE in the same chunks and\n"
                "writing them to /dev/null; medians of %d runs, taken in turns.\n\n",
                runs);
    std::printf("%-6s %6s %9s %13s %7s %10s %10s %7s %5s %12s\n", "input", "MB", "floor ms",
                "converter ms", "ratio", "floor cpu", "conv. cpu", "ratio", "goal", "peak RSS MB");
    for (const TInput& input : inputs) {
        const std::string file = fileOf(input);
        Run({floor, file}); // the file in the page cache, the programs loaded
        Run({converter, file});
        std::vector<double> floorTimes;
        std::vector<double> converterTimes;
        std::vector<double> floorCpu;
        std::vector<double> converterCpu;
        long peakKb = 0;
        for (int i = 0; i < runs; ++i) {
            const TRun copied = Run({floor, file});
            floorTimes.push_back(copied.Seconds);
            floorCpu.push_back(copied.ProcessorSeconds);
            const TRun run = Run({converter, file});
            converterTimes.push_back(run.Seconds);
            converterCpu.push_back(run.ProcessorSeconds);
            peakKb = std::max(peakKb, run.PeakKb);
        }
        const double floorMs = Median(floorTimes) * 1e3;
        const double converterMs = Median(converterTimes) * 1e3;
        const double floorCpuMs = Median(floorCpu) * 1e3;
        const double converterCpuMs = Median(converterCpu) * 1e3;
        std::printf("%-6s %6.1f %9.1f %13.1f %7.2f %10.1f %10.1f %7.2f %5.1f %12.1f\n", input.Name,
                    static_cast<double>(std::filesystem::file_size(file)) / 1e6, floorMs,
                    converterMs, converterMs / floorMs, floorCpuMs, converterCpuMs,
                    converterCpuMs / floorCpuMs, input.Goal, static_cast<double>(peakKb) / 1024);
        std::filesystem::remove(file);
    }

    // The same pages in three encodings: UTF-8, Windows-1252 (the code page)
    // and Shift_JIS (through iconv), each declared by the page, so that the
    // converter decides each from its first bytes as it would a site's.
    const std::string page = quillaby::bench::DocumentationPages(kInputSize);
    struct TEncoded {
        const char* Name;
        const char* Label; // the declaration's name
        const char* Iconv; // iconv's name, with what does not fit replaced
    };
    const TEncoded encodings[] = {
        {"UTF-8", "utf-8", nullptr},
        {"windows-1252", "windows-1252", "WINDOWS-1252//TRANSLIT"},
        {"Shift_JIS", "shift_jis", "WINDOWS-31J//TRANSLIT"},
    };
    std::printf("\nOne page in three encodings, each declared by the page: MB/s of the whole\n"
                "process, medians of %d runs, taken in turns.\n\n",
                runs);
    std::printf("%-13s %6s %13s %8s %10s\n", "encoding", "MB", "converter ms", "MB/s", "vs UTF-8");
    std::vector<std::string> files;
    for (const TEncoded& encoding : encodings) {
        const std::string file = (dir / encoding.Name).string() + ".html";
        std::string text = "<meta charset=\"" + std::string(encoding.Label) + "\">\n" + page;
        if (encoding.Iconv != nullptr) {
            text = Transcoded(text, encoding.Iconv);
        }
        std::ofstream(file, std::ios::binary) << text;
        files.push_back(file);
        Run({converter, file});
    }
    std::vector<std::vector<double>> times(files.size());
    for (int i = 0; i < runs; ++i) {
        for (std::size_t k = 0; k < files.size(); ++k) {
            times[k].push_back(Run({converter, files[k]}).Seconds);
        }
    }
    double utf8Rate = 0;
    for (std::size_t k = 0; k < files.size(); ++k) {
        const double seconds = Median(times[k]);
        const double mb = static_cast<double>(std::filesystem::file_size(files[k])) / 1e6;
        const double rate = mb / seconds;
        if (k == 0) {
            utf8Rate = rate;
        }
        std::printf("%-13s %6.1f %13.1f %8.0f %10.2f\n", encodings[k].Name, mb, seconds * 1e3, rate,
                    rate / utf8Rate);
        std::filesystem::remove(files[k]);
    }
    std::filesystem::remove(dir);
}
