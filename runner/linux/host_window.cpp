/*
 * Ties the engine's lifetime to the window: creation starts a view controller, registers the
 * plugins and embeds the view, and destruction releases the controller. In between, messageHandler
 * offers events to the engine and falls back to the base class. The window is shown from the
 * engine's next-frame callback, not by onCreate. Font folder changes come back as a posted event
 * that makes the engine reload its fonts.
 */
#include "host_window.h"

#include "plugin_registrant.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFileSystemWatcher>
#include <QStandardPaths>

namespace kivora::runner {

namespace {

// Posted to the window when the installed fonts change.
const QEvent::Type fontChangeEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

void showHostWindow(void* window)
{
    static_cast<HostWindow*>(window)->showWindow();
}

} // namespace

HostWindow::HostWindow(EngineProject project, PluginRegistrant registrant)
    : project_(std::move(project))
    , registrant_(std::move(registrant))
{
}

HostWindow::~HostWindow()
{
    releaseController();
}

void HostWindow::registerPlugins(KivoraEngine* engine)
{
    registerAllPlugins(engine);
}

bool HostWindow::onCreate()
{
    if (!TopLevelWindow::onCreate()) {
        return false;
    }
    const QRect bounds = clientBounds();
    KivoraProject* project = project_.toEngineProject();
    // Drops a controller left from an earlier creation, which would otherwise leak when the
    // pointer is overwritten.
    releaseController();
    controller_ = kivora_view_controller_create(bounds.width(), bounds.height(), project);
    kivora_project_release(project);

    KivoraEngine* engine = kivora_view_controller_get_engine(controller_);
    KivoraView* view = kivora_view_controller_get_view(controller_);
    // On this failure the controller stays in controller_, and onDestroy or the destructor
    // releases it.
    if (engine == nullptr || view == nullptr) {
        return false;
    }
    if (registrant_) {
        registrant_(engine);
    }
    attachChildWindow(static_cast<QWidget*>(kivora_view_get_native_window(view)));
    // Set before the redraw is forced, so the first frame cannot pass without the callback that
    // shows the window.
    kivora_engine_set_next_frame_callback(engine, &showHostWindow, this);
    kivora_view_controller_force_redraw(controller_);
    watchFontFolders();
    return true;
}

void HostWindow::onDestroy()
{
    // The engine goes before the base class tears down the window that holds its view.
    releaseController();
    TopLevelWindow::onDestroy();
}

bool HostWindow::messageHandler(QEvent* event)
{
    if (controller_ != nullptr) {
        KivoraEngine* engine = kivora_view_controller_get_engine(controller_);
        intptr_t result = 0;
        // The event travels as an integer holding its address. A handled event whose result stays
        // 0 is marked ignored.
        if (kivora_engine_process_window_message(engine, this, static_cast<uint32_t>(event->type()),
                reinterpret_cast<uintptr_t>(event), 0, &result)) {
            // The result is the event's answer: a close the engine refuses keeps the window.
            event->setAccepted(result != 0);
            return true;
        }
        if (event->type() == fontChangeEvent) {
            kivora_engine_reload_system_fonts(engine);
        }
    }
    return TopLevelWindow::messageHandler(event);
}

void HostWindow::releaseController()
{
    if (controller_ == nullptr) {
        return;
    }
    KivoraViewController* controller = controller_;
    // Cleared first, so an event that arrives during the release finds no controller and skips the
    // engine, and a second release does nothing.
    controller_ = nullptr;
    kivora_view_controller_release(controller);
}

void HostWindow::watchFontFolders()
{
    // Linux reports no font installation to windows: watch the folders fonts are installed in.
    QStringList folders = QStandardPaths::locateAll(QStandardPaths::GenericDataLocation,
        QStringLiteral("fonts"), QStandardPaths::LocateDirectory);
    folders << QDir::homePath() + QStringLiteral("/.fonts");
    QStringList existing;
    // The home folder was added without a check, so missing folders are dropped before the watcher
    // gets the list.
    for (const QString& folder : folders) {
        if (QDir(folder).exists()) {
            existing << folder;
        }
    }
    if (existing.isEmpty()) {
        return;
    }
    auto* watcher = new QFileSystemWatcher(existing, this);
    // Posting defers the reload to the event loop instead of running it inside the watcher's
    // signal.
    connect(watcher, &QFileSystemWatcher::directoryChanged, this,
        [this] { QCoreApplication::postEvent(this, new QEvent(fontChangeEvent)); });
}

} // namespace kivora::runner
