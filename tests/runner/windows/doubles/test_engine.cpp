// A small engine for the runner's tests: its view is a plain Win32 child window, and every call
// the runner makes is written to the test log. Switches (environment):
//   KIVORA_TEST_ENGINE_FAIL_VIEW=1            the controller yields no view
//   KIVORA_TEST_ENGINE_FIRST_FRAME_DELAY_MS=N the first frame is withheld for N ms
//   KIVORA_TEST_ENGINE_HANDLES=0xMSG=R,...    top-level messages the engine handles, with results
//   KIVORA_TEST_ENGINE_SCRIPT=step,...        steps run on the UI thread after the first frame
//                                             (geometry, resize:W:H, dpi:D:X:Y:W:H, activate,
//                                             fontchange, send:MSG, theme:0|1|none, wait:MS, close)

#define KIVORA_ENGINE_BUILD
#include <kivora/engine.h>

#include "test_log.h"

#include <windows.h>
// After windows.h, which it needs.
#include <shellscalingapi.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using kivora::test::Env;
using kivora::test::Hex;
using kivora::test::Log;

// Plays the engine behind the C interface: a view controller owns the engine state and a child
// window, whose procedure turns posted messages and timers into frames and scripted steps. A
// redraw request posts a draw message or, when a delay is set, starts a timer that holds back the
// first frame. A finished frame runs the pending callback once, and the first one also starts the
// script. Steps then follow one another through posted messages, so the runner's message loop must
// be running. Script and handled messages are read from the environment when the controller is
// created, the delay at the redraw request.
struct KivoraProject {
    std::string assets;
    std::string icu_data;
    std::string app_library;
    std::string entry_point;
    std::vector<std::string> arguments;
};

// Gives callers a valid address to hold; the messenger functions below ignore its contents.
struct KivoraMessenger {
    int unused = 0;
};

struct KivoraPluginRegistrar {
    std::string name;
    // Points back without owning. The controller owns the engine, which owns the registrars, so
    // the pointer lasts as long as they do.
    KivoraViewController* controller = nullptr;
};

struct KivoraView {
    HWND window = nullptr;
};

struct KivoraEngine {
    KivoraViewController* controller = nullptr;
    // Holds at most one pending callback; setting another replaces it, and FrameDrawn clears it
    // before the call.
    KivoraVoidCallback next_frame = nullptr;
    void* next_frame_data = nullptr;
    KivoraMessenger messenger;
    // Keyed by plugin name. A registrar handed out stays valid until the controller is released.
    std::map<std::string, std::unique_ptr<KivoraPluginRegistrar>> registrars;
    // Maps a message number to the result the engine returns for it.
    std::map<uint32_t, intptr_t> handled;
};

struct KivoraViewController {
    std::unique_ptr<KivoraEngine> engine;
    // Stays null when creation of the view fails, so callers must check it before they use Root or
    // draw.
    std::unique_ptr<KivoraView> view;
    // Hidden first parent of the view, since a child window cannot be created without one. It
    // stays behind when the runner moves the view into its own window.
    HWND parking = nullptr;
    // Zero means the first frame is still due, which is when it may be withheld; reaching one
    // starts the script.
    int frames = 0;
    bool withholding = false;
    // Deadline in GetTickCount64 milliseconds, meaningful only while withholding is set.
    ULONGLONG withhold_until = 0;
    std::vector<std::string> script;
    size_t next_step = 0;
};

namespace {

constexpr UINT kDrawFrame = WM_APP + 100;
constexpr UINT kRunStep = WM_APP + 101;
constexpr UINT_PTR kWithholdTimer = 1;
constexpr UINT_PTR kWaitTimer = 2;
constexpr wchar_t kViewClass[] = L"KivoraTestEngineView";
constexpr wchar_t kParkingClass[] = L"KivoraTestEngineParking";

// With -1 as input length the count includes the terminator: "ab" gives 3, so the string gets 2
// characters and the second call writes the final zero onto the string's own. Null text or a
// failed conversion gives an empty string.
std::string Narrow(const wchar_t* text)
{
    if (!text) {
        return {};
    }
    const int length = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string out(length > 0 ? length - 1 : 0, '\0');
    if (length > 1) {
        WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), length, nullptr, nullptr);
    }
    return out;
}

