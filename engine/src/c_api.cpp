// The C interface over the Qt engine.

#include "kivora/engine.h"

#include "engine_instance.h"
#include "engine_view.h"
#include "messenger.h"
#include "project.h"

#include <QGuiApplication>
#include <QPointer>
#include <QScreen>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <memory>

using kivora::engine::EngineInstance;
using kivora::engine::EngineView;
using kivora::engine::Messenger;

// Pairs one engine with its view. Both stay null when start-up fails, so the accessors below test
// them before use.
struct KivoraViewController {
    std::unique_ptr<EngineInstance> engine;
    // Guarded pointer because a widget can be destroyed by its Qt parent; it then reads as null
    // instead of dangling.
    QPointer<EngineView> view;
};

namespace {

// The text must be non-null and zero-terminated, since wcslen looks for the end; callers check for
// null first.
QString fromWide(const wchar_t* text)
{
    return QString::fromWCharArray(text, static_cast<qsizetype>(std::wcslen(text)));
}

// Makes a deep copy, so the caller may free its buffer as soon as the C call returns even though
// the messenger delivers later. Null data or size zero gives an empty array.
QByteArray bytes(const uint8_t* data, size_t size)
{
    if (data == nullptr || size == 0) {
        return QByteArray();
    }
    return QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
}

// Undoes the reinterpret_cast that hands an EngineView out as a KivoraView, so it accepts only
// pointers made that way. Null stays null.
EngineView* viewFrom(KivoraView* view)
{
    return reinterpret_cast<EngineView*>(view);
}

} // namespace

