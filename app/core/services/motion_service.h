#pragma once

#include "core/utils/value_notifier.h"

#include <QCoroTask>
#include <QString>

namespace kivora {

class PreferencesStore;

// The user's reduced-motion choice for the whole process. Views that animate read it through
// AppMotion::reduceMotion, which also folds in the desktop's own "no animations" setting.
// Runs on the UI thread only.
class MotionService {
public:
    MotionService() = delete;

    inline static const QString reducedMotionKey = QStringLiteral("reduced_motion_enabled");

    // False until initializeWithPrefs has read the stored choice.
    static ValueNotifier<bool>& reducedMotionNotifier();
    static bool reducedMotionEnabled() { return reducedMotionNotifier().value(); }

    // Reads "reduced_motion_enabled" (absent means off) into the notifier.
    static QCoro::Task<> initializeWithPrefs(PreferencesStore& prefs);
    // Stores the choice first, then tells observers; a failed store throws and changes nothing.
    static QCoro::Task<> setReducedMotionEnabled(bool enabled);

    // Back to the state of a fresh process. For tests.
    static void resetForTesting();
};

} // namespace kivora
