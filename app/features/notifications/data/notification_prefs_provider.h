#pragma once

#include "core/services/notification_prefs.h"
#include "core/services/notification_prefs_controller.h"
#include "core/state/providers.h"

#include <memory>

namespace kivora {

// The user's notification switches from the settings row, again on every change of it.
extern const StreamProvider<NotificationPrefs> notificationPrefsProvider;
// Changes the switches; notificationPrefsProvider then gives the new ones.
extern const Provider<std::shared_ptr<NotificationPrefsController>>
    notificationPrefsControllerProvider;

} // namespace kivora
