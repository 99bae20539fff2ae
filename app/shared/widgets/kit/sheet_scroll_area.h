#pragma once

#include <QScrollArea>

namespace kivora {

// The scrolling body of a sheet: it asks for its content's full height, so the sheet opens as
// tall as its content (the overlay caps it) and scrolls only when the window is shorter.
class SheetScrollArea : public QScrollArea {
    Q_OBJECT
public:
    explicit SheetScrollArea(QWidget* content, QWidget* parent = nullptr);
    QSize sizeHint() const override;
};

} // namespace kivora
