#pragma once

#include "method_channel.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

namespace kivora::plugins {

// "kivora/window_manager", on the window that holds the engine's view: ensureInitialized,
// waitUntilReadyToShow, isFullScreen, setFullScreen {isFullScreen}, isMaximized, unmaximize,
// isMinimized, restore, setMinimumSize {width, height} (logical pixels), setTitle {title},
// show, focus, isVisible.
class WindowManagerPlugin final : public QObject {
    Q_OBJECT

public:
    WindowManagerPlugin(KivoraMessenger* messenger, QWidget* view, QObject* parent = nullptr);

private:
    void handle(const MethodCall& call, const MethodResultPtr& result);

    QPointer<QWidget> view_;
    MethodChannel channel_;
};

} // namespace kivora::plugins
