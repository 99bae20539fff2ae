#include "core/sync/sync_coordinator.h"

#include <QCoroSignal>

namespace kivora {

SyncCoordinator::SyncCoordinator(QObject* parent)
    : QObject(parent)
{
}

SyncCoordinator& SyncCoordinator::instance()
{
    static SyncCoordinator coordinator;
    return coordinator;
}

bool SyncCoordinator::tryAcquire()
{
    if (busy_ || paused_) {
        return false;
    }
    busy_ = true;
    return true;
}

QCoro::Task<void> SyncCoordinator::acquire()
{
    while (busy_) {
        co_await qCoro(this, &SyncCoordinator::released);
    }
    busy_ = true;
}

void SyncCoordinator::release()
{
    busy_ = false;
    emit released();
}

QCoro::Task<void> SyncCoordinator::pause()
{
    paused_ = true;
    while (busy_) {
        co_await qCoro(this, &SyncCoordinator::released);
    }
}

void SyncCoordinator::resume()
{
    paused_ = false;
}

} // namespace kivora
