#pragma once

#include <QWidget>

namespace kivora {

// What a lazily loaded page shows until its screen is there: a white page with a title bar,
// one large and two smaller blocks in faint black.
class RouteSkeleton : public QWidget {
    Q_OBJECT
public:
    explicit RouteSkeleton(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace kivora
