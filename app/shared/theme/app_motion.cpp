/*
 * Animates the change between two pages with still pictures: play() grabs both, lays a cover over
 * them and lets a QVariantAnimation move a progress value from 0 to 1, or back for a reverse. The
 * cover repaints at each value, asking frameAt() where the pictures go; that function keeps no
 * state, so a reverse needs no frames of its own. The cover lives no longer than the animation,
 * whichever way that ends.
 */
#include "shared/theme/app_motion.h"

#include "core/services/motion_service.h"
#include "shared/theme/desktop_animations.h"

#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

#include <algorithm>

namespace kivora {

namespace {

// Fast at first, then slowing: halfway in time it has reached 0.875, where easeInCubic is at
// 0.125.
double easeOutCubic(double t)
{
    const double u = 1 - t;
    return 1 - u * u * u;
}

double easeInCubic(double t)
{
    return t * t * t;
}

// The cover that shows both pages while a transition runs; it is deleted at the end.
class TransitionCover : public QWidget {
public:
    TransitionCover(QWidget* parent, PageTransition transition, QPixmap top, QPixmap below)
        : QWidget(parent)
        , transition_(transition)
        , top_(std::move(top))
        , below_(std::move(below))
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setObjectName(QStringLiteral("pageTransitionCover"));
    }

    void setProgress(double t)
    {
        t_ = t;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        // WA_OpaquePaintEvent tells Qt not to clear the background, so the whole rectangle has to
        // be filled before the half-transparent pictures are drawn.
        p.fillRect(rect(), palette().window());
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        const TransitionFrame f = AppMotion::frameAt(transition_, t_);
        const double w = width();
        const double h = height();
        p.setOpacity(f.belowOpacity);
        p.drawPixmap(QPointF(f.belowDx * w, 0), below_);
        p.setOpacity(f.topOpacity);
        // The origin moves to the page's centre, so the scale grows the picture from its middle
        // and not from its top left corner.
        p.translate(w / 2 + f.topDx * w, h / 2 + f.topDy * h);
        p.scale(f.topScale, f.topScale);
        p.drawPixmap(QPointF(-w / 2, -h / 2), top_);
    }

private:
    PageTransition transition_;
    QPixmap top_;
    QPixmap below_;
    double t_ = 0;
};

} // namespace

bool AppMotion::reduceMotion(const QWidget*)
{
    return MotionService::reducedMotionEnabled() || DesktopAnimations::disabled();
}

TransitionFrame AppMotion::frameAt(PageTransition transition, double t)
{
    t = std::clamp(t, 0.0, 1.0);
    const double in = easeOutCubic(t);
    const double out = easeInCubic(t);
    TransitionFrame f;
    switch (transition) {
    case PageTransition::none:
        // Without a transition the pages swap at the very end; nothing is blended.
        f.topOpacity = t >= 1 ? 1 : 0;
        f.belowOpacity = t >= 1 ? 0 : 1;
        break;
    case PageTransition::fadeThrough:
        f.topOpacity = in;
        f.topScale = 0.98 + 0.02 * in;
        f.belowOpacity = 1 - out;
        break;
    // At t = 0.5 on a page 1000 wide, the top picture is 7.5 px right of its place at opacity
    // 0.875, the lower one 2.5 px left at 0.99.
    case PageTransition::sharedAxisHorizontal:
        f.topOpacity = in;
        f.topDx = 0.06 * (1 - in);
        f.belowOpacity = 1 - 0.08 * out;
        f.belowDx = -0.02 * out;
        break;
    case PageTransition::rise:
        f.topOpacity = in;
        f.topDy = 0.06 * (1 - in);
        break;
    }
    return f;
}

QAbstractAnimation* AppMotion::play(PageTransition transition, QWidget* top, QWidget* below,
    int durationMs, bool reverse, std::function<void()> done)
{
    QWidget* parent = top ? top->parentWidget() : nullptr;
    if (transition == PageTransition::none || reduceMotion(top) || !top || !below || !parent
        || durationMs <= 0) {
        // Here done runs before play() returns, so a caller can't count on having the result
        // first.
        if (done)
            done();
        return nullptr;
    }
    const QSize size = parent->size();
    // A page not shown yet may have an old size and no style applied; both are settled before its
    // picture is taken.
    for (QWidget* page : { top, below }) {
        page->setGeometry(QRect(QPoint(0, 0), size));
        page->ensurePolished();
    }
    auto* cover = new TransitionCover(parent, transition, top->grab(), below->grab());
    cover->setGeometry(parent->rect());
    cover->show();
    cover->raise();

    auto* animation = new QVariantAnimation(parent);
    animation->setDuration(durationMs);
    animation->setStartValue(reverse ? 1.0 : 0.0);
    animation->setEndValue(reverse ? 0.0 : 1.0);
    QPointer<TransitionCover> guard(cover);
    cover->setProgress(reverse ? 1.0 : 0.0);
    QObject::connect(animation, &QVariantAnimation::valueChanged, cover,
        [guard](const QVariant& v) {
            if (guard)
                guard->setProgress(v.toDouble());
        });
    // Qt emits finished when the animation reaches its end, not when stop() cuts it short, so done
    // does not run for an interrupted transition. With the parent as context, it does not run
    // after the parent is gone either.
    QObject::connect(animation, &QAbstractAnimation::finished, parent,
        [guard, done = std::move(done)]() {
            if (guard)
                guard->deleteLater();
            if (done)
                done();
        });
    // Stopped before its end (a new navigation): the cover goes with the animation, so it can
    // never stay over the pages.
    QObject::connect(animation, &QObject::destroyed, cover, [guard] {
        if (guard)
            delete guard.data();
    });
    // The animation deletes itself once stopped, so a caller that keeps the returned pointer needs
    // a weak one.
    animation->start(QAbstractAnimation::DeleteWhenStopped);
    return animation;
}

} // namespace kivora
