/*
 * Drives the engine through its C interface, from project to controller to the engine and view
 * that the controller hands out. Most tests load a small application library and then observe it
 * from outside: through its widget, its recorded arguments, its replies or the error output.
 * Frames and replies arrive through the Qt event loop, so the tests must pump events before they
 * look for them. Projects are declared before their controllers, so scope exit releases the
 * controller first.
 */
#include "kivora/engine.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLibrary>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>
#include <thread>

namespace {

const QString dataDir = QStringLiteral(KIVORA_ENGINE_TEST_DATA_DIR);

// Lets a unique_ptr give the handle back through the C interface, also when an ASSERT leaves the
// test early.
struct ProjectDeleter {
    void operator()(KivoraProject* project) const { kivora_project_release(project); }
};
struct ControllerDeleter {
    void operator()(KivoraViewController* controller) const
    {
        kivora_view_controller_release(controller);
    }
};
using Project = std::unique_ptr<KivoraProject, ProjectDeleter>;
using Controller = std::unique_ptr<KivoraViewController, ControllerDeleter>;

// The UTF-8 temporary lives until the end of the full expression, so the path pointer is valid for
// the create call only.
Project makeProject(const QString& library)
{
    return Project(kivora_project_create(
        "data/engine_assets", "data/icudtl.dat", library.toUtf8().constData()));
}

// Opening the same library file again yields the copy already loaded in this process, so the
// reader sees what the engine passed to it. If the symbol can't be resolved, the marker text makes
// the comparison fail readably.
QStringList recordedArguments()
{
    QLibrary library(dataDir + QStringLiteral("/app.so"));
    using Reader = const QStringList* (*)();
    const auto reader = reinterpret_cast<Reader>(library.resolve("engine_test_app_arguments"));
    return reader != nullptr ? *reader() : QStringList { QStringLiteral("<no reader>") };
}

void countCall(void* counter)
{
    ++*static_cast<int*>(counter);
}

} // namespace

// The message is a fragment to be found anywhere in the error output, not the whole text.
struct FailureCase {
    const char* name;
    QString library;
    const char* message;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// FailureCase.
void PrintTo(const FailureCase& c, std::ostream* os)
{
    *os << c.name;
}

class EngineStartFailure : public ::testing::TestWithParam<FailureCase> { };

// A failed start still yields a controller; only its engine and view are null. Callers must
// therefore check those two, not just the controller.
TEST_P(EngineStartFailure, YieldsNoEngineNorViewAndSaysWhyOnStandardError)
{
    Project project = makeProject(GetParam().library);
    ::testing::internal::CaptureStderr();
    // The library is looked up during creation, so the error capture wraps just this call.
    Controller controller(kivora_view_controller_create(800, 600, project.get()));
    const std::string errors = ::testing::internal::GetCapturedStderr();
    ASSERT_NE(controller, nullptr);
    EXPECT_EQ(kivora_view_controller_get_engine(controller.get()), nullptr);
    EXPECT_EQ(kivora_view_controller_get_view(controller.get()), nullptr);
    EXPECT_NE(errors.find(GetParam().message), std::string::npos) << errors;
    // Calls on the missing parts are harmless.
    kivora_view_controller_force_redraw(controller.get());
    EXPECT_EQ(kivora_engine_get_plugin_registrar(nullptr, "x"), nullptr);
}

// The last argument turns each case's name into part of the test name, so names must be unique and
// free of spaces or punctuation.
INSTANTIATE_TEST_SUITE_P(Cases, EngineStartFailure,
    ::testing::Values(FailureCase { "missingLibrary", QStringLiteral("data/none.so"),
                          "application library not found" },
        FailureCase {
            "missingEntryPoint", dataDir + QStringLiteral("/no_entry.so"), "no entry point" }),
    [](const auto& p) { return std::string(p.param.name); });

TEST(Engine, ResolvesRelativePathsAgainstTheExecutableFolderNotTheWorkingDirectory)
{
    // An empty folder holds no data/app.so, so a lookup from the working directory would fail
    // here.
    QTemporaryDir elsewhere;
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(elsewhere.path()));
    Project project = makeProject(QStringLiteral("data/app.so"));
    Controller controller(kivora_view_controller_create(640, 480, project.get()));
    // Restored before the first check on the result, because a failing ASSERT returns at once and
    // would leave later tests in the wrong folder.
    QDir::setCurrent(previous);

