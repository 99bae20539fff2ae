#pragma once

#include <QString>

#include <chrono>

namespace kivora {

// The app lock's texts without widgets.
class PinLockLogic {
public:
    PinLockLogic() = delete;

    // "Try again in 29s" under a minute, else "Try again in 5 min" (minutes rounded up), in
    // the language's words.
    static QString formatLockout(std::chrono::milliseconds remaining, bool swahili);
    // The lockout line: "Too many attempts. " and the text above.
    static QString lockoutLine(std::chrono::milliseconds remaining, bool swahili);
    // The dots' shift while the error shakes: 24 × |0.5 − a|.
    static double shakeOffset(double animationValue);
};

} // namespace kivora
