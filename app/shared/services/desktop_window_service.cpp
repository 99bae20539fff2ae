/*
 * Drives the native window through a WindowManagerClient from coroutines: start-up undoes the
 * state the window was left in, sizes, titles and shows it full screen, then an application-wide
 * event filter turns F11 into toggles. Toggle requests are counted, and a single running loop
 * works the count off. Since the service may be deleted at a co_await, the coroutines hold a weak
 * pointer to it and share ownership of the client.
 */
#include "shared/services/desktop_window_service.h"

#include "core/platform/platform_exception.h"
#include "core/platform/window_manager_client.h"

#include <QCoreApplication>
#include <QDebug>
#include <QKeyEvent>
#include <QPointer>

namespace kivora {

namespace {

QString describe(const std::exception& e)
{
    if (const auto* platform = dynamic_cast<const PlatformException*>(&e)) {
        return platform->code();
    }
    return QString::fromUtf8(e.what());
}

} // namespace

DesktopWindowService::DesktopWindowService(
    std::shared_ptr<WindowManagerClient> client, QObject* parent)
    : QObject(parent)
    , client_(client ? std::move(client) : std::make_shared<WindowManagerClient>())
{
}

DesktopWindowService::~DesktopWindowService()
{
    // The singleton is a child of the application, which clears its instance pointer before
    // deleting its children, so that pointer can be null here.
    if (keyHandlerInstalled_ && QCoreApplication::instance() != nullptr) {
        QCoreApplication::instance()->removeEventFilter(this);
    }
}

DesktopWindowService& DesktopWindowService::instance()
{
    // The parent is fixed by the first call, so the application must exist by then to own the
    // service.
    static auto* service = new DesktopWindowService(nullptr, QCoreApplication::instance());
    return *service;
}

QCoro::Task<> DesktopWindowService::initialize()
{
    QPointer<DesktopWindowService> self(this);
    const std::shared_ptr<WindowManagerClient> wm = client_;
    try {
        co_await wm->ensureInitialized();
        co_await wm->waitUntilReadyToShow();
        const bool full = co_await wm->isFullScreen();
        if (full) {
            co_await wm->setFullScreen(false);
        }
        const bool maximized = co_await wm->isMaximized();
        if (maximized) {
            co_await wm->unmaximize();
        }
        const bool minimized = co_await wm->isMinimized();
        if (minimized) {
            co_await wm->restore();
        }
        co_await wm->setMinimumSize(QSize(minimumWidth, minimumHeight));
        co_await wm->setTitle(title);
        co_await wm->setFullScreen(true);
        co_await wm->show();
        co_await wm->focus();
    } catch (const std::exception& e) {
        qWarning().noquote() << "[DesktopWindowService] initialize failed:" << describe(e);
        // After a failure F11 stays without effect, and a later call may try the whole sequence
        // again.
        co_return;
    }
    if (self && !self->keyHandlerInstalled_ && QCoreApplication::instance() != nullptr) {
        QCoreApplication::instance()->installEventFilter(self);
        self->keyHandlerInstalled_ = true;
    }
}

QCoro::Task<> DesktopWindowService::toggleFullScreen()
{
    // Counted before the check, so a running loop picks the request up. Two quick presses: the
    // first starts the loop and takes the count back to 0, the second raises it to 1 and returns
    // at once, and the loop goes round again.
    ++pendingToggles_;
    if (toggling_) {
        co_return;
    }
    co_await runToggles();
}

QCoro::Task<> DesktopWindowService::runToggles()
{
    QPointer<DesktopWindowService> self(this);
    const std::shared_ptr<WindowManagerClient> wm = client_;
    toggling_ = true;
    while (self && self->pendingToggles_ > 0) {
        --self->pendingToggles_;
        // Caught inside the loop: a failed toggle is dropped, later ones still run, and toggling_
        // is cleared at the end.
        try {
            const bool full = co_await wm->isFullScreen();
            co_await wm->setFullScreen(!full);
        } catch (const std::exception& e) {
            qWarning().noquote() << "[DesktopWindowService] toggle failed:" << describe(e);
        }
    }
    if (self) {
        self->toggling_ = false;
    }
}

bool DesktopWindowService::eventFilter(QObject* watched, QEvent* event)
{
    // The first receiver of a press (the window, then its widgets) meets this filter first;
    // consuming it there keeps it from reaching the others, so one press toggles once. A held
    // key's repeats are consumed without toggling.
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_F11) {
            if (!key->isAutoRepeat()) {
                toggleFullScreen();
            }
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace kivora
