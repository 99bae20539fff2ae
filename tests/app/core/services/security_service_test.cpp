/*
 * Tests the app lock: PIN checks, the lockouts after wrong entries, and biometrics.
 * SecurityService is static, so the fixture gives it an environment of clients and a clock for
 * each test and resets it afterwards. PINs and failure counts pass through the secure storage
 * client over the messenger into a fake store, whose map the tests read and edit directly, while
 * the on/off flags live in memory preferences. Time moves only when a test advances the clock, so
 * lockouts of many minutes are checked without waiting. The last test drives PinAttemptThrottle
 * alone, with its keys in the preferences.
 */
#include "core/services/security_service.h"

#include "core/data/memory_preferences_store.h"
#include "core/platform/device_auth_client.h"
#include "core/platform/platform_exception.h"
#include "core/platform/secure_storage_client.h"
#include "core/services/pin_hash.h"
#include "fake_platform.h"
#include "wait_for_task.h"

#include <gtest/gtest.h>

#include <chrono>

namespace kivora {
namespace {

using namespace std::chrono_literals;
using test::waitForTask;

// Microseconds, and a whole number of milliseconds, so remaining times come out exact.
constexpr qint64 startMicros = 1'750'000'000'000'000;

class SecurityServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        prefs = std::make_shared<MemoryPreferencesStore>();
        PreferencesStore::setInstance(prefs);
        SecurityService::Environment e;
        // The fake store answers this client. Nothing answers the device auth client until a test
        // registers a channel for it.
        e.secureStorage = std::make_shared<SecureStorageClient>(&messenger);
        e.deviceAuth = std::make_shared<DeviceAuthClient>(&messenger);
        // Reads the member at each call, so advance() takes effect at once. It captures the
        // fixture, which is why TearDown resets the service.
        e.clock = [this] { return now; };
        SecurityService::setEnvironment(e);
    }
    void TearDown() override
    {
        SecurityService::reset();
        PreferencesStore::setInstance(nullptr);
    }

    // Turns milliseconds into the clock's microseconds. A negative value sets the clock back.
    void advance(std::chrono::milliseconds by) { now += by.count() * 1000; }
    bool verify(const QString& pin) { return waitForTask(SecurityService::verifyPin(pin)); }
    // No value means not locked out, while 0 ms still means locked.
    std::optional<std::chrono::milliseconds> remaining()
    {
        return waitForTask(SecurityService::pinLockoutRemaining());
    }
    // Looks into the store's map directly, so it works while the store is unreachable. A missing
    // key gives no value, which keeps "cleared" apart from a count of zero.
    std::optional<qint64> storedFailures() const
    {
        const QString key = QStringLiteral("app_lock_pin_attempts__default");
        if (!store.values.contains(key))
            return std::nullopt;
        return store.values.value(key).toLongLong();
    }
    // Leaves the state an earlier run would have left, so call it before initialize(). The text is
    // stored as given: plain digits stay plain digits.
    void lockOnWithPin(const QString& stored)
    {
        prefs->setBool(QStringLiteral("app_lock_enabled"), true);
        store.values.insert(QStringLiteral("security_pin"), stored);
    }

    engine::Messenger messenger;
    test::FakeSecureStore store { messenger };
    std::shared_ptr<MemoryPreferencesStore> prefs;
    qint64 now = startMicros;
};

TEST_F(SecurityServiceTest, NothingStoredStartsUnlockedAndPauseDoesNotLock)
{
    waitForTask(SecurityService::initialize());
    EXPECT_FALSE(SecurityService::lockEnabledNotifier().value());
    EXPECT_FALSE(SecurityService::isLockedNotifier().value());
    // With the lock off, a request to lock changes nothing.
    SecurityService::lockApp();
    EXPECT_FALSE(SecurityService::isLockedNotifier().value());
}

TEST_F(SecurityServiceTest, LockOnWithPinStartsLockedAndLocksAgainOnPause)
{
    lockOnWithPin(QStringLiteral("1234"));
    prefs->setBool(QStringLiteral("biometric_enabled"), true);
    waitForTask(SecurityService::initialize());
    EXPECT_TRUE(SecurityService::isLockedNotifier().value());
    EXPECT_TRUE(SecurityService::biometricEnabledNotifier().value());
    // Takes no PIN: it only lifts the locked state, and the lock itself stays enabled, as the next
    // lockApp() shows.
    SecurityService::unlockApp();
    EXPECT_FALSE(SecurityService::isLockedNotifier().value());
    SecurityService::lockApp();
    EXPECT_TRUE(SecurityService::isLockedNotifier().value());
}

