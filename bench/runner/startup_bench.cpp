// Cold start of the real program under a private Xvfb server: time from process start until its
// window shows the painted splash (the runner maps it right after the engine's first frame of
// the application's view), beside the same start of a trivial application library; and the
// resident memory once idle.

#include "child_process.h"
#include "xvfb_display.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QThread>

#include <chrono>

namespace {

const std::string program = KIVORA_BUILD_DIR "/kivora";
const QString trivialLibrary = QStringLiteral(KIVORA_BUILD_DIR "/tests/engine/data/app.so");

// The program beside the engine tests' application library (a label as its root view).
const std::string& trivialProgram()
{
    static QTemporaryDir folder;
    static std::string path;
    if (path.empty() && folder.isValid()) {
        const QString copy = folder.filePath(QStringLiteral("kivora"));
        if (QFile::copy(QString::fromStdString(program), copy)
            && QDir(folder.path()).mkdir(QStringLiteral("data"))
            && QFile::copy(trivialLibrary, folder.filePath(QStringLiteral("data/app.so")))) {
            QFile::setPermissions(copy, QFile::permissions(copy) | QFileDevice::ExeOwner);
            path = copy.toStdString();
        }
    }
    return path;
}

// The splash's navy at the top and bottom middle of the window.
bool showsSplash(const QImage& image)
{
    if (image.isNull()) {
        return false;
    }
    const auto navy = [](const QColor& c) {
        return c.red() < 70 && c.green() < 80 && c.blue() > 40 && c.blue() > c.red() + 20;
    };
    return navy(image.pixelColor(image.width() / 2, 4))
        && navy(image.pixelColor(image.width() / 2, image.height() - 4));
}

bool showsAnything(const QImage& image)
{
    return !image.isNull() && image.pixel(image.width() / 2, image.height() / 2) != qRgb(0, 0, 0);
}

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
// Starts `path` and waits until its window holds a picture that `painted` accepts; returns
// the window, or 0.
xcb_window_t startAndWaitForWindow(std::unique_ptr<ChildProcess>& child, double& seconds,
    const std::string& path = program, bool (*painted)(const QImage&) = showsSplash)
{
    const size_t before = display().mappedWindows().size();
    const auto start = std::chrono::steady_clock::now();
    child = std::make_unique<ChildProcess>(path, std::vector<std::string> {}, environment(), unset);
    const bool shown = display().pumpUntil(
        [&] {
            if (display().mappedWindows().size() <= before) {
                return child->poll().has_value();
            }
            return painted(display().grab(display().mappedWindows().back().id)) || child->poll();
        },
        20000);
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

// The same measure for a program whose application library only shows a label.
void BM_ColdStartTrivialApp(benchmark::State& state)
{
    if (!display().ready() || trivialProgram().empty()) {
        state.SkipWithError("Xvfb or the trivial application is missing");
        return;
    }
    for (auto _ : state) {
        std::unique_ptr<ChildProcess> child;
        double seconds = 0;
        const xcb_window_t window
            = startAndWaitForWindow(child, seconds, trivialProgram(), showsAnything);
        if (window == 0) {
            state.SkipWithError("the program showed no window");
            return;
        }
        state.SetIterationTime(seconds);
        close(*child, window);
    }
}
BENCHMARK(BM_ColdStartTrivialApp)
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
