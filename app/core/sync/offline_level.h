#pragma once

#include <QtGlobal>

#include <exception>

namespace kivora {

enum class OfflineLevel { Normal, Warning, Restricted };

// Level for a span offline, counted in whole hours (the fraction dropped). A negative span, as
// after the device clock was set back, counts as online.
OfflineLevel offlineLevelFor(qint64 offlineMicros);

// Raised by every synced write once the device has been offline for 48 whole hours.
class OfflineRestrictionException : public std::exception {
public:
    const char* what() const noexcept override;
};

} // namespace kivora
