#pragma once

#include <QEasingCurve>

#include <functional>

class QAbstractAnimation;
class QWidget;

namespace kivora {

enum class PageTransition { none, fadeThrough, sharedAxisHorizontal, rise };

// Where the two pages of a transition are drawn at one moment. Offsets are fractions of the
// page's width (dx) or height (dy); positive moves right or down.
struct TransitionFrame {
    double topOpacity = 1;
    double topScale = 1;
    double topDx = 0;
    double topDy = 0;
    double belowOpacity = 1;
    double belowDx = 0;
};

// The timing of a kind of page: its transition and how long it runs each way.
struct RouteMotion {
    PageTransition transition = PageTransition::sharedAxisHorizontal;
    int forwardMs = 260;
    int reverseMs = 260;
};

// The page transitions of the application and the one question every animating view asks.
class AppMotion {
public:
    AppMotion() = delete;

    // The default page transition and its time, for every page that sets none.
    static constexpr int defaultDurationMs = 260;
    // Main pages: fade through, 200 ms each way.
    static RouteMotion primaryRoute() { return { PageTransition::fadeThrough, 200, 200 }; }
    // Detail pages: shared axis, 260 ms in, 220 ms out.
    static RouteMotion detailRoute() { return { PageTransition::sharedAxisHorizontal, 260, 220 }; }
    // Sign-in pages: shared axis, 300 ms in, 220 ms out.
    static RouteMotion signInRoute() { return { PageTransition::sharedAxisHorizontal, 300, 220 }; }
    static RouteMotion defaultRoute()
    {
        return { PageTransition::sharedAxisHorizontal, defaultDurationMs, defaultDurationMs };
    }
    // Full-window task screens (editing an invoice, a scanner): rise, the usual page time in,
    // 220 ms back.
    static RouteMotion taskRoute() { return { PageTransition::rise, 300, 220 }; }

    // True when the user turned reduced motion on, or the desktop asks for no animations.
    // Views that animate on their own show their end state at once when it is true. The
    // context is the asking view; one answer serves every view of this program.
    static bool reduceMotion(const QWidget* context = nullptr);

    // The drawing of `transition` at progress `t` (0 = only the page below, 1 = only the top
    // page; a pop runs the same frames backwards). The curves are applied here.
    static TransitionFrame frameAt(PageTransition transition, double t);

    // Plays the transition between `top` (coming in, or on `reverse` going out) and `below`,
    // two pages filling the same parent. Both are drawn from pictures on a cover over them,
    // so neither moves or repaints meanwhile. `done` runs once at the end; with reduced motion,
    // `PageTransition::none` or a page missing, it runs at once and nullptr is returned.
    // The returned animation belongs to the parent and deletes itself when finished.
    static QAbstractAnimation* play(PageTransition transition, QWidget* top, QWidget* below,
        int durationMs, bool reverse, std::function<void()> done);
};

} // namespace kivora