    KivoraView* view = kivora_view_controller_get_view(controller.get());
    ASSERT_NE(view, nullptr);
    auto* widget = static_cast<QWidget*>(kivora_view_get_native_window(view));
    // Finding the label by object name shows that the application's own widget tree was placed
    // inside the view.
    auto* root = widget->findChild<QLabel*>(QStringLiteral("testRootLabel"));
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->text(), QStringLiteral("engine test root"));
}

TEST(Engine, PassesTheProjectArgumentsToTheEntryPoint)
{
    Project project = makeProject(dataDir + QStringLiteral("/app.so"));
    kivora_project_add_argument(project.get(), "a", 1);
    kivora_project_add_argument(project.get(), "b c", 3);
    // An empty argument must survive as an entry of its own rather than be dropped.
    kivora_project_add_argument(project.get(), "", 0);
    Project copy(kivora_project_copy(project.get()));
    project.reset(); // the engine works from its own copy
    Controller controller(kivora_view_controller_create(640, 480, copy.get()));
    ASSERT_NE(kivora_view_controller_get_view(controller.get()), nullptr);
    EXPECT_EQ(recordedArguments(), (QStringList { "a", "b c", "" }));
}

TEST(Engine, NextFrameCallbackRunsOnceAfterAFrameOfAHiddenView)
{
    Project project = makeProject(dataDir + QStringLiteral("/app.so"));
    Controller controller(kivora_view_controller_create(640, 480, project.get()));
    KivoraEngine* engine = kivora_view_controller_get_engine(controller.get());
    ASSERT_NE(engine, nullptr);
    int calls = 0;
    kivora_engine_set_next_frame_callback(engine, &countCall, &calls);
    // Registering the callback alone must not trigger it, even when pending events are handled.
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, 0) << "no frame was drawn yet";

    kivora_view_controller_force_redraw(controller.get());
    EXPECT_TRUE(QTest::qWaitFor([&] { return calls > 0; }, 2000));
    // The callback is used up by the first frame, so a second redraw must leave the count at 1.
    // The short wait gives a stray second call time to show.
    kivora_view_controller_force_redraw(controller.get());
    QTest::qWait(20);
    EXPECT_EQ(calls, 1);
}

TEST(Engine, RegistrarsAreOnePerNameAndOfferWindowMessagesInOrder)
{
    Project project = makeProject(dataDir + QStringLiteral("/app.so"));
    Controller controller(kivora_view_controller_create(640, 480, project.get()));
    KivoraEngine* engine = kivora_view_controller_get_engine(controller.get());
    ASSERT_NE(engine, nullptr);
    KivoraPluginRegistrar* first = kivora_engine_get_plugin_registrar(engine, "first");
    KivoraPluginRegistrar* second = kivora_engine_get_plugin_registrar(engine, "second");
    EXPECT_EQ(kivora_engine_get_plugin_registrar(engine, "first"), first);
    EXPECT_NE(first, second);
    EXPECT_STREQ(kivora_plugin_registrar_get_name(second), "second");
    EXPECT_EQ(kivora_plugin_registrar_get_messenger(first), kivora_engine_get_messenger(engine));

    intptr_t result = 0;
    // With no delegate registered, a message is reported as unhandled.
    EXPECT_FALSE(kivora_engine_process_window_message(engine, nullptr, 7, 0, 0, &result));

    // Static, because the lambdas below become plain C function pointers and so can't capture a
    // local. It outlives the test run, hence the clear before use.
    static std::vector<int> asked;
    asked.clear();
    const auto handlesSeven
        = [](KivoraNativeWindow, uint32_t message, uintptr_t, intptr_t, intptr_t* out, void*) {
              asked.push_back(1);
              if (message != 7) {
                  return false;
              }
              *out = 42;
              return true;
          };
    const auto neverHandles
        = [](KivoraNativeWindow, uint32_t, uintptr_t, intptr_t, intptr_t*, void*) {
              asked.push_back(2);
              return false;
          };
    // The id is kept because removal needs it together with the registrar.
    const int id
        = kivora_plugin_registrar_add_window_message_delegate(first, handlesSeven, nullptr);
    kivora_plugin_registrar_add_window_message_delegate(second, neverHandles, nullptr);
    EXPECT_TRUE(kivora_engine_process_window_message(engine, nullptr, 7, 0, 0, &result));
    EXPECT_EQ(result, 42);
    EXPECT_EQ(asked, std::vector<int> { 1 }) << "a handled message goes no further";
    asked.clear();
    // Message 8 is declined by the first delegate, so the second is asked too, giving 1 then 2.
    EXPECT_FALSE(kivora_engine_process_window_message(engine, nullptr, 8, 0, 0, &result));
    EXPECT_EQ(asked, (std::vector<int> { 1, 2 }));

    kivora_plugin_registrar_remove_window_message_delegate(first, id);
    // Only the delegate that never handles is left, so message 7 is now unhandled.
    EXPECT_FALSE(kivora_engine_process_window_message(engine, nullptr, 7, 0, 0, &result));
}

