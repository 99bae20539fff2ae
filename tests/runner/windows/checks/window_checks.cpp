// Checks of Win32Window and HostWindow that need more than one window object or direct calls,
// run under Wine with the test engine. The recording system calls log to KIVORA_TEST_LOG.

#include "check_support.h"

#include "engine_project.h"
#include "host_window.h"
#include "win32_window.h"

#include <windows.h>

#include <memory>
#include <string>

using namespace kivora;
using namespace kivora::test;

namespace {

// Drives window objects directly and compares what they report with what the system shows for
// windows found by title, and with the calls recorded in the log. wmain puts the log path into the
// environment before the first check runs. The checks share that path and one result tally, which
// decides the exit code. A check that reads the log clears it just before the action it judges, so
// old lines cannot count.
Results results;
std::wstring g_log;

Lines Log()
{
    return ReadLines(g_log);
}

void ClearLog()
{
    DeleteFileW(g_log.c_str());
}

// An empty name, which ClassOf gives for a missing window, counts as not registered. Checks for an
// unregistered class would then pass by themselves, so CheckClassLifetime also demands a name that
// is not empty.
bool ClassRegistered(const std::wstring& name)
{
    WNDCLASSEXW info {};
    info.cbSize = sizeof(info);
    return name.empty() ? false
                        : GetClassInfoExW(GetModuleHandleW(nullptr), name.c_str(), &info) != 0;
}

std::wstring ClassOf(HWND window)
{
    wchar_t name[128] = {};
    return window && GetClassNameW(window, name, 128) ? name : L"";
}

// Discards messages, without dispatching them, up to and including the first WM_QUIT. When there
// is none, the queue ends up empty and the code keeps the caller's value.
bool QuitPosted(WPARAM* code)
{
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            *code = message.wParam;
            return true;
        }
    }
    return false;
}

// Refuses in OnCreate, the step at which a native window already exists, so the check can look at
// what a failed Create leaves behind.
class RefusingWindow : public Win32Window {
protected:
    bool OnCreate() override { return false; }
};

// Exposes the message handler, to send messages when there is no native window.
class ProbedHostWindow : public HostWindow {
public:
    using HostWindow::HostWindow;
    LRESULT Send(UINT message) { return MessageHandler(nullptr, message, 0, 0); }
};

void CheckClassLifetime()
{
    const std::string group = "two window objects";
    ClearLog();
    auto first = std::make_unique<Win32Window>();
    auto second = std::make_unique<Win32Window>();
    const bool created = first->Create(L"first", { 0, 0 }, { 200, 100 })
        && second->Create(L"second", { 20, 20 }, { 200, 100 });
    results.Check(created, group, "both windows are created");
    // Taken while the first window lives; the name is needed for lookups after both windows are
    // gone.
    const std::wstring name = ClassOf(FindWindowW(nullptr, L"first"));
    results.Check(ClassOf(FindWindowW(nullptr, L"second")) == name && !name.empty(), group,
        "both use the runner's class");
    results.Check(Matching(Log(), "register_class").size() == 1, group,
        "the class is registered once", Join(Matching(Log(), "register_class")));

    first.reset();
    results.Check(FindWindowW(nullptr, L"first") == nullptr, group,
        "destroying an object destroys its window");
    results.Check(ClassRegistered(name), group, "the class stays while a window object lives");

    second.reset();
    results.Check(!ClassRegistered(name), group, "the last object unregisters the class");

    auto again = std::make_unique<Win32Window>();
    results.Check(again->Create(L"again", { 0, 0 }, { 200, 100 }), group,
        "a later window registers the class anew");
    again.reset();
    results.Check(!ClassRegistered(name), group, "and unregisters it at its end");
}