TEST_F(SecurityServiceTest, LockOnWithoutPinCountsAsOff)
{
    // The flag alone, with no PIN: locking now would leave the user no entry that could match.
    prefs->setBool(QStringLiteral("app_lock_enabled"), true);
    waitForTask(SecurityService::initialize());
    EXPECT_FALSE(SecurityService::lockEnabledNotifier().value());
    EXPECT_FALSE(SecurityService::isLockedNotifier().value());
    SecurityService::lockApp();
    EXPECT_FALSE(SecurityService::isLockedNotifier().value());
}

TEST_F(SecurityServiceTest, UnreachableStoreKeepsLockAndVerifyRaisesWithoutCounting)
{
    lockOnWithPin(QStringLiteral("1234"));
    // A store that cannot be read is not the same as one without a PIN, so the app must start
    // locked here.
    store.reachable = false;
    waitForTask(SecurityService::initialize());
    EXPECT_TRUE(SecurityService::isLockedNotifier().value());
    // An outage raises instead of answering false, and the missing count below shows that it costs
    // the user no attempt.
    EXPECT_THROW(verify(QStringLiteral("0000")), PlatformException);
    store.reachable = true;
    EXPECT_FALSE(storedFailures().has_value());
    EXPECT_TRUE(verify(QStringLiteral("1234")));
}

TEST_F(SecurityServiceTest, EnabledPinIsStoredAsSlowHashAndVerifies)
{
    waitForTask(SecurityService::enableAppLock(QStringLiteral("4821"), false));
    const QString stored = store.values.value(QStringLiteral("security_pin"));
    EXPECT_TRUE(stored.startsWith(QLatin1String("$argon2id$"))) << stored.toStdString();
    EXPECT_FALSE(stored.contains(QLatin1String("4821")));
    EXPECT_TRUE(SecurityService::lockEnabledNotifier().value());
    EXPECT_EQ(prefs->getBool(QStringLiteral("app_lock_enabled")), true);

    EXPECT_FALSE(verify(QStringLiteral("4822")));
    // The entry is not trimmed: a trailing space makes it a wrong PIN, and it is counted.
    EXPECT_FALSE(verify(QStringLiteral("4821 ")));
    EXPECT_EQ(storedFailures(), 2);
    EXPECT_TRUE(verify(QStringLiteral("4821")));
    // A right PIN removes the count instead of writing zero.
    EXPECT_FALSE(storedFailures().has_value());

    EXPECT_THROW(waitForTask(SecurityService::enableAppLock(QStringLiteral("12a4"), false)),
        std::invalid_argument);
}

TEST_F(SecurityServiceTest, DigitsFoundInTheStoreAreReplacedByTheirHashOnAMatch)
{
    lockOnWithPin(QStringLiteral("1234"));
    // The beginning of the right PIN is no match.
    EXPECT_FALSE(verify(QStringLiteral("123")));
    EXPECT_FALSE(verify(QStringLiteral("4321")));
    // Wrong entries leave the stored digits as they were. Only a match may replace them, since
    // only then is the PIN known to be right.
    EXPECT_EQ(store.values.value(QStringLiteral("security_pin")), QStringLiteral("1234"));

    EXPECT_TRUE(verify(QStringLiteral("1234")));
    const QString upgraded = store.values.value(QStringLiteral("security_pin"));
    EXPECT_TRUE(PinHash::isHash(upgraded));
    // The same PIN must now pass against the hash, which shows the replacement was made from the
    // right digits.
    EXPECT_TRUE(verify(QStringLiteral("1234")));
    EXPECT_FALSE(verify(QStringLiteral("4321")));
}

TEST_F(SecurityServiceTest, NoStoredPinFailsEveryEntryAndCounts)
{
    EXPECT_FALSE(verify(QStringLiteral("0000")));
    // An empty entry must not match the absence of a PIN.
    EXPECT_FALSE(verify(QString()));
    EXPECT_EQ(storedFailures(), 2);
}

