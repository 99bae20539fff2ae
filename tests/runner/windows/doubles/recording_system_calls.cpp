// The runner's system calls for tests: each call is logged, and the console and debugger calls
// can be answered from the environment instead of the system, since Wine cannot show them:
//   KIVORA_PROBE_PARENT_CONSOLE=0|1  KIVORA_PROBE_DEBUGGER=0|1  KIVORA_PROBE_ALLOC_CONSOLE=0|1
//   KIVORA_PROBE_REOPEN_FAILS=stdout|stderr|both (only with a faked console)
#include "system_calls.h"

#include "test_log.h"

#include <dwmapi.h>
#include <io.h>

#include <string>

namespace kivora::system {

namespace {

using test::Env;
using test::Log;

// The faked answer when the variable is set, otherwise the real call.
template <typename Call> BOOL Answer(const char* variable, Call call)
{
    // Only the exact text 1 fakes success: 0, yes or true all give FALSE, and an empty value leads
    // to the real call.
    const std::string faked = Env(variable);
    return faked.empty() ? call() : (faked == "1" ? TRUE : FALSE);
}

// Keeps routine traffic out of the log. Besides font changes it admits the application range from
// WM_APP (0x8000) to 0xBFFF; registered messages start at 0xC000.
bool Watched(UINT message)
{
    return message == WM_FONTCHANGE || (message >= WM_APP && message < 0xC000);
}

} // namespace

BOOL AttachParentConsole()
{
    const BOOL attached = Answer(
        "KIVORA_PROBE_PARENT_CONSOLE", [] { return ::AttachConsole(ATTACH_PARENT_PROCESS); });
    Log("attach_parent_console %d", attached ? 1 : 0);
    return attached;
}

BOOL IsDebuggerAttached()
{
    const BOOL present = Answer("KIVORA_PROBE_DEBUGGER", [] { return ::IsDebuggerPresent(); });
    Log("is_debugger_present %d", present ? 1 : 0);
    return present;
}

BOOL AllocateConsole()
{
    const BOOL allocated = Answer("KIVORA_PROBE_ALLOC_CONSOLE", [] { return ::AllocConsole(); });
    Log("alloc_console %d", allocated ? 1 : 0);
    return allocated;
}

// The console variable decides here too: once it is set, even to 0, the stream is left alone and
// the result is made up. With KIVORA_PROBE_REOPEN_FAILS=stderr, stdout reports success and stderr
// failure.
bool ReopenStream(std::FILE* stream, const char* path, const char* mode)
{
    const char* name = stream == stdout ? "stdout" : (stream == stderr ? "stderr" : "other");
    bool reopened = false;
    if (Env("KIVORA_PROBE_ALLOC_CONSOLE").empty()) {
        // freopen_s requires a place for the stream pointer, but only its zero return for success
        // is used.
        std::FILE* result = nullptr;
        reopened = ::freopen_s(&result, path, mode, stream) == 0;
    } else {
        const std::string fails = Env("KIVORA_PROBE_REOPEN_FAILS");
        reopened = !(fails == "both" || fails == name);
    }
    Log("reopen %s %s %s %d", name, path, mode, reopened ? 1 : 0);
    return reopened;
}

int DuplicateDescriptor(int from, int to)
{
    Log("duplicate_descriptor %d %d", from, to);
    // With a faked console the descriptors stay as they are, and 0 is what _dup2 returns on
    // success.
    return Env("KIVORA_PROBE_ALLOC_CONSOLE").empty() ? ::_dup2(from, to) : 0;
}

HRESULT SetWindowAttribute(HWND window, DWORD attribute, const void* value, DWORD size)
{
    // The value is read as a BOOL only when the size matches, so a smaller buffer is not read past
    // its end. Other sizes log -1, yet the call itself passes them on unchanged.
    const BOOL flag = size == sizeof(BOOL) ? *static_cast<const BOOL*>(value) : -1;
    Log("dwm_attribute %lu %d size %lu", attribute, flag, size);
    return ::DwmSetWindowAttribute(window, attribute, value, size);
}

LRESULT DefaultWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    // Logged before the default handling, so the line comes ahead of anything that handling
    // causes.
    if (Watched(message)) {
        Log("default_proc 0x%04x", message);
    }
    return ::DefWindowProcW(window, message, wparam, lparam);
}

ATOM RegisterWindowClass(const WNDCLASSEXW* window_class)
{
    const ATOM atom = ::RegisterClassExW(window_class);
    Log("register_class %d", atom != 0 ? 1 : 0);
    return atom;
}

BOOL UnregisterWindowClass(const wchar_t* class_name, HINSTANCE instance)
{
    const BOOL unregistered = ::UnregisterClassW(class_name, instance);
    Log("unregister_class %d", unregistered ? 1 : 0);
    return unregistered;
}

} // namespace kivora::system
