// A program run by a benchmark, timed: the wall clock, the processor time
// (user and system) the process used, which other work on a busy machine
// disturbs less, and its peak resident memory.
#pragma once

#include <string>
#include <vector>

namespace quillaby::bench {

struct TRun {
    double Seconds;
    double ProcessorSeconds;
    long PeakKb;
};

// Runs command (its first word the program's path) with standard output to
// /dev/null; exits with a message when it fails.
TRun Run(const std::vector<std::string>& command);

// The median of the values.
double Median(std::vector<double> values);

} // namespace quillaby::bench