// After each wrong PIN, the lockout that failure sets (waited out before the next one).
TEST_F(SecurityServiceTest, FailuresEscalateLockouts)
{
    lockOnWithPin(QStringLiteral("1234"));
    // Four failures are free, the fifth locks for 30 s, and from the ninth on the step stays at
    // 1800 s.
    const std::chrono::seconds expected[] = { 0s, 0s, 0s, 0s, 30s, 60s, 300s, 900s, 1800s, 1800s };
    for (int i = 0; i < 10; ++i) {
        SCOPED_TRACE(i + 1);
        EXPECT_FALSE(verify(QStringLiteral("9999")));
        EXPECT_EQ(storedFailures(), i + 1);
        const auto left = remaining();
        if (expected[i] == 0s) {
            EXPECT_FALSE(left.has_value());
            continue;
        }
        ASSERT_TRUE(left.has_value());
        // Exact equality holds because the clock stands still between the failure and this
        // reading.
        EXPECT_EQ(*left, expected[i]);
        // Entries while locked out are refused uncounted, even the right PIN.
        EXPECT_FALSE(verify(QStringLiteral("1234")));
        EXPECT_EQ(storedFailures(), i + 1);
        advance(expected[i]);
        // The end is inclusive: 30 000 ms after the fifth failure the answer is 0 ms, not empty,
        // and one millisecond later it is empty.
        EXPECT_EQ(remaining(), 0ms) << "the last millisecond is still locked";
        advance(1ms);
        EXPECT_FALSE(remaining().has_value());
    }
    EXPECT_TRUE(verify(QStringLiteral("1234")));
    EXPECT_FALSE(storedFailures().has_value());
    // After a success the steps start over, so this failure counts as the first.
    EXPECT_FALSE(verify(QStringLiteral("9999")));
    EXPECT_EQ(storedFailures(), 1);
}

TEST_F(SecurityServiceTest, ThrottleKeysLiveInTheCredentialStore)
{
    // Five failures are the fewest that set a lockout.
    for (int i = 0; i < 5; ++i)
        verify(QStringLiteral("0000"));
    EXPECT_TRUE(store.values.contains(QStringLiteral("app_lock_pin_lockout__default")));
    EXPECT_FALSE(prefs->contains(QStringLiteral("app_lock_pin_attempts__default")));
    // Editing the preferences lifts nothing.
    prefs->remove(QStringLiteral("app_lock_pin_lockout__default"));
    EXPECT_TRUE(remaining().has_value());
}

TEST_F(SecurityServiceTest, ClockSetBackRestartsTheLockoutAtItsStep)
{
    for (int i = 0; i < 5; ++i)
        verify(QStringLiteral("0000"));
    // One second past the 30 s step, so the sixth failure is counted and sets 60 s.
    advance(31s);
    verify(QStringLiteral("0000"));
    ASSERT_EQ(remaining(), 60s);
    advance(-std::chrono::hours(24 * 3));
    // Plain subtraction would give three days and 60 s. The wait is limited to its step, and this
    // reading also moves the end to the new clock, without which the lockout would not be over 60
    // s and 1 ms later.
    EXPECT_EQ(remaining(), 60s);
    advance(60s);
    advance(1ms);
    EXPECT_FALSE(remaining().has_value());
}

TEST_F(SecurityServiceTest, OverlappingVerificationsCountEveryFailure)
{
    lockOnWithPin(QStringLiteral("1234"));
    int done = 0;
    // Kept in a named variable until all runs are done, because the coroutines use the lambda's
    // captures after it returns.
    auto run = [&]() -> QCoro::Task<> {
        co_await SecurityService::verifyPin(QStringLiteral("0000"));
        ++done;
    };
    // Started without waiting for one another. If each read the count before another wrote it, all
    // could store 1. Three stays below the first lockout, so no entry is refused uncounted.
    for (int i = 0; i < 3; ++i)
        run();
    ASSERT_TRUE(test::spinUntil([&] { return done == 3; }));
    EXPECT_EQ(storedFailures(), 3);
}

