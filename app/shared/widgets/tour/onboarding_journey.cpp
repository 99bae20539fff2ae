/*
 * Keeps the journey as one stored path: prime() writes the first stop, advanceFrom() replaces or
 * removes it, and the mere presence of the key means that a journey is running.
 */
#include "shared/widgets/tour/onboarding_journey.h"

#include "core/data/preferences_store.h"

#include <QCoreApplication>
#include <QTimer>

namespace kivora {

void OnboardingJourney::prime()
{
    PreferencesStore::instance().setString(stopKey, QStringLiteral("/cashflow"));
}

void OnboardingJourney::advanceFrom(
    QWidget* context, const QString& from, const std::optional<QString>& next, Go go)
{
    if (!context || !isAt(from))
        return;
    if (!next) {
        end();
        return;
    }
    // Stored before the delay, so a repeated call from the old stop no longer matches and
    // schedules no second navigation.
    PreferencesStore::instance().setString(stopKey, *next);
    // The router is taken now: the screen that asked may be gone when the delay ends.
    const QString path = *next;
    QTimer::singleShot(advanceDelayMs, QCoreApplication::instance(), [go = std::move(go), path] {
        if (go)
            go(path);
    });
}

bool OnboardingJourney::isAt(const QString& stop)
{
    return PreferencesStore::instance().getString(stopKey) == stop;
}

bool OnboardingJourney::isInProgress()
{
    return PreferencesStore::instance().getString(stopKey).has_value();
}

void OnboardingJourney::end()
{
    PreferencesStore::instance().remove(stopKey);
}

} // namespace kivora
