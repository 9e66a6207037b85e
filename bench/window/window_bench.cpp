// The window's speed, each against a baseline measured in the same run,
// interleaved iteration by iteration so that both see the same machine:
//   ConvertClick  a 1 MB page (Debian's python3-doc) in Input, a click on the
//                 bar, until Output holds the result; baseline: the same pane
//                 taking that same text with setPlainText. Goal: ratio <= 1.3.
//   StartUp       the program started until its window is shown (a child
//                 process running main's steps); baseline: the same child
//                 showing an empty QWidget instead. Goal: ratio <= 1.5.
//   WindowCreation the same inside one running process: the window created and
//                 shown, against an empty QWidget (no goal; it shows what the
//                 window itself costs once Qt is up).
//   PaneAtBounds  the worst texts the panes take (window/panelimits.h), each
//                 given to a shown pane at the window's size until laid out:
//                 a run of the longest unbroken length, a line of the
//                 longest length with a space every 80 characters, and a
//                 full pane of such lines; no baseline. Goal: each within a
//                 second or two.
// Runs on Qt's offscreen platform unless QT_QPA_PLATFORM says otherwise.
#include "bench/pages.h"
#include "tests/support/windowtesting.h"
#include "window/form1.h"
#include "window/panel.h"
#include "window/panelimits.h"
#include "window/programicon.h"
#include "window/services.h"
#include "window/textpane.h"
#include "window/texts.h"

#include <QApplication>
#include <QTest>
#include <QTextCursor>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;
using quillaby::TForm1;
using quillaby::testing::Click;
using quillaby::testing::TFakeDesktop;
using quillaby::testing::TShownForm;

constexpr std::size_t kPageSize = 1 << 20;

QString Page() {
    const std::string text = quillaby::bench::DocumentationPages(kPageSize);
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// An error box shown while measuring makes the figures worthless.
void ReportErrors(benchmark::State& state, const TFakeDesktop& desktop) {
    if (!desktop.Errors.isEmpty()) {
        state.SkipWithError(("error box: " + desktop.Errors.front().toStdString()).c_str());
    }
}

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// Processor time of this thread: what the work costs when other programs
// compete for the processor.
double ThreadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

void BM_ConvertClick(benchmark::State& state) {
    // The fake clipboard only keeps the text, as the offscreen platform's own would.
    TShownForm form;
    form.Parts.Input->setPlainText(Page());
    Click(form.Parts.Panel1);
    const QString result = form.Parts.Output->toPlainText();

    quillaby::TTextPane baseline;
    baseline.resize(form.Parts.Output->size());
    baseline.show();
    if (!QTest::qWaitForWindowExposed(&baseline)) {
        state.SkipWithError("baseline pane not exposed");
        return;
    }

    double click = 0;
    double pane = 0;
    double clickCpu = 0;
    double paneCpu = 0;
    for (auto _ : state) {
        baseline.clear();
        QCoreApplication::processEvents();
        double cpu = ThreadSeconds();
        auto start = Clock::now();
        baseline.setPlainText(result);
        pane += Seconds(Clock::now() - start);
        paneCpu += ThreadSeconds() - cpu;

        QCoreApplication::processEvents();
        cpu = ThreadSeconds();
        start = Clock::now();
        Click(form.Parts.Panel1);
        const double elapsed = Seconds(Clock::now() - start);
        clickCpu += ThreadSeconds() - cpu;
        click += elapsed;
        state.SetIterationTime(elapsed);
        benchmark::DoNotOptimize(form.Parts.Output->document()->characterCount());
    }
    ReportErrors(state, form.Desktop);
    const double n = static_cast<double>(state.iterations());
    state.counters["click_ms"] = 1e3 * click / n;
    state.counters["setPlainText_ms"] = 1e3 * pane / n;
    state.counters["ratio"] = click / pane;
    state.counters["cpu_ratio"] = clickCpu / paneCpu;
    state.counters["input_MB"] = static_cast<double>(kPageSize) / (1 << 20);
    state.counters["output_MB"] = static_cast<double>(result.size()) / (1 << 20);
}
BENCHMARK(BM_ConvertClick)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(3.0);

template <typename Window, typename... Args> double ShowAndWait(Args&&... args) {
    const auto start = Clock::now();
    auto window = std::make_unique<Window>(std::forward<Args>(args)...);
    window->show();
    if (!QTest::qWaitForWindowExposed(window.get())) {
        std::cerr << "window not exposed\n";
        std::exit(1);
    }
    const double elapsed = Seconds(Clock::now() - start);
    window.reset();
    QCoreApplication::processEvents();
    return elapsed;
}

void BM_WindowCreation(benchmark::State& state) {
    TFakeDesktop desktop;
    double form = 0;
    double empty = 0;
    for (auto _ : state) {
        empty += ShowAndWait<QWidget>();
        const double elapsed = ShowAndWait<TForm1>(desktop.Services());
        form += elapsed;
        state.SetIterationTime(elapsed);
    }
    ReportErrors(state, desktop);
    const double n = static_cast<double>(state.iterations());
    state.counters["window_ms"] = 1e3 * form / n;
    state.counters["empty_QWidget_ms"] = 1e3 * empty / n;
    state.counters["ratio"] = form / empty;
}
BENCHMARK(BM_WindowCreation)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

struct TChildTimes {
    double Wall = 0; // from fork to the report that the window is shown
    double Cpu = 0;  // processor time the child used, user and system
};

// Starts this program as a child that shows one window (mode "window" or
// "empty"), reports on a pipe once it is exposed and ends at once.
TChildTimes StartChild(const char* mode) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) {
        std::perror("pipe");
        std::exit(1);
    }
    const auto start = Clock::now();
    const pid_t child = fork();
    if (child == 0) {
        close(pipeFds[0]);
        dup2(pipeFds[1], STDOUT_FILENO);
        close(pipeFds[1]);
        execl("/proc/self/exe", "bench_window", "--startup-child", mode, nullptr);
        _exit(127);
    }
    close(pipeFds[1]);
    char ready = 0;
    const bool reported = read(pipeFds[0], &ready, 1) == 1;
    TChildTimes times;
    times.Wall = Seconds(Clock::now() - start);
    close(pipeFds[0]);
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    if (!reported || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::cerr << "start-up child '" << mode << "' failed\n";
        std::exit(1);
    }
    const auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + 1e-6 * static_cast<double>(t.tv_usec);
    };
    times.Cpu = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    return times;
}

