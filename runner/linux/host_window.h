#pragma once

#include "engine_project.h"
#include "kivora/engine.h"
#include "top_level_window.h"

#include <functional>

namespace kivora::runner {

// The main window: its content is the engine's view. Shown once the engine has drawn its first
// frame; every event is offered to the engine first; the engine stops when the window goes.
class HostWindow final : public TopLevelWindow {
    Q_OBJECT

public:
    using PluginRegistrant = std::function<void(KivoraEngine* engine)>;

    explicit HostWindow(EngineProject project, PluginRegistrant registrant = registerPlugins);
    ~HostWindow() override;

    static void registerPlugins(KivoraEngine* engine);

protected:
    bool onCreate() override;
    void onDestroy() override;
    bool messageHandler(QEvent* event) override;

private:
    void releaseController();
    void watchFontFolders();

    EngineProject project_;
    PluginRegistrant registrant_;
    KivoraViewController* controller_ = nullptr;
};

} // namespace kivora::runner
