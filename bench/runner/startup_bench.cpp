// Cold start of the real program under a private Xvfb server: time from process start until its
// window shows the painted splash (the runner maps it right after the engine's first frame of
// the application's view), beside the same start of a trivial application library; and the
// resident memory signed in, idle on the home page and after every section was opened.

#include "child_process.h"
#include "program_drive.h"
#include "xvfb_display.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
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

// The program the memory benchmarks drive; KIVORA_BENCH_PROGRAM names a wrapper that starts it
// under a profiler instead.
std::string drivenProgram()
{
    const QByteArray wrapper = qgetenv("KIVORA_BENCH_PROGRAM");
    return wrapper.isEmpty() ? program : wrapper.toStdString();
}

// The peak resident size of a running process (VmHWM), in MiB.
double peakResident(pid_t pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return 0;
}

// With KIVORA_BENCH_MAPPINGS=<folder>, a copy of the process's mappings for a split by owner.
void keepMappings(pid_t pid, const char* name)
{
    const QString folder = qEnvironmentVariable("KIVORA_BENCH_MAPPINGS");
    if (folder.isEmpty())
        return;
    QFile smaps(QStringLiteral("/proc/%1/smaps").arg(pid));
    QFile copy(folder + QStringLiteral("/%1.smaps").arg(QLatin1String(name)));
    if (smaps.open(QIODevice::ReadOnly) && QDir().mkpath(folder) && copy.open(QIODevice::WriteOnly))
        copy.write(smaps.readAll());
}

// Signed in as a new owner on the home page, idle for ten seconds.
void BM_IdleResidentMemory(benchmark::State& state)
{
    if (!display().ready()) {
        state.SkipWithError("Xvfb did not start");
        return;
    }
    for (auto _ : state) {
        ProgramDrive drive(display(), drivenProgram());
        if (!drive.signUpAsNewOwner()) {
            state.SkipWithError(drive.failure().toStdString().c_str());
            return;
        }
        drive.idle(10000);
        keepMappings(drive.pid(), "idle");
        const ResidentMemory idle = residentMemory(drive.pid());
        state.counters["idle_rss_MiB"] = idle.rss;
        state.counters["idle_pss_MiB"] = idle.pss;
        state.SetIterationTime(1);
        drive.close();
    }
}
BENCHMARK(BM_IdleResidentMemory)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// Then every section of the menu opened once: the peak, and where it settles on the last one.
void BM_AllSectionsResidentMemory(benchmark::State& state)
{
    if (!display().ready()) {
        state.SkipWithError("Xvfb did not start");
        return;
    }
    const std::pair<const char*, const char*> sections[] = { { "sales", "/sales" },
        { "inventory", "/inventory" }, { "customers", "/crm" },
        { "notifications", "/notifications" }, { "debt", "/debt" }, { "expenses", "/expenses" },
        { "cashflow", "/cashflow" }, { "reports", "/reports" }, { "team", "/team" },
        { "businesses", "/businesses" }, { "settings", "/settings" }, { "dashboard", "/" } };
    for (auto _ : state) {
        ProgramDrive drive(display(), drivenProgram());
        if (!drive.signUpAsNewOwner()) {
            state.SkipWithError(drive.failure().toStdString().c_str());
            return;
        }
        drive.idle(2000);
        // The sign-up's own peak is not the sections': the high-water mark starts again here.
        QFile clear(QStringLiteral("/proc/%1/clear_refs").arg(drive.pid()));
        if (clear.open(QIODevice::WriteOnly))
            clear.write("5");
        clear.close();
        double peakPss = residentMemory(drive.pid()).pss;
        for (const auto& [key, route] : sections) {
            if (!drive.openFromMenu(QString::fromLatin1(key), QString::fromLatin1(route))) {
                state.SkipWithError(drive.failure().toStdString().c_str());
                return;
            }
            peakPss = std::max(peakPss, residentMemory(drive.pid()).pss);
        }
        drive.idle(3000);
        keepMappings(drive.pid(), "all_sections");
        const ResidentMemory after = residentMemory(drive.pid());
        state.counters["peak_rss_MiB"] = peakResident(drive.pid());
        state.counters["peak_pss_MiB"] = peakPss;
        state.counters["home_again_rss_MiB"] = after.rss;
        state.counters["home_again_pss_MiB"] = after.pss;
        state.SetIterationTime(1);
        drive.close();
    }
}
BENCHMARK(BM_AllSectionsResidentMemory)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace
