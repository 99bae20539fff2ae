/*
 * Declares a display's description and the client that fetches it asynchronously, with the reply
 * parser kept static so that it works without a channel.
 */
#pragma once

#include "core/platform/method_channel_client.h"

#include <QList>
#include <QPoint>
#include <QRect>

namespace kivora {

struct DisplayInfo {
    int id = 0;
    QString name;
    QRect geometry;
    QRect visibleGeometry; // without panels and docks
    double scaleFactor = 1.0;
};

// The screens' geometry, in logical pixels.
class ScreensClient {
public:
    explicit ScreensClient(engine::AppMessenger* messenger = nullptr);

    QCoro::Task<DisplayInfo> primaryDisplay() const;
    QCoro::Task<QList<DisplayInfo>> allDisplays() const;
    QCoro::Task<QPoint> cursorScreenPoint() const;

    // A value that is not a map gives the defaults of DisplayInfo, with both rectangles of zero
    // size.
    static DisplayInfo displayFrom(const QCborValue& value);

private:
    MethodChannelClient channel_;
};

} // namespace kivora
