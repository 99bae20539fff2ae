#pragma once

#include "method_channel.h"

#include <QObject>

class QScreen;

namespace kivora::plugins {

// "kivora/screens": getPrimaryDisplay → display; getAllDisplays → [display];
// getCursorScreenPoint → {x, y}. A display is {id, name, x, y, width, height, visibleX,
// visibleY, visibleWidth, visibleHeight, scaleFactor}, in logical pixels.
class ScreensPlugin final : public QObject {
    Q_OBJECT

public:
    explicit ScreensPlugin(KivoraMessenger* messenger, QObject* parent = nullptr);

    static QCborValue describe(const QScreen* screen);

private:
    MethodChannel channel_;
};

} // namespace kivora::plugins
