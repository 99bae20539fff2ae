/*
 * Provides the small painted and composed pieces of the business form: a caption, an error line
 * and a tappable selector. The selector keeps its icon, texts, error flag and scale as plain
 * members; its setters store a value and request a repaint, and paintEvent derives the whole look
 * from them. Mouse events only start a scale animation, whose ticks feed the same repaint path,
 * while the click itself is left to QAbstractButton.
 */
#include "features/onboarding/presentation/screens/business_details_views.h"

#include "features/onboarding/presentation/screens/registration_style.h"
#include "shared/theme/app_motion.h"
#include "shared/theme/app_theme.h"
#include "shared/widgets/kit/kit_elements.h"
#include "shared/widgets/kit/material_icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVariantAnimation>

namespace kivora {

QLabel* sectionLabel(const QString& text, QWidget* parent)
{
    QLabel* label = makeTextLabel(text, 13, 600, tint(AppColors::navy), parent);
    QFont f = label->font();
    // Absolute spacing adds 0.3 pixels between letters whatever the font size, unlike percentage
    // spacing.
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0.3);
    label->setFont(f);
    return label;
}

FieldError::FieldError(const QString& message, QWidget* parent)
    : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 0, 0, 0);
    row->setSpacing(6);
    auto* icon = new QLabel(this);
    icon->setPixmap(MaterialIcons::pixmap(
        QStringLiteral("error_outline"), 14, tint(AppColors::error), devicePixelRatioF()));
    // Top alignment keeps the icon beside the first line when a long message wraps.
    row->addWidget(icon, 0, Qt::AlignTop);
    text_ = makeTextLabel(message, 12, 500, tint(AppColors::error), this);
    text_->setObjectName(QStringLiteral("fieldErrorLabel"));
    text_->setWordWrap(true);
    row->addWidget(text_, 1);
}

void FieldError::setMessage(const QString& message)
{
    text_->setText(message);
}

QString FieldError::message() const
{
    return text_->text();
}

TapSelector::TapSelector(QWidget* parent)
    : QAbstractButton(parent)
    , press_(new QVariantAnimation(this))
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Each animation step lands here, so scale_ holds the size currently on screen, which
    // scaleTo() uses as its next starting point.
    connect(press_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        scale_ = v.toDouble();
        update();
    });
}

void TapSelector::setView(const QString& icon, const QString& value, const QString& placeholder)
{
    icon_ = icon;
    value_ = value;
    placeholder_ = placeholder;
    // The button paints its own text, so a screen reader would find none without this name.
    setAccessibleName(value.isEmpty() ? placeholder : value);
    update();
}

void TapSelector::setError(bool error)
{
    error_ = error;
    update();
}

QSize TapSelector::sizeHint() const
{
    return { 280, 56 };
}

// Starts from the current scale, so a quick release does not jump. Released 90 ms into the 180 ms
// press, the scale is about 0.985 and runs from there back to 1.0 in 80 ms. With reduced motion
// the target is applied at once.
void TapSelector::scaleTo(double target, int ms)
{
    // Starting an animation that is already running has no effect, so the previous one must be
    // stopped first.
    press_->stop();
    if (AppMotion::reduceMotion(this)) {
        scale_ = target;
        update();
        return;
    }
    press_->setDuration(ms);
    press_->setStartValue(scale_);
    press_->setEndValue(target);
    press_->start();
}

void TapSelector::mousePressEvent(QMouseEvent* event)
{
    scaleTo(0.97, 180);
    // The base handler must still run, since it tracks the pressed state from which clicked()
    // arises on release.
    QAbstractButton::mousePressEvent(event);
}

void TapSelector::mouseReleaseEvent(QMouseEvent* event)
{
    scaleTo(1.0, 80);
    QAbstractButton::mouseReleaseEvent(event);
}

void TapSelector::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF c = QRectF(rect()).center();
    // Moving the origin to the centre and back makes the scaling shrink evenly from all sides. At
    // 0.97 a 280 pixel wide selector is drawn about 272 wide, while its clickable area stays the
    // same.
    p.translate(c);
    p.scale(scale_, scale_);
    p.translate(-c);

    const bool shown = !value_.isEmpty();
    QPen border(tint(AppColors::outline), 1.0);
    // The order sets the priority: an error hides the focus border, and focus hides the border of
    // a chosen value.
    if (error_) {
        border = QPen(tint(AppColors::error), 1.5);
    } else if (hasFocus()) {
        border = QPen(tint(AppColors::primary), 2);
    } else if (shown) {
        border = QPen(tint(AppColors::navy, 0.35), 1.5);
    }
    p.setPen(border);
    p.setBrush(tint(AppColors::surface));
    // The 1 pixel inset leaves room for half of the widest pen, 2 pixels, which would otherwise be
    // clipped at the widget's edge.
    p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 14, 14);

    MaterialIcons::paint(p, QRectF(14, (height() - 22) / 2.0, 22, 22), icon_,
        shown ? tint(AppColors::navy) : tint(AppColors::muted), 22);
    QFont f(AppTheme::fontFamily);
    f.setPixelSize(15);
    f.setWeight(shown ? QFont::DemiBold : QFont::Normal);
    p.setFont(f);
    p.setPen(shown ? tint(AppColors::navy) : tint(AppColors::faint));
    // Leaves 48 pixels on the left and 44 on the right for the icons. At a width of 280 the text
    // gets 188 pixels and ends at 236, 8 before the end icon at 244; longer text is elided.
    const QRectF text(48, 0, width() - 48 - 44, height());
    p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
        p.fontMetrics().elidedText(
            shown ? value_ : placeholder_, Qt::ElideRight, static_cast<int>(text.width())));
    const QRectF end(width() - 36, (height() - 22) / 2.0, 22, 22);
    if (shown) {
        MaterialIcons::paint(p, end, QStringLiteral("check_circle"), tint(AppColors::success), 22);
    } else {
        MaterialIcons::paint(
            p, end, QStringLiteral("keyboard_arrow_down"), tint(AppColors::navy), 22);
    }
}

} // namespace kivora
