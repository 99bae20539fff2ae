/*
 * Reads the wall clock, which may jump when device time is adjusted.
 */
#include "core/sync/sync_clock.h"

#include <chrono>

namespace kivora {

qint64 systemMicros()
{
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

} // namespace kivora
