/*
 * Runs the app lock from a PIN hash in the credential store, two settings in the preferences and
 * three process-wide notifiers the interface can watch. initialize brings the notifiers in line
 * with what is stored; enabling and disabling change the stored values first and the notifiers
 * last. verifyPin and authenticateWithBiometrics only answer whether the user passed: the caller
 * then has to call unlockApp. Methods that wait take their own shared pointer to a client
 * beforehand, so replacing the environment does not pull it away from under them.
 */
#include "core/services/security_service.h"

#include "core/data/preferences_store.h"
#include "core/platform/device_auth_client.h"
#include "core/platform/secure_storage_client.h"
#include "core/services/pin_hash.h"

#include <QFuture>
#include <QPromise>
#include <QtDebug>

#include <QCoro/QCoroFuture>

#include <stdexcept>

namespace kivora {

namespace {

SecurityService::Environment defaultEnvironment()
{
    SecurityService::Environment e;
    e.secureStorage = std::make_shared<SecureStorageClient>();
    e.deviceAuth = std::make_shared<DeviceAuthClient>();
    return e;
}

SecurityService::Environment& environment()
{
    static SecurityService::Environment e = defaultEnvironment();
    return e;
}

// The end of the last verification started; the next one waits for it.
QFuture<void>& verifyTail()
{
    static QFuture<void> tail;
    return tail;
}

// Lets the next verification start when this one ends, however it ends.
struct TurnRelease {
    std::shared_ptr<QPromise<void>> turn;
    ~TurnRelease() { turn->finish(); }
};

} // namespace

ValueNotifier<bool>& SecurityService::lockEnabledNotifier()
{
    static ValueNotifier<bool> notifier(false);
    return notifier;
}

ValueNotifier<bool>& SecurityService::biometricEnabledNotifier()
{
    static ValueNotifier<bool> notifier(false);
    return notifier;
}

ValueNotifier<bool>& SecurityService::isLockedNotifier()
{
    static ValueNotifier<bool> notifier(false);
    return notifier;
}

void SecurityService::setEnvironment(Environment e)
{
    // Gaps are filled with the program's own clients and clock, so a test can replace just one
    // part and the other methods need no null checks.
    if (!e.secureStorage) {
        e.secureStorage = std::make_shared<SecureStorageClient>();
    }
    if (!e.deviceAuth) {
        e.deviceAuth = std::make_shared<DeviceAuthClient>();
    }
    if (!e.clock) {
        e.clock = systemMicros;
    }
    environment() = std::move(e);
}

void SecurityService::reset()
{
    environment() = defaultEnvironment();
    lockEnabledNotifier().setValue(false);
    biometricEnabledNotifier().setValue(false);
    isLockedNotifier().setValue(false);
}

// Built anew for each use, which loses nothing: the counts live in the store, and the current
// environment's clock is picked up each time.
PinAttemptThrottle SecurityService::pinThrottle()
{
    const Environment& e = environment();
    return PinAttemptThrottle(throttleScope, ThrottleStore::secure(e.secureStorage), e.clock);
}

QCoro::Task<void> SecurityService::initialize()
{
    const std::shared_ptr<SecureStorageClient> storage = environment().secureStorage;
    PreferencesStore& prefs = PreferencesStore::instance();
    bool enabled = prefs.getBool(lockEnabledKey).value_or(false);
    const bool biometric = prefs.getBool(biometricEnabledKey).value_or(false);
    // The credential store is asked only when the setting is on, so a start without the lock does
    // not depend on it.
    if (enabled) {
        // A lock without a PIN could never be opened (biometrics do not work here), so it
        // counts as off. When the store cannot be asked, the lock stays on.
        try {
            const std::optional<QString> stored = co_await storage->read(pinKey);
            enabled = stored && !stored->isEmpty();
        } catch (const std::exception&) {
            qWarning("[SecurityService] credential store unreachable; the app lock stays on");
        }
    }
    lockEnabledNotifier().setValue(enabled);
    biometricEnabledNotifier().setValue(biometric);
    // Only ever raises the lock; when the setting is off, the locked state is left as it was.
    if (enabled) {
        isLockedNotifier().setValue(true);
    }
}

void SecurityService::lockApp()
{
    if (lockEnabledNotifier().value()) {
        isLockedNotifier().setValue(true);
    }
}

void SecurityService::unlockApp()
{
    isLockedNotifier().setValue(false);
}

QCoro::Task<bool> SecurityService::verifyPin(QString pin)
{
    // The failure count is read, raised and written back across awaits: one at a time.
    const QFuture<void> previous = verifyTail();
    auto turn = std::make_shared<QPromise<void>>();
    turn->start();
    verifyTail() = turn->future();
    const TurnRelease release { turn };
    // The first call finds a default future, which has nothing to wait for.
    if (previous.isValid() && !previous.isFinished()) {
        co_await previous;
    }

    const std::shared_ptr<SecureStorageClient> storage = environment().secureStorage;
    const PinAttemptThrottle throttle = pinThrottle();
    const auto lockout = co_await throttle.lockoutRemaining();
    // Tests for presence, not for a positive time: a remaining time of zero still refuses. The PIN
    // is not even read here, so tries during a lockout do not lengthen it.
    if (lockout) {
        co_return false;
    }
    const std::optional<QString> stored = co_await storage->read(pinKey);
    bool match = false;
    // Anything that is neither a hash nor plain digits, including no stored PIN at all, leaves
    // match false and is counted as a failure below.
    if (stored && PinHash::isHash(*stored)) {
        match = co_await PinHash::verify(pin, *stored);
    } else if (stored && PinHash::isLegacyDigits(*stored)) {
        match = PinHash::equalDigits(pin, *stored);
        if (match) {
            // Found in the clear: replaced by its hash now that the PIN is known.
            const QString upgraded = co_await PinHash::hash(pin);
            co_await storage->write(pinKey, upgraded);
        }
    }
    if (match) {
        co_await throttle.recordSuccess();
        co_return true;
    }
    // Must be awaited before the turn ends, so that the next call sees the raised count. The fifth
    // failure in a row sets 30 s, and a sixth try within that time stops at the lockout test.
    co_await throttle.recordFailure();
    co_return false;
}

// Does not queue behind running verifications, so it may answer from before the one in progress
// has recorded its result.
QCoro::Task<std::optional<std::chrono::milliseconds>> SecurityService::pinLockoutRemaining()
{
    const PinAttemptThrottle throttle = pinThrottle();
    const auto remaining = co_await throttle.lockoutRemaining();
    co_return remaining;
}

QCoro::Task<void> SecurityService::disableAppLock()
{
    const std::shared_ptr<SecureStorageClient> storage = environment().secureStorage;
    // Comes first because it can throw: the settings and notifiers then still say the lock is on,
    // matching the PIN that is still stored.
    co_await storage->remove(pinKey);
    PreferencesStore& prefs = PreferencesStore::instance();
    prefs.setBool(lockEnabledKey, false);
    prefs.setBool(biometricEnabledKey, false);
    lockEnabledNotifier().setValue(false);
    biometricEnabledNotifier().setValue(false);
    isLockedNotifier().setValue(false);
}

QCoro::Task<void> SecurityService::enableAppLock(QString pin, bool biometric)
{
    // The check for digit-only stored PINs serves here as input validation; it refuses an empty
    // PIN too.
    if (!PinHash::isLegacyDigits(pin)) {
        throw std::invalid_argument("An app-lock PIN is made of digits only.");
    }
    const std::shared_ptr<SecureStorageClient> storage = environment().secureStorage;
    const QString hashed = co_await PinHash::hash(pin);
    // The hash is stored before the setting is switched on, so a failed write leaves no enabled
    // lock without its PIN. The locked state is not touched: the user stays in until lockApp or
    // the next start.
    co_await storage->write(pinKey, hashed);
    PreferencesStore& prefs = PreferencesStore::instance();
    prefs.setBool(lockEnabledKey, true);
    prefs.setBool(biometricEnabledKey, biometric);
    lockEnabledNotifier().setValue(true);
    biometricEnabledNotifier().setValue(biometric);
}

QCoro::Task<bool> SecurityService::canUseBiometrics()
{
    const std::shared_ptr<DeviceAuthClient> auth = environment().deviceAuth;
    try {
        const bool canCheck = co_await auth->canCheckBiometrics();
        const bool supported = co_await auth->isDeviceSupported();
        // Both answers must be yes, and a failing client counts as no, so callers need no error
        // handling of their own.
        co_return canCheck&& supported;
    } catch (...) {
        co_return false;
    }
}

// A refusal and an error give the same false, and neither goes through the PIN throttle.
QCoro::Task<bool> SecurityService::authenticateWithBiometrics(QString reason)
{
    const std::shared_ptr<DeviceAuthClient> auth = environment().deviceAuth;
    try {
        const bool passed
            = co_await auth->authenticate(reason, /*biometricOnly=*/true, /*sticky=*/true);
        co_return passed;
    } catch (...) {
        co_return false;
    }
}

} // namespace kivora
