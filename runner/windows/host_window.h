#pragma once

#include "engine_project.h"
#include "win32_window.h"

#include <kivora/engine.h>

#include <memory>

namespace kivora {

// The main window: hosts the engine's view as its child window, registers the plugins with the
// engine and becomes visible once the engine has drawn its first frame.
class HostWindow : public Win32Window {
public:
    explicit HostWindow(const EngineProject& project);
    ~HostWindow() override;

    // Registers every plugin with the engine, in the fixed order of the plugin list.
    static void RegisterAllPlugins(KivoraEngine* engine);

protected:
    LRESULT MessageHandler(
        HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept override;
    bool OnCreate() override;
    void OnDestroy() override;

private:
    struct ReleaseController {
        void operator()(KivoraViewController* controller) const
        {
            kivora_view_controller_release(controller);
        }
    };

    EngineProject project_;
    std::unique_ptr<KivoraViewController, ReleaseController> view_controller_;
};

} // namespace kivora
