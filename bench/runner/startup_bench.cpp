// Cold start of the real program under a private Xvfb server: time from process start until its
// window is mapped, which the runner does right after the engine's first frame, and its
// resident memory once idle.

#include "child_process.h"
#include "xvfb_display.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <chrono>

namespace {

const std::string program = KIVORA_BUILD_DIR "/kivora";

XvfbDisplay& display()
{
    static XvfbDisplay server;
    return server;
}

std::map<std::string, std::string> environment()
{
    return { { "DISPLAY", display().name().toStdString() }, { "QT_QPA_PLATFORM", "xcb" } };
}

const std::vector<std::string> unset
    = { "DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR", "WAYLAND_DISPLAY" };

// Starts the program and waits for its window; returns the window, or 0.
xcb_window_t startAndWaitForWindow(std::unique_ptr<ChildProcess>& child, double& seconds)
{
    const size_t before = display().mappedWindows().size();
    const auto start = std::chrono::steady_clock::now();
    child = std::make_unique<ChildProcess>(
        program, std::vector<std::string> {}, environment(), unset);
    const bool shown = display().pumpUntil(
        [&] { return display().mappedWindows().size() > before || child->poll(); }, 20000);
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!shown || display().mappedWindows().size() <= before) {
        return 0;
    }
    return display().mappedWindows().back().id;
}

void close(ChildProcess& child, xcb_window_t window)
{
    display().requestClose(window);
    child.waitFor(10000);
}

void BM_ColdStartToFirstFrame(benchmark::State& state)
{
    if (!display().ready()) {
        state.SkipWithError("Xvfb did not start");
        return;
    }
    for (auto _ : state) {
        std::unique_ptr<ChildProcess> child;
        double seconds = 0;
        const xcb_window_t window = startAndWaitForWindow(child, seconds);
        if (window == 0) {
            state.SkipWithError("the program showed no window");
            return;
        }
        state.SetIterationTime(seconds);
        close(*child, window);
    }
}
BENCHMARK(BM_ColdStartToFirstFrame)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(10)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

void BM_IdleResidentMemory(benchmark::State& state)
{
    if (!display().ready()) {
        state.SkipWithError("Xvfb did not start");
        return;
    }
    for (auto _ : state) {
        std::unique_ptr<ChildProcess> child;
        double seconds = 0;
        const xcb_window_t window = startAndWaitForWindow(child, seconds);
        if (window == 0) {
            state.SkipWithError("the program showed no window");
            return;
        }
        // Let start-up work settle before reading the idle figure.
        display().pumpUntil([] { return false; }, 1000);
        QFile status(QStringLiteral("/proc/%1/status").arg(child->pid()));
        long kib = 0;
        if (status.open(QIODevice::ReadOnly)) {
            for (const QByteArray& line : status.readAll().split('\n')) {
                if (line.startsWith("VmRSS:")) {
                    kib = line.mid(6).trimmed().split(' ').value(0).toLong();
                }
            }
        }
        state.counters["idle_rss_MiB"] = static_cast<double>(kib) / 1024.0;
        state.SetIterationTime(seconds);
        close(*child, window);
    }
}
BENCHMARK(BM_IdleResidentMemory)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
