/*
 * Checks how a duration offline in microseconds maps to a level, with values at 24 h and 48 h and
 * one microsecond below each, and that the restriction exception carries one exact text. Both
 * bounds belong to the stricter level: 24 h is Warning, 24 h - 1 is still Normal.
 */
#include "core/sync/offline_level.h"

#include <gtest/gtest.h>

namespace kivora {
namespace {

constexpr qint64 minute = 60'000'000;
constexpr qint64 hour = 60 * minute;

TEST(OfflineLevelTest, LevelsByWholeHours)
{
    struct Case {
        qint64 micros;
        OfflineLevel level;
    };
    const Case cases[] = {
        { 0, OfflineLevel::Normal },
        { 23 * hour, OfflineLevel::Normal },
        { 24 * hour - 1, OfflineLevel::Normal },
        { 24 * hour, OfflineLevel::Warning },
        { 47 * hour, OfflineLevel::Warning },
        { 47 * hour + 59 * minute, OfflineLevel::Warning },
        { 48 * hour - 1, OfflineLevel::Warning },
        { 48 * hour, OfflineLevel::Restricted },
        { 400 * hour, OfflineLevel::Restricted },
        // Clock set back: offline-since lies in the future.
        { -1, OfflineLevel::Normal },
        { -49 * hour, OfflineLevel::Normal },
    };
    for (const auto& c : cases) {
        // The duration is printed on failure because one assertion serves the whole table.
        EXPECT_EQ(offlineLevelFor(c.micros), c.level) << c.micros;
    }
}

TEST(OfflineLevelTest, RestrictionTextIsFixed)
{
    EXPECT_STREQ(OfflineRestrictionException().what(),
        "OfflineRestrictionException: writes blocked after 48 h offline");
}

} // namespace
} // namespace kivora
