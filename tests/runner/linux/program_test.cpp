// The real program: under a private Xvfb server for its window, on the offscreen platform for
// its arguments.

#include "child_process.h"
#include "xvfb_display.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>
#include <QColor>
#include <QImage>

#include <algorithm>

#include <gtest/gtest.h>

namespace {

QString binaryDir()
{
    return QStringLiteral(KIVORA_BUILD_DIR);
}

// A copy of the program in a folder of its own, with `library` (if any) as its data/app.so.
class ProgramCopy {
public:
    // Failures are recorded with ADD_FAILURE because a fatal assertion cannot be used in a
    // constructor; the test then checks ok() to stop. An empty library name leaves the folder
    // without data/app.so.
    explicit ProgramCopy(const QString& library)
    {
        const QString program = folder_.filePath(QStringLiteral("kivora"));
        QFile source(binaryDir() + QStringLiteral("/kivora"));
        ok_ = source.copy(program);
        if (!ok_) {
            ADD_FAILURE() << "copy of " << source.fileName().toStdString() << ": "
                          << source.errorString().toStdString();
        }
        if (ok_ && !library.isEmpty()) {
            QFile app(library);
            // The folder has to be made first, since QFile::copy does not create missing
            // directories.
            ok_ = QDir(folder_.path()).mkdir(QStringLiteral("data"))
                && app.copy(folder_.filePath(QStringLiteral("data/app.so")));
            if (!ok_) {
                ADD_FAILURE() << "copy of " << library.toStdString() << ": "
                              << app.errorString().toStdString();
            }
        }
    }
    bool ok() const { return ok_ && folder_.isValid(); }
    std::string program() const { return folder_.filePath(QStringLiteral("kivora")).toStdString(); }
    QString path(const QString& name) const { return folder_.filePath(name); }

private:
    // Removed with its contents when the copy goes out of scope, so a ProgramCopy must outlive the
    // program started from it.
    QTemporaryDir folder_;
    bool ok_ = false;
};

// Forces the xcb platform, so a platform setting inherited from the developer's session cannot
// move the window off the private server.
std::map<std::string, std::string> onDisplay(const XvfbDisplay& display)
{
    return { { "DISPLAY", display.name().toStdString() }, { "QT_QPA_PLATFORM", "xcb" } };
}

// Everything the program might read a theme or a session from is absent here.
const std::vector<std::string> sessionVariables
    = { "DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR", "WAYLAND_DISPLAY" };

} // namespace

TEST(ProgramUnderXvfb, ShowsOneKivoraWindowAndExitsWithZeroWhenClosed)
{
    XvfbDisplay display;
    ASSERT_TRUE(display.ready()) << "Xvfb did not start";
    auto environment = onDisplay(display);
    // No GNOME schema can be found either: the preference cannot be read at all.
    environment["XDG_DATA_DIRS"] = "/nonexistent";
    ChildProcess program(
        (binaryDir() + QStringLiteral("/kivora")).toStdString(), {}, environment, sessionVariables);
    ASSERT_TRUE(program.started());

    // Asks the display afresh on each call, so the result follows windows as they come and go.
    const auto kivoraWindows = [&] {
        std::vector<XvfbDisplay::Window> found;
        for (const auto& window : display.mappedWindows()) {
            if (window.title == "Kivora") {
                found.push_back(window);
            }
        }
        return found;
    };
    // The wait also ends when the program exits, so an early crash fails at once instead of after
    // 20 seconds. The next assertion tells the two endings apart.
    ASSERT_TRUE(
        display.pumpUntil([&] { return !kivoraWindows().empty() || program.poll(); }, 20000));
    ASSERT_FALSE(program.poll()) << "the program ended before showing its window";
    // Give a second window, if there were one, the chance to appear.
    display.pumpUntil([] { return false; }, 300);

    // Counts every mapped window, not just those titled Kivora, so an extra window under another
    // title fails too.
    ASSERT_EQ(display.mappedWindows().size(), 1U);
    const XvfbDisplay::Window window = kivoraWindows().at(0);
    EXPECT_EQ(window.x, 10);
    EXPECT_EQ(window.y, 10);
    EXPECT_EQ(window.width, 1280);
    EXPECT_EQ(window.height, 720);
    // No desktop preference can be read here: the title bar hint stays unset.
    EXPECT_EQ(display.propertyText(window.id, "_GTK_THEME_VARIANT"), "");

    display.requestClose(window.id);
    // No value means it was still running after 10 seconds, and -1 would mean a signal ended it;
    // only a normal exit gives 0.
    const std::optional<int> exitCode = program.waitFor(10000);
    ASSERT_TRUE(exitCode.has_value()) << "the program did not end after its window was closed";
    EXPECT_EQ(*exitCode, 0);
}

