#pragma once

#include "method_channel.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <vector>

namespace kivora::plugins {

// "kivora/window_manager", on the window that holds the engine's view: ensureInitialized,
// waitUntilReadyToShow, isFullScreen, setFullScreen {isFullScreen}, isMaximized, unmaximize,
// isMinimized, restore, setMinimumSize {width, height} (logical pixels), setTitle {title},
// show, focus, isVisible. `show` and `focus` are answered at once and applied once the engine's
// view has drawn its first frame, so the first thing on screen is the application's view.
class WindowManagerPlugin final : public QObject {
    Q_OBJECT

public:
    WindowManagerPlugin(KivoraMessenger* messenger, QWidget* view, QObject* parent = nullptr);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The engine view's mark (see the engine's view).
    static constexpr const char* firstFrameProperty = "kivoraFirstFrameDrawn";

    void handle(const MethodCall& call, const MethodResultPtr& result);
    void whenFirstFrameDrawn(std::function<void()> action);

    QPointer<QWidget> view_;
    MethodChannel channel_;
    std::vector<std::function<void()>> deferred_;
    bool watching_ = false;
};

} // namespace kivora::plugins
