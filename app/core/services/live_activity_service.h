#pragma once

#include "core/platform/method_channel_client.h"

#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

namespace kivora {

// The lock-screen progress display of mobile systems, one per navigation shell. Sync states
// change nothing here; disposing asks the platform to end all activities, which the desktop
// has no facility for, and logs the outcome.
class LiveActivityService {
public:
    explicit LiveActivityService(engine::AppMessenger* messenger = nullptr);

    template <typename SyncState> QCoro::Task<void> onSyncStateChanged(const SyncState&)
    {
        co_return;
    }

    // Never raises.
    QCoro::Task<void> dispose();

private:
    MethodChannelClient channel_;
    // Files the facility was handed; deleted when the client is released.
    QStringList temporaryFiles_;
};

} // namespace kivora