// Drops empty parts, so "a,,b" gives two and empty text none. In a step this shifts the words:
// "resize::200" has two words and is not taken as a resize.
std::vector<std::string> Split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    std::stringstream stream(text);
    std::string part;
    while (std::getline(stream, part, separator)) {
        if (!part.empty()) {
            parts.push_back(part);
        }
    }
    return parts;
}

// Limits the log of offered messages to those a test can ask about; the constant flow of mouse and
// paint messages would bury them.
bool Watched(const KivoraEngine& engine, uint32_t message)
{
    return engine.handled.count(message) != 0 || message == WM_FONTCHANGE || message == WM_DESTROY
        || (message >= WM_APP && message < 0xC000);
}

// Climbs to the top-level window: the parking window at first, the runner's window once the view
// has been moved there. The view must exist.
HWND Root(KivoraViewController* controller)
{
    return GetAncestor(controller->view->window, GA_ROOT);
}

int Visible(HWND window)
{
    return IsWindowVisible(window) ? 1 : 0;
}

void LogGeometry(KivoraViewController* controller)
{
    HWND root = Root(controller);
    HWND child = controller->view->window;
    RECT window {};
    RECT client {};
    RECT content {};
    GetWindowRect(root, &window);
    GetClientRect(root, &client);
    GetWindowRect(child, &content);
    // Treats the rectangle as its two corner points and turns them from screen into client
    // coordinates of the root. A view that fills a client area of 300 by 200 thus logs as 0 0 300
    // 200.
    MapWindowPoints(HWND_DESKTOP, root, reinterpret_cast<POINT*>(&content), 2);
    Log("geometry window %ld %ld %ld %ld client %ld %ld child %ld %ld %ld %ld parent_is_root %d",
        window.left, window.top, window.right - window.left, window.bottom - window.top,
        client.right - client.left, client.bottom - client.top, content.left, content.top,
        content.right - content.left, content.bottom - content.top,
        GetParent(child) == root ? 1 : 0);
}

// Changes the real per-user setting, which outlasts the process. The word none deletes the value,
// so that a missing setting can be tested; text that is not a number writes 0.
void SetThemeValue(const std::string& value)
{
    const wchar_t* key = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
    if (value == "none") {
        RegDeleteKeyValueW(HKEY_CURRENT_USER, key, L"AppsUseLightTheme");
    } else {
        const DWORD data = static_cast<DWORD>(std::strtoul(value.c_str(), nullptr, 0));
        RegSetKeyValueW(
            HKEY_CURRENT_USER, key, L"AppsUseLightTheme", REG_DWORD, &data, sizeof(data));
    }
}

// Next posts the following step at once, Later leaves that to the wait timer, and Last ends the
// script even if steps remain.
enum class StepEnd { Next, Later, Last };

