#pragma once

#include <QColor>

namespace kivora {

// A colour of the theme's palette at an opacity, for the registration screens' own drawing.
inline QColor tint(QRgb color, double opacity = 1.0)
{
    QColor c = QColor::fromRgba(color);
    c.setAlphaF(opacity);
    return c;
}

} // namespace kivora
