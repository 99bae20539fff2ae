#pragma once

#include <QPoint>
#include <QSize>

namespace kivora::runner {

struct WindowGeometry {
    QPoint origin;
    QSize size;
};

// Logical units at 96 DPI scaled to the monitor's DPI, each product truncated toward zero.
WindowGeometry scaleToDpi(const QPoint& origin, const QSize& size, unsigned int dpi);

} // namespace kivora::runner
