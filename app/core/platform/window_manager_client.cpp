/*
 * Forwards window commands and questions over the "kivora/window_manager" channel. Questions go
 * through ask(), which reduces the reply to a bool, and commands go through tell(), which drops
 * the reply and so signals completion alone. The public methods are not coroutines themselves:
 * they build the arguments and hand back the helper's task, so a caller awaits the channel call
 * directly.
 */
#include "core/platform/window_manager_client.h"

#include <QCborMap>

namespace kivora {

WindowManagerClient::WindowManagerClient(engine::AppMessenger* messenger)
    : channel_(QString::fromLatin1("kivora/window_manager"), messenger)
{
}

// A reply that is not a boolean reads as false, so "not full screen" and "no usable answer" look
// the same to the caller.
QCoro::Task<bool> WindowManagerClient::ask(QString method) const
{
    co_return (co_await channel_.invoke(method)).toBool();
}

// Both parameters are taken by value because the coroutine may outlive the caller's temporaries,
// such as the map built in setMinimumSize().
QCoro::Task<void> WindowManagerClient::tell(QString method, QCborValue arguments) const
{
    co_await channel_.invoke(method, arguments);
}

QCoro::Task<void> WindowManagerClient::ensureInitialized() const
{
    return tell(QString::fromLatin1("ensureInitialized"));
}

QCoro::Task<void> WindowManagerClient::waitUntilReadyToShow() const
{
    return tell(QString::fromLatin1("waitUntilReadyToShow"));
}

QCoro::Task<bool> WindowManagerClient::isFullScreen() const
{
    return ask(QString::fromLatin1("isFullScreen"));
}

QCoro::Task<void> WindowManagerClient::setFullScreen(bool fullScreen) const
{
    return tell(QString::fromLatin1("setFullScreen"),
        QCborMap { { QString::fromLatin1("isFullScreen"), fullScreen } });
}

QCoro::Task<bool> WindowManagerClient::isMaximized() const
{
    return ask(QString::fromLatin1("isMaximized"));
}

QCoro::Task<void> WindowManagerClient::unmaximize() const
{
    return tell(QString::fromLatin1("unmaximize"));
}

QCoro::Task<bool> WindowManagerClient::isMinimized() const
{
    return ask(QString::fromLatin1("isMinimized"));
}

QCoro::Task<void> WindowManagerClient::restore() const
{
    return tell(QString::fromLatin1("restore"));
}

QCoro::Task<void> WindowManagerClient::setMinimumSize(QSize size) const
{
    return tell(QString::fromLatin1("setMinimumSize"),
        QCborMap { { QString::fromLatin1("width"), size.width() },
            { QString::fromLatin1("height"), size.height() } });
}

QCoro::Task<void> WindowManagerClient::setTitle(QString title) const
{
    return tell(
        QString::fromLatin1("setTitle"), QCborMap { { QString::fromLatin1("title"), title } });
}

QCoro::Task<void> WindowManagerClient::show() const
{
    return tell(QString::fromLatin1("show"));
}

QCoro::Task<void> WindowManagerClient::focus() const
{
    return tell(QString::fromLatin1("focus"));
}

} // namespace kivora
