#include "core/sync/offline_level.h"

namespace kivora {

namespace {
constexpr qint64 microsPerHour = 3'600'000'000;
constexpr qint64 warningHours = 24;
constexpr qint64 restrictedHours = 48;
} // namespace

OfflineLevel offlineLevelFor(qint64 offlineMicros)
{
    // Integer division truncates toward zero, so any negative span stays below 24 hours.
    const qint64 hours = offlineMicros / microsPerHour;
    if (hours >= restrictedHours) {
        return OfflineLevel::Restricted;
    }
    if (hours >= warningHours) {
        return OfflineLevel::Warning;
    }
    return OfflineLevel::Normal;
}

const char* OfflineRestrictionException::what() const noexcept
{
    return "OfflineRestrictionException: writes blocked after 48 h offline";
}

} // namespace kivora
