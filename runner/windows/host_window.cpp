#include "host_window.h"

#include <kivora/plugin_list.h>

#include <cstdint>
#include <utility>

namespace kivora {

HostWindow::HostWindow(const EngineProject& project)
    : project_(project)
{
}

HostWindow::~HostWindow()
{
    // Ends the engine while the native window still exists; the base destructor destroys it.
    view_controller_.reset();
}

bool HostWindow::OnCreate()
{
    if (!Win32Window::OnCreate()) {
        return false;
    }

    // The window was created at the monitor's scale, so these are physical pixels.
    const RECT frame = GetClientBounds();
    view_controller_.reset(kivora_view_controller_create(
        frame.right - frame.left, frame.bottom - frame.top, project_.get()));
    KivoraEngine* engine = kivora_view_controller_get_engine(view_controller_.get());
    KivoraView* view = kivora_view_controller_get_view(view_controller_.get());
    if (!engine || !view) {
        return false;
    }

    RegisterAllPlugins(engine);
    AttachChildWindow(static_cast<HWND>(kivora_view_get_native_window(view)));

    // Shown only once there is something to show, so the user never sees an empty frame.
    kivora_engine_set_next_frame_callback(
        engine, [](void* self) { static_cast<HostWindow*>(self)->Show(); }, this);
    // The window is hidden, so nothing else would make the engine draw that first frame.
    kivora_view_controller_force_redraw(view_controller_.get());
    return true;
}

LRESULT HostWindow::MessageHandler(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept
{
    if (view_controller_) {
        KivoraEngine* engine = kivora_view_controller_get_engine(view_controller_.get());
        std::intptr_t result = 0;
        if (kivora_engine_process_window_message(
                engine, window, message, wparam, lparam, &result)) {
            return result;
        }
        if (message == WM_FONTCHANGE) {
            kivora_engine_reload_system_fonts(engine);
        }
    }
    return Win32Window::MessageHandler(window, message, wparam, lparam);
}

void HostWindow::OnDestroy()
{
    if (view_controller_) {
        // Cleared first, so messages sent while the engine stops go straight to the base class.
        auto controller = std::move(view_controller_);
        controller.reset();
    }
    Win32Window::OnDestroy();
}

void HostWindow::RegisterAllPlugins(KivoraEngine* engine)
{
#define KIVORA_REGISTER_PLUGIN(order, registrar_name, register_function, hosted)                   \
    register_function(kivora_engine_get_plugin_registrar(engine, registrar_name));
    KIVORA_PLUGIN_LIST(KIVORA_REGISTER_PLUGIN)
#undef KIVORA_REGISTER_PLUGIN
}

} // namespace kivora
