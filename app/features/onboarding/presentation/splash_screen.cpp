/*
 * Paints an animated start screen and leaves it once, for the landing path of a signed-in user or
 * for the welcome page. The constructor starts the clock, the repaint ticker and the navigation
 * together. A coroutine and a safety timer then compete to leave, and the navigated_ flag lets the
 * first one win. Session, routing and cache access come in through hooks, and an empty hook is
 * tolerated. Painting depends on a single millisecond value, so a frozen or reduced-motion screen
 * uses the same drawing code.
 */
#include "features/onboarding/presentation/splash_screen.h"

#include "core/session/default_context_routing_service.h"
#include "core/platform/cloud_auth.h"
#include "core/routing/router.h"
#include "core/services/localization_service.h"
#include "features/onboarding/presentation/onboarding_images.h"
#include "shared/theme/app_theme.h"

#include <QEasingCurve>
#include <QEvent>
#include <QFuture>
#include <QLinearGradient>
#include <QPainter>
#include <QPromise>
#include <QRadialGradient>

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTimer>

#include <algorithm>
#include <cmath>

namespace kivora {

namespace {

constexpr QRgb kLighterNavy = 0xFF1A2C5B; // the backdrop's glow

const QColor navy = QColor::fromRgba(AppColors::navy);
const QColor lighterNavy = QColor::fromRgba(kLighterNavy);
const QColor amber = QColor::fromRgba(AppColors::primary);
const QColor teal = QColor::fromRgba(AppColors::tertiary);

// The entrance runs follow one another: logo from 0 to 950 ms, name to 1550, tagline to 2050. The
// pulse and the dots repeat for as long as the screen is up.
constexpr int logoMs = 950;
constexpr int textMs = 600;
constexpr int taglineMs = 500;
constexpr int pulseMs = 2400;
constexpr int dotsMs = 1300;

// Progress of a run that starts at `start` and lasts `length`, within [from, to] of it.
qreal interval(qint64 elapsed, qint64 start, qint64 length, qreal from = 0, qreal to = 1)
{
    // Gives 0 before the window and 1 after it, so callers need no checks of their own; from must
    // be below to. With 475 ms elapsed of 950 and a window of 0.1 to 0.6, t is 0.5 and the result
    // (0.5 - 0.1) / 0.5 = 0.8.
    const qreal t = std::clamp(qreal(elapsed - start) / qreal(length), 0.0, 1.0);
    return std::clamp((t - from) / (to - from), 0.0, 1.0);
}

qreal eased(QEasingCurve::Type type, qreal t)
{
    return QEasingCurve(type).valueForProgress(t);
}

// This curve passes 1 before settling there, so the logo briefly grows beyond its full size.
qreal elasticOut(qreal t)
{
    QEasingCurve curve(QEasingCurve::OutElastic);
    curve.setPeriod(0.4);
    curve.setAmplitude(1.0);
    return curve.valueForProgress(t);
}

QColor withAlpha(QColor colour, qreal alpha)
{
    colour.setAlphaF(std::clamp(alpha, 0.0, 1.0));
    return colour;
}

// Precise: a coarse timer may fire a little early, and the waits are the screen's promise.
QCoro::Task<> sleepFor(int ms)
{
    // The timer lives in the coroutine's frame and so lasts until the wait is over.
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setSingleShot(true);
    timer.start(ms);
    co_await timer;
}

} // namespace

SplashScreen::Hooks SplashScreen::defaultHooks(Router& router)
{
    Hooks hooks;
    // The hook may be called after the router is gone; the guarded pointer turns that call into
    // nothing.
    QPointer<Router> guarded(&router);
    hooks.go = [guarded](const QString& location) {
        if (guarded) {
            guarded->go(location);
        }
    };
    hooks.isSignedIn = [] { return CloudAuth::instance().currentUser().has_value(); };
    hooks.resolveInitialAuthenticatedPath
        = [] { return DefaultContextRoutingService::resolveInitialAuthenticatedPath(); };
    hooks.warmCache = [] { OnboardingImages::warmCache(); };
    return hooks;
}

SplashScreen::SplashScreen(Hooks hooks, QWidget* parent)
    : QWidget(parent)
    , hooks_(std::move(hooks))
{
    setObjectName(QStringLiteral("splashScreen"));
    // Qt no longer clears the widget before painting, so paintEvent has to cover the whole area,
    // which its gradient does first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    tagline_ = LocalizationService::tr(QStringLiteral("Everything your business needs in one place."),
        QStringLiteral("Kila kitu biashara yako inahitaji mahali pamoja."));
    clock_.start();
    ticker_.setInterval(16);
    connect(&ticker_, &QTimer::timeout, this, qOverload<>(&QWidget::update));
    // Without the ticker the screen repaints only when Qt asks for it, and animationMs then
    // supplies a fixed moment.
    if (!(hooks_.reduceMotion && hooks_.reduceMotion())) {
        ticker_.start();
    }
    // The coroutine starts running inside this call, so the hooks must already be in place.
    scheduleNavigation();
    warmCacheIfSignedOut();
}

// Holds the picture only; the navigation timers keep running. The explicit update is needed
// because the ticker no longer asks for one.
void SplashScreen::freezeAt(int ms)
{
    frozenMs_ = ms;
    ticker_.stop();
    update();
}

// A frozen time wins over reduced motion, and reduced motion over the real clock.
qint64 SplashScreen::animationMs() const
{
    if (frozenMs_) {
        return *frozenMs_;
    }
    if (hooks_.reduceMotion && hooks_.reduceMotion()) {
        // The end of the entrance runs, pulse at rest.
        return logoMs + textMs + taglineMs;
    }
    return clock_.elapsed();
}

void SplashScreen::scheduleNavigation()
{
    // The returned task is dropped on purpose: a QCoro task starts at once and carries on without
    // its handle.
    checkAuthAndRoute();
    QPointer<SplashScreen> self(this);
    // Bounds the time on this screen even if the landing path never arrives. It leads to the
    // welcome page, for a signed-in user too.
    QTimer::singleShot(hooks_.timings.safetyMs, Qt::PreciseTimer, this, [self] {
        if (self && !self->navigated_) {
            self->route();
        }
    });
}

QCoro::Task<> SplashScreen::checkAuthAndRoute()
{
    // The widget can be destroyed during any wait below, so this pointer is tested after each one
    // before a member is touched.
    QPointer<SplashScreen> self(this);
    const Timings timings = hooks_.timings;
    const bool signedIn = hooks_.isSignedIn && hooks_.isSignedIn();
    if (!signedIn) {
        co_await sleepFor(timings.signedOutMs);
        if (self && !self->navigated_) {
            self->route();
        }
        co_return;
    }
    // The landing path is asked for at once and awaited after the minimum time.
    auto landing = std::make_shared<QPromise<QString>>();
    // A shared promise passes the result on, so the lookup can run while this coroutine sleeps.
    landing->start();
    QFuture<QString> path = landing->future();
    // The promise and the task are parameters, not captures: parameters are moved into the
    // coroutine's frame, while captures would vanish with the temporary lambda at the end of this
    // statement.
    [](std::shared_ptr<QPromise<QString>> promise, QCoro::Task<QString> resolve) -> QCoro::Task<> {
        const QString value = co_await std::move(resolve);
        promise->addResult(value);
        promise->finish();
    }(landing, resolveLandingPath());
    // The lookup is already running, so the user waits for the longer of the two times, not their
    // sum. With a minimum of 1000 ms, a lookup of 300 ms adds nothing and one of 1400 ms adds 400.
    co_await sleepFor(timings.signedInMs);
    if (!self || self->navigated_) {
        co_return;
    }
    const QString target = co_await path;
    // Checked again because the safety timer may have fired during the second wait.
    if (!self || self->navigated_) {
        co_return;
    }
    // Set before the hook runs, so nothing it triggers can navigate a second time.
    self->navigated_ = true;
    if (self->hooks_.go) {
        self->hooks_.go(target);
    }
}

QCoro::Task<QString> SplashScreen::resolveLandingPath()
{
    // Both hook values are copied before the first wait; after it the coroutine uses locals only
    // and no longer depends on the widget.
    const int limit = hooks_.timings.landingLimitMs;
    auto resolver = hooks_.resolveInitialAuthenticatedPath;
    // The first call to settle fixes the result and later ones are ignored. The flag is a plain
    // bool, so both callers have to run on the same thread.
    struct Race {
        QPromise<QString> promise;
        bool settled = false;
        void settle(const QString& value)
        {
            if (settled) {
                return;
            }
            settled = true;
            promise.addResult(value);
            promise.finish();
        }
    };
    auto race = std::make_shared<Race>();
    race->promise.start();
    QFuture<QString> result = race->promise.future();
    // Tied to the application object instead of the screen, so the limit still fires and ends the
    // wait when the screen has gone.
    QTimer::singleShot(limit, Qt::PreciseTimer, QCoreApplication::instance(),
        [race] { race->settle(QStringLiteral("/")); });
    // Answers with the resolver's path, or with "/" when there is no resolver, no path or an
    // exception. A resolver slower than the limit is not cancelled; its answer is just dropped.
    [](std::shared_ptr<Race> r, decltype(resolver) resolve) -> QCoro::Task<> {
        try {
            std::optional<QString> path;
            if (resolve) {
                path = co_await resolve();
            }
            r->settle(path.value_or(QStringLiteral("/")));
        } catch (...) {
            r->settle(QStringLiteral("/"));
        }
    }(race, resolver);
    co_return co_await result;
}