void CheckCreateAndShow()
{
    const std::string group = "create and show";
    Win32Window window;
    window.Create(L"one", { 0, 0 }, { 200, 100 });
    window.Create(L"two", { 0, 0 }, { 200, 100 });
    results.Check(FindWindowW(nullptr, L"one") == nullptr && FindWindowW(nullptr, L"two"), group,
        "a second Create replaces the first window");
    HWND native = FindWindowW(nullptr, L"two");
    results.Check(!IsWindowVisible(native), group, "created hidden");
    // The order matters: Show must run before the visibility query on its right. It returns the
    // earlier state, so the first call gives false and the next one true.
    results.Check(!window.Show() && IsWindowVisible(native), group,
        "Show shows it and reports it was hidden");
    results.Check(window.Show(), group, "Show reports a window that was visible");

    RefusingWindow refusing;
    results.Check(!refusing.Create(L"refused", { 0, 0 }, { 200, 100 }), group,
        "Create fails when OnCreate fails");
    HWND left = FindWindowW(nullptr, L"refused");
    results.Check(left && !IsWindowVisible(left), group, "the hidden window remains");
    refusing.Destroy();
    // Tests the saved handle while the object is still in scope, so it is Destroy and not the
    // destructor that ended the window.
    results.Check(!IsWindow(left), group, "until Destroy ends it");
}

void CheckQuitWhenClosed()
{
    struct Case {
        const char* what;
        bool quit_when_closed;
    };
    for (const Case& c : { Case { "closed with the quit flag posts quit code 0", true },
             Case { "closed without the quit flag posts no quit", false } }) {
        WPARAM code = 99;
        // A quit message left by a window closed earlier would otherwise be taken for this case's.
        QuitPosted(&code); // drain
        Win32Window window;
        window.Create(L"closing", { 0, 0 }, { 200, 100 });
        window.SetQuitWhenClosed(c.quit_when_closed);
        // Ends the native window behind the object's back, so the object learns of it only through
        // its messages.
        DestroyWindow(FindWindowW(nullptr, L"closing"));
        // Differs from the expected 0, so a code that was never written cannot pass.
        code = 99;
        const bool posted = QuitPosted(&code);
        results.Check(
            posted == c.quit_when_closed && (!posted || code == 0), "quit when closed", c.what);
    }
}

// Sends the same message in three states of one host object: before Create, with a window, and
// after its window is destroyed. WM_FONTCHANGE is 0x001D, which the recording default procedure
// logs as 0x001d.
void CheckHostFontChange()
{
    const std::string group = "host window WM_FONTCHANGE";
    EngineProject project(L"data");
    ProbedHostWindow host(project);

    ClearLog();
    host.Send(WM_FONTCHANGE);
    Lines log = Log();
    results.Check(!Has(log, "reload_fonts") && Has(log, "default_proc 0x001d"), group,
        "before the engine exists: only the base handler", Join(log));

    results.Check(
        host.Create(L"host", { 0, 0 }, { 300, 200 }), group, "the host window is created");
    ClearLog();
    host.Send(WM_FONTCHANGE);
    log = Log();
    results.Check(InOrder(log, { "reload_fonts", "default_proc 0x001d" }), group,
        "with the engine: fonts reloaded, then the base handler", Join(log));

    DestroyWindow(FindWindowW(nullptr, L"host"));
    ClearLog();
    host.Send(WM_FONTCHANGE);
    log = Log();
    results.Check(!Has(log, "reload_fonts") && Has(log, "default_proc 0x001d"), group,
        "after the window is destroyed: only the base handler", Join(log));
}

} // namespace

int wmain()
{
    g_log = FolderOfThisProgram() + L"\\logs\\window_checks.log";
    // The folder must exist before the first log line is written. If it is already there the call
    // fails, and the result is not needed.
    CreateDirectoryW((FolderOfThisProgram() + L"\\logs").c_str(), nullptr);
    SetEnvironmentVariableW(L"KIVORA_TEST_LOG", g_log.c_str());

    CheckClassLifetime();
    CheckCreateAndShow();
    CheckQuitWhenClosed();
    CheckHostFontChange();

    std::printf("%s: %d failed\n", results.failures() ? "FAILED" : "PASSED", results.failures());
    return results.failures() ? 1 : 0;
}
