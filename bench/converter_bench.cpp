// The whole quillaby-convert process against a floor from the same run: a
// program that reads the same file in the same chunk size and writes it out
// unchanged. Both write to /dev/null; each time is the median of the runs, and
// the peak resident memory the largest the converter reached. Beside the wall
// clock, the processor time (user and system) the process used, which other
// work on a busy machine disturbs less.
//
// Usage: bench_converter QUILLABY_CONVERT STREAM_COPY [RUNS]
#include "bench/pages.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr std::size_t kInputSize = 32 << 20;

struct TRun {
    double Seconds;
    double ProcessorSeconds;
    long PeakKb;
};

double Seconds(const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

// Runs program with one argument, standard output to /dev/null.
TRun Run(const std::string& program, const std::string& file) {
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, STDOUT_FILENO);
        ::execl(program.c_str(), program.c_str(), file.c_str(), static_cast<char*>(nullptr));
        std::perror(program.c_str());
        std::_Exit(127);
    }
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s %s failed\n", program.c_str(), file.c_str());
        std::exit(1);
    }
    return {elapsed.count(), Seconds(usage.ru_utime) + Seconds(usage.ru_stime), usage.ru_maxrss};
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

} // namespace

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
    const TInput inputs[] = {{"page", 4}, {"prose", 3}, {"dense", 6}};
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
    std::printf("%-6s %6s %9s %13s %7s %5s %10s %10s %7s %12s\n", "input", "MB", "floor ms",
                "converter ms", "ratio", "goal", "floor cpu", "conv. cpu", "ratio", "peak RSS MB");
    for (const TInput& input : inputs) {
        const std::string file = fileOf(input);
        Run(floor, file); // the file in the page cache, the programs loaded
        Run(converter, file);
        std::vector<double> floorTimes;
        std::vector<double> converterTimes;
        std::vector<double> floorCpu;
        std::vector<double> converterCpu;
        long peakKb = 0;
        for (int i = 0; i < runs; ++i) {
            const TRun copied = Run(floor, file);
            floorTimes.push_back(copied.Seconds);
            floorCpu.push_back(copied.ProcessorSeconds);
            const TRun run = Run(converter, file);
            converterTimes.push_back(run.Seconds);
            converterCpu.push_back(run.ProcessorSeconds);
            peakKb = std::max(peakKb, run.PeakKb);
        }
        const double floorMs = Median(floorTimes) * 1e3;
        const double converterMs = Median(converterTimes) * 1e3;
        const double floorCpuMs = Median(floorCpu) * 1e3;
        const double converterCpuMs = Median(converterCpu) * 1e3;
        std::printf("%-6s %6.1f %9.1f %13.1f %7.2f %5.0f %10.1f %10.1f %7.2f %12.1f\n", input.Name,
                    static_cast<double>(std::filesystem::file_size(file)) / 1e6, floorMs,
                    converterMs, converterMs / floorMs, input.Goal, floorCpuMs, converterCpuMs,
                    converterCpuMs / floorCpuMs, static_cast<double>(peakKb) / 1024);
        std::filesystem::remove(file);
    }
    std::filesystem::remove(dir);
}
