#pragma once

#include <windows.h>

#include <string>

namespace kivora {

// A top-level window scaled to its monitor's DPI, with the user's light or dark title bar and
// one child window that fills the client area. Derived classes build and end the content in
// OnCreate and OnDestroy.
class Win32Window {
public:
    struct Point {
        int x;
        int y;
    };
    struct Size {
        int width;
        int height;
    };

    Win32Window();
    virtual ~Win32Window();

    Win32Window(const Win32Window&) = delete;
    Win32Window& operator=(const Win32Window&) = delete;

    // Creates the window hidden; origin and size are logical units at 96 DPI. True when the
    // window exists and OnCreate succeeded.
    bool Create(const std::wstring& title, const Point& origin, const Size& size);

    // Shows the window in its normal state; true when it was visible before.
    bool Show();

    // Ends the content and the window; unregisters the class once no window object is left.
    void Destroy();

    // Makes `content` the child window that fills the client area.
    void AttachChildWindow(HWND content);

    RECT GetClientBounds();

    // When set, destroying the window ends the message loop.
    void SetQuitWhenClosed(bool quit_when_closed);

protected:
    virtual LRESULT MessageHandler(
        HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept;
    virtual bool OnCreate();
    virtual void OnDestroy();

private:
    friend LRESULT CALLBACK WindowProc(
        HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept;

    bool quit_when_closed_ = false;
    HWND window_handle_ = nullptr;
    HWND child_content_ = nullptr;
};

// The window procedure of the runner's window class.
LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept;

// Gives the window's title bar the user's app theme; leaves it alone when that cannot be read.
void ApplySystemTheme(HWND window);

} // namespace kivora
