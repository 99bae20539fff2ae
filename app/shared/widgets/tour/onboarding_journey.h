#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace kivora {

// The fixed path a new owner is led along (cash flow, then stock, then sales): the next stop is
// kept in the preferences under "onboarding_journey_stop", absent when no journey runs.
class OnboardingJourney {
public:
    OnboardingJourney() = delete;

    inline static const QString stopKey = QStringLiteral("onboarding_journey_stop");
    // Routes to a path; the router's go.
    using Go = std::function<void(const QString& path)>;

    static void prime();
    // When `context` is still alive and the stored stop is `from`: with no `next` the journey
    // ends; else `next` is stored and, 500 ms later, `go(next)` runs. Any other stop: nothing.
    static void advanceFrom(QWidget* context, const QString& from,
        const std::optional<QString>& next, Go go);
    static bool isAt(const QString& stop);
    static bool isInProgress();
    static void end();

    static constexpr int advanceDelayMs = 500;
};

} // namespace kivora
