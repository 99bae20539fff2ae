#pragma once

#include <QScrollArea>

namespace kivora {

// A scroll area as tall as what it holds, so a sheet or panel opens showing all of it when it
// fits and scrolls only what does not.
class FittingScrollArea : public QScrollArea {
public:
    using QScrollArea::QScrollArea;
    QSize sizeHint() const override
    {
        if (!widget())
            return QScrollArea::sizeHint();
        return { QScrollArea::sizeHint().width(), widget()->sizeHint().height() + 2 * frameWidth() };
    }
};

} // namespace kivora
