/*
 * Paints a checkable button as a sliding switch directly from its checked, enabled and focus
 * state, with no animation between the two positions.
 */
#include "shared/widgets/kit/toggle_switch.h"

#include "shared/theme/app_theme.h"

#include <QPainter>

namespace kivora {

ToggleSwitch::ToggleSwitch(QWidget* parent)
    : QAbstractButton(parent)
{
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
}

void ToggleSwitch::setOnThumbColor(std::optional<QColor> colour)
{
    onThumb_ = colour;
    update();
}

void ToggleSwitch::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        p.setOpacity(0.45);
    // The inset of 1 leaves room for the focus outline, which is stroked half outside the track.
    const QRectF track = QRectF(rect()).adjusted(1, 1, -1, -1);
    p.setPen(hasFocus() ? QPen(QColor::fromRgba(AppColors::navy), 1.5) : Qt::NoPen);
    p.setBrush(QColor::fromRgba(isChecked() ? AppColors::tertiary : AppColors::chipDisabled));
    p.drawRoundedRect(track, track.height() / 2, track.height() / 2);
    // At the hinted 44 by 26 the track is 42 by 24 and the thumb 18 across, with x at 4 when off
    // and 22 when on.
    const double d = track.height() - 6;
    const double x = isChecked() ? track.right() - 3 - d : track.left() + 3;
    p.setPen(Qt::NoPen);
    p.setBrush(isChecked() && onThumb_ ? *onThumb_ : QColor::fromRgba(AppColors::white));
    p.drawEllipse(QRectF(x, track.top() + 3, d, d));
}

} // namespace kivora
