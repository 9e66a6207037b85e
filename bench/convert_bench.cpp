// Encoder speed on three inputs, each against a floor measured in the same run:
// memcpy of as many bytes as the encoder writes for that input.
//   page   real HTML pages (Debian's python3-doc), concatenated
//   prose  mostly lower-case running text with a few addresses and numbers
//   dense  nearly every character converted
//   json   a 20 MB search index, converted as JSON
//   feed   an RSS feed, converted as a feed
#include "bench/pages.h"
#include "convert/convert.h"
#include "convert/feed.h"
#include "convert/json.h"
#include "convert/utf8.h"
#include "tests/support/literal_encoder.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace {

constexpr std::size_t kInputSize = 4 << 20;

enum class TKind { Page, Json, Feed };

struct TInput {
    std::string Name;
    std::string Text;
    std::size_t OutputSize;
    TKind Kind = TKind::Page;
};

// Converts a whole input as what it is, appending to out.
void ConvertAs(TKind kind, const std::string& text, std::string& out) {
    if (kind == TKind::Json) {
        quillaby::json::ConvertJson(text, {}, out);
    } else if (kind == TKind::Feed) {
        quillaby::feed::TFeedEncoder encoder({});
        encoder.Feed(text, out);
        encoder.Finish(out);
    } else {
        quillaby::TReferenceEncoder encoder({});
        encoder.Feed(text, out);
        encoder.Finish(out);
    }
}

std::vector<TInput>& Inputs() {
    static std::vector<TInput> inputs = [] {
        std::vector<TInput> v;
        for (auto [name, text, kind] :
             {std::tuple{"page", quillaby::bench::DocumentationPages(kInputSize), TKind::Page},
              std::tuple{"prose", quillaby::bench::Prose(kInputSize), TKind::Page},
              std::tuple{"dense", quillaby::bench::Dense(kInputSize), TKind::Page},
              std::tuple{"json", quillaby::bench::SearchIndex(5 * kInputSize), TKind::Json},
              std::tuple{"feed", quillaby::bench::Feed(kInputSize), TKind::Feed}}) {
            std::string out;
            ConvertAs(kind, text, out);
            v.push_back({name, std::move(text), out.size(), kind});
        }
        return v;
    }();
    return inputs;
}

// The one-call form: a new result for every text, as the window converts.
void Convert(benchmark::State& state, const TInput* input) {
    for (auto _ : state) {
        if (input->Kind == TKind::Page) {
            auto result = quillaby::ConvertToReferences(input->Text, {});
            benchmark::DoNotOptimize(result.Converted.data());
        } else {
            std::string out;
            ConvertAs(input->Kind, input->Text, out);
            benchmark::DoNotOptimize(out.data());
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input->Text.size()));
}

// A plain rendering of the same steps (a string appended per character, a
// reference made with std::to_string), as a baseline for the encoder's tables and buffer.
void Plain(benchmark::State& state, const TInput* input) {
    for (auto _ : state) {
        auto result = quillaby::literal::Convert(input->Text, {});
        benchmark::DoNotOptimize(result.Converted.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input->Text.size()));
}

// The floor: copying as many bytes as the result holds into a new buffer.
void Floor(benchmark::State& state, const TInput* input) {
    const std::string source(input->OutputSize, 'x');
    for (auto _ : state) {
        std::unique_ptr<char[]> copy(new char[input->OutputSize]);
        std::memcpy(copy.get(), source.data(), source.size());
        benchmark::DoNotOptimize(copy.get());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input->Text.size()));
}

// The same two with the output buffer reused, as the converter does between
// chunks: the encoder's own work against a copy that stays in the cache.
void ConvertReused(benchmark::State& state, const TInput* input) {
    std::string out;
    out.reserve(input->OutputSize);
    for (auto _ : state) {
        out.clear();
        ConvertAs(input->Kind, input->Text, out);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input->Text.size()));
}

void FloorReused(benchmark::State& state, const TInput* input) {
    const std::string source(input->OutputSize, 'x');
    std::string copy(input->OutputSize, '\0');
    for (auto _ : state) {
        std::memcpy(copy.data(), source.data(), source.size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input->Text.size()));
}

// The validation of the whole text as UTF-8 that the converter makes before
// it writes the first byte of a file.
void Validate(benchmark::State& state, const TInput* input) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(quillaby::FindInvalidUtf8(input->Text, true));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input->Text.size()));
}

// Keeps the median time of each benchmark for the summary.
class TSummary : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> Medians;
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.aggregate_name == "median") {
                Medians[run.run_name.function_name] = run.GetAdjustedRealTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

} // namespace

int main(int argc, char** argv) {
    for (const TInput& input : Inputs()) {
        for (auto [kind, fn] :
             {std::pair{"convert", &Convert}, std::pair{"floor", &Floor},
              std::pair{"plain", &Plain}, std::pair{"convert-reused", &ConvertReused},
              std::pair{"floor-reused", &FloorReused}, std::pair{"validate", &Validate}}) {
            if (fn == &Plain && input.Kind != TKind::Page) {
                continue; // the literal rendering is the pages' alone
            }
            benchmark::RegisterBenchmark((std::string(kind) + "/" + input.Name).c_str(), fn, &input)
                ->Unit(benchmark::kMillisecond)
                ->Repetitions(5)
                ->ReportAggregatesOnly(true);
        }
    }
    benchmark::Initialize(&argc, argv);
    TSummary summary;
    benchmark::RunSpecifiedBenchmarks(&summary);

    std::printf("\nMedians of 5 runs. Floor: memcpy of as many bytes as the result holds,\n"
                "into a new buffer (as a conversion makes its result) and into a reused one.\n"
                "Validation: the UTF-8 check of the whole text, against the reused floor.\n");
    std::printf("%-6s %6s %7s %13s %11s %7s %5s %14s %11s %11s\n", "input", "in MB", "out MB",
                "convert MB/s", "floor MB/s", "ratio", "goal", "reused ratio", "vs plain",
                "validation");
    for (const TInput& input : Inputs()) {
        auto median = [&](const char* kind) { return summary.Medians[kind + ("/" + input.Name)]; };
        const double convert = median("convert");
        const double floor = median("floor");
        if (convert <= 0 || floor <= 0) {
            continue;
        }
        const double mb = static_cast<double>(input.Text.size()) / 1e6;
        const double outMb = static_cast<double>(input.OutputSize) / 1e6;
        const double reused =
            median("floor-reused") > 0 ? median("convert-reused") / median("floor-reused") : 0.0;
        const double plain = median("plain") > 0 ? median("plain") : convert;
        const double validation =
            median("floor-reused") > 0 ? median("validate") / median("floor-reused") : 0.0;
        std::printf("%-6s %6.1f %7.1f %13.0f %11.0f %7.2f %5s %13.2f %10.1fx %11.2f\n",
                    input.Name.c_str(), mb, outMb, mb / (convert / 1e3), outMb / (floor / 1e3),
                    convert / floor,
                    input.Name == "dense"       ? "3"
                    : input.Kind == TKind::Page ? "2"
                                                : "-",
                    reused, plain / convert, validation);
    }
    benchmark::Shutdown();
}
