#pragma once

#include "core/sync/offline_level.h"
#include "core/sync/sync_clock.h"

#include <QDateTime>
#include <QObject>
#include <qcoro/qcorotask.h>

#include <optional>

namespace kivora {

class AppDatabase;

// Keeps since when the device has been offline and refuses synced writes after 48 whole hours
// without a good sync. The moment lives in memory and in the settings row, so a restart resumes
// the clock instead of escaping the limit.
class OfflinePolicyNotifier : public QObject {
    Q_OBJECT
public:
    explicit OfflinePolicyNotifier(
        AppDatabase& db, MicrosClock clock = systemMicros, QObject* parent = nullptr);

    // First call only: resumes the clock from the stored moment, then notifies.
    QCoro::Task<void> initialize();
    // Starts the clock unless it already runs: the first moment offline stays.
    QCoro::Task<void> markOffline();
    // Stops the clock after a good sync cycle.
    QCoro::Task<void> markOnline();

    bool isInitialized() const { return initialized_; }
    std::optional<QDateTime> offlineSince() const;
    // Zero while online; negative when the device clock was set back.
    qint64 offlineDurationMicros() const;
    OfflineLevel level() const;
    // Throws OfflineRestrictionException when writes are refused.
    void assertCanWrite() const;

signals:
    void changed();

private:
    AppDatabase& db_;
    MicrosClock clock_;
    bool initialized_ = false;
    std::optional<qint64> offlineSinceMicros_;
    // Counts markOnline calls, so a stored moment read before one of them is not adopted.
    quint64 onlineMarks_ = 0;
};

} // namespace kivora