namespace {

// The splash's navy: dark, with clearly more blue than red.
bool looksLikeSplash(const QImage& image)
{
    const QColor top = image.pixelColor(image.width() / 2, 4);
    const QColor bottom = image.pixelColor(image.width() / 2, image.height() - 4);
    const auto navy = [](const QColor& c) {
        return c.red() < 70 && c.green() < 80 && c.blue() > 40 && c.blue() < 120
            && c.blue() > c.red() + 20;
    };
    return navy(top) && navy(bottom);
}

// A null image counts as not drawn, so a caller that polls simply tries again. One non-black pixel
// among the three sampled points is enough.
bool drawn(const QImage& image)
{
    if (image.isNull()) {
        return false;
    }
    // A window nothing has painted yet reads as black.
    for (const QPoint p : { QPoint(4, 4), QPoint(image.width() / 2, 4),
             QPoint(image.width() - 4, image.height() - 4) }) {
        if (image.pixel(p) != qRgb(0, 0, 0)) {
            return true;
        }
    }
    return false;
}

// Each channel must be at least 251, which leaves a little room for rendering differences.
bool isWhite(const QColor& c)
{
    return c.red() > 250 && c.green() > 250 && c.blue() > 250;
}

// A failed save is reported but does not stop the test, so the checks on the picture still run.
void savePicture(const QImage& image, const QString& name)
{
    const QString folder = binaryDir() + QStringLiteral("/screenshots");
    QDir().mkpath(folder);
    EXPECT_TRUE(image.save(folder + u'/' + name)) << name.toStdString();
}

} // namespace

