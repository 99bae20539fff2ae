/*
 * Describes the connected screens and the cursor position for calls on the "kivora/screens"
 * channel. The handler queries QGuiApplication and QCursor afresh on each call and keeps no state,
 * so replies follow screens being plugged in or removed. Both display calls build their maps with
 * describe(), which gives them the same shape.
 */
#include "screens_plugin.h"

#include "kivora/plugin_list.h"
#include "plugin_owner.h"

#include <QCborArray>
#include <QCborMap>
#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

namespace kivora::plugins {

ScreensPlugin::ScreensPlugin(KivoraMessenger* messenger, QObject* parent)
    : QObject(parent)
    , channel_(messenger, QStringLiteral("kivora/screens"))
{
    channel_.setMethodCallHandler([](const MethodCall& call, MethodResultPtr result) {
        if (call.method == QLatin1String("getPrimaryDisplay")) {
            const QScreen* primary = QGuiApplication::primaryScreen();
            // Qt returns null when no screen is connected, and describe() dereferences its
            // argument, so this case must be answered first.
            if (primary == nullptr) {
                result->error(QStringLiteral("no-display"), QStringLiteral("No display."));
                return;
            }
            result->success(describe(primary));
        } else if (call.method == QLatin1String("getAllDisplays")) {
            // Without screens the reply is an empty array, not an error as for the primary
            // display.
            QCborArray displays;
            const QList<QScreen*> screens = QGuiApplication::screens();
            for (const QScreen* screen : screens) {
                displays.append(describe(screen));
            }
            result->success(displays);
        } else if (call.method == QLatin1String("getCursorScreenPoint")) {
            // The position is in the same desktop-wide coordinates as the x and y of a display, so
            // a caller can compare the two to find the screen under the cursor.
            const QPoint point = QCursor::pos();
            result->success(QCborMap {
                { QStringLiteral("x"), point.x() }, { QStringLiteral("y"), point.y() } });
        } else {
            result->notImplemented();
        }
    });
}

// Requires a non-null screen. The visible rectangle is the part of the geometry left over by
// panels and docks, as far as the window system reports them. With a scale factor of 2, a width of
// 1280 logical pixels covers 2560 device pixels.
QCborValue ScreensPlugin::describe(const QScreen* screen)
{
    const QRect geometry = screen->geometry();
    const QRect available = screen->availableGeometry();
    const QList<QScreen*> screens = QGuiApplication::screens();
    // The id is the screen's position in the current list, so it can change when screens come or
    // go and should not be stored. The cast is needed because the list holds non-const pointers;
    // the screen is not modified.
    return QCborMap { { QStringLiteral("id"), screens.indexOf(const_cast<QScreen*>(screen)) },
        { QStringLiteral("name"), screen->name() }, { QStringLiteral("x"), geometry.x() },
        { QStringLiteral("y"), geometry.y() }, { QStringLiteral("width"), geometry.width() },
        { QStringLiteral("height"), geometry.height() },
        { QStringLiteral("visibleX"), available.x() },
        { QStringLiteral("visibleY"), available.y() },
        { QStringLiteral("visibleWidth"), available.width() },
        { QStringLiteral("visibleHeight"), available.height() },
        { QStringLiteral("scaleFactor"), screen->devicePixelRatio() } };
}

} // namespace kivora::plugins

void kivora_screens_plugin_register(KivoraPluginRegistrar* registrar)
{
    new kivora::plugins::ScreensPlugin(
        kivora_plugin_registrar_get_messenger(registrar), kivora::plugins::pluginOwner(registrar));
}