TEST(Engine, PluginMessagesReachTheApplicationAndComeBackOnTheUiThread)
{
    Project project = makeProject(dataDir + QStringLiteral("/app.so"));
    Controller controller(kivora_view_controller_create(640, 480, project.get()));
    KivoraMessenger* messenger
        = kivora_engine_get_messenger(kivora_view_controller_get_engine(controller.get()));
    ASSERT_NE(messenger, nullptr);

    struct Reply {
        bool arrived = false;
        bool empty = false;
        std::string bytes;
        bool onUiThread = false;
    };
    // Converts to a C callback and gets its Reply through the user pointer, so that Reply must
    // stay alive until the answer arrives. Null data marks a message that nobody answered.
    const auto record = [](const uint8_t* data, size_t size, void* target) {
        auto* reply = static_cast<Reply*>(target);
        reply->arrived = true;
        reply->empty = data == nullptr;
        reply->bytes.assign(reinterpret_cast<const char*>(data), size);
        reply->onUiThread = QThread::currentThread() == qApp->thread();
    };

    Reply echoed;
    std::thread worker([&] {
        kivora_messenger_send(
            messenger, "test/app_echo", reinterpret_cast<const uint8_t*>("hi"), 2, record, &echoed);
    });
    // Joining ends the send before the flag is read. No events have been pumped on this thread
    // yet, so the reply can't have arrived.
    worker.join();
    EXPECT_FALSE(echoed.arrived) << "the reply never comes inside the call";
    // Waiting pumps the event loop, which is what delivers the reply on this thread.
    ASSERT_TRUE(QTest::qWaitFor([&] { return echoed.arrived; }, 2000));
    EXPECT_EQ(echoed.bytes, "echo:hi");
    EXPECT_TRUE(echoed.onUiThread);

    // A channel without a handler still gets its reply, so a sender isn't left waiting.
    Reply unanswered;
    kivora_messenger_send(messenger, "test/nobody", nullptr, 0, record, &unanswered);
    ASSERT_TRUE(QTest::qWaitFor([&] { return unanswered.arrived; }, 2000));
    EXPECT_TRUE(unanswered.empty);
}

TEST(EngineProject, KeepsPathsAndArgumentsAsGiven)
{
    Project project(
        kivora_project_create_w(L"data/engine_assets", L"data/icudtl.dat", L"data/app.so"));
    ASSERT_NE(project, nullptr);
    // A null entry keeps its place as an empty string, so the later indexes don't shift.
    const char* arguments[] = { "a", nullptr, "b c" };
    kivora_project_set_arguments(project.get(), 3, arguments);
    kivora_project_add_argument(project.get(), "x\0y", 3); // sized: the zero byte stays
    ASSERT_EQ(kivora_project_get_argument_count(project.get()), 4U);
    EXPECT_STREQ(kivora_project_get_argument(project.get(), 0), "a");
    EXPECT_STREQ(kivora_project_get_argument(project.get(), 1), "");
    EXPECT_STREQ(kivora_project_get_argument(project.get(), 2), "b c");
    // Three set plus one added gives indexes 0 to 3; index 4 is just past the end and yields null.
    EXPECT_EQ(kivora_project_get_argument(project.get(), 4), nullptr);
    // A null assets path yields no project at all.
    EXPECT_EQ(kivora_project_create(nullptr, "i", "a"), nullptr);

    // The wide-character form finds the library beside the executable like the narrow one.
    Controller controller(kivora_view_controller_create(320, 240, project.get()));
    EXPECT_NE(kivora_view_controller_get_view(controller.get()), nullptr);
}
