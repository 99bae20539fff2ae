#pragma once

#include "core/sync/sync_clock.h"

#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <memory>
#include <optional>

namespace kivora {

class SecureStorageClient;

// Where a throttle keeps its two integers per identity.
class ThrottleStore {
public:
    virtual ~ThrottleStore() = default;
    virtual QCoro::Task<std::optional<qint64>> readInt(QString key) = 0;
    virtual QCoro::Task<void> writeInt(QString key, qint64 value) = 0;
    virtual QCoro::Task<void> remove(QString key) = 0;

    // The process's preferences store.
    static std::shared_ptr<ThrottleStore> preferences();
    // The operating system's credential store, so that editing a settings file cannot lift a
    // lockout.
    static std::shared_ptr<ThrottleStore> secure(std::shared_ptr<SecureStorageClient> client);
};

// Counts failed PIN entries per scope and identity and imposes escalating lockouts: none for the
// first four failures, then 30 s, 60 s, 5 min, 15 min and 30 min for every later one. Two
// throttles of one scope over the same store share their state.
class PinAttemptThrottle {
public:
    static inline const QString defaultIdentity = QStringLiteral("_default");

    explicit PinAttemptThrottle(QString scope,
        std::shared_ptr<ThrottleStore> store = ThrottleStore::preferences(),
        MicrosClock clock = systemMicros);

    const QString& scope() const { return scope_; }

    QCoro::Task<void> recordFailure(QString identity = defaultIdentity) const;
    QCoro::Task<void> recordSuccess(QString identity = defaultIdentity) const;
    // The time left of a running lockout (zero included), none when there is none.
    QCoro::Task<std::optional<std::chrono::milliseconds>> lockoutRemaining(
        QString identity = defaultIdentity) const;

    QString attemptsKey(const QString& identity) const;
    QString lockoutKey(const QString& identity) const;

    // The lockout set at a failure that brings the count to `failureCount`; zero below five.
    static std::chrono::seconds lockoutFor(qint64 failureCount);
    // The longest lockout: a stored end further ahead than this came from a clock set back.
    static constexpr std::chrono::seconds longestLockout { 1800 };

private:
    qint64 nowMs() const { return microsToMillis(clock_()); }

    QString scope_;
    std::shared_ptr<ThrottleStore> store_;
    MicrosClock clock_;
};

} // namespace kivora
