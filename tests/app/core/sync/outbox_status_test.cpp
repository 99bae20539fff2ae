#include "core/sync/outbox_status.h"

#include <gtest/gtest.h>

namespace kivora {
namespace {

using S = OutboxStatus;
using E = OutboxEvent;

TEST(OutboxStatusTest, TextsRoundTrip)
{
    for (S s : { S::Pending, S::Processing, S::Completed, S::Failed, S::Conflict, S::Cancelled }) {
        EXPECT_EQ(parseOutboxStatus(outboxStatusText(s)), s);
    }
    EXPECT_EQ(outboxStatusText(S::Cancelled), QLatin1String("cancelled"));
    // Stored texts are compared exactly.
    EXPECT_EQ(parseOutboxStatus(u"Pending"), std::nullopt);
    EXPECT_EQ(parseOutboxStatus(u""), std::nullopt);
}

// Every (status, event) pair: where the entry goes, or nullopt when the event leaves it alone.
TEST(OutboxStatusTest, TransitionTable)
{
    struct Case {
        S from;
        E event;
        const char* entityType;
        std::optional<S> to;
    };
    const std::optional<S> stays;
    const Case cases[] = {
        { S::Pending, E::Take, "invoice", S::Processing },
        { S::Processing, E::Complete, "invoice", S::Completed },
        { S::Processing, E::Fail, "invoice", S::Failed },
        { S::Processing, E::Retry, "invoice", S::Pending },
        { S::Processing, E::Conflict, "invoice", S::Conflict },
        { S::Processing, E::RecoverStale, "invoice", S::Pending },
        { S::Conflict, E::RequeueConflict, "debt", S::Pending },
        { S::Pending, E::Cancel, "customer", S::Cancelled },
        { S::Conflict, E::Cancel, "invoice", S::Cancelled },
        // Only debt conflicts are tried again.
        { S::Conflict, E::RequeueConflict, "invoice", stays },
        { S::Conflict, E::RequeueConflict, "Debt", stays },
        // An entry being pushed is not cancelled under the push.
        { S::Processing, E::Cancel, "customer", stays },
        // Cancelled and failed entries never come back, nor are they taken again.
        { S::Cancelled, E::Take, "customer", stays },
        { S::Failed, E::Take, "customer", stays },
        { S::Failed, E::RecoverStale, "customer", stays },
        { S::Cancelled, E::RequeueConflict, "debt", stays },
        { S::Completed, E::Cancel, "customer", stays },
        { S::Completed, E::Fail, "customer", stays },
        // Results only apply to an entry that was taken.
        { S::Pending, E::Complete, "customer", stays },
        { S::Pending, E::Retry, "customer", stays },
        { S::Pending, E::Conflict, "invoice", stays },
        { S::Processing, E::Take, "customer", stays },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(outboxTransition(c.from, c.event, QString::fromLatin1(c.entityType)), c.to)
            << outboxStatusText(c.from).toStdString() << " event " << static_cast<int>(c.event)
            << " " << c.entityType;
    }
}

} // namespace
} // namespace kivora