// One scripted step; says when the next one runs.
StepEnd RunStep(KivoraViewController* controller, const std::string& step)
{
    const std::vector<std::string> words = Split(step, ':');
    const std::string& name = words.empty() ? step : words[0];
    // Base 0 accepts decimal and 0x forms alike. A missing word gives 0.
    auto number = [&](size_t index) {
        return index < words.size() ? std::strtol(words[index].c_str(), nullptr, 0) : 0L;
    };
    HWND root = Root(controller);
    Log("step %s", step.c_str());
    if (name == "geometry") {
        LogGeometry(controller);
    } else if (name == "dpi" && words.size() == 6) {
        // Position and size become edges: dpi:144:10:20:300:200 gives left 10, top 20, right 310,
        // bottom 220. The local rectangle may be passed by address because SendMessageW returns
        // only after the message is handled.
        RECT suggested { number(2), number(3), number(2) + number(4), number(3) + number(5) };
        const WORD dpi = static_cast<WORD>(number(1));
        SendMessageW(
            root, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&suggested));
    } else if (name == "resize" && words.size() == 3) {
        SetWindowPos(
            root, nullptr, 0, 0, number(1), number(2), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    } else if (name == "activate") {
        // Puts the focus on the top-level window first, then logs whether the view has it before
        // and after the message. The two lines tell a focus change made while handling WM_ACTIVATE
        // from one that was there already.
        SetFocus(root);
        Log("focus_before child %d", GetFocus() == controller->view->window ? 1 : 0);
        SendMessageW(root, WM_ACTIVATE, WA_INACTIVE, 0);
        Log("focus child %d", GetFocus() == controller->view->window ? 1 : 0);
    } else if (name == "fontchange") {
        SendMessageW(root, WM_FONTCHANGE, 0, 0);
    } else if (name == "send" && words.size() == 2) {
        const UINT message = static_cast<UINT>(number(1));
        const LRESULT result = SendMessageW(root, message, 0, 0);
        Log("sent 0x%04x result %lld", message, static_cast<long long>(result));
    } else if (name == "theme" && words.size() == 2) {
        // The value must be in place before the message goes out, as a handler that reads the
        // setting would otherwise see the old one.
        SetThemeValue(words[1]);
        SendMessageW(root, WM_DWMCOLORIZATIONCOLORCHANGED, 0, 0);
    } else if (name == "wait" && words.size() == 2) {
        // Timers repeat, so ViewProc stops this one at its first tick and then posts the next
        // step.
        SetTimer(controller->view->window, kWaitTimer, static_cast<UINT>(number(1)), nullptr);
        return StepEnd::Later;
    } else if (name == "close") {
        // Posted rather than sent, so this step returns before the close is handled. Closing
        // inside the step could release the controller while it is still in use.
        PostMessageW(root, WM_CLOSE, 0, 0);
        return StepEnd::Last;
    } else {
        // Known names with the wrong number of words end here as well, and the script goes on.
        Log("unknown_step %s", step.c_str());
    }
    return StepEnd::Next;
}

void FrameDrawn(KivoraViewController* controller)
{
    ++controller->frames;
    HWND root = Root(controller);
    Log("frame %d root_visible %d", controller->frames, Visible(root));
    KivoraEngine& engine = *controller->engine;
    // Copied and cleared before the call, so the callback runs once and may set a new one without
    // having it wiped afterwards. The visibility logged on either side shows whether the callback
    // showed the window.
    if (KivoraVoidCallback callback = engine.next_frame) {
        void* data = engine.next_frame_data;
        engine.next_frame = nullptr;
        engine.next_frame_data = nullptr;
        callback(data);
        Log("frame_callback_ran root_visible %d", Visible(root));
    }
    // Only the first frame starts the script; a start from later frames would run two chains of
    // steps through the same index. Posting lets this frame finish first.
    if (controller->frames == 1 && !controller->script.empty()) {
        PostMessageW(controller->view->window, kRunStep, 0, 0);
    }
}

void DrawFrame(KivoraViewController* controller)
{
    HWND window = controller->view->window;
    RECT area {};
    GetClientRect(window, &area);
    HDC dc = GetDC(window);
    FillRect(dc, &area, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    ReleaseDC(window, dc);
    FrameDrawn(controller);
}

LRESULT CALLBACK ViewProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    auto* controller
        = reinterpret_cast<KivoraViewController*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    // The pointer is missing while the window is being created and again during release, so those
    // messages get default handling.
    if (!controller) {
        return DefWindowProcW(window, message, wparam, lparam);
    }
    switch (message) {
    case kDrawFrame:
        // A redraw requested while the first frame is held back is dropped here; the timer draws
        // in its place.
        if (controller->withholding) {
            return 0;
        }
        DrawFrame(controller);
        return 0;
    case WM_TIMER:
        if (wparam == kWaitTimer) {
            KillTimer(window, kWaitTimer);
            PostMessageW(window, kRunStep, 0, 0);
        }
        if (wparam == kWithholdTimer) {
            // Logged on each tick, as evidence of whether the runner keeps its window hidden while
            // no frame has come.
            Log("withheld root_visible %d", Visible(Root(controller)));
            // The frame comes at the first tick past the deadline: with a delay of 250 ms and
            // ticks about every 100 ms, that is around 300 ms.
            if (GetTickCount64() >= controller->withhold_until) {
                KillTimer(window, kWithholdTimer);
                // Cleared before drawing, so redraws and paints that follow the first frame count
                // again.
                controller->withholding = false;
                DrawFrame(controller);
            }
        }
        return 0;
    case kRunStep:
        // The size test guards the index, and the index moves on before the step runs. A message
        // that arrives after the last step does nothing.
        if (controller->next_step < controller->script.size()
            && RunStep(controller, controller->script[controller->next_step++]) == StepEnd::Next) {
            // Going through the queue instead of a loop lets messages caused by one step be
            // handled before the next.
            PostMessageW(window, kRunStep, 0, 0);
        }
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT paint;
        // Painting happens even while frames are withheld, because BeginPaint marks the area as
        // valid; without it WM_PAINT would keep coming. Only the count as a frame is held back, so
        // a paint can also be the first frame.
        HDC dc = BeginPaint(window, &paint);
        FillRect(dc, &paint.rcPaint, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        EndPaint(window, &paint);
        if (!controller->withholding) {
            FrameDrawn(controller);
        }
        return 0;
    }
    default:
        return DefWindowProcW(window, message, wparam, lparam);
    }
}

