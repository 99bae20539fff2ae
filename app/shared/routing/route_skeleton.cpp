#include "shared/routing/route_skeleton.h"

#include <QPainter>
#include <QPainterPath>

namespace kivora {

RouteSkeleton::RouteSkeleton(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("routeSkeleton"));
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void RouteSkeleton::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event);
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgba(0x14000000));
    // No system inset on the desktop: 24 on every side.
    const qreal left = 24;
    const qreal width = qMax<qreal>(0, this->width() - 48);
    qreal top = 24;
    const auto box = [&](qreal w, qreal h, qreal radius) {
        QPainterPath path;
        path.addRoundedRect(QRectF(left, top, w, h), qMin(radius, h / 2), qMin(radius, h / 2));
        painter.drawPath(path);
        top += h;
    };
    box(qMin<qreal>(160, width), 20, 999);
    top += 24;
    box(width, 120, 16);
    top += 16;
    box(width, 72, 16);
    top += 16;
    box(width, 72, 16);
}

} // namespace kivora
