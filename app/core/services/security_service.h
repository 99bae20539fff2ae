#pragma once

#include "core/services/pin_attempt_throttle.h"
#include "core/sync/sync_clock.h"
#include "core/utils/value_notifier.h"

#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <memory>
#include <optional>

namespace kivora {

class DeviceAuthClient;
class SecureStorageClient;

// The app lock: the application starts locked and locks again when it goes to the background
// while the lock is on; a PIN (kept as a slow hash in the credential store) or the biometric
// prompt unlocks it.
class SecurityService {
public:
    SecurityService() = delete;

    // Mirrors "app_lock_enabled" (a lock without a stored PIN counts as off).
    static ValueNotifier<bool>& lockEnabledNotifier();
    // Mirrors "biometric_enabled".
    static ValueNotifier<bool>& biometricEnabledNotifier();
    // True while the lock screen must be shown instead of the routed screens.
    static ValueNotifier<bool>& isLockedNotifier();

    // Reads both settings; starts locked when the lock is on. Store errors reach the caller.
    static QCoro::Task<void> initialize();
    // On pause: locks when the lock is on.
    static void lockApp();
    static void unlockApp();

    // True only for the stored PIN; false without counting while a lockout runs. Calls run one
    // at a time. A credential store that cannot be reached raises (not counted as a failure).
    static QCoro::Task<bool> verifyPin(QString pin);
    static QCoro::Task<std::optional<std::chrono::milliseconds>> pinLockoutRemaining();
    // Deletes the PIN, stores both settings as false and clears the three notifiers.
    static QCoro::Task<void> disableAppLock();
    // Stores the PIN's hash and switches the lock (and, when asked, biometric unlock) on.
    static QCoro::Task<void> enableAppLock(QString pin, bool biometric);

    static QCoro::Task<bool> canUseBiometrics();
    static QCoro::Task<bool> authenticateWithBiometrics(QString reason);

    // The throttle of the lock screen ("app_lock_pin"), its keys in the credential store.
    static PinAttemptThrottle pinThrottle();

    // What the service talks to; the program's channel clients and clock unless replaced.
    struct Environment {
        std::shared_ptr<SecureStorageClient> secureStorage;
        std::shared_ptr<DeviceAuthClient> deviceAuth;
        MicrosClock clock = systemMicros;
    };
    static void setEnvironment(Environment environment);
    // The program's clients again and all three notifiers false (for tests).
    static void reset();

    static inline const QString pinKey = QStringLiteral("security_pin");
    static inline const QString lockEnabledKey = QStringLiteral("app_lock_enabled");
    static inline const QString biometricEnabledKey = QStringLiteral("biometric_enabled");
    static inline const QString throttleScope = QStringLiteral("app_lock_pin");
};

} // namespace kivora