// The child: main's steps, up to the shown window.
int RunStartupChild(int argc, char** argv, const std::string& mode) {
    QApplication application(argc, argv);
    std::unique_ptr<QWidget> window;
    if (mode == "window") {
        QApplication::setApplicationName(QStringLiteral("quillaby"));
        QApplication::setApplicationDisplayName(QLatin1String(quillaby::kApplicationTitle));
        QApplication::setWindowIcon(quillaby::ProgramIcon());
        window = std::make_unique<TForm1>(quillaby::RealWindowServices());
    } else {
        window = std::make_unique<QWidget>();
    }
    window->show();
    if (!QTest::qWaitForWindowExposed(window.get())) {
        return 1;
    }
    const char ready = '1';
    // Ends here: the time measured is the start-up's, not the shut-down's.
    _exit(write(STDOUT_FILENO, &ready, 1) == 1 ? 0 : 1);
}

void BM_StartUp(benchmark::State& state) {
    TChildTimes form;
    TChildTimes empty;
    for (auto _ : state) {
        const TChildTimes e = StartChild("empty");
        const TChildTimes f = StartChild("window");
        empty.Wall += e.Wall;
        empty.Cpu += e.Cpu;
        form.Wall += f.Wall;
        form.Cpu += f.Cpu;
        state.SetIterationTime(f.Wall);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["window_ms"] = 1e3 * form.Wall / n;
    state.counters["empty_QWidget_ms"] = 1e3 * empty.Wall / n;
    state.counters["ratio"] = form.Wall / empty.Wall;
    state.counters["cpu_ratio"] = form.Cpu / empty.Cpu;
}
BENCHMARK(BM_StartUp)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(5.0);

// The worst texts within the panes' bounds, laid out in a shown pane.
void BM_PaneAtBounds(benchmark::State& state) {
    QString text;
    if (state.range(0) == 0) {
        state.SetLabel("longest run");
        text = QString(quillaby::kMostUnbrokenRun, u'x');
    } else {
        QString word(79, u'x');
        word += u' ';
        QString line;
        while (line.size() + word.size() <= quillaby::kMostLineLength) {
            line += word;
        }
        state.SetLabel(state.range(0) == 1 ? "longest line" : "full pane of longest lines");
        text = line;
        while (state.range(0) == 2 && text.size() + 1 + line.size() <= quillaby::kMostPaneLength) {
            text += u'\n';
            text += line;
        }
    }
    double cpu = 0;
    for (auto _ : state) {
        quillaby::TTextPane pane;
        pane.resize(418, 147);
        pane.show();
        QApplication::processEvents();
        const double cpuBefore = ThreadSeconds();
        const auto start = Clock::now();
        pane.setPlainText(text);
        pane.moveCursor(QTextCursor::End);
        pane.repaint();
        QApplication::processEvents();
        state.SetIterationTime(Seconds(Clock::now() - start));
        cpu += ThreadSeconds() - cpuBefore;
    }
    state.counters["cpu_s"] = benchmark::Counter(cpu / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_PaneAtBounds)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    if (argc == 3 && std::string(argv[1]) == "--startup-child") {
        return RunStartupChild(argc, argv, argv[2]);
    }
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
