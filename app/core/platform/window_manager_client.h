/*
 * Declares an asynchronous client for one window, whose state is asked for on each call and not
 * remembered here.
 */
#pragma once

#include "core/platform/method_channel_client.h"

#include <QSize>

namespace kivora {

// The application's main window.
class WindowManagerClient {
public:
    explicit WindowManagerClient(engine::AppMessenger* messenger = nullptr);

    QCoro::Task<void> ensureInitialized() const;
    QCoro::Task<void> waitUntilReadyToShow() const;
    QCoro::Task<bool> isFullScreen() const;
    QCoro::Task<void> setFullScreen(bool fullScreen) const;
    QCoro::Task<bool> isMaximized() const;
    QCoro::Task<void> unmaximize() const;
    QCoro::Task<bool> isMinimized() const;
    QCoro::Task<void> restore() const;
    // In logical pixels.
    QCoro::Task<void> setMinimumSize(QSize size) const;
    QCoro::Task<void> setTitle(QString title) const;
    QCoro::Task<void> show() const;
    QCoro::Task<void> focus() const;

private:
    QCoro::Task<bool> ask(QString method) const;
    // The default argument is an undefined CBOR value, which is what commands without parameters,
    // such as show(), pass to the channel.
    QCoro::Task<void> tell(QString method, QCborValue arguments = QCborValue()) const;

    // Shared by both helpers; the public methods reach it through ask() and tell() and do not call
    // it themselves.
    MethodChannelClient channel_;
};

} // namespace kivora
