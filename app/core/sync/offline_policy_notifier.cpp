#include "core/sync/offline_policy_notifier.h"

#include "core/database/app_database.h"
#include "core/database/daos/settings_dao.h"

#include <QPointer>

namespace kivora {

OfflinePolicyNotifier::OfflinePolicyNotifier(AppDatabase& db, MicrosClock clock, QObject* parent)
    : QObject(parent)
    , db_(db)
    , clock_(std::move(clock))
{
}

QCoro::Task<void> OfflinePolicyNotifier::initialize()
{
    if (initialized_) {
        co_return;
    }
    initialized_ = true;
    const quint64 marksBefore = onlineMarks_;
    const SettingsDao* settings = &db_.settingsDao();
    // Started unawaited by its provider, which may dispose of it before the read returns.
    QPointer<OfflinePolicyNotifier> self(this);
    const std::optional<qint64> storedMillis = co_await db_.run([settings](Connection& c) {
        const auto row = settings->getUserSettings(c);
        return row ? row->offlineSince : std::optional<qint64>();
    });
    if (!self) {
        co_return;
    }
    if (storedMillis && onlineMarks_ == marksBefore) {
        const qint64 stored = *storedMillis * 1000;
        // A markOffline during the read started the clock later than the stored moment.
        if (!offlineSinceMicros_ || stored < *offlineSinceMicros_) {
            offlineSinceMicros_ = stored;
        }
    }
    emit changed();
}

QCoro::Task<void> OfflinePolicyNotifier::markOffline()
{
    if (offlineSinceMicros_) {
        co_return;
    }
    // Set before the store completes, so a second report meanwhile keeps this moment.
    const qint64 now = clock_();
    offlineSinceMicros_ = now;
    emit changed();
    const quint64 marksBefore = onlineMarks_;
    const SettingsDao* settings = &db_.settingsDao();
    const qint64 millis = microsToMillis(now);
    // A moment stored by an earlier run stays, also when this report comes before
    // initialize() has read it: otherwise every restart would start the 48 hours afresh.
    auto store = db_.run(
        [settings, millis](Connection& c) { return settings->startOfflineSince(c, millis); });
    QPointer<OfflinePolicyNotifier> self(this);
    const qint64 storedMillis = co_await store;
    const qint64 stored = storedMillis * 1000;
    if (!self) {
        co_return;
    }
    if (onlineMarks_ == marksBefore && offlineSinceMicros_ && stored < *offlineSinceMicros_) {
        offlineSinceMicros_ = stored;
        emit changed();
    }
}

QCoro::Task<void> OfflinePolicyNotifier::markOnline()
{
    ++onlineMarks_;
    offlineSinceMicros_.reset();
    emit changed();
    const SettingsDao* settings = &db_.settingsDao();
    auto clear = db_.run([settings](Connection& c) { settings->clearOfflineSince(c); });
    co_await clear;
}

std::optional<QDateTime> OfflinePolicyNotifier::offlineSince() const
{
    if (!offlineSinceMicros_) {
        return std::nullopt;
    }
    return QDateTime::fromMSecsSinceEpoch(microsToMillis(*offlineSinceMicros_));
}

qint64 OfflinePolicyNotifier::offlineDurationMicros() const
{
    return offlineSinceMicros_ ? clock_() - *offlineSinceMicros_ : 0;
}

OfflineLevel OfflinePolicyNotifier::level() const
{
    return offlineLevelFor(offlineDurationMicros());
}

void OfflinePolicyNotifier::assertCanWrite() const
{
    if (level() == OfflineLevel::Restricted) {
        throw OfflineRestrictionException();
    }
}

} // namespace kivora