extern "C" {

// Copies the three UTF-8 paths into a project that the caller owns and frees with
// kivora_project_release. One null path refuses the whole request, before anything is allocated.
// The paths are kept as given; EngineInstance resolves relative ones later.
KivoraProject* kivora_project_create(
    const char* assets_path, const char* icu_data_path, const char* app_library_path)
{
    if (assets_path == nullptr || icu_data_path == nullptr || app_library_path == nullptr) {
        return nullptr;
    }
    auto* project = new KivoraProject;
    project->assetsPath = QString::fromUtf8(assets_path);
    project->icuDataPath = QString::fromUtf8(icu_data_path);
    project->appLibraryPath = QString::fromUtf8(app_library_path);
    return project;
}

KivoraProject* kivora_project_create_w(
    const wchar_t* assets_path, const wchar_t* icu_data_path, const wchar_t* app_library_path)
{
    if (assets_path == nullptr || icu_data_path == nullptr || app_library_path == nullptr) {
        return nullptr;
    }
    auto* project = new KivoraProject;
    project->assetsPath = fromWide(assets_path);
    project->icuDataPath = fromWide(icu_data_path);
    project->appLibraryPath = fromWide(app_library_path);
    return project;
}

// The copy is independent and needs its own release.
KivoraProject* kivora_project_copy(const KivoraProject* project)
{
    return project == nullptr ? nullptr : new KivoraProject(*project);
}

void kivora_project_release(KivoraProject* project)
{
    delete project;
}

// Null and an empty name both store an empty string, which makes EngineInstance::start use the
// default entry point.
void kivora_project_set_entry_point(KivoraProject* project, const char* name)
{
    if (project != nullptr) {
        project->entryPoint = name == nullptr ? std::string() : std::string(name);
    }
}

// Replaces the whole list. A null array clears it whatever the count says, and a null element
// becomes an empty argument, so later arguments keep their positions.
void kivora_project_set_arguments(
    KivoraProject* project, size_t count, const char* const* arguments)
{
    if (project == nullptr) {
        return;
    }
    project->arguments.clear();
    for (size_t i = 0; i < count && arguments != nullptr; ++i) {
        project->arguments.emplace_back(arguments[i] == nullptr ? "" : arguments[i]);
    }
}

// Appends exactly size bytes, so the argument needs no terminator and may contain zero bytes. With
// a null argument the size is ignored and an empty string is added.
void kivora_project_add_argument(KivoraProject* project, const char* argument, size_t size)
{
    if (project != nullptr) {
        project->arguments.emplace_back(
            argument == nullptr ? std::string() : std::string(argument, size));
    }
}

size_t kivora_project_get_argument_count(const KivoraProject* project)
{
    return project == nullptr ? 0 : project->arguments.size();
}

// The pointer belongs to the project and stays valid only until its arguments change or it is
// released. A reader that stops at the first zero byte sees only part of an argument with embedded
// zeros.
const char* kivora_project_get_argument(const KivoraProject* project, size_t index)
{
    if (project == nullptr || index >= project->arguments.size()) {
        return nullptr;
    }
    return project->arguments[index].c_str();
}

// Null means the arguments were refused. A failed engine start still returns a controller, but one
// without engine or view, so callers must check kivora_view_controller_get_engine or
// kivora_view_controller_get_view and still release it.
KivoraViewController* kivora_view_controller_create(
    int width, int height, const KivoraProject* project)
{
    if (project == nullptr || width < 0 || height < 0) {
        return nullptr;
    }
    auto* controller = new KivoraViewController;
    // The engine takes its own copy of the project, so the host may release or change its project
    // after this call.
    auto engine = std::make_unique<EngineInstance>(*project);
    // The host gives physical pixels; Qt widgets measure in device-independent ones.
    const QScreen* screen = QGuiApplication::primaryScreen();
    // For example, a width of 1000 physical pixels at ratio 1.5 gives 666.67, rounded to 667.
    // Without a screen the size is used unscaled.
    const qreal ratio = screen != nullptr ? screen->devicePixelRatio() : 1.0;
    auto* view = new EngineView(QSize(qRound(width / ratio), qRound(height / ratio)));
    // On failure start has not stored or connected the view, so it is still owned here and can be
    // deleted directly. The local engine is destroyed on return.
    if (!engine->start(view)) {
        delete view;
        std::fprintf(stderr, "kivora engine: the view could not be created\n");
        std::fflush(stderr);
        return controller;
    }
    controller->engine = std::move(engine);
    controller->view = view;
    return controller;
}

void kivora_view_controller_release(KivoraViewController* controller)
{
    if (controller == nullptr) {
        return;
    }
    // The view (and the application's root view in it) goes before the engine's messenger.
    delete controller->view.data();
    // Ends the life of the engine, messenger and registrar handles obtained through this
    // controller; none may be used afterwards.
    controller->engine.reset();
    delete controller;
}

// The handle is borrowed from the controller and must not be freed by the caller.
KivoraEngine* kivora_view_controller_get_engine(KivoraViewController* controller)
{
    if (controller == nullptr || !controller->engine) {
        return nullptr;
    }
    return controller->engine->handle();
}

// Also returns null once the view has been destroyed elsewhere, because the guarded pointer clears
// itself.
KivoraView* kivora_view_controller_get_view(KivoraViewController* controller)
{
    if (controller == nullptr || controller->view.isNull()) {
        return nullptr;
    }
    return reinterpret_cast<KivoraView*>(controller->view.data());
}

void kivora_view_controller_force_redraw(KivoraViewController* controller)
{
    if (controller != nullptr && controller->view) {
        controller->view->forceRedraw();
    }
}

// Gives the view as its QWidget base; a null view passes through both casts as null.
KivoraNativeWindow kivora_view_get_native_window(KivoraView* view)
{
    return static_cast<QWidget*>(viewFrom(view));
}

// The callback fires once, for the next reported frame, and a later call replaces one that is
// still waiting.
void kivora_engine_set_next_frame_callback(
    KivoraEngine* engine, KivoraVoidCallback callback, void* user_data)
{
    if (engine != nullptr) {
        EngineInstance::from(engine)->setNextFrameCallback(callback, user_data);
    }
}

// True means a plugin delegate handled the message. On false, result is left untouched, so the
// caller must not read it without checking.
bool kivora_engine_process_window_message(KivoraEngine* engine, KivoraNativeWindow window,
    uint32_t message, uintptr_t wparam, intptr_t lparam, intptr_t* result)
{
    if (engine == nullptr) {
        return false;
    }
    return EngineInstance::from(engine)->processWindowMessage(
        window, message, wparam, lparam, result);
}

void kivora_engine_reload_system_fonts(KivoraEngine* engine)
{
    if (engine != nullptr) {
        EngineInstance::from(engine)->reloadSystemFonts();
    }
}

// Asking twice with one name yields the same registrar. The engine owns it, so the pointer lasts
// as long as the engine.
KivoraPluginRegistrar* kivora_engine_get_plugin_registrar(
    KivoraEngine* engine, const char* plugin_name)
{
    if (engine == nullptr || plugin_name == nullptr) {
        return nullptr;
    }
    return EngineInstance::from(engine)->registrar(plugin_name);
}

KivoraMessenger* kivora_engine_get_messenger(KivoraEngine* engine)
{
    if (engine == nullptr) {
        return nullptr;
    }
    return EngineInstance::from(engine)->engineMessenger().handle();
}

KivoraMessenger* kivora_plugin_registrar_get_messenger(KivoraPluginRegistrar* registrar)
{
    if (registrar == nullptr) {
        return nullptr;
    }
    return registrar->engine->engineMessenger().handle();
}

// Null before the engine has started and after the view is gone, so plugins must check it.
KivoraView* kivora_plugin_registrar_get_view(KivoraPluginRegistrar* registrar)
{
    if (registrar == nullptr || registrar->engine->view() == nullptr) {
        return nullptr;
    }
    return reinterpret_cast<KivoraView*>(registrar->engine->view());
}

const char* kivora_plugin_registrar_get_name(KivoraPluginRegistrar* registrar)
{
    return registrar == nullptr ? nullptr : registrar->name.c_str();
}

// Returns an id for the matching remove call. Ids start at 1, which leaves 0 to mean that nothing
// was added.
int kivora_plugin_registrar_add_window_message_delegate(
    KivoraPluginRegistrar* registrar, KivoraWindowMessageDelegate delegate, void* user_data)
{
    if (registrar == nullptr) {
        return 0;
    }
    return registrar->engine->addWindowMessageDelegate(registrar, delegate, user_data);
}

void kivora_plugin_registrar_remove_window_message_delegate(
    KivoraPluginRegistrar* registrar, int id)
{
    if (registrar != nullptr) {
        registrar->engine->removeWindowMessageDelegate(registrar, id);
    }
}

// True says only that the message was queued for the application, not that a handler exists. The
// answer arrives later through reply.
bool kivora_messenger_send(KivoraMessenger* messenger, const char* channel, const uint8_t* data,
    size_t size, KivoraBinaryReply reply, void* user_data)
{
    if (messenger == nullptr || channel == nullptr) {
        return false;
    }
    return Messenger::from(messenger)->sendToApp(
        QString::fromUtf8(channel), bytes(data, size), reply, user_data);
}

// Each channel has one handler: a new one replaces the old, and a null handler unregisters the
// channel.
void kivora_messenger_set_message_handler(
    KivoraMessenger* messenger, const char* channel, KivoraMessageHandler handler, void* user_data)
{
    if (messenger != nullptr && channel != nullptr) {
        Messenger::from(messenger)->setPlatformHandler(
            QString::fromUtf8(channel), handler, user_data);
    }
}

// A response handle works once; a second answer with it returns false.
bool kivora_messenger_send_response(KivoraMessenger* messenger,
    KivoraMessageResponseHandle* response_handle, const uint8_t* data, size_t size)
{
    if (messenger == nullptr || response_handle == nullptr) {
        return false;
    }
    return Messenger::from(messenger)->respond(response_handle, bytes(data, size));
}

unsigned int kivora_get_monitor_dpi(KivoraMonitor monitor)
{
    // Screens can be queried only once the application object exists, so 96 stands in until then.
    if (QGuiApplication::instance() == nullptr) {
        return 96;
    }
    // A non-null monitor must be a QScreen pointer; null selects the primary screen.
    const QScreen* screen
        = monitor != nullptr ? static_cast<QScreen*>(monitor) : QGuiApplication::primaryScreen();
    if (screen == nullptr) {
        return 96;
    }
    // Qt reports logical DPI in its scaled units; the monitor's own DPI includes the scale.
    const double dpi = screen->logicalDotsPerInch() * screen->devicePixelRatio();
    // A logical 96 at scale 1.5 gives 144. A result that is not positive falls back to 96.
    return dpi > 0 ? static_cast<unsigned int>(std::lround(dpi)) : 96;
}

void kivora_resync_output_streams(void)
{
    // The engine writes through C stdio only; flushing makes later output follow a redirection.
    std::fflush(stdout);
    std::fflush(stderr);
}

} // extern "C"
