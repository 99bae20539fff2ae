#pragma once

#include <QColor>

namespace kivora {

// Contrast of text colours, as the accessibility guidelines measure it.
class ColourContrast {
public:
    ColourContrast() = delete;

    // The colour seen when `over` (with its alpha) is drawn on the opaque `under`.
    static QColor composite(const QColor& over, const QColor& under);
    // Relative luminance, 0 (black) to 1 (white), of an opaque colour.
    static double luminance(const QColor& colour);
    // 1 to 21; `text` may be translucent, `background` is taken as opaque.
    static double ratio(const QColor& text, const QColor& background);
    // What normal-sized text needs.
    static constexpr double minimumForText = 4.5;
};

} // namespace kivora
