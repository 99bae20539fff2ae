#pragma once

#include <QSizeF>

namespace kivora {

// The one rule between the wide layout (side panels, grids, no bottom bar) and the narrow one.
// Callers pass the size of the context that hosts the view, in logical pixels, so that content
// shown inside a side panel is measured by the panel and not by the main window.
class Responsive {
public:
    Responsive() = delete;

    static constexpr double wideMinWidth = 840;
    static constexpr double wideMinHeight = 500;

    static constexpr bool isWide(QSizeF size)
    {
        return size.width() >= wideMinWidth && size.height() >= wideMinHeight;
    }
};

} // namespace kivora
