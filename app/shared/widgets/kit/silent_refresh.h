#pragma once

#include <QCoro/QCoroTask>

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>

class QAbstractScrollArea;
class QVariantAnimation;

namespace kivora {

class ProviderContainer;

// The accounting of a pull-down refresh, fed with pulled distances and scroll ends: a pull
// that adds up to the trigger distance arms it, and the next scroll end starts one refresh
// unless one runs. Every scroll end starts counting again from zero.
class PullGesture {
public:
    explicit PullGesture(double triggerDistance = 80)
        : trigger_(triggerDistance)
    {
    }

    // Distance pulled past the top; zero or less (past the far end) changes nothing.
    void pulled(double distance);
    // True when this scroll end should start a refresh (the caller then marks refreshing).
    bool scrollEnded();
    void setRefreshing(bool refreshing) { refreshing_ = refreshing; }
    // A gesture whose end was never seen (another handler took the release): forgotten.
    void cancel()
    {
        distance_ = 0;
        armed_ = false;
    }

    double distance() const { return distance_; }
    bool isArmed() const { return armed_; }
    bool isRefreshing() const { return refreshing_; }
    double triggerDistance() const { return trigger_; }

private:
    double trigger_;
    double distance_ = 0;
    bool armed_ = false;
    bool refreshing_ = false;
};

// The small navy badge with a turning amber ring that floats over the top of a list while it
// refreshes. It fades in and out over 160 ms (at once under reduced motion) and never takes
// the pointer.
class RefreshBadge : public QWidget {
    Q_OBJECT
public:
    explicit RefreshBadge(QWidget* parent);

    void setActive(bool active);
    bool isActive() const { return active_; }
    double opacity() const { return opacity_; }
    // For pictures: a fixed turn of the ring.
    void setAngle(double degrees);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void setOpacity(double opacity);
    bool active_ = false;
    double opacity_ = 0;
    double angle_ = 0;
    QTimer spin_;
    QPointer<QVariantAnimation> fade_;
};

// Pull-to-refresh over a scrolling view: a drag that goes on past the top (or wheel-up at the
// top) counts as pull, and a release, a scroll end or a pause in the wheel ends it. It never
// consumes an event; a short list that cannot scroll still counts its pull.
class SilentRefresh : public QObject {
    Q_OBJECT
public:
    using Action = std::function<QCoro::Task<void>()>;

    SilentRefresh(QAbstractScrollArea* view, Action onRefresh, double triggerDistance = 80);

    static constexpr int wheelEndMs = 150;
    // A wheel notch (120 units) counts as this many pixels of pull.
    static constexpr double wheelNotchPixels = 40;

    const PullGesture& gesture() const { return gesture_; }
    RefreshBadge* badge() const { return badge_; }
    bool isRefreshing() const { return gesture_.isRefreshing(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void scrollEnded();
    QCoro::Task<> runRefresh();
    void placeBadge();
    bool atTop() const;

    QPointer<QAbstractScrollArea> view_;
    Action onRefresh_;
    PullGesture gesture_;
    RefreshBadge* badge_;
    QTimer wheelEnd_;
    bool pressed_ = false;
    double pressY_ = 0;
    int pressValue_ = 0;
    double lastOverscroll_ = 0;
};

// The refresh action of the list screens: one sync cycle now, then, while `context` is still
// there, one toast: the engine's error, "Already up to date." when nothing was pulled, else
// "Updated with the latest changes.". It never throws.
QCoro::Task<void> triggerSilentSync(QWidget* context, ProviderContainer& container);

} // namespace kivora
