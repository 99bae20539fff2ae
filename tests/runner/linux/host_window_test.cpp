// The main window in-process, on the offscreen platform, with a stand-in application library.

#include "host_window.h"
#include "kivora/engine.h"
#include "system_theme.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace kivora::runner;

namespace {

EngineProject projectWith(const QString& appLibrary)
{
    EngineProject project(QStringLiteral("data"));
    project.appLibraryPath = appLibrary;
    return project;
}

const QString testApp = QStringLiteral(KIVORA_BUILD_DIR "/tests/engine/data/app.so");

class CountingThemeSource final : public ThemeSource {
public:
    // The window takes ownership of the source, so the count is kept in the test's own variable,
    // which has to outlive the window.
    explicit CountingThemeSource(int* reads)
        : reads_(reads)
    {
    }
    std::optional<bool> prefersDark() override
    {
        ++*reads_;
        return true;
    }

private:
    int* reads_;
};

class RecordingTitleBar final : public TitleBarTheme {
public:
    explicit RecordingTitleBar(std::vector<bool>* writes)
        : writes_(writes)
    {
    }
    void setDark(QWidget*, bool dark) override { writes_->push_back(dark); }

private:
    std::vector<bool>* writes_;
};

} // namespace

TEST(HostWindow, WithoutTheApplicationFailsBeforeAnyPluginAndStaysHidden)
{
    // Counts calls of the registration callback, which must not run when the library cannot be
    // loaded.
    int registrations = 0;
    HostWindow window(projectWith(QStringLiteral("/nonexistent/app.so")),
        [&](KivoraEngine*) { ++registrations; });
    EXPECT_FALSE(window.createWindow(QStringLiteral("Kivora"), QPoint(10, 10), QSize(1280, 720)));
    // Runs the event loop for 50 ms so that a delayed show would be noticed.
    QTest::qWait(50);
    EXPECT_EQ(registrations, 0);
    EXPECT_FALSE(window.isVisible());
}

TEST(HostWindow, ShowsItselfAfterTheFirstFrameWithTheViewFillingIt)
{
    std::vector<KivoraEngine*> engines;
    int themeReads = 0;
    std::vector<bool> titleBarWrites;
    HostWindow window(
        projectWith(testApp), [&](KivoraEngine* engine) { engines.push_back(engine); });
    // The theme seams go in before createWindow, which reads the preference once and writes it
    // once: the source says true, so the title bar records a single true.
    window.setThemeSeams(std::make_unique<CountingThemeSource>(&themeReads),
        std::make_unique<RecordingTitleBar>(&titleBarWrites));
    ASSERT_TRUE(window.createWindow(QStringLiteral("Kivora"), QPoint(10, 10), QSize(1280, 720)));
    EXPECT_EQ(engines.size(), 1U);
    EXPECT_NE(engines.front(), nullptr);
    EXPECT_EQ(titleBarWrites, std::vector<bool> { true });
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Kivora"));

    // createWindow returns before the window is visible; it appears only once the event loop has
    // run.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.isVisible(); }, 2000));
    auto* view = window.findChild<QWidget*>(QStringLiteral("engineView"));
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return view->geometry() == window.rect(); }, 2000));

    // The desktop's preference is read afresh when the theme changes.
    QEvent themeChange(QEvent::ThemeChange);
    // sendEvent delivers at once, so the counts can be checked without waiting: one read at
    // creation plus one here makes 2.
    QCoreApplication::sendEvent(&window, &themeChange);
    EXPECT_EQ(themeReads, 2);
    EXPECT_EQ(titleBarWrites.size(), 2U);
}

TEST(HostWindow, AMessageTheEngineHandlesNeverReachesTheBaseHandling)
{
    // Filled in by the callback during createWindow, so it is valid by the time the delegate is
    // added below.
    KivoraPluginRegistrar* registrar = nullptr;
    HostWindow window(projectWith(testApp), [&](KivoraEngine* engine) {
        registrar = kivora_engine_get_plugin_registrar(engine, "test.close_keeper");
    });
    ASSERT_TRUE(window.createWindow(QStringLiteral("Kivora"), QPoint(10, 10), QSize(640, 480)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.isVisible(); }, 2000));
    // The delegate claims only Close by returning true; other messages get false and go on to the
    // normal handling.
    const int id = kivora_plugin_registrar_add_window_message_delegate(
        registrar,
        [](KivoraNativeWindow, uint32_t message, uintptr_t, intptr_t, intptr_t* result, void*) {
            *result = 0; // refused
            return message == static_cast<uint32_t>(QEvent::Close);
        },
        nullptr);

    window.close();
    EXPECT_TRUE(window.isVisible()) << "the engine kept the close for itself";

    // With the delegate gone, the same close call now reaches the base handling, which shows that
    // the delegate alone had held the window open.
    kivora_plugin_registrar_remove_window_message_delegate(registrar, id);
    window.close();
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(window.findChild<QWidget*>(QStringLiteral("engineView")), nullptr)
        << "closing released the engine and its view";
}
