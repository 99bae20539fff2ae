#pragma once

#include <QWidget>

namespace kivora {

// What a lazily loaded page shows until its screen is there: on white, a short rounded bar,
// one large and two smaller blocks, shimmering in faint black on the kit's one ticker.
class RouteSkeleton : public QWidget {
    Q_OBJECT
public:
    explicit RouteSkeleton(QWidget* parent = nullptr);
};

} // namespace kivora