TEST(ProgramUnderXvfb, FirstFrameIsTheSplashThenTheWelcomePageFullScreenRequested)
{
    XvfbDisplay display;
    ASSERT_TRUE(display.ready()) << "Xvfb did not start";
    // A fresh home with its own config, data and cache folders makes this a first start: settings
    // left by an earlier run cannot change which page appears.
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    auto environment = onDisplay(display);
    environment["HOME"] = home.path().toStdString();
    environment["XDG_CONFIG_HOME"] = home.filePath(QStringLiteral("config")).toStdString();
    environment["XDG_DATA_HOME"] = home.filePath(QStringLiteral("data")).toStdString();
    environment["XDG_CACHE_HOME"] = home.filePath(QStringLiteral("cache")).toStdString();
    environment["XDG_DATA_DIRS"] = "/nonexistent";
    ChildProcess program(
        (binaryDir() + QStringLiteral("/kivora")).toStdString(), {}, environment, sessionVariables);
    ASSERT_TRUE(program.started());

    ASSERT_TRUE(display.pumpUntil(
        [&] { return !display.mappedWindows().empty() || program.poll(); }, 20000));
    ASSERT_FALSE(display.mappedWindows().empty()) << "the program ended before showing its window";
    const XvfbDisplay::Window window = display.mappedWindows().front();
    EXPECT_EQ(window.title, "Kivora");

    // The first picture the window holds is the splash, not an empty view.
    QImage first;
    // Each try overwrites first, and polling stops at the first drawn picture, so first keeps the
    // earliest one the test managed to catch.
    ASSERT_TRUE(display.pumpUntil(
        [&] {
            first = display.grab(window.id);
            return drawn(first);
        },
        10000));
    // Saved before it is judged, so the picture is there to look at when the check fails.
    savePicture(first, QStringLiteral("startup_splash.png"));
    EXPECT_TRUE(looksLikeSplash(first)) << "first frame top pixel "
                                        << first.pixelColor(first.width() / 2, 4).name().toStdString();

    // Full screen was asked for before the window was shown; no window manager runs here, so
    // the size stays the first map's.
    const std::vector<std::string> state = display.propertyAtomNames(window.id, "_NET_WM_STATE");
    // The state property is a list and may hold other atoms as well, so the full screen one is
    // searched for rather than compared by position.
    EXPECT_NE(std::find(state.begin(), state.end(), "_NET_WM_STATE_FULLSCREEN"), state.end());
    EXPECT_EQ(display.minimumSizeHint(window.id), std::make_optional(std::make_pair(420, 640)));
    EXPECT_EQ(window.width, 1280);
    EXPECT_EQ(window.height, 720);

    // Then the first page, the language choice: its white side beyond the picture (the top
    // right corner), past its loading skeleton (whose first block is grey) and its transition
    // (two pictures a moment apart are the same).
    QImage next;
    QImage previous;
    ASSERT_TRUE(display.pumpUntil(
        [&] {
            // Keeps the last grab for comparison. On the first try previous is still null, so at
            // least two grabs 150 ms apart are needed before the wait can succeed.
            previous = next;
            QThread::msleep(150);
            next = display.grab(window.id);
            // The null check comes first because pixelColor needs a real image. Two white points
            // at the right edge rule out the navy splash, and equality with the previous grab
            // rules out a page still moving.
            return !next.isNull() && isWhite(next.pixelColor(next.width() - 4, 4))
                && isWhite(next.pixelColor(next.width() - 4, 8)) && next == previous;
        },
        15000))
        << "no first page after the splash";
    EXPECT_FALSE(looksLikeSplash(next));
    savePicture(next, QStringLiteral("startup_first_page.png"));

    display.requestClose(window.id);
    EXPECT_EQ(program.waitFor(10000), std::optional<int>(0));
}

TEST(ProgramUnderXvfb, GnomeDefaultSchemeGivesTheLightTitleBarHint)
{
    // Asks first whether the GNOME interface schema exists on this machine. The memory backend
    // ignores the user's saved settings, so the probe and the program both see the schema's
    // default.
    QProcess gsettings;
    gsettings.setProcessEnvironment([] {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("memory"));
        return environment;
    }());
    gsettings.start(QStringLiteral("gsettings"),
                    {QStringLiteral("get"), QStringLiteral("org.gnome.desktop.interface"),
                     QStringLiteral("color-scheme")});
    // waitForFinished also returns false when gsettings could not be started, so a machine without
    // the tool skips the test just like one without the schema.
    if (!gsettings.waitForFinished(5000) || gsettings.exitCode() != 0) {
        GTEST_SKIP() << "GNOME's interface settings are not installed";
    }
    XvfbDisplay display;
    ASSERT_TRUE(display.ready()) << "Xvfb did not start";
    // XDG_DATA_DIRS is left as inherited here, unlike in the other window tests, because the
    // program has to find the installed schema.
    auto environment = onDisplay(display);
    environment["GSETTINGS_BACKEND"] = "memory"; // the schema's default, 'default'
    ChildProcess program(
        (binaryDir() + QStringLiteral("/kivora")).toStdString(), {}, environment, sessionVariables);
    ASSERT_TRUE(display.pumpUntil(
        [&] { return !display.mappedWindows().empty() || program.poll(); }, 20000));
    ASSERT_FALSE(display.mappedWindows().empty());
    const xcb_window_t window = display.mappedWindows().front().id;
    // A readable preference that is not dark gives "light", whereas an unreadable one leaves the
    // property empty, as the first test checks.
    EXPECT_EQ(display.propertyText(window, "_GTK_THEME_VARIANT"), "light");
    display.requestClose(window);
    EXPECT_EQ(program.waitFor(10000), std::optional<int>(0));
}

