// The main window's start and F11, over the window-manager channel: the order of the calls,
// failures logged by their prefix, and the real plugin on an offscreen window.

#include "core/platform/window_manager_client.h"
#include "messenger.h"
#include "method_channel.h"
#include "shared/services/desktop_window_service.h"
#include "wait_for_task.h"
#include "window_manager_plugin.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace kivora;

namespace {

// Answers the window-manager channel and records the methods called.
class RecordingWindowManager {
public:
    // The handler keeps a pointer to this object, so the recorder has to stay in place for as long
    // as calls can arrive on the messenger.
    explicit RecordingWindowManager(engine::Messenger& messenger)
        : channel_(messenger.handle(), QStringLiteral("kivora/window_manager"))
    {
        channel_.setMethodCallHandler(
            [this](const MethodCall& call, plugins::MethodResultPtr result) {
                QString entry = call.method;
                // The argument becomes part of the entry so that leaving and entering full screen
                // can be told apart. The state is stored as well, and a later isFullScreen gets
                // the matching answer.
                if (call.method == QLatin1String("setFullScreen")) {
                    const bool full
                        = call.arguments.toMap().value(QStringLiteral("isFullScreen")).toBool();
                    entry += full ? QStringLiteral("(true)") : QStringLiteral("(false)");
                    fullScreen = full;
                }
                // Recorded before the failure check, so a call that is made to fail still appears
                // in the list.
                calls << entry;
                if (call.method == failOn) {
                    result->error(QStringLiteral("no-window"), QStringLiteral("There is no window."));
                    return;
                }
                if (call.method == QLatin1String("isFullScreen")) {
                    result->success(fullScreen);
                } else if (call.method == QLatin1String("isMaximized")) {
                    result->success(maximized);
                } else if (call.method == QLatin1String("isMinimized")) {
                    result->success(minimized);
                } else {
                    result->success();
                }
            });
    }

    QStringList calls;
    bool fullScreen = false;
    bool maximized = false;
    bool minimized = false;
    // The one method that is answered with an error; while it is empty, every call succeeds.
    QString failOn;

private:
    plugins::MethodChannel channel_;
};

// Qt's message handler is a plain function and cannot carry a reference to a test's own list. The
// lines are therefore shared by the whole process, and a test has to clear them before recording.
QStringList& logLines()
{
    static QStringList lines;
    return lines;
}

void recordLog(QtMsgType, const QMessageLogContext&, const QString& message)
{
    logLines() << message;
}

// The three flags are the window's state before the start. expected holds only the calls up to the
// point where both cases continue in the same way; the test appends tail.
struct OrderCase {
    const char* name;
    bool full;
    bool maximized;
    bool minimized;
    QStringList expected;
};

// GoogleTest finds this by its name and shows the short case name instead of the bytes of the
// struct.
void PrintTo(const OrderCase& c, std::ostream* os)
{
    *os << c.name;
}

const QStringList tail { "setMinimumSize", "setTitle", "setFullScreen(true)", "show", "focus" };

} // namespace

class DesktopWindowOrder : public ::testing::TestWithParam<OrderCase> { };

TEST_P(DesktopWindowOrder, BringsTheWindowToAKnownStateThenFillsTheScreen)
{
    // Declared first and so destroyed last, after the recorder and the service that use it.
    engine::Messenger messenger;
    RecordingWindowManager wm(messenger);
    wm.fullScreen = GetParam().full;
    wm.maximized = GetParam().maximized;
    wm.minimized = GetParam().minimized;
    DesktopWindowService service(std::make_shared<WindowManagerClient>(&messenger));
    test::waitForTask(service.initialize());
    // Comparing whole lists checks the order and also rules out extra calls.
    EXPECT_EQ(wm.calls, GetParam().expected + tail);
    EXPECT_TRUE(service.keyHandlerInstalled());
}

