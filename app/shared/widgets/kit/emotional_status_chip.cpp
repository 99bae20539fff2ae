/*
 * Paints a tinted pill and its icon behind a text label. setStatus keeps the label, the tone and
 * the painted colours in step, while a looping animation feeds opacity_, which paintEvent reads.
 * The constructor creates the label and the animation before it calls setStatus and setPulse, as
 * these use them.
 */
#include "shared/widgets/kit/emotional_status_chip.h"

#include "shared/theme/app_motion.h"
#include "shared/theme/app_theme.h"
#include "shared/widgets/kit/material_icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVariantAnimation>

namespace kivora {

// Error leaves the switch for the final return, so an unknown tone takes its colour too.
QColor EmotionalStatusChip::colorOf(EmotionalStatusTone tone)
{
    switch (tone) {
    case EmotionalStatusTone::neutral:
        return QColor::fromRgba(AppColors::tertiary);
    case EmotionalStatusTone::success:
        return QColor::fromRgba(AppColors::success);
    case EmotionalStatusTone::energy:
        return QColor::fromRgba(AppColors::warning);
    case EmotionalStatusTone::error:
        break;
    }
    return QColor::fromRgba(AppColors::error);
}

EmotionalStatusChip::EmotionalStatusChip(
    const QString& message, EmotionalStatusTone tone, bool pulse, QWidget* parent)
    : QWidget(parent)
    , tone_(tone)
{
    setObjectName(QStringLiteral("emotionalStatusChip"));
    auto* row = new QHBoxLayout(this);
    // The wide left margin makes room for the painted icon, which spans 12 to 30, and leaves 6
    // pixels before the text.
    row->setContentsMargins(36, 8, 14, 8);
    text_ = new QLabel(this);
    text_->setTextFormat(Qt::PlainText);
    text_->setWordWrap(true);
    QFont f(AppTheme::fontFamily);
    f.setPixelSize(13);
    f.setWeight(QFont::DemiBold);
    text_->setFont(f);
    row->addWidget(text_, 1);
    pulse_ = new QVariantAnimation(this);
    pulse_->setDuration(1100);
    // The first and last values are equal, so the endless loop has no jump where it starts again.
    pulse_->setKeyValueAt(0, 1.0);
    pulse_->setKeyValueAt(0.5, 0.88);
    pulse_->setKeyValueAt(1, 1.0);
    pulse_->setLoopCount(-1);
    connect(pulse_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        opacity_ = v.toDouble();
        update();
    });
    setStatus(message, tone);
    setPulse(pulse);
}

void EmotionalStatusChip::setStatus(const QString& message, EmotionalStatusTone tone)
{
    tone_ = tone;
    text_->setText(message);
    QPalette pal = text_->palette();
    pal.setColor(QPalette::WindowText, colorOf(tone));
    text_->setPalette(pal);
    update();
}

void EmotionalStatusChip::setPulse(bool pulse)
{
    // The motion setting is read at this call; with motion reduced, asking for a pulse takes the
    // stopping branch.
    if (pulse && !AppMotion::reduceMotion(this)) {
        pulse_->start();
    } else {
        pulse_->stop();
        // The animation may stop in mid-swing, so full opacity is put back by hand.
        opacity_ = 1.0;
        update();
    }
}

QString EmotionalStatusChip::message() const
{
    return text_->text();
}

void EmotionalStatusChip::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Fades the pill and the icon only; the label is a child widget and paints itself at full
    // strength.
    p.setOpacity(opacity_);
    const QColor c = colorOf(tone_);
    QColor fill = c;
    fill.setAlphaF(0.1);
    QColor border = c;
    border.setAlphaF(0.3);
    // The half-pixel inset keeps the 1 pixel border inside the widget. At a height of 40 the shape
    // is 39 high with a corner radius of 19.5.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(border, 1));
    p.setBrush(fill);
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    const QRectF icon(12, r.center().y() - 9, 18, 18);
    switch (tone_) {
    case EmotionalStatusTone::neutral:
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawEllipse(icon.center(), 4, 4);
        break;
    case EmotionalStatusTone::success:
        MaterialIcons::paint(p, icon, QStringLiteral("check_circle"), c, 18);
        break;
    case EmotionalStatusTone::energy:
        MaterialIcons::paint(p, icon, QStringLiteral("bolt"), c, 18);
        break;
    case EmotionalStatusTone::error:
        MaterialIcons::paint(p, icon, QStringLiteral("error_outline"), c, 18);
        break;
    }
}

} // namespace kivora
