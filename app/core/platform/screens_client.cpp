/*
 * Turns replies from the "kivora/screens" channel into Qt values. The display queries await one
 * channel call and pass the CBOR reply through displayFrom(), which reads field by field with a
 * fallback for what is absent. The client keeps no display data, so each call asks the channel
 * again.
 */
#include "core/platform/screens_client.h"

#include <QCborArray>
#include <QCborMap>

namespace kivora {

ScreensClient::ScreensClient(engine::AppMessenger* messenger)
    : channel_(QString::fromLatin1("kivora/screens"), messenger)
{
}

DisplayInfo ScreensClient::displayFrom(const QCborValue& value)
{
    const QCborMap map = value.toMap();
    // A missing or non-numeric field reads as 0, and a double loses its fraction: 1280.5 becomes
    // 1280.
    const auto number = [&](const char* key) {
        return static_cast<int>(map.value(QLatin1String(key)).toInteger());
    };
    DisplayInfo display;
    display.id = number("id");
    display.name = map.value(QString::fromLatin1("name")).toString();
    display.geometry = QRect(number("x"), number("y"), number("width"), number("height"));
    display.visibleGeometry = QRect(
        number("visibleX"), number("visibleY"), number("visibleWidth"), number("visibleHeight"));
    // A whole number is accepted too: 2 reads as 2.0. Without the field the factor is 1.0, not 0.
    display.scaleFactor = map.value(QString::fromLatin1("scaleFactor")).toDouble(1.0);
    return display;
}

QCoro::Task<DisplayInfo> ScreensClient::primaryDisplay() const
{
    co_return displayFrom(co_await channel_.invoke(QString::fromLatin1("getPrimaryDisplay")));
}

QCoro::Task<QList<DisplayInfo>> ScreensClient::allDisplays() const
{
    // A reply that is not an array gives an empty list.
    const QCborValue displays = co_await channel_.invoke(QString::fromLatin1("getAllDisplays"));
    QList<DisplayInfo> result;
    const QCborArray array = displays.toArray();
    for (const QCborValue& display : array) {
        result.append(displayFrom(display));
    }
    co_return result;
}

QCoro::Task<QPoint> ScreensClient::cursorScreenPoint() const
{
    const QCborMap point
        = (co_await channel_.invoke(QString::fromLatin1("getCursorScreenPoint"))).toMap();
    co_return QPoint(static_cast<int>(point.value(QString::fromLatin1("x")).toInteger()),
        static_cast<int>(point.value(QString::fromLatin1("y")).toInteger()));
}

} // namespace kivora
