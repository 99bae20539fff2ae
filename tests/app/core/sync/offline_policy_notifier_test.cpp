/*
 * Drives the offline policy against the fixture's database and a clock moved by hand. Going
 * offline fixes one moment, kept in memory and in the settings row; the duration, the level and
 * the write check all follow from the clock minus that moment. Coming online clears it in both
 * places. A new policy has to be initialized to pick up a stored moment, which is how the count
 * survives a restart.
 */
#include "sync_fixture.h"

#include "core/database/daos/settings_dao.h"

#include <QSignalSpy>

using namespace kivora;
using namespace kivora::testing;

namespace {

class OfflinePolicyNotifierTest : public SyncTest {
protected:
    std::unique_ptr<OfflinePolicyNotifier> makePolicy()
    {
        // The policy gets a function over the shared fake counter, so later advances of the clock
        // reach a policy that already exists.
        auto policy = std::make_unique<OfflinePolicyNotifier>(db(), time.clock());
        await(policy->initialize());
        return policy;
    }
    std::optional<qint64> storedOfflineSince()
    {
        SettingsDao* d = &db().settingsDao();
        return run([d](Connection& c) {
            const auto row = d->getUserSettings(c);
            // A missing row and a row without a moment both come back as nullopt.
            return row ? row->offlineSince : std::optional<qint64>();
        });
    }
};

TEST_F(OfflinePolicyNotifierTest, LevelsAndWritesByTimeOffline)
{
    struct Case {
        const char* name;
        qint64 offlineFor;
        OfflineLevel level;
        bool writes;
    };
    const Case cases[] = {
        { "23 h 59 min", 23 * kHourMicros + 59 * kMinuteMicros, OfflineLevel::Normal, true },
        { "24 h", 24 * kHourMicros, OfflineLevel::Warning, true },
        { "47 h 59 min", 47 * kHourMicros + 59 * kMinuteMicros, OfflineLevel::Warning, true },
        { "48 h", 48 * kHourMicros, OfflineLevel::Restricted, false },
        { "clock set back 3 h", -3 * kHourMicros, OfflineLevel::Normal, true },
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.name);
        // Each case gets a new policy but the same database and clock. The markOnline() that ends
        // a case clears the stored moment; otherwise the next policy would resume it.
        auto policy = makePolicy();
        await(policy->markOffline());
        // A negative step moves the clock behind the stored moment. The duration is then reported
        // as negative, -3 h here, and not clamped to zero.
        time.advance(t.offlineFor);
        EXPECT_EQ(policy->offlineDurationMicros(), t.offlineFor);
        EXPECT_EQ(policy->level(), t.level);
        if (t.writes) {
            EXPECT_NO_THROW(policy->assertCanWrite());
        } else {
            EXPECT_THROW(policy->assertCanWrite(), OfflineRestrictionException);
        }
        await(policy->markOnline());
        EXPECT_EQ(policy->level(), OfflineLevel::Normal);
        EXPECT_EQ(policy->offlineDurationMicros(), 0);
    }
}

TEST_F(OfflinePolicyNotifierTest, RepeatedOfflineReportsKeepTheFirstMoment)
{
    auto policy = makePolicy();
    QSignalSpy changed(policy.get(), &OfflinePolicyNotifier::changed);
    const qint64 first = time.millis();
    await(policy->markOffline());
    time.advance(kHourMicros);
    await(policy->markOffline());
    // The second report changes nothing, so it must not notify either.
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(policy->offlineSince()->toMSecsSinceEpoch(), first);
    EXPECT_EQ(storedOfflineSince(), first);
    EXPECT_EQ(policy->offlineDurationMicros(), kHourMicros);
}

TEST_F(OfflinePolicyNotifierTest, ARestartResumesTheClockFromTheStoredMoment)
{
    {
        // The scope ends this policy before the database is reopened, so the next one can learn
        // the moment only from the row.
        auto policy = makePolicy();
        await(policy->markOffline());
    }
    time.advance(30 * kHourMicros);
    reopen();
    auto restarted = makePolicy();
    EXPECT_EQ(restarted->level(), OfflineLevel::Warning);
    // 30 h before the restart plus 18 h after it make exactly 48 h, the first blocked moment.
    time.advance(18 * kHourMicros);
    EXPECT_THROW(restarted->assertCanWrite(), OfflineRestrictionException);
}

TEST_F(OfflinePolicyNotifierTest, ThreeStartsAcrossFiftyOfflineHoursReachTheLimit)
{
    // At every start the engine reports no connection while the policy still reads its row.
    struct Start {
        qint64 hoursLater;
        OfflineLevel level;
    };
    const qint64 first = time.millis();
    // The steps add up: the starts happen at 0, 20 and 50 h after the first moment.
    for (const Start& s : { Start { 0, OfflineLevel::Normal }, Start { 20, OfflineLevel::Normal },
             Start { 30, OfflineLevel::Restricted } }) {
        SCOPED_TRACE(s.hoursLater);
        time.advance(s.hoursLater * kHourMicros);
        reopen();
        OfflinePolicyNotifier policy(db(), time.clock());
        // Both calls are started before either is awaited, so the offline report overlaps the
        // read. The stored moment has to win: if each start recorded its own time, the third would
        // measure 0 h and be Normal.
        auto init = policy.initialize();
        auto offline = policy.markOffline();
        await(std::move(offline));
        await(std::move(init));
        EXPECT_EQ(policy.level(), s.level);
        EXPECT_EQ(policy.offlineSince()->toMSecsSinceEpoch(), first);
        EXPECT_EQ(storedOfflineSince(), first);
    }
}

TEST_F(OfflinePolicyNotifierTest, InitializeReadsOnceAndNotifies)
{
    SettingsDao* d = &db().settingsDao();
    const qint64 stored = time.millis() - 2 * 3'600'000;
    run([d, stored](Connection& c) { d->setOfflineSince(c, stored); });
    OfflinePolicyNotifier policy(db(), time.clock());
    QSignalSpy changed(&policy, &OfflinePolicyNotifier::changed);
    await(policy.initialize());
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(policy.offlineDurationMicros(), 2 * kHourMicros);
    // The row is emptied behind the policy's back. A second initialize() that read it again would
    // lose the 2 h or notify once more.
    run([d](Connection& c) { d->clearOfflineSince(c); });
    await(policy.initialize());
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(policy.offlineDurationMicros(), 2 * kHourMicros);
}

TEST_F(OfflinePolicyNotifierTest, TheClockStopsOnlyAfterAGoodCycle)
{
    auto policy = makePolicy();
    await(policy->markOffline());
    time.advance(47 * kHourMicros);
    // The connection returns: the stored moment is cleared, but the first cycle fails, so the
    // clock runs on in memory.
    SettingsDao* d = &db().settingsDao();
    const qint64 now = time.millis();
    // Writes the row directly without telling the policy, so the stored and the remembered moment
    // part here.
    run([d, now](Connection& c) { d->updateLastOnlineAt(c, now); });
    EXPECT_EQ(storedOfflineSince(), std::nullopt);
    time.advance(kHourMicros);
    EXPECT_EQ(policy->level(), OfflineLevel::Restricted);

    await(policy->markOnline());
    EXPECT_EQ(policy->level(), OfflineLevel::Normal);
    EXPECT_FALSE(policy->offlineSince().has_value());
    EXPECT_EQ(storedOfflineSince(), std::nullopt);
}

} // namespace