// Finds the module that contains this function, be it a library or the program, so the window
// classes belong to it. The reference count is left alone, and the handle needs no release.
HINSTANCE ThisModule()
{
    HMODULE module = nullptr;
    GetModuleHandleExW(
        GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
        reinterpret_cast<LPCWSTR>(&ThisModule), &module);
    return module;
}

void RegisterClasses()
{
    // Further controllers in the same process reuse the classes, since registering the same name
    // again would fail.
    static bool registered = false;
    if (registered) {
        return;
    }
    WNDCLASSEXW view {};
    view.cbSize = sizeof(view);
    view.lpfnWndProc = ViewProc;
    view.hInstance = ThisModule();
    view.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    view.lpszClassName = kViewClass;
    RegisterClassExW(&view);
    WNDCLASSEXW parking {};
    parking.cbSize = sizeof(parking);
    parking.lpfnWndProc = DefWindowProcW;
    parking.hInstance = ThisModule();
    parking.lpszClassName = kParkingClass;
    RegisterClassExW(&parking);
    registered = true;
}

// An entry without a result gets 0, and a repeated message keeps its last result. For example,
// "0x1a=5,0x20" gives 26 with 5 and 32 with 0.
std::map<uint32_t, intptr_t> ParseHandled(const std::string& text)
{
    std::map<uint32_t, intptr_t> handled;
    for (const std::string& entry : Split(text, ',')) {
        const std::vector<std::string> pair = Split(entry, '=');
        if (!pair.empty()) {
            handled[static_cast<uint32_t>(std::strtoul(pair[0].c_str(), nullptr, 0))]
                = pair.size() > 1 ? std::strtoll(pair[1].c_str(), nullptr, 0) : 0;
        }
    }
    return handled;
}

} // namespace

