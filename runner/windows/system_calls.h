#pragma once

#include <windows.h>

#include <cstdio>

namespace kivora::system {

// The operating-system calls whose effect Wine does not show (console, debugger, DWM attribute,
// default message handling, class registration). The runner makes them only through these
// functions, so a test build can link a recording implementation in their place.
BOOL AttachParentConsole();
BOOL IsDebuggerAttached();
BOOL AllocateConsole();
// Reopens `stream` on `path`; true on success.
bool ReopenStream(std::FILE* stream, const char* path, const char* mode);
int DuplicateDescriptor(int from, int to);
HRESULT SetWindowAttribute(HWND window, DWORD attribute, const void* value, DWORD size);
LRESULT DefaultWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
ATOM RegisterWindowClass(const WNDCLASSEXW* window_class);
BOOL UnregisterWindowClass(const wchar_t* class_name, HINSTANCE instance);

} // namespace kivora::system