TEST(ProgramUnderXvfb, WithoutApplicationLibraryExitsWithOneAndNeverShowsAWindow)
{
    XvfbDisplay display;
    ASSERT_TRUE(display.ready()) << "Xvfb did not start";
    // An empty library name gives a copy of the program with no data/app.so beside it.
    ProgramCopy copy { QString() };
    ASSERT_TRUE(copy.ok());
    ChildProcess program(copy.program(), {}, onDisplay(display), sessionVariables);
    const std::optional<int> exitCode = program.waitFor(20000);
    ASSERT_TRUE(exitCode.has_value());
    EXPECT_EQ(*exitCode, 1);
    // The condition is never true, so this pumps for the full 100 ms and gives a late window event
    // time to arrive before the check.
    display.pumpUntil([] { return false; }, 100);
    EXPECT_TRUE(display.mappedWindows().empty());
}

TEST(ProgramWithoutDisplay, ExitsWithOne)
{
    // xcb is requested while DISPLAY is removed, so the platform has no server to connect to. A
    // crash by signal would give -1, so expecting 1 also demands an orderly exit.
    ChildProcess program((binaryDir() + QStringLiteral("/kivora")).toStdString(), {},
                         {{"QT_QPA_PLATFORM", "xcb"}}, {"DISPLAY", "WAYLAND_DISPLAY"});
    EXPECT_EQ(program.waitFor(20000), std::optional<int>(1));
}

struct ArgumentsCase {
    const char* name;
    // Raw bytes, so that a case can hold text that is not valid UTF-8; expected holds the decoded
    // texts.
    std::vector<std::string> arguments;
    QStringList expected;
};

// Makes a failing case print its name instead of the raw bytes of the struct.
void PrintTo(const ArgumentsCase& c, std::ostream* os)
{
    *os << c.name;
}

class ProgramArguments : public ::testing::TestWithParam<ArgumentsCase> { };

TEST_P(ProgramArguments, ReachTheApplicationAsUtf8Texts)
{
    // The recording library takes the place of data/app.so: it writes the arguments it received to
    // the JSON file and quits by itself, which is why no window has to be closed here.
    ProgramCopy copy(binaryDir() + QStringLiteral("/tests/runner/linux/record_arguments_app.so"));
    ASSERT_TRUE(copy.ok());
    // The record sits in the copy's temporary folder, so each case starts without one and cannot
    // read an earlier case's result.
    const QString record = copy.path(QStringLiteral("arguments.json"));
    ChildProcess program(copy.program(), GetParam().arguments,
        { { "QT_QPA_PLATFORM", "offscreen" },
            { "KIVORA_TEST_ARGUMENTS_FILE", record.toStdString() } },
        sessionVariables);
    const std::optional<int> exitCode = program.waitFor(20000);
    ASSERT_TRUE(exitCode.has_value());
    // Checked before the file is read: the record is complete once the program has ended.
    EXPECT_EQ(*exitCode, 0);

    QFile file(record);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonArray recorded = QJsonDocument::fromJson(file.readAll()).array();
    QStringList texts;
    for (const auto& value : recorded) {
        texts << value.toString();
    }
    EXPECT_EQ(texts, GetParam().expected);
}

