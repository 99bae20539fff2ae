/*
 * Pins the payload checksum and the conversion from microseconds to milliseconds. The checksum
 * must be the SHA-256 of the UTF-8 bytes in lowercase hex, compared with fixed digests, and the
 * conversion must round down on both sides of zero.
 */
#include "core/sync/sync_clock.h"
#include "core/sync/sync_utils.h"

#include <gtest/gtest.h>

namespace kivora {
namespace {

TEST(SyncUtilsTest, Sha256MatchesStandardDigestsOfUtf8Bytes)
{
    struct Case {
        QString text;
        const char* digest;
    };
    const Case cases[] = {
        { QString(), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855" },
        // Every delete entry carries this payload, so they all share one checksum.
        { QStringLiteral("{}"),
            "44136fa355b3678a1146ad16f7e8649e94fb4fc21fe77e8310c060f61caaff8a" },
        { QStringLiteral("abc"),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad" },
        { QStringLiteral("{\"balanceDelta\":-250.0}"),
            "e8880ae7e50928d544d2e541ceca8bb8590c286ae40fb77db29d80358917e6a0" },
        // Hashed as UTF-8, not Latin-1 or UTF-16.
        { QString::fromUtf8("Sukari ½ kg — 1,500 TSh"),
            "09277be224ad1371d3b2c521f9b4861ceca9927a266e1ac68d12887802a734bb" },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SyncUtils::sha256(c.text), QLatin1String(c.digest)) << c.text.toStdString();
    }
}

TEST(SyncUtilsTest, OneChangedCharacterChangesTheChecksum)
{
    const QString written = QStringLiteral("{\"name\":\"Asha\",\"balance\":100}");
    QString altered = written;
    // The replacement has the same length, so only the content can tell the two texts apart.
    altered.replace(QLatin1String("100"), QLatin1String("900"));
    EXPECT_NE(SyncUtils::sha256(written), SyncUtils::sha256(altered));
}

TEST(SyncClockTest, MillisecondsRoundTowardMinusInfinity)
{
    EXPECT_EQ(microsToMillis(1'999), 1);
    EXPECT_EQ(microsToMillis(2'000), 2);
    EXPECT_EQ(microsToMillis(0), 0);
    // Plain integer division cuts toward zero and would give 0 here. Rounding down gives -1, and
    // -1'001 below gives -2 where division would give -1.
    EXPECT_EQ(microsToMillis(-1), -1);
    EXPECT_EQ(microsToMillis(-1'000), -1);
    EXPECT_EQ(microsToMillis(-1'001), -2);
}

} // namespace
} // namespace kivora
