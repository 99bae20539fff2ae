#pragma once

#include <QtGlobal>

#include <functional>

namespace kivora {

// The device clock in epoch microseconds; injected so that tests can move time.
using MicrosClock = std::function<qint64()>;

qint64 systemMicros();

// Sync-layer times are epoch milliseconds, rounded toward minus infinity.
constexpr qint64 microsToMillis(qint64 micros)
{
    return micros >= 0 ? micros / 1000 : -((-micros + 999) / 1000);
}

} // namespace kivora
