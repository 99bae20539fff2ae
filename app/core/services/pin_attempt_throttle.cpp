/*
 * Counts failed attempts for each identity and turns them into growing lockouts, with the count
 * and the lockout's end kept in a key-value store. recordFailure raises the count and, from the
 * fifth failure on, writes the end; lockoutRemaining turns that end into the time left;
 * recordSuccess removes both entries. Two stores are provided, one over the preferences and one
 * over the secure storage. The scope is part of each key, so throttles of different scopes can
 * share a store.
 */
#include "core/services/pin_attempt_throttle.h"

#include "core/data/preferences_store.h"
#include "core/platform/secure_storage_client.h"

#include <algorithm>
#include <array>

namespace kivora {

namespace {

// Wraps the synchronous preferences calls in coroutines, so the throttle awaits this store just
// like the secure one.
class PreferencesThrottleStore final : public ThrottleStore {
public:
    QCoro::Task<std::optional<qint64>> readInt(QString key) override
    {
        co_return PreferencesStore::instance().getInt(key);
    }
    QCoro::Task<void> writeInt(QString key, qint64 value) override
    {
        PreferencesStore::instance().setInt(key, value);
        co_return;
    }
    QCoro::Task<void> remove(QString key) override
    {
        PreferencesStore::instance().remove(key);
        co_return;
    }
};

// Integers as decimal text; a value that is not one reads as absent.
class SecureThrottleStore final : public ThrottleStore {
public:
    explicit SecureThrottleStore(std::shared_ptr<SecureStorageClient> client)
        : client_(std::move(client))
    {
    }
    QCoro::Task<std::optional<qint64>> readInt(QString key) override
    {
        // The copy lives in the coroutine's frame, so the client outlasts the wait even if this
        // store is destroyed meanwhile. The write and the removal do the same.
        const std::shared_ptr<SecureStorageClient> client = client_;
        const std::optional<QString> text = co_await client->read(key);
        if (!text) {
            co_return std::nullopt;
        }
        // Text such as "12x" clears ok and reads as absent; without the flag it would pass for a
        // stored 0.
        bool ok = false;
        const qint64 value = text->toLongLong(&ok);
        co_return ok ? std::optional<qint64>(value) : std::nullopt;
    }
    QCoro::Task<void> writeInt(QString key, qint64 value) override
    {
        const std::shared_ptr<SecureStorageClient> client = client_;
        co_await client->write(key, QString::number(value));
    }
    QCoro::Task<void> remove(QString key) override
    {
        const std::shared_ptr<SecureStorageClient> client = client_;
        co_await client->remove(key);
    }

private:
    std::shared_ptr<SecureStorageClient> client_;
};

// The steps for the fifth to the ninth failure; later failures keep the last one.
constexpr std::array<std::chrono::seconds, 5> schedule { std::chrono::seconds(30),
    std::chrono::seconds(60), std::chrono::seconds(300), std::chrono::seconds(900),
    std::chrono::seconds(1800) };

} // namespace

std::shared_ptr<ThrottleStore> ThrottleStore::preferences()
{
    static const std::shared_ptr<ThrottleStore> store
        = std::make_shared<PreferencesThrottleStore>();
    return store;
}

std::shared_ptr<ThrottleStore> ThrottleStore::secure(std::shared_ptr<SecureStorageClient> client)
{
    return std::make_shared<SecureThrottleStore>(std::move(client));
}

PinAttemptThrottle::PinAttemptThrottle(
    QString scope, std::shared_ptr<ThrottleStore> store, MicrosClock clock)
    : scope_(std::move(scope))
    , store_(std::move(store))
    , clock_(std::move(clock))
{
}

QString PinAttemptThrottle::attemptsKey(const QString& identity) const
{
    return scope_ + QStringLiteral("_attempts_") + identity;
}

QString PinAttemptThrottle::lockoutKey(const QString& identity) const
{
    return scope_ + QStringLiteral("_lockout_") + identity;
}

std::chrono::seconds PinAttemptThrottle::lockoutFor(qint64 failureCount)
{
    if (failureCount < 5) {
        return std::chrono::seconds(0);
    }
    // The fifth failure gives index 0 and 30 seconds, the seventh index 2 and 300 seconds. The
    // twelfth would give 7, which is held at 4, so 1800 seconds.
    const qint64 index = std::min<qint64>(failureCount - 5, qint64(schedule.size()) - 1);
    return schedule[size_t(index)];
}

QCoro::Task<void> PinAttemptThrottle::recordFailure(QString identity) const
{
    // Copied: the throttle may be a temporary of the caller.
    const std::shared_ptr<ThrottleStore> store = store_;
    // Keys and clock are also taken before the first wait, since nothing after it may touch the
    // members.
    const QString countKey = attemptsKey(identity);
    const QString endKey = lockoutKey(identity);
    const MicrosClock clock = clock_;
    const std::optional<qint64> stored = co_await store->readInt(countKey);
    const qint64 count = stored.value_or(0) + 1;
    // The count is written before the end, so if the second write fails the failure has still been
    // counted.
    co_await store->writeInt(countKey, count);
    if (count >= 5) {
        // The end is a point in time in milliseconds, while the clock gives microseconds. A sixth
        // failure at 1000000 ms stores 1060000. Each further failure replaces the end, counted
        // from its own moment.
        const qint64 end = microsToMillis(clock())
            + std::chrono::duration_cast<std::chrono::milliseconds>(lockoutFor(count)).count();
        co_await store->writeInt(endKey, end);
    }
}

QCoro::Task<void> PinAttemptThrottle::recordSuccess(QString identity) const
{
    const std::shared_ptr<ThrottleStore> store = store_;
    const QString countKey = attemptsKey(identity);
    const QString endKey = lockoutKey(identity);
    co_await store->remove(countKey);
    co_await store->remove(endKey);
}

QCoro::Task<std::optional<std::chrono::milliseconds>> PinAttemptThrottle::lockoutRemaining(
    QString identity) const
{
    const std::shared_ptr<ThrottleStore> store = store_;
    const QString countKey = attemptsKey(identity);
    const QString endKey = lockoutKey(identity);
    const MicrosClock clock = clock_;
    const std::optional<qint64> end = co_await store->readInt(endKey);
    // No end is stored before the fifth failure, after a success, or once an expired lockout has
    // been cleared below.
    if (!end) {
        co_return std::nullopt;
    }
    const qint64 now = microsToMillis(clock());
    qint64 remaining = *end - now;
    constexpr qint64 longestMs
        = std::chrono::duration_cast<std::chrono::milliseconds>(longestLockout).count();
    if (remaining > longestMs) {
        // No lockout reaches this far: the clock was set back. Waiting it out could take days,
        // so the lockout restarts now with the step the count has earned.
        const std::optional<qint64> count = co_await store->readInt(countKey);
        // A missing or low count is raised to 5, because lockoutFor gives zero below that and the
        // lockout would vanish; the shortest restart is therefore 30 seconds.
        remaining = std::chrono::duration_cast<std::chrono::milliseconds>(
            lockoutFor(std::max<qint64>(count.value_or(0), 5)))
                        .count();
        // Stored so that later calls count down from this new end; otherwise each call would
        // restart the lockout.
        co_await store->writeInt(endKey, now + remaining);
    }
    // At the exact end the result is zero milliseconds, not none; the entry is removed only when
    // the end lies in the past.
    if (remaining >= 0) {
        co_return std::chrono::milliseconds(remaining);
    }
    // Only the end is removed and the count stays, so one more failure after the first 30 second
    // lockout earns 60 seconds. Only recordSuccess starts the count over.
    co_await store->remove(endKey);
    co_return std::nullopt;
}

} // namespace kivora
