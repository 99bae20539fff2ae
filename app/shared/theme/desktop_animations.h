#pragma once

#include "core/utils/value_notifier.h"

namespace kivora {

// Whether the desktop asks programs not to animate: GNOME's "enable-animations" switch
// (org.gnome.desktop.interface), read through the desktop settings portal and followed while
// the program runs. Stays false where no portal answers.
class DesktopAnimations {
public:
    DesktopAnimations() = delete;

    static ValueNotifier<bool>& disabledNotifier();
    static bool disabled() { return disabledNotifier().value(); }

    // Asks the portal once and subscribes to its changes; returns at once, the answer arrives
    // later on the UI thread. Safe to call more than once.
    static void start();
};

} // namespace kivora
