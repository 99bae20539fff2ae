/*
 * Turns a remaining lockout time into English or Swahili text and an animation value into a
 * horizontal offset, keeping no state.
 */
#include "features/security/presentation/screens/pin_lock_logic.h"

#include <cmath>

namespace kivora {

QString PinLockLogic::formatLockout(std::chrono::milliseconds remaining, bool swahili)
{
    // Whole seconds, rounded down and never negative: 999 ms gives 0.
    const qint64 seconds = std::max<qint64>(0, remaining.count() / 1000);
    if (seconds < 60) {
        return swahili ? QStringLiteral("Jaribu tena baada ya sekunde %1").arg(seconds)
                       : QStringLiteral("Try again in %1s").arg(seconds);
    }
    // 60 seconds give 1 minute, 61 give 2.
    const qint64 minutes = (seconds + 59) / 60;
    return swahili ? QStringLiteral("Jaribu tena baada ya dakika %1").arg(minutes)
                   : QStringLiteral("Try again in %1 min").arg(minutes);
}

QString PinLockLogic::lockoutLine(std::chrono::milliseconds remaining, bool swahili)
{
    return (swahili ? QStringLiteral("Majaribio mengi sana. ") : QStringLiteral("Too many attempts. "))
        + formatLockout(remaining, swahili);
}

double PinLockLogic::shakeOffset(double animationValue)
{
    // 0 and 1 give 12, 0.5 gives 0.
    return 24.0 * std::abs(0.5 - animationValue);
}

} // namespace kivora
