/*
 * Checks how the reduced-motion setting is loaded from a preferences store and written back to it.
 * An in-memory store stands in as the shared instance, and the service is reset around each test
 * because both are global state. The calls are asynchronous, so each is run to its end before the
 * result is read.
 */
#include "core/data/memory_preferences_store.h"
#include "core/services/motion_service.h"

#include "../../core/services/wait_for_task.h"

#include <gtest/gtest.h>

#include <memory>

namespace kivora {
namespace {

class MotionServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        MotionService::resetForTesting();
        store_ = std::make_shared<MemoryPreferencesStore>();
        PreferencesStore::setInstance(store_);
    }
    void TearDown() override
    {
        MotionService::resetForTesting();
        PreferencesStore::setInstance(nullptr);
    }
    // Kept as the concrete type so that a test can make writes fail or read back what was stored.
    std::shared_ptr<MemoryPreferencesStore> store_;
};

TEST_F(MotionServiceTest, StartReadsTheStoredChoiceAndAbsentMeansOff)
{
    struct Case {
        // An empty optional means the key was never written, which is a different case from a
        // stored false.
        std::optional<QVariant> stored;
        bool expected;
    };
    const Case cases[] = {
        { std::nullopt, false },
        { QVariant(true), true },
        { QVariant(false), false },
        { QVariant(QStringLiteral("nonsense")), false },
    };
    for (const Case& c : cases) {
        // This store is handed over directly, so the shared instance plays no part here.
        MemoryPreferencesStore prefs;
        if (c.stored)
            prefs.setValue(MotionService::reducedMotionKey, *c.stored);
        // The setting starts as the opposite of the expected value. For the absent key it is true
        // beforehand, so the check passes only if loading really sets it to false.
        MotionService::reducedMotionNotifier().setValue(!c.expected);
        test::waitForTask(MotionService::initializeWithPrefs(prefs));
        EXPECT_EQ(MotionService::reducedMotionEnabled(), c.expected)
            << (c.stored ? c.stored->toString().toStdString() : "absent");
    }
}

TEST_F(MotionServiceTest, ChangeIsStoredBeforeObserversHearOfIt)
{
    // Stays empty if the observer is never called. If observers were told before the write, it
    // would hold no stored true and the comparison would fail.
    std::optional<bool> storedWhenTold;
    // Declared after the captured variable and so destroyed before it, which ends the connection
    // while the capture is still valid.
    QObject context;
    QObject::connect(&MotionService::reducedMotionNotifier(), &ValueNotifierBase::changed,
        &context, [&] { storedWhenTold = store_->getBool(MotionService::reducedMotionKey); });
    test::waitForTask(MotionService::setReducedMotionEnabled(true));
    EXPECT_TRUE(MotionService::reducedMotionEnabled());
    EXPECT_EQ(storedWhenTold, std::optional<bool>(true));
}

TEST_F(MotionServiceTest, FailedStoreLeavesTheSettingAsItWas)
{
    store_->setFailWrites(true);
    int told = 0;
    QObject context;
    QObject::connect(&MotionService::reducedMotionNotifier(), &ValueNotifierBase::changed,
        &context, [&] { ++told; });
    // The store's error travels through the task and is thrown again where the task is awaited.
    EXPECT_THROW(test::waitForTask(MotionService::setReducedMotionEnabled(true)),
        PreferencesWriteError);
    EXPECT_FALSE(MotionService::reducedMotionEnabled());
    EXPECT_EQ(told, 0);
}

} // namespace
} // namespace kivora
