/*
 * Plays a short burst of two growing rings and five sparkles that fade as they spread, or shows a
 * fixed ring with a check when motion is reduced. A changed trigger number starts a run; advance
 * then turns the time passed into value_, and paintEvent draws what frameAt computes for it. Time
 * comes from the widget's own timer, or from a clock set from outside.
 */
#include "shared/widgets/kit/emotional_success_burst.h"

#include "core/services/motion_service.h"
#include "shared/theme/app_motion.h"
#include "shared/theme/desktop_animations.h"
#include "shared/widgets/kit/material_icons.h"

#include <QEasingCurve>
#include <QPainter>

#include <algorithm>

namespace kivora {

namespace {

// Pixels from the centre, before frameAt scales them.
const std::array<QPointF, 5> sparkleOffsets { QPointF(0, -24), QPointF(20, -14), QPointF(24, 8),
    QPointF(-22, 10), QPointF(-18, -16) };

// The ease-out cubic Bézier through (0, 0) and (1, 1) with control points (0, 0) and (0.58, 1).
const QEasingCurve& easeOut()
{
    // Built on first use and then shared by all bursts.
    static const QEasingCurve curve = [] {
        QEasingCurve c(QEasingCurve::BezierSpline);
        c.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
        return c;
    }();
    return curve;
}

} // namespace

// Works out a whole frame from the progress alone, without touching the widget. As t goes from 0
// to 1 the outer ring grows from 28 to 52 and the inner from 18 to 34, while f fades from 1 to 0.
// The spread goes from 0.6 to 1.1, so the sparkle at (0, -24) moves from (0, -14.4) to (0, -26.4).
EmotionalSuccessBurst::Frame EmotionalSuccessBurst::frameAt(double v)
{
    v = std::clamp(v, 0.0, 1.0);
    const double t = easeOut().valueForProgress(v);
    const double f = std::clamp(1.0 - t, 0.0, 1.0);
    Frame frame;
    frame.outerDiameter = 28 + 24 * t;
    frame.outerOpacity = 0.7 * f;
    frame.innerDiameter = 18 + 16 * t;
    frame.innerOpacity = 0.9 * f;
    frame.sparkleOpacity = f;
    frame.groupOpacity = f;
    const double spread = 0.6 + 0.5 * t;
    for (std::size_t i = 0; i < sparkleOffsets.size(); ++i)
        frame.sparkles[i] = sparkleOffsets[i] * spread;
    return frame;
}

EmotionalSuccessBurst::EmotionalSuccessBurst(QColor color, int trigger, QWidget* parent)
    : QWidget(parent)
    , color_(color)
    , trigger_(trigger)
{
    setObjectName(QStringLiteral("emotionalSuccessBurst"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(boxSize, boxSize);
    elapsed_.start();
    frames_.setInterval(16);
    frames_.setTimerType(Qt::PreciseTimer);
    connect(&frames_, &QTimer::timeout, this, &EmotionalSuccessBurst::advance);
    connect(&MotionService::reducedMotionNotifier(), &ValueNotifierBase::changed, this,
        &EmotionalSuccessBurst::applyMotion);
    connect(&DesktopAnimations::disabledNotifier(), &ValueNotifierBase::changed, this,
        &EmotionalSuccessBurst::applyMotion);
    applyMotion();
}

// With a clock set, setTrigger does not start the frame timer, so advance() has to be called from
// outside.
void EmotionalSuccessBurst::setClock(Clock clock)
{
    clock_ = std::move(clock);
}

void EmotionalSuccessBurst::setTrigger(int trigger)
{
    // Only a change counts: the same number again does nothing, while a new one during a run
    // starts it over.
    if (trigger == trigger_)
        return;
    trigger_ = trigger;
    value_ = 0;
    playing_ = true;
    startedAt_ = clock_ ? clock_() : elapsed_.elapsed();
    if (!clock_)
        frames_.start();
    update();
}

void EmotionalSuccessBurst::advance()
{
    if (!playing_)
        return;
    const qint64 now = clock_ ? clock_() : elapsed_.elapsed();
    // Progress comes from the time passed and not from counting ticks, so late ticks skip frames
    // without making the run longer. Half of durationMs gives 0.5, and an overrun stays at 1.
    value_ = std::clamp(double(now - startedAt_) / durationMs, 0.0, 1.0);
    if (value_ >= 1.0) {
        playing_ = false;
        frames_.stop();
    }
    update();
}

void EmotionalSuccessBurst::applyMotion()
{
    const bool still = AppMotion::reduceMotion(this);
    // Both notifiers lead here, and nothing is repainted unless the outcome differs.
    if (still == still_)
        return;
    still_ = still;
    update();
}

void EmotionalSuccessBurst::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF centre = QRectF(rect()).center();
    const auto ring = [&](double diameter, double opacity) {
        QColor c = color_;
        c.setAlphaF(float(std::clamp(opacity, 0.0, 1.0)));
        // The border lies inside the circle's box.
        p.setPen(QPen(c, 2));
        p.setBrush(Qt::NoBrush);
        // The pen is 2 wide: a diameter of 28 gives a radius of 13, and the line covers 12 to 14.
        const double r = diameter / 2 - 1;
        p.drawEllipse(centre, r, r);
    };
    if (still_) {
        ring(28, 0.35);
        MaterialIcons::paint(p, QRectF(centre - QPointF(8, 8), QSizeF(16, 16)),
            QStringLiteral("check"), color_, 16);
        return;
    }
    const Frame frame = frameAt(value_);
    // Once the fade has reached 0 the widget draws nothing.
    if (frame.groupOpacity <= 0)
        return;
    // Multiplies with each part's own opacity: at f = 0.5 the outer ring has 0.35 and shows at
    // 0.175.
    p.setOpacity(frame.groupOpacity);
    ring(frame.outerDiameter, frame.outerOpacity);
    ring(frame.innerDiameter, frame.innerOpacity);
    QColor sparkle = color_;
    sparkle.setAlphaF(float(frame.sparkleOpacity));
    for (const QPointF& offset : frame.sparkles) {
        const QPointF at = centre + offset;
        MaterialIcons::paint(p, QRectF(at - QPointF(6, 6), QSizeF(12, 12)),
            QStringLiteral("auto_awesome"), sparkle, 12);
    }
}

} // namespace kivora
