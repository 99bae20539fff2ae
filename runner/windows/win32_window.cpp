/*
 * Wraps one native window in an object and routes its messages to virtual methods. Create
 * registers the shared class if needed and makes the window; during that call WindowProc stores
 * the object pointer in the window, and from then on messages reach MessageHandler. OnCreate runs
 * after the native window exists, and Destroy calls OnDestroy before removing it. A count of live
 * objects decides when the class is unregistered, so objects must be created and destroyed on one
 * thread.
 */
#include "win32_window.h"

#include "system_calls.h"

#include <kivora/engine.h>

#include <cstdint>

namespace kivora {

namespace {

constexpr const wchar_t kWindowClassName[] = L"KIVORA_RUNNER_WINDOW";
constexpr int kAppIconResource = 101;
// DWMWA_USE_IMMERSIVE_DARK_MODE; older SDK headers do not name it.
constexpr DWORD kImmersiveDarkModeAttribute = 20;
constexpr const wchar_t kPersonalizeKey[]
    = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
constexpr const wchar_t kLightThemeValue[] = L"AppsUseLightTheme";

// Process-wide, touched only on the UI thread.
std::int32_t g_live_window_count = 0;
// Lets later windows skip registration; cleared again when the class is unregistered.
bool g_class_registered = false;

int Scale(int value, double scale)
{
    return static_cast<int>(value * scale);
}

// Has to be called while WM_NCCREATE is being handled, before the borders are first laid out.
void EnableNonClientScaling(HWND window)
{
    // Missing on older Windows; the window then simply has unscaled borders.
    HMODULE user32 = LoadLibraryA("User32.dll");
    if (!user32) {
        return;
    }
    using EnableNonClientDpiScalingFn = BOOL(WINAPI*)(HWND);
    auto enable = reinterpret_cast<EnableNonClientDpiScalingFn>(
        reinterpret_cast<void*>(GetProcAddress(user32, "EnableNonClientDpiScaling")));
    if (enable) {
        enable(window);
    }
    // Only gives back the reference taken above.
    FreeLibrary(user32);
}

} // namespace

Win32Window::Win32Window()
{
    // Counts objects, not native windows, so the class survives while an object without a window
    // may still call Create.
    ++g_live_window_count;
}

Win32Window::~Win32Window()
{
    // Lowered before Destroy, so the last object sees zero there and unregisters the class.
    --g_live_window_count;
    // The derived part is already gone, so this reaches the base OnDestroy; a derived class must
    // release its own content in its destructor.
    Destroy();
}

bool Win32Window::Create(const std::wstring& title, const Point& origin, const Size& size)
{
    Destroy();

    if (!g_class_registered) {
        WNDCLASSEXW window_class {};
        window_class.cbSize = sizeof(window_class);
        window_class.style = CS_HREDRAW | CS_VREDRAW;
        window_class.lpfnWndProc = WindowProc;
        window_class.hInstance = GetModuleHandleW(nullptr);
        window_class.hIcon = LoadIconW(window_class.hInstance, MAKEINTRESOURCEW(kAppIconResource));
        window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        window_class.lpszClassName = kWindowClassName;
        // A failed registration shows as a failed CreateWindowExW below.
        system::RegisterWindowClass(&window_class);
        g_class_registered = true;
    }

    const POINT target { origin.x, origin.y };
    // A point outside all monitors still yields the nearest one, so there is a DPI to scale by.
    HMONITOR monitor = MonitorFromPoint(target, MONITOR_DEFAULTTONEAREST);
    const double scale = kivora_get_monitor_dpi(monitor) / 96.0;

    // The last argument comes back in WM_NCCREATE, where WindowProc sets window_handle_ before
    // this call returns. At 144 DPI, origin 10, 10 and size 1280 x 720 become 15, 15 and 1920 x
    // 1080.
    HWND window = CreateWindowExW(0, kWindowClassName, title.c_str(), WS_OVERLAPPEDWINDOW,
        Scale(origin.x, scale), Scale(origin.y, scale), Scale(size.width, scale),
        Scale(size.height, scale), nullptr, nullptr, GetModuleHandleW(nullptr), this);
    if (!window) {
        return false;
    }

    ApplySystemTheme(window);
    // When this returns false the native window still exists, until Destroy or the destructor
    // removes it.
    return OnCreate();
}

bool Win32Window::Show()
{
    return ShowWindow(window_handle_, SW_SHOWNORMAL) != 0;
}

void Win32Window::Destroy()
{
    // May run twice for one window: DestroyWindow below sends WM_DESTROY, whose handler calls
    // Destroy again. Overrides must therefore tolerate a repeated call.
    OnDestroy();

    if (window_handle_) {
        DestroyWindow(window_handle_);
        window_handle_ = nullptr;
    }
    // Windows refuses to unregister a class that still has windows, so this comes after
    // DestroyWindow.
    if (g_live_window_count == 0) {
        system::UnregisterWindowClass(kWindowClassName, nullptr);
        g_class_registered = false;
    }
}

void Win32Window::AttachChildWindow(HWND content)
{
    child_content_ = content;
    SetParent(content, window_handle_);
    const RECT frame = GetClientBounds();
    MoveWindow(
        content, frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top, TRUE);
    // Keyboard input goes to the content, not to the frame around it.
    SetFocus(child_content_);
}

RECT Win32Window::GetClientBounds()
{
    RECT frame {};
    GetClientRect(window_handle_, &frame);
    return frame;
}

void Win32Window::SetQuitWhenClosed(bool quit_when_closed)
{
    quit_when_closed_ = quit_when_closed;
}

LRESULT Win32Window::MessageHandler(
    HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept
{
    switch (message) {
    case WM_DESTROY:
        // Cleared first, so the nested Destroy ends the content without calling DestroyWindow on a
        // window already being destroyed.
        window_handle_ = nullptr;
        Destroy();
        if (quit_when_closed_) {
            PostQuitMessage(0);
        }
        return 0;

    case WM_DPICHANGED: {
        // Windows proposes a rectangle for the new DPI; taking it changes the size, and WM_SIZE
        // then refits the child.
        const auto* suggested = reinterpret_cast<const RECT*>(lparam);
        SetWindowPos(window, nullptr, suggested->left, suggested->top,
            suggested->right - suggested->left, suggested->bottom - suggested->top,
            SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
    }

    case WM_SIZE: {
        const RECT frame = GetClientBounds();
        if (child_content_) {
            MoveWindow(child_content_, frame.left, frame.top, frame.right - frame.left,
                frame.bottom - frame.top, TRUE);
        }
        return 0;
    }

    case WM_ACTIVATE:
        if (child_content_) {
            SetFocus(child_content_);
        }
        return 0;

    case WM_DWMCOLORIZATIONCOLORCHANGED:
        ApplySystemTheme(window);
        return 0;

    default:
        return system::DefaultWindowProc(window, message, wparam, lparam);
    }
}

bool Win32Window::OnCreate()
{
    return true;
}

void Win32Window::OnDestroy() { }

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept
{
    // The first message that carries the object pointer. Messages sent before it find no pointer
    // and get default handling.
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
        auto* self = static_cast<Win32Window*>(create->lpCreateParams);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        EnableNonClientScaling(window);
        if (self) {
            self->window_handle_ = window;
        }
        // Default handling must still run here: it sets the title, and a zero result would cancel
        // the creation.
        return system::DefaultWindowProc(window, message, wparam, lparam);
    }
    if (auto* self = reinterpret_cast<Win32Window*>(GetWindowLongPtrW(window, GWLP_USERDATA))) {
        return self->MessageHandler(window, message, wparam, lparam);
    }
    return system::DefaultWindowProc(window, message, wparam, lparam);
}

void ApplySystemTheme(HWND window)
{
    DWORD light_theme = 0;
    DWORD size = sizeof(light_theme);
    const LSTATUS status = RegGetValueW(HKEY_CURRENT_USER, kPersonalizeKey, kLightThemeValue,
        RRF_RT_REG_DWORD, nullptr, &light_theme, &size);
    if (status != ERROR_SUCCESS) {
        return;
    }
    // The registry value states the light preference, so it is inverted: 0 gives TRUE for dark, 1
    // gives FALSE.
    const BOOL dark = light_theme == 0 ? TRUE : FALSE;
    system::SetWindowAttribute(window, kImmersiveDarkModeAttribute, &dark, sizeof(dark));
}

} // namespace kivora