TEST_F(SecurityServiceTest, DisableWhileLockedUnlocksAndForgetsThePin)
{
    lockOnWithPin(QStringLiteral("1234"));
    prefs->setBool(QStringLiteral("biometric_enabled"), true);
    waitForTask(SecurityService::initialize());
    ASSERT_TRUE(SecurityService::isLockedNotifier().value());
    waitForTask(SecurityService::disableAppLock());
    EXPECT_FALSE(SecurityService::isLockedNotifier().value());
    EXPECT_FALSE(SecurityService::lockEnabledNotifier().value());
    EXPECT_FALSE(SecurityService::biometricEnabledNotifier().value());
    EXPECT_FALSE(store.values.contains(QStringLiteral("security_pin")));
    EXPECT_EQ(prefs->getBool(QStringLiteral("app_lock_enabled")), false);
    EXPECT_EQ(prefs->getBool(QStringLiteral("biometric_enabled")), false);
}

TEST_F(SecurityServiceTest, BiometricsWithoutAPluginAnswerFalse)
{
    // No handler is registered for the channel, and that must read as "not available" instead of
    // raising.
    EXPECT_FALSE(waitForTask(SecurityService::canUseBiometrics()));
    EXPECT_FALSE(
        waitForTask(SecurityService::authenticateWithBiometrics(QStringLiteral("Unlock"))));
}

TEST_F(SecurityServiceTest, BiometricsNeedBothAnswers)
{
    struct Case {
        bool canCheck;
        bool supported;
        bool expected;
    };
    for (const Case c :
        { Case { true, true, true }, Case { true, false, false }, Case { false, true, false } }) {
        // Made anew for each case, with the case copied into the handler.
        test::FakeChannel auth(messenger, QStringLiteral("kivora/device_auth"),
            [c](const MethodCall& call, plugins::MethodResultPtr result) {
                if (call.method == QLatin1String("canCheckBiometrics"))
                    result->success(c.canCheck);
                else if (call.method == QLatin1String("isDeviceSupported"))
                    result->success(c.supported);
                else
                    result->notImplemented();
            });
        EXPECT_EQ(waitForTask(SecurityService::canUseBiometrics()), c.expected);
    }
}

// The sign-in screen's scope keeps its keys in the preferences, one pair per phone number.
TEST(PinAttemptThrottleTest, IdentitiesOfAScopeAreThrottledApart)
{
    auto prefs = std::make_shared<MemoryPreferencesStore>();
    PreferencesStore::setInstance(prefs);
    qint64 now = startMicros;
    // The clock reads the local variable by reference, so it has to outlive the throttle.
    const PinAttemptThrottle throttle(
        QStringLiteral("login_pin"), ThrottleStore::preferences(), [&] { return now; });
    for (int i = 0; i < 5; ++i)
        waitForTask(throttle.recordFailure(QStringLiteral("+255700000001")));
    waitForTask(throttle.recordFailure(QStringLiteral("+255700000002")));
    // The first number has five failures and its 30 s. The second has one and stays free, though
    // both share a scope and a store.
    EXPECT_EQ(waitForTask(throttle.lockoutRemaining(QStringLiteral("+255700000001"))), 30s);
    EXPECT_FALSE(waitForTask(throttle.lockoutRemaining(QStringLiteral("+255700000002"))));
    EXPECT_EQ(prefs->getInt(QStringLiteral("login_pin_attempts_+255700000001")), 5);
    // The stored value is the end of the lockout in milliseconds, not its length: 1 750 000 000
    // 000 + 30 000.
    EXPECT_EQ(prefs->getInt(QStringLiteral("login_pin_lockout_+255700000001")),
        microsToMillis(now) + 30000);
    // Clears both keys of this number only. The other keeps its count of 1.
    waitForTask(throttle.recordSuccess(QStringLiteral("+255700000001")));
    EXPECT_FALSE(prefs->contains(QStringLiteral("login_pin_attempts_+255700000001")));
    EXPECT_FALSE(prefs->contains(QStringLiteral("login_pin_lockout_+255700000001")));
    EXPECT_EQ(prefs->getInt(QStringLiteral("login_pin_attempts_+255700000002")), 1);
    PreferencesStore::setInstance(nullptr);
}

} // namespace
} // namespace kivora