// One bad sequence empties the whole argument but keeps its place: "bad\xff\xfe" becomes ""
// between "before" and "after". An argument that was empty from the start also stays, so the
// counts of input and output match in each case.
INSTANTIATE_TEST_SUITE_P(Cases, ProgramArguments,
    ::testing::Values(ArgumentsCase { "none", {}, {} },
        ArgumentsCase { "quotedAndEmpty", { "a", "b c", "" }, { "a", "b c", "" } },
        ArgumentsCase {
            "invalidUtf8", { "before", "bad\xff\xfe", "after" }, { "before", "", "after" } },
        ArgumentsCase { "nonAscii", { "Habari", "bei ya \xe2\x82\xac" }, { "Habari", "bei ya €" } },
        // Qt's own options are passed on too: they are copied before Qt reads them.
        ArgumentsCase { "qtOption", { "-platform", "offscreen" }, { "-platform", "offscreen" } }),
    [](const auto& p) { return std::string(p.param.name); });

TEST(ProgramUnderXvfb, UiTraceNamesTheFrontDoorAndARecoveryLinkOpensItsPage)
{
    XvfbDisplay display;
    ASSERT_TRUE(display.ready()) << "Xvfb did not start";
    const std::string token = "Zx9_trace-token-0123456";
    // Two starts share one display: the first without arguments, the second with the recovery
    // link. Each gets a new home and trace file, so the second cannot pass on lines written by the
    // first.
    for (const bool withLink : { false, true }) {
        QTemporaryDir home;
        ASSERT_TRUE(home.isValid());
        const QString trace = home.filePath(QStringLiteral("trace.jsonl"));
        auto environment = onDisplay(display);
        environment["HOME"] = home.path().toStdString();
        environment["XDG_CONFIG_HOME"] = home.filePath(QStringLiteral("config")).toStdString();
        environment["XDG_DATA_HOME"] = home.filePath(QStringLiteral("data")).toStdString();
        environment["XDG_CACHE_HOME"] = home.filePath(QStringLiteral("cache")).toStdString();
        environment["XDG_DATA_DIRS"] = "/nonexistent";
        environment["KIVORA_UI_TRACE"] = trace.toStdString();
        std::vector<std::string> arguments;
        if (withLink)
            arguments.push_back("kivora://reset-pin?token=" + token);
        ChildProcess program((binaryDir() + QStringLiteral("/kivora")).toStdString(), arguments,
            environment, sessionVariables);
        ASSERT_TRUE(program.started());
        // The text to wait for: the reset page's route with the link, otherwise the name of the
        // language page's button.
        const QByteArray wanted = withLink ? QByteArrayLiteral("\"route\":\"/reset-pin\"")
                                           : QByteArrayLiteral("languageContinueButton");
        QByteArray written;
        const bool seen = display.pumpUntil(
            [&] {
                QFile file(trace);
                // The trace may not exist until the program has started up; until then the open
                // fails and written stays empty. Later tries reread the whole file.
                if (file.open(QIODevice::ReadOnly))
                    written = file.readAll();
                return written.contains(wanted) || program.poll();
            },
            20000);
        // The wait also succeeds when the program exits, so seen alone proves nothing and the text
        // is looked for again. The message shows the tail of the trace to help find out how far
        // the start got.
        EXPECT_TRUE(seen && written.contains(wanted)) << wanted.constData() << " lines " << written.count(QByteArrayLiteral("\n")) << " " << written.right(300).constData();
        // Only the second run is given the token, so that is where this check bites: the route may
        // be traced, its token may not.
        EXPECT_FALSE(written.contains(QByteArray::fromStdString(token))) << "the token reached the trace";
        if (!withLink) {
            EXPECT_TRUE(written.contains("\"route\":\"/welcome\""));
            EXPECT_TRUE(written.contains("\"class\":\"kivora::OnboardingButton\""));
        }
        const std::vector<XvfbDisplay::Window> windows = display.mappedWindows();
        // front() on an empty list is undefined, hence the guard. With no window to close, a
        // program still running fails the exit check below instead.
        if (!windows.empty())
            display.requestClose(windows.front().id);
        // The program has to be gone before this round's home folder is removed at the end of the
        // loop body.
        EXPECT_EQ(program.waitFor(10000), std::optional<int>(0));
    }
}
