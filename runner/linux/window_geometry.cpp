/*
 * Converts a logical origin and size to physical pixels with one shared factor.
 */
#include "window_geometry.h"

namespace kivora::runner {

namespace {

int scaled(int value, double scale)
{
    return static_cast<int>(value * scale);
}

} // namespace

WindowGeometry scaleToDpi(const QPoint& origin, const QSize& size, unsigned int dpi)
{
    // Dividing by 96.0 keeps the fraction: 120 gives 1.25, so 10 becomes 12.
    const double scale = dpi / 96.0;
    return WindowGeometry { QPoint(scaled(origin.x(), scale), scaled(origin.y(), scale)),
        QSize(scaled(size.width(), scale), scaled(size.height(), scale)) };
}

} // namespace kivora::runner
