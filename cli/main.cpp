#include "cli/app.h"
#include "files/cleanup.h"

#include <csignal>
#include <iostream>
#include <string_view>
#include <unistd.h>
#include <vector>

int main(int argc, char** argv) {
    std::ios::sync_with_stdio(false);
    // A file beside one that --in-place replaces goes with the process; a
    // file grown past the size limit is a write error, reported as one.
    quillaby::files::RemoveTemporaryOnSignals();
    std::signal(SIGXFSZ, SIG_IGN);
    const std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    quillaby::cli::TFdSink out(STDOUT_FILENO);
    return quillaby::cli::RunConverter(arguments, {STDIN_FILENO, out, std::cerr, STDOUT_FILENO});
}