extern "C" {

KivoraProject* kivora_project_create(
    const char* assets_path, const char* icu_data_path, const char* app_library_path)
{
    if (!assets_path || !icu_data_path || !app_library_path) {
        return nullptr;
    }
    Log("project_create %s %s %s", assets_path, icu_data_path, app_library_path);
    return new KivoraProject { assets_path, icu_data_path, app_library_path, {}, {} };
}

// Logs the converted text in the same form as the narrow variant, so a test need not know which
// one was called.
KivoraProject* kivora_project_create_w(
    const wchar_t* assets_path, const wchar_t* icu_data_path, const wchar_t* app_library_path)
{
    if (!assets_path || !icu_data_path || !app_library_path) {
        return nullptr;
    }
    auto* project = new KivoraProject { Narrow(assets_path), Narrow(icu_data_path),
        Narrow(app_library_path), {}, {} };
    Log("project_create %s %s %s", project->assets.c_str(), project->icu_data.c_str(),
        project->app_library.c_str());
    return project;
}

// Makes an independent copy, which needs its own kivora_project_release.
KivoraProject* kivora_project_copy(const KivoraProject* project)
{
    return project ? new KivoraProject(*project) : nullptr;
}

void kivora_project_release(KivoraProject* project)
{
    delete project;
}

void kivora_project_set_entry_point(KivoraProject* project, const char* name)
{
    if (project) {
        project->entry_point = name ? name : "";
        Log("project_entry_point %s", Hex(project->entry_point).c_str());
    }
}

// Replaces the whole list, whereas kivora_project_add_argument appends to it. A null entry becomes
// an empty argument and keeps its position.
void kivora_project_set_arguments(
    KivoraProject* project, size_t count, const char* const* arguments)
{
    if (!project) {
        return;
    }
    project->arguments.clear();
    for (size_t i = 0; i < count; ++i) {
        project->arguments.emplace_back(arguments[i] ? arguments[i] : "");
    }
}

// The length comes from the caller, so the text needs no terminator.
void kivora_project_add_argument(KivoraProject* project, const char* argument, size_t size)
{
    if (project) {
        project->arguments.emplace_back(argument ? std::string(argument, size) : std::string());
    }
}

size_t kivora_project_get_argument_count(const KivoraProject* project)
{
    return project ? project->arguments.size() : 0;
}

// The pointer leads into the project's own string and holds only until the arguments change or the
// project is released.
const char* kivora_project_get_argument(const KivoraProject* project, size_t index)
{
    if (!project || index >= project->arguments.size()) {
        return nullptr;
    }
    return project->arguments[index].c_str();
}

// A null project or a negative size gives null. A view that cannot be made still gives a
// controller, and the caller sees the failure as a null view.
KivoraViewController* kivora_view_controller_create(
    int width, int height, const KivoraProject* project)
{
    if (!project || width < 0 || height < 0) {
        return nullptr;
    }
    Log("controller_create %d %d arguments %zu", width, height, project->arguments.size());
    for (size_t i = 0; i < project->arguments.size(); ++i) {
        Log("argument %zu %s", i, Hex(project->arguments[i]).c_str());
    }

    auto controller = std::make_unique<KivoraViewController>();
    controller->engine = std::make_unique<KivoraEngine>();
    controller->engine->controller = controller.get();
    controller->engine->handled = ParseHandled(Env("KIVORA_TEST_ENGINE_HANDLES"));
    controller->script = Split(Env("KIVORA_TEST_ENGINE_SCRIPT"), ',');

    if (Env("KIVORA_TEST_ENGINE_FAIL_VIEW") == "1") {
        std::fputs("test engine: the view cannot be created\n", stderr);
        Log("view_failed");
        return controller.release();
    }

    RegisterClasses();
    controller->parking = CreateWindowExW(
        0, kParkingClass, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, ThisModule(), nullptr);
    HWND view = CreateWindowExW(0, kViewClass, L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0, 0,
        width, height, controller->parking, nullptr, ThisModule(), nullptr);
    if (!view) {
        Log("view_failed");
        return controller.release();
    }
    // From here on ViewProc reaches the controller. The view is filled in before any message loop
    // runs again, as the handlers use it unchecked.
    SetWindowLongPtrW(view, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(controller.get()));
    controller->view = std::make_unique<KivoraView>();
    controller->view->window = view;
    Log("view_created");
    return controller.release();
}

void kivora_view_controller_release(KivoraViewController* controller)
{
    if (!controller) {
        return;
    }
    Log("controller_release");
    if (controller->view) {
        // Detached first, so the messages sent during destruction no longer reach the controller.
        SetWindowLongPtrW(controller->view->window, GWLP_USERDATA, 0);
        DestroyWindow(controller->view->window);
    }
    // Destroyed separately from the view, which may have moved to another parent by now.
    if (controller->parking) {
        DestroyWindow(controller->parking);
    }
    delete controller;
}

KivoraEngine* kivora_view_controller_get_engine(KivoraViewController* controller)
{
    return controller ? controller->engine.get() : nullptr;
}

KivoraView* kivora_view_controller_get_view(KivoraViewController* controller)
{
    return controller ? controller->view.get() : nullptr;
}

void kivora_view_controller_force_redraw(KivoraViewController* controller)
{
    if (!controller || !controller->view) {
        return;
    }
    Log("force_redraw");
    const long delay
        = std::strtol(Env("KIVORA_TEST_ENGINE_FIRST_FRAME_DELAY_MS").c_str(), nullptr, 10);
    // Holds back only the first frame and starts the timer once. A further request in that time is
    // posted below and dropped by ViewProc.
    if (controller->frames == 0 && delay > 0 && !controller->withholding) {
        controller->withholding = true;
        controller->withhold_until = GetTickCount64() + static_cast<ULONGLONG>(delay);
        SetTimer(controller->view->window, kWithholdTimer, 100, nullptr);
        Log("frame_withheld %ld", delay);
        return;
    }
    // Posted, so the caller gets control back before the frame is drawn and its callback runs.
    PostMessageW(controller->view->window, kDrawFrame, 0, 0);
}

KivoraNativeWindow kivora_view_get_native_window(KivoraView* view)
{
    return view ? view->window : nullptr;
}

void kivora_engine_set_next_frame_callback(
    KivoraEngine* engine, KivoraVoidCallback callback, void* user_data)
{
    if (engine) {
        Log("set_next_frame_callback");
        engine->next_frame = callback;
        engine->next_frame_data = user_data;
    }
}

// Claims only the messages listed in the environment and returns their fixed results; window and
// parameters play no part. The offer is logged before the lookup, so a test also sees watched
// messages that were declined.
bool kivora_engine_process_window_message(KivoraEngine* engine, KivoraNativeWindow,
    uint32_t message, uintptr_t, intptr_t, intptr_t* result)
{
    if (!engine) {
        return false;
    }
    if (Watched(*engine, message)) {
        Log("offer 0x%04x", message);
    }
    const auto handled = engine->handled.find(message);
    if (handled == engine->handled.end()) {
        return false;
    }
    Log("handled 0x%04x result %lld", message, static_cast<long long>(handled->second));
    if (result) {
        *result = handled->second;
    }
    return true;
}

void kivora_engine_reload_system_fonts(KivoraEngine* engine)
{
    if (engine) {
        Log("reload_fonts");
    }
}

KivoraPluginRegistrar* kivora_engine_get_plugin_registrar(
    KivoraEngine* engine, const char* plugin_name)
{
    if (!engine || !plugin_name) {
        return nullptr;
    }
    Log("registrar %s", plugin_name);
    // The lookup inserts an empty slot for a new name, which is filled below. Asking again for
    // that name returns the same registrar.
    auto& registrar = engine->registrars[plugin_name];
    if (!registrar) {
        registrar = std::make_unique<KivoraPluginRegistrar>();
        registrar->name = plugin_name;
        registrar->controller = engine->controller;
    }
    return registrar.get();
}

KivoraMessenger* kivora_engine_get_messenger(KivoraEngine* engine)
{
    return engine ? &engine->messenger : nullptr;
}

KivoraMessenger* kivora_plugin_registrar_get_messenger(KivoraPluginRegistrar* registrar)
{
    return registrar ? &registrar->controller->engine->messenger : nullptr;
}

KivoraView* kivora_plugin_registrar_get_view(KivoraPluginRegistrar* registrar)
{
    return registrar ? registrar->controller->view.get() : nullptr;
}

// Gives readable text for a null registrar, so plugins can pass the result straight to a %s
// format.
const char* kivora_plugin_registrar_get_name(KivoraPluginRegistrar* registrar)
{
    return registrar ? registrar->name.c_str() : "(none)";
}

int kivora_plugin_registrar_add_window_message_delegate(
    KivoraPluginRegistrar*, KivoraWindowMessageDelegate, void*)
{
    return 0;
}

void kivora_plugin_registrar_remove_window_message_delegate(KivoraPluginRegistrar*, int) { }

// Reports that nothing was sent and leaves the reply callback uncalled.
bool kivora_messenger_send(
    KivoraMessenger*, const char*, const uint8_t*, size_t, KivoraBinaryReply, void*)
{
    return false;
}

void kivora_messenger_set_message_handler(
    KivoraMessenger*, const char*, KivoraMessageHandler, void*)
{
}

bool kivora_messenger_send_response(
    KivoraMessenger*, KivoraMessageResponseHandle*, const uint8_t*, size_t)
{
    return false;
}

unsigned int kivora_get_monitor_dpi(KivoraMonitor monitor)
{
    UINT dpi_x = 0;
    UINT dpi_y = 0;
    // A failed query or a zero falls back to 96, the Windows value for 100 percent scaling.
    if (FAILED(GetDpiForMonitor(static_cast<HMONITOR>(monitor), MDT_EFFECTIVE_DPI, &dpi_x, &dpi_y))
        || dpi_x == 0) {
        dpi_x = 96;
    }
    Log("monitor_dpi %u", dpi_x);
    return dpi_x;
}

void kivora_resync_output_streams(void)
{
    Log("resync_output_streams");
}

} // extern "C"