// The way out for signed-out users and for the safety timer. Calling it again does nothing.
void SplashScreen::route()
{
    if (navigated_) {
        return;
    }
    navigated_ = true;
    if (hooks_.go) {
        hooks_.go(QStringLiteral("/welcome"));
    }
}

void SplashScreen::warmCacheIfSignedOut()
{
    if (cacheWarmed_) {
        return;
    }
    // Returns without setting the flag, so a later show or language change can still warm the
    // cache if the user has signed out by then.
    if (hooks_.isSignedIn && hooks_.isSignedIn()) {
        return;
    }
    cacheWarmed_ = true;
    if (hooks_.warmCache) {
        hooks_.warmCache();
    }
}

void SplashScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    warmCacheIfSignedOut();
}

void SplashScreen::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) {
        warmCacheIfSignedOut();
    }
}

void SplashScreen::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event);
    const qint64 ms = animationMs();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QRectF area = rect();

    QLinearGradient background(area.topLeft(), area.bottomLeft());
    background.setColorAt(0, lighterNavy);
    background.setColorAt(1, navy);
    painter.fillRect(area, background);

    // Two faint circles: teal near the top right, amber near the bottom left.
    painter.setPen(Qt::NoPen);
    painter.setBrush(withAlpha(teal, 0.18));
    painter.drawEllipse(QPointF(area.right() - 40, area.top() + 60), 160, 160);
    painter.setBrush(withAlpha(amber, 0.07));
    painter.drawEllipse(QPointF(area.left() + 30, area.bottom() - 80), 140, 140);

    // Pulse: forward and back, 2400 ms each way.
    const qint64 pulsePhase = ms % (2 * pulseMs);
    // At 3600 ms the phase is 3600 of 4800, on the way back: 1 - 1200 / 2400 = 0.5.
    const qreal pulse = pulsePhase < pulseMs ? qreal(pulsePhase) / pulseMs
                                             : 1.0 - qreal(pulsePhase - pulseMs) / pulseMs;

    // The scale goes from 0.55 to 1. The windows below stagger the parts: the logo is opaque after
    // 35% of its run, about 333 ms, the inner ring starts at 95 ms and the outer one at 190 ms.
    const qreal logoScale = 0.55 + 0.45 * elasticOut(interval(ms, 0, logoMs));
    const qreal logoOpacity = eased(QEasingCurve::OutQuad, interval(ms, 0, logoMs, 0.0, 0.35));
    const qreal ring1Scale
        = 0.3 + 0.7 * eased(QEasingCurve::OutCubic, interval(ms, 0, logoMs, 0.1, 0.85));
    const qreal ring1Opacity = eased(QEasingCurve::OutQuad, interval(ms, 0, logoMs, 0.1, 0.6));
    const qreal ring2Scale
        = 0.2 + 0.8 * eased(QEasingCurve::OutCubic, interval(ms, 0, logoMs, 0.2, 0.9));
    const qreal ring2Opacity = eased(QEasingCurve::OutQuad, interval(ms, 0, logoMs, 0.2, 0.65));

    const qreal textT = interval(ms, logoMs, textMs);
    const qreal taglineT = interval(ms, logoMs + textMs, taglineMs);

    // The column: logo block 170, 44 gap, name (about 44 high), 12 gap, tagline.
    const qreal columnHeight = 170 + 44 + 44 + 12 + 22;
    // The parts add up to 292. With the centre at 400 the column starts at 254, the logo's centre
    // lies at 339 and the name starts at 468.
    const qreal top = area.center().y() - columnHeight / 2;
    const QPointF logoCentre(area.center().x(), top + 85);

    painter.save();
    // With the origin at the logo's centre, scaling leaves it in place and the shapes can be drawn
    // around (0, 0).
    painter.translate(logoCentre);
    painter.scale(logoScale, logoScale);
    painter.setOpacity(logoOpacity);
    // Outer ring.
    {
        painter.save();
        const qreal scale = ring2Scale * (1 + 0.06 * pulse);
        painter.scale(scale, scale);
        // setOpacity replaces the earlier value, so the logo's fade has to be multiplied in. The
        // pulse takes the ring from 0.4 down to 0.15 while it grows by 6%.
        painter.setOpacity(logoOpacity * std::clamp(ring2Opacity * (0.4 - 0.25 * pulse), 0.0, 1.0));
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(amber, 1.5));
        painter.drawEllipse(QPointF(0, 0), 80, 80);
        painter.restore();
    }
    // Inner ring.
    {
        painter.save();
        painter.scale(ring1Scale, ring1Scale);
        painter.setOpacity(logoOpacity * ring1Opacity);
        painter.setBrush(withAlpha(amber, 0.08));
        painter.setPen(QPen(withAlpha(amber, 0.22), 1.2));
        painter.drawEllipse(QPointF(0, 0), 62, 62);
        painter.restore();
    }
    // Core: glows, then the amber disc (standing in for the logo as well).
    {
        // Each glow fades to nothing at the edge of its own circle, so no rim shows. The wide one
        // begins to fade at 0.4 * 108 = 43.2, just under the disc of radius 44 that is drawn last.
        QRadialGradient glow(QPointF(0, 8), 44 + 32);
        glow.setColorAt(0.55, withAlpha(amber, 0.38));
        glow.setColorAt(1.0, withAlpha(amber, 0.0));
        painter.setPen(Qt::NoPen);
        painter.setBrush(glow);
        painter.drawEllipse(QPointF(0, 8), 44 + 32, 44 + 32);
        QRadialGradient wide(QPointF(0, 0), 44 + 64);
        wide.setColorAt(0.4, withAlpha(amber, 0.15));
        wide.setColorAt(1.0, withAlpha(amber, 0.0));
        painter.setBrush(wide);
        painter.drawEllipse(QPointF(0, 0), 44 + 64, 44 + 64);
        painter.setBrush(amber);
        painter.drawEllipse(QPointF(0, 0), 44, 44);
    }
    painter.restore();

    // Product name.
    QFont nameFont(QStringLiteral("DM Sans"));
    nameFont.setPixelSize(36);
    nameFont.setWeight(QFont::ExtraBold);
    painter.setFont(nameFont);
    const qreal nameTop = top + 170 + 44;
    // The name rises by 11 pixels into its place while it fades in.
    const qreal nameOffset = 0.25 * 44 * (1 - eased(QEasingCurve::OutCubic, textT));
    painter.setOpacity(eased(QEasingCurve::OutQuad, textT));
    painter.setPen(Qt::white);
    painter.drawText(QRectF(0, nameTop + nameOffset, area.width(), 44), Qt::AlignCenter,
        QStringLiteral("Kivora"));

    // Tagline.
    QFont taglineFont(QStringLiteral("DM Sans"));
    taglineFont.setPixelSize(15);
    painter.setFont(taglineFont);
    const qreal taglineTop = nameTop + 44 + 12;
    const qreal taglineOffset = 0.2 * 22 * (1 - eased(QEasingCurve::OutCubic, taglineT));
    painter.setOpacity(eased(QEasingCurve::OutQuad, taglineT));
    painter.setPen(colours().tagline);
    // The box is 44 high, though the column counts 22, to leave room for a tagline that wraps.
    painter.drawText(QRectF(24, taglineTop + taglineOffset, area.width() - 48, 44),
        Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, tagline_);
    // The dots and the version must not inherit the tagline's fade.
    painter.setOpacity(1);

    // Loading dots, 56 above the bottom edge.
    const qreal t = qreal(ms % dotsMs) / dotsMs;
    const qreal dotsY = area.bottom() - 56;
    painter.setPen(Qt::NoPen);
    painter.setBrush(withAlpha(amber, 0.55));
    for (int i = 0; i < 3; ++i) {
        // Each dot runs a third of a cycle behind the one before; adding 1 keeps fmod from going
        // negative. The fold below turns the cycle into a rise and a fall. At t = 0.25 the second
        // dot has 0.917, folded to 0.083, so its scale is 0.625.
        qreal v = std::fmod(t - i / 3.0 + 1.0, 1.0);
        v = std::clamp(v, 0.0, 1.0);
        if (v >= 0.5) {
            v = 1 - v;
        }
        const qreal scale = 0.55 + 0.9 * v;
        const QPointF centre(area.center().x() + (i - 1) * 15.0, dotsY);
        painter.drawEllipse(centre, 3.5 * scale, 3.5 * scale);
    }

    // Version, 24 above the bottom edge.
    QFont versionFont(QStringLiteral("DM Sans"));
    versionFont.setPixelSize(11);
    painter.setFont(versionFont);
    painter.setPen(colours().version);
    painter.drawText(QRectF(0, area.bottom() - 24 - 14, area.width(), 14), Qt::AlignCenter,
        QStringLiteral("v2.0"));
}

// paintEvent takes only the two text colours from here; its gradient uses the navy constants
// directly.
SplashScreen::Colours SplashScreen::colours()
{
    // The small texts stay readable over the lighter top of the backdrop too.
    return { lighterNavy, navy, withAlpha(QColor::fromRgba(AppColors::white), 0.72),
        withAlpha(QColor::fromRgba(AppColors::white), 0.6) };
}

} // namespace kivora
