/*
 * Builds a fixed column of shimmering boxes on a white background; the constructor does all the
 * work, and the boxes are children of the widget, so they go with it.
 */
#include "shared/routing/route_skeleton.h"

#include "shared/widgets/skeleton/skeletons.h"

#include <QVBoxLayout>

namespace kivora {

RouteSkeleton::RouteSkeleton(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("routeSkeleton"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    auto* column = new QVBoxLayout(this);
    // No system inset on the desktop: 24 on every side.
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(0);
    const QColor faint = ShimmerBox::placeholderGrey();
    // The left alignment stops the column from giving the bar its full width.
    column->addWidget(new ShimmerBox(160, 20, 999, faint, this), 0, Qt::AlignLeft);
    column->addSpacing(24);
    column->addWidget(new ShimmerBox(std::nullopt, 120, 16, faint, this));
    column->addSpacing(16);
    column->addWidget(new ShimmerBox(std::nullopt, 72, 16, faint, this));
    column->addSpacing(16);
    column->addWidget(new ShimmerBox(std::nullopt, 72, 16, faint, this));
    // Takes up the spare height, so the blocks stay at the top in a tall window.
    column->addStretch(1);
}

} // namespace kivora
