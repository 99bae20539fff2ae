/*
 * Holds the reduced-motion choice in one function-local static notifier, which is filled from the
 * preferences and later set only after a change has been stored, so observers never see a choice
 * that was not saved.
 */
#include "core/services/motion_service.h"

#include "core/data/preferences_store.h"

namespace kivora {

ValueNotifier<bool>& MotionService::reducedMotionNotifier()
{
    static ValueNotifier<bool> notifier(false);
    return notifier;
}

QCoro::Task<> MotionService::initializeWithPrefs(PreferencesStore& prefs)
{
    reducedMotionNotifier().setValue(prefs.getBool(reducedMotionKey).value_or(false));
    co_return;
}

QCoro::Task<> MotionService::setReducedMotionEnabled(bool enabled)
{
    PreferencesStore::instance().setBool(reducedMotionKey, enabled);
    reducedMotionNotifier().setValue(enabled);
    co_return;
}

void MotionService::resetForTesting()
{
    reducedMotionNotifier().setValue(false);
}

} // namespace kivora
