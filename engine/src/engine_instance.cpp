/*
 * Runs one application library inside a host's view and links it with the plugins. Construction
 * resolves the project's paths; start then loads the library, stores the view, registers fonts and
 * calls the entry point, through which the application can reach this object as its host. Window
 * messages travel from the host through the registrars' delegates until one handles them. Drawn
 * frames come back as a signal from the view, which releases the single pending frame callback.
 * The view is held by a guarded pointer and may vanish first, so code that uses it after start
 * checks it.
 */
#include "engine_instance.h"

#include "engine_view.h"

#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QLibrary>
#include <QTimer>

#include <algorithm>
#include <cstdio>

namespace kivora::engine {

namespace {

// Flushes at once so that the reason is visible even if the process ends right after.
void reportError(const QString& text)
{
    std::fprintf(stderr, "kivora engine: %s\n", text.toLocal8Bit().constData());
    std::fflush(stderr);
}

} // namespace

EngineInstance::EngineInstance(const KivoraProject& project)
    : project_(project)
    , messenger_(std::make_unique<Messenger>())
{
    // Works on the engine's own copy, so the host's project keeps the paths it was given.
    project_.assetsPath = resolveAgainstExecutableFolder(project.assetsPath);
    project_.icuDataPath = resolveAgainstExecutableFolder(project.icuDataPath);
    project_.appLibraryPath = resolveAgainstExecutableFolder(project.appLibraryPath);
}

EngineInstance::~EngineInstance()
{
    // The application library stays loaded: its code runs until the process ends, and
    // unloading a library that registered Qt types is unsafe.
    if (appLibrary_) {
        appLibrary_->setLoadHints(QLibrary::PreventUnloadHint);
    }
}

// Valid only for pointers produced by handle(). The class has two bases, so a pointer to its
// AppHost part must not be passed off as this handle.
EngineInstance* EngineInstance::from(KivoraEngine* handle)
{
    return reinterpret_cast<EngineInstance*>(handle);
}

KivoraEngine* EngineInstance::handle()
{
    return reinterpret_cast<KivoraEngine*>(this);
}

// Each failure returns before view_ is set, which lets the caller delete the view without leaving
// a trace here.
bool EngineInstance::start(EngineView* view)
{
    const QString& path = project_.appLibraryPath;
    if (path.isEmpty() || !QFileInfo::exists(path)) {
        reportError(QStringLiteral("application library not found: %1").arg(path));
        return false;
    }
    appLibrary_ = std::make_unique<QLibrary>(path);
    // Set before loading so that the library stays mapped from the start.
    appLibrary_->setLoadHints(QLibrary::PreventUnloadHint);
    if (!appLibrary_->load()) {
        reportError(QStringLiteral("cannot load the application library: %1")
                        .arg(appLibrary_->errorString()));
        return false;
    }
    const QByteArray entryName = project_.entryPoint.empty()
        ? QByteArray(KIVORA_ENGINE_DEFAULT_ENTRY_POINT)
        : QByteArray::fromStdString(project_.entryPoint);
    const auto entry = reinterpret_cast<KivoraAppEntryPoint>(appLibrary_->resolve(entryName));
    if (entry == nullptr) {
        reportError(QStringLiteral("the application library has no entry point %1")
                        .arg(QString::fromLatin1(entryName)));
        return false;
    }
    // The view and its signal must be in place before the entry point runs: setRootView ignores
    // calls while view_ is null, and the first frame could otherwise go unnoticed. The fonts come
    // first too, so the application's widgets can use them.
    view_ = view;
    connect(view, &EngineView::frameDrawn, this, &EngineInstance::onFrameDrawn);
    registerAssetFonts();
    entry(this);
    return true;
}

// Finds or creates by exact name. Registrars are held through unique_ptr, so the pointers given to
// plugins stay valid when the vector grows.
KivoraPluginRegistrar* EngineInstance::registrar(const std::string& name)
{
    for (const auto& registrar : registrars_) {
        if (registrar->name == name) {
            return registrar.get();
        }
    }
    auto registrar = std::make_unique<KivoraPluginRegistrar>();
    registrar->name = name;
    registrar->engine = this;
    registrars_.push_back(std::move(registrar));
    return registrars_.back().get();
}

int EngineInstance::addWindowMessageDelegate(
    KivoraPluginRegistrar* registrar, KivoraWindowMessageDelegate delegate, void* userData)
{
    if (registrar == nullptr || delegate == nullptr) {
        return 0;
    }
    // The counter is shared by all registrars, so an id is unique within the engine.
    const int id = nextDelegateId_++;
    registrar->delegates.push_back({ id, delegate, userData });
    return id;
}

// Searches only the given registrar, so one plugin's id has no effect through another's. An
// unknown id changes nothing.
void EngineInstance::removeWindowMessageDelegate(KivoraPluginRegistrar* registrar, int id)
{
    if (registrar == nullptr) {
        return;
    }
    auto& delegates = registrar->delegates;
    delegates.erase(std::remove_if(delegates.begin(), delegates.end(),
                        [id](const auto& d) { return d.id == id; }),
        delegates.end());
}

void EngineInstance::setNextFrameCallback(KivoraVoidCallback callback, void* userData)
{
    nextFrameCallback_ = callback;
    nextFrameUserData_ = userData;
}

// Asks registrars in order of creation and their delegates in order of addition. The first to
// return true ends the search, so later ones never see that message.
bool EngineInstance::processWindowMessage(KivoraNativeWindow window, uint32_t message,
    uintptr_t wparam, intptr_t lparam, intptr_t* result)
{
    for (const auto& registrar : registrars_) {
        // A copy: a delegate may remove itself.
        const auto delegates = registrar->delegates;
        for (const auto& d : delegates) {
            // Each delegate gets a fresh zero, so a value written by one that declined cannot leak
            // into the final result.
            intptr_t delegateResult = 0;
            if (d.delegate(window, message, wparam, lparam, &delegateResult, d.userData)) {
                if (result != nullptr) {
                    *result = delegateResult;
                }
                return true;
            }
        }
    }
    return false;
}

void EngineInstance::reloadSystemFonts()
{
    // Dropping the application fonts makes Qt rebuild its font database, system fonts included;
    // the engine's own fonts are registered again afterwards.
    QFontDatabase::removeAllApplicationFonts();
    registerAssetFonts();
    // Repaints the view because text already drawn may use the replaced fonts.
    if (view_) {
        view_->update();
    }
}

QStringList EngineInstance::arguments() const
{
    return argumentTexts(project_);
}

QString EngineInstance::assetsPath() const
{
    return project_.assetsPath;
}

AppMessenger* EngineInstance::messenger()
{
    return messenger_.get();
}

void EngineInstance::setRootView(QWidget* view)
{
    if (!view_) {
        return;
    }
    view_->setRootView(view);
    // The host waits for a frame to show its window: a root that arrives later than the host's
    // first redraw (a start-up that awaits) is drawn at once, offscreen while hidden.
    if (nextFrameCallback_ != nullptr && view != nullptr) {
        // Deferred to the event loop so the caller can finish its set-up before drawing. The
        // captured guarded pointer is checked again because the view may be gone by then.
        QTimer::singleShot(0, view_, [view = view_] {
            if (view) {
                view->forceRedraw();
            }
        });
    }
}

void EngineInstance::onFrameDrawn()
{
    // Marked before the callback runs, so code called from it already finds the first frame
    // reported.
    if (view_ && !view_->property(EngineView::firstFrameProperty).toBool()) {
        view_->setProperty(EngineView::firstFrameProperty, true);
    }
    // The slot is emptied before the call. That makes the callback fire once and lets it install a
    // successor, which clearing afterwards would erase.
    const KivoraVoidCallback callback = nextFrameCallback_;
    void* userData = nextFrameUserData_;
    nextFrameCallback_ = nullptr;
    nextFrameUserData_ = nullptr;
    if (callback != nullptr) {
        callback(userData);
    }
}

void EngineInstance::registerAssetFonts()
{
    const QDir fonts(project_.assetsPath + QStringLiteral("/fonts"));
    // The empty path needs its own test: with it, the folder above would become "/fonts" at the
    // file system root.
    if (project_.assetsPath.isEmpty() || !fonts.exists()) {
        return;
    }
    const QStringList files
        = fonts.entryList({ QStringLiteral("*.ttf"), QStringLiteral("*.otf") }, QDir::Files);
    for (const QString& file : files) {
        QFontDatabase::addApplicationFont(fonts.filePath(file));
    }
}

} // namespace kivora::engine