// Each state is asked for first and undone only if it is set. The plain window gets three
// questions and no changes, while the other case has setFullScreen(false), unmaximize and restore
// each straight after its question.
INSTANTIATE_TEST_SUITE_P(Cases, DesktopWindowOrder,
    ::testing::Values(
        OrderCase { "plain", false, false, false,
            { "ensureInitialized", "waitUntilReadyToShow", "isFullScreen", "isMaximized", "isMinimized" } },
        OrderCase { "everythingToUndo", true, true, true,
            { "ensureInitialized", "waitUntilReadyToShow", "isFullScreen", "setFullScreen(false)",
                "isMaximized", "unmaximize", "isMinimized", "restore" } }));

TEST(DesktopWindowService, FailuresAreLoggedWithTheirPrefixAndStartGoesOn)
{
    engine::Messenger messenger;
    RecordingWindowManager wm(messenger);
    // setTitle comes after the window's state has been reset but before it is shown, so the start
    // breaks off partway.
    wm.failOn = QStringLiteral("setTitle");
    DesktopWindowService service(std::make_shared<WindowManagerClient>(&messenger));
    logLines().clear();
    // The handler is swapped only around the two calls under test and put back before the checks,
    // because any other Qt message logged in between would also count towards the two expected
    // lines.
    const QtMessageHandler previous = qInstallMessageHandler(recordLog);
    test::waitForTask(service.initialize());
    // The toggle has to know the current state before it can reverse it, so failing this question
    // is enough to make it fail.
    wm.failOn = QStringLiteral("isFullScreen");
    test::waitForTask(service.toggleFullScreen());
    qInstallMessageHandler(previous);
    EXPECT_FALSE(service.keyHandlerInstalled()) << "the failure came before F11 was set up";
    ASSERT_EQ(logLines().size(), 2);
    EXPECT_TRUE(logLines()[0].startsWith(QStringLiteral("[DesktopWindowService] initialize failed: ")));
    EXPECT_TRUE(logLines()[0].contains(QStringLiteral("no-window")));
    EXPECT_TRUE(logLines()[1].startsWith(QStringLiteral("[DesktopWindowService] toggle failed: ")));
}

TEST(DesktopWindowService, F11TogglesOncePerPressOnTheRealWindow)
{
    QWidget window;
    auto* view = new QWidget;
    auto* field = new QLineEdit(view);
    (new QVBoxLayout(&window))->addWidget(view);
    engine::Messenger messenger;
    // The plugin is given the inner view, yet the checks below are on the outer window, so its
    // calls must act on the top-level window that contains the view.
    plugins::WindowManagerPlugin plugin(messenger.handle(), view);
    DesktopWindowService service(std::make_shared<WindowManagerClient>(&messenger));
    test::waitForTask(service.initialize());
    ASSERT_TRUE(window.isVisible());
    EXPECT_TRUE(window.isFullScreen());
    EXPECT_EQ(window.minimumSize(), QSize(420, 640));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Kivora"));

    // Builds the event by hand because the repeat flag has to be set. It goes to the text field,
    // not the window, to show that F11 works wherever the focus is.
    const auto press = [&](int key, bool repeat) {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier, QString(), repeat);
        QApplication::sendEvent(field, &event);
        return event.isAccepted();
    };
    press(Qt::Key_F11, false);
    // The toggle runs through the channel and is not finished when sendEvent returns, so the state
    // is polled for up to two seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window.isFullScreen(); }, 2000));
    // Holding the key: repeats change nothing.
    press(Qt::Key_F11, true);
    press(Qt::Key_F11, true);
    // There is no change to wait for here, so a short pause gives an unwanted toggle time to
    // arrive before the check.
    QTest::qWait(50);
    EXPECT_FALSE(window.isFullScreen());
    // A new press after the repeats must toggle again, which shows that holding the key does not
    // leave F11 blocked.
    press(Qt::Key_F11, false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.isFullScreen(); }, 2000));

    // Other keys reach the focused field.
    field->setFocus();
    // The key handler must let ordinary typing through, or the field would stay empty.
    QTest::keyClicks(field, QStringLiteral("ab"));
    EXPECT_EQ(field->text(), QStringLiteral("ab"));
}
