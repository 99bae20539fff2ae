/*
 * Translates calls on the window manager channel into operations on the top-level window around
 * the engine's view. The window is looked up for each call and never stored. Most operations run
 * before their reply, but show and focus reply first and then go through whenFirstFrameDrawn,
 * which runs them at once or queues them. The event filter watches the view's first-frame property
 * and runs the queue in arrival order when it turns true.
 */
#include "window_manager_plugin.h"

#include "kivora/plugin_list.h"
#include "plugin_owner.h"

#include <QCborMap>
#include <QEvent>

namespace kivora::plugins {

WindowManagerPlugin::WindowManagerPlugin(KivoraMessenger* messenger, QWidget* view, QObject* parent)
    : QObject(parent)
    , view_(view)
    , channel_(messenger, QStringLiteral("kivora/window_manager"))
{
    channel_.setMethodCallHandler(
        [this](const MethodCall& call, MethodResultPtr result) { handle(call, result); });
}

void WindowManagerPlugin::handle(const MethodCall& call, const MethodResultPtr& result)
{
    // The view is placed in the host's window after registration: find the window per call.
    QWidget* window = view_ ? view_->window() : nullptr;
    if (window == nullptr) {
        result->error(QStringLiteral("no-window"), QStringLiteral("There is no window."));
        return;
    }
    const QCborMap args = call.arguments.toMap();
    const QString& method = call.method;
    if (method == QLatin1String("ensureInitialized")
        || method == QLatin1String("waitUntilReadyToShow")) {
        // Nothing is awaited here: the waiting for the first frame is done by show and focus.
        result->success();
    } else if (method == QLatin1String("isFullScreen")) {
        result->success(window->isFullScreen());
    } else if (method == QLatin1String("setFullScreen")) {
        const bool full = args.value(QStringLiteral("isFullScreen")).toBool();
        // Just the full-screen bit changes, so the other states survive: a maximized window
        // becomes maximized plus full screen, and leaving full screen gives back a maximized one.
        window->setWindowState(full ? (window->windowState() | Qt::WindowFullScreen)
                                    : (window->windowState() & ~Qt::WindowFullScreen));
        result->success();
    } else if (method == QLatin1String("isMaximized")) {
        result->success(window->isMaximized());
    } else if (method == QLatin1String("unmaximize")) {
        window->setWindowState(window->windowState() & ~Qt::WindowMaximized);
        result->success();
    } else if (method == QLatin1String("isMinimized")) {
        result->success(window->isMinimized());
    } else if (method == QLatin1String("restore")) {
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
        result->success();
    } else if (method == QLatin1String("setMinimumSize")) {
        const qint64 width = args.value(QStringLiteral("width")).toInteger(-1);
        const qint64 height = args.value(QStringLiteral("height")).toInteger(-1);
        // A missing or non-numeric size reads as -1 and is refused, while 0 is accepted. The check
        // is made on 64 bits before the casts: 4294967396 would otherwise narrow to an int of 100.
        if (width < 0 || height < 0 || width > QWIDGETSIZE_MAX || height > QWIDGETSIZE_MAX) {
            result->error(
                QStringLiteral("bad-arguments"), QStringLiteral("Width and height must be sizes."));
            return;
        }
        window->setMinimumSize(static_cast<int>(width), static_cast<int>(height));
        result->success();
    } else if (method == QLatin1String("setTitle")) {
        window->setWindowTitle(args.value(QStringLiteral("title")).toString());
        result->success();
    } else if (method == QLatin1String("show")) {
        result->success();
        whenFirstFrameDrawn([this] {
            // The action may run much later, when the view may be gone or sit in another window,
            // so the window is looked up again.
            if (QWidget* w = view_ ? view_->window() : nullptr) {
                w->show();
            }
        });
    } else if (method == QLatin1String("focus")) {
        result->success();
        // When both wait, a focus that came after a show also runs after it, because the queue
        // keeps its order.
        whenFirstFrameDrawn([this] {
            if (QWidget* w = view_ ? view_->window() : nullptr) {
                w->raise();
                w->activateWindow();
            }
        });
    } else if (method == QLatin1String("isVisible")) {
        result->success(window->isVisible());
    } else {
        result->notImplemented();
    }
}

// Needs a live view: handle has already refused the call when there is none.
void WindowManagerPlugin::whenFirstFrameDrawn(std::function<void()> action)
{
    // The engine's view says when its first frame was drawn; before that a shown window would
    // show an empty frame. A view without the mark is shown at once.
    const QVariant drawn = view_->property(firstFrameProperty);
    // The property has three states: absent or true runs the action now, false queues it.
    if (!drawn.isValid() || drawn.toBool()) {
        action();
        return;
    }
    deferred_.push_back(std::move(action));
    // One filter serves the whole queue, however many actions wait.
    if (!watching_) {
        watching_ = true;
        view_->installEventFilter(this);
    }
}

bool WindowManagerPlugin::eventFilter(QObject* watched, QEvent* event)
{
    // The event also comes when the property is set to false, so the value is read as well. The
    // cast relies on the type test before it.
    if (watched == view_ && event->type() == QEvent::DynamicPropertyChange
        && static_cast<QDynamicPropertyChangeEvent*>(event)->propertyName() == firstFrameProperty
        && view_->property(firstFrameProperty).toBool()) {
        view_->removeEventFilter(this);
        watching_ = false;
        // The queue is emptied before the actions run, so an action that queues another cannot
        // change the vector being looped over.
        auto actions = std::move(deferred_);
        deferred_.clear();
        for (const auto& action : actions) {
            action();
        }
    }
    // The event is passed on, so the view still receives it.
    return QObject::eventFilter(watched, event);
}

} // namespace kivora::plugins

void kivora_window_manager_plugin_register(KivoraPluginRegistrar* registrar)
{
    new kivora::plugins::WindowManagerPlugin(kivora_plugin_registrar_get_messenger(registrar),
        kivora::plugins::engineViewWidget(registrar), kivora::plugins::pluginOwner(registrar));
}
