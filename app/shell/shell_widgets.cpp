/*
 * Draws the shell's two small animated overlays and supplies its label and key-press helpers. Both
 * widgets get an endless animation from makeLoop, whose callback stores the current opacity or
 * angle and asks for a repaint; paintEvent then draws from that stored value alone. The animations
 * are built stopped, and setActive or setState starts them only when motion is not reduced. Both
 * widgets start hidden.
 */
#include "shell/shell_widgets.h"

#include "shared/theme/app_theme.h"
#include "shared/theme/app_motion.h"
#include "shared/widgets/kit/kit_elements.h"
#include "shared/widgets/kit/material_icons.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QRadialGradient>
#include <QVariantAnimation>

#include <functional>

namespace kivora {

namespace {


// A run of `ms` from 0 to 1 (and back to 0 when `backAndForth`), repeated without end.
QVariantAnimation* makeLoop(QObject* parent, int ms, std::function<void(double)> apply, bool backAndForth)
{
    // The parent owns the animation and is also the connection's context, so a callback that
    // captures the parent widget cannot run after it is gone.
    auto* animation = new QVariantAnimation(parent);
    animation->setKeyValueAt(0, 0.0);
    if (backAndForth) {
        // The peak sits at half the duration: with 2800 ms, v is 0.5 at 700 ms, 1 at 1400 ms and 0
        // again at 2800 ms.
        animation->setKeyValueAt(0.5, 1.0);
        animation->setKeyValueAt(1, 0.0);
    } else {
        animation->setKeyValueAt(1, 1.0);
    }
    animation->setDuration(ms);
    animation->setLoopCount(-1);
    QObject::connect(animation, &QVariantAnimation::valueChanged, parent,
        [apply = std::move(apply)](const QVariant& v) { apply(v.toDouble()); });
    return animation;
}

// Enter and Return press a button as Space does.
class EnterPresses : public QObject {
public:
    using QObject::QObject;
    static void install(QAbstractButton* button)
    {
        // One filter serves every button because it keeps no state per button; the application
        // object must exist before the first call, as it becomes the parent.
        static EnterPresses* filter = new EnterPresses(QCoreApplication::instance());
        button->installEventFilter(filter);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                // A disabled button does not use up the key: the event goes on to the default
                // handling.
                if (auto* button = qobject_cast<QAbstractButton*>(watched); button && button->isEnabled()) {
                    button->click();
                    return true;
                }
            }
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

void pressOnEnter(QAbstractButton* button)
{
    EnterPresses::install(button);
}

QLabel* shellTextLabel(const QString& text, int pixelSize, QRgb color, bool bold, QWidget* parent)
{
    QLabel* label = makeTextLabel(
        text, pixelSize, bold ? QFont::Bold : QFont::Normal, QColor::fromRgba(color), parent);
    // HexArgb keeps the alpha, so a half-transparent white such as 0x80FFFFFF becomes #80ffffff
    // and not plain white.
    label->setStyleSheet(QStringLiteral("color: %1;").arg(QColor::fromRgba(color).name(QColor::HexArgb)));
    return label;
}

PulsingBell::PulsingBell(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("pulsingBell"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(18, 18);
    pulse_ = makeLoop(this, 2 * 1400, [this](double v) {
        opacity_ = 0.55 + 0.45 * v;
        update();
    }, true);
    hide();
}

void PulsingBell::setActive(bool active)
{
    setVisible(active);
    if (active && !AppMotion::reduceMotion(this)) {
        // A repeated call while the bell is active leaves the running pulse in its phase.
        if (pulse_->state() != QAbstractAnimation::Running)
            pulse_->start();
        return;
    }
    // Reached when inactive and also when active under reduced motion; stopping leaves the last
    // opacity in place, so it is set back to 1.
    pulse_->stop();
    opacity_ = 1;
    update();
}

bool PulsingBell::pulsing() const
{
    return pulse_->state() == QAbstractAnimation::Running;
}

void PulsingBell::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(opacity_);
    QRadialGradient glow(QRectF(rect()).center(), width() / 2.0);
    glow.setColorAt(0, AppColors::withAlpha(AppColors::primary, 110));
    glow.setColorAt(1, AppColors::withAlpha(AppColors::primary, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(glow);
    p.drawEllipse(rect());
    MaterialIcons::paint(p, QRectF(2, 2, 14, 14), QStringLiteral("notifications"), QColor::fromRgba(AppColors::primary), 14);
}

ConnectionBadge::ConnectionBadge(QWidget* parent)
    : QLabel(parent)
{
    setObjectName(QStringLiteral("connectionBadge"));
    setTextFormat(Qt::PlainText);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // A full turn ends where it began, so the jump from 360 to 0 does not show; at 300 ms v is
    // 0.25 and the angle 90 degrees.
    spin_ = makeLoop(this, 1200, [this](double v) {
        angle_ = 360 * v;
        update();
    }, false);
    hide();
}

void ConnectionBadge::setState(bool offline, bool syncing)
{
    // Offline wins: a sync reported while offline shows neither the glyph nor the teal fill.
    syncing_ = !offline && syncing;
    setText(offline ? QStringLiteral("Offline") : QStringLiteral("Syncing"));
    QFont f = font();
    f.setPixelSize(8);
    f.setBold(true);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0.3);
    setFont(f);
    const int glyph = syncing_ ? 12 : 0;
    // The 14 covers the 7 px before the text and the 6 px after it in paintEvent, with 1 px to
    // spare; the glyph's 12 matches the step of x there. Change them together.
    setFixedSize(QFontMetrics(f).horizontalAdvance(text()) + 14 + glyph, 15);
    if (syncing_ && !AppMotion::reduceMotion(this)) {
        if (spin_->state() != QAbstractAnimation::Running)
            spin_->start();
    } else {
        stop();
    }
    update();
}

void ConnectionBadge::stop()
{
    spin_->stop();
    angle_ = 0;
}

bool ConnectionBadge::spinning() const
{
    return spin_->state() == QAbstractAnimation::Running;
}

void ConnectionBadge::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Inset by half the 1.5 px pen, so the white outline is not cut off at the widget's edge.
    const QRectF r = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
    p.setPen(QPen(Qt::white, 1.5));
    p.setBrush(QColor::fromRgba(syncing_ ? AppColors::tertiary : AppColors::error));
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    double x = 7;
    if (syncing_) {
        p.save();
        // Moves the origin to the glyph's centre, 11.5 px from the left, so it turns on the spot;
        // the restore keeps the text upright.
        p.translate(x + 4.5, height() / 2.0);
        p.rotate(angle_);
        MaterialIcons::paint(p, QRectF(-4.5, -4.5, 9, 9), QStringLiteral("sync"), Qt::white, 9);
        p.restore();
        x += 12;
    }
    p.setPen(Qt::white);
    p.setFont(font());
    p.drawText(QRectF(x, 0, width() - x - 6, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
}

} // namespace kivora
