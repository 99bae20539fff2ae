/*
 * Forwards each call straight to Windows or the C runtime without added checks, so callers get the
 * native result and handle failure themselves; stream reopening alone turns its error code into a
 * bool.
 */
#include "system_calls.h"

#include <dwmapi.h>
#include <io.h>

namespace kivora::system {

BOOL AttachParentConsole()
{
    // Fails when the process already has a console or its parent has none.
    return ::AttachConsole(ATTACH_PARENT_PROCESS);
}

BOOL IsDebuggerAttached()
{
    return ::IsDebuggerPresent();
}

BOOL AllocateConsole()
{
    return ::AllocConsole();
}

bool ReopenStream(std::FILE* stream, const char* path, const char* mode)
{
    // Required by freopen_s but not needed afterwards, since callers keep using the stream they
    // passed.
    std::FILE* reopened = nullptr;
    return ::freopen_s(&reopened, path, mode, stream) == 0;
}

int DuplicateDescriptor(int from, int to)
{
    return ::_dup2(from, to);
}

HRESULT SetWindowAttribute(HWND window, DWORD attribute, const void* value, DWORD size)
{
    return ::DwmSetWindowAttribute(window, attribute, value, size);
}

LRESULT DefaultWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    return ::DefWindowProcW(window, message, wparam, lparam);
}

ATOM RegisterWindowClass(const WNDCLASSEXW* window_class)
{
    return ::RegisterClassExW(window_class);
}

BOOL UnregisterWindowClass(const wchar_t* class_name, HINSTANCE instance)
{
    return ::UnregisterClassW(class_name, instance);
}

} // namespace kivora::system
