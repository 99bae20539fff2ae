/*
 * Gives sync tests the database fixture together with a microsecond clock that moves only when a
 * test advances it.
 */
#pragma once

#include "dao_fixture.h"

#include "core/sync/offline_policy_notifier.h"

#include <memory>

namespace kivora::testing {

inline constexpr qint64 kMinuteMicros = 60'000'000;
inline constexpr qint64 kHourMicros = 60 * kMinuteMicros;

// A device clock the test moves by hand.
struct FakeClock {
    // Shared with the functions that clock() returns, so they see later advances and stay valid
    // without this object.
    std::shared_ptr<qint64> micros = std::make_shared<qint64>(1'700'000'000'000'000);

    MicrosClock clock() const
    {
        auto m = micros;
        return [m] { return *m; };
    }
    void advance(qint64 by) const { *micros += by; }
    qint64 millis() const { return microsToMillis(*micros); }
};

class SyncTest : public DaoTest {
protected:
    FakeClock time;
};

} // namespace kivora::testing
