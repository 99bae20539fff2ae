/*
 * Checks the shared state behind the asynchronous streams: how next() delivers items, errors and
 * endings, and what happens to a waiter when the stream is cancelled, finished or handed over. The
 * static assertions hold each stream type to the same shape at compile time. Waiters are resumed
 * from the event loop, so the tests run events before looking at a result.
 */
#include "core/database/watch_stream.h"
#include "core/platform/cloud_auth.h"
#include "core/platform/cloud_snapshot_stream.h"
#include "core/platform/event_stream_client.h"
#include "core/utils/async_stream.h"
#include "stream_probe.h"
#include "wait_for_task.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace kivora;
using namespace kivora::test;

// The state container consumes every stream through this one shape.
static_assert(AsyncStream<WatchStream<int>>);
static_assert(AsyncStream<EventStreamClient>);
static_assert(AsyncStream<DocumentSnapshotStream>);
static_assert(AsyncStream<QuerySnapshotStream>);
static_assert(AsyncStream<AuthStateStream>);

namespace {

using State = AsyncStreamState<int>;

std::optional<int> waitForNext(const std::shared_ptr<State>& state)
{
    return waitForTask(State::next(state));
}

// Runs up to the first suspension when called and then waits on its own. Both parameters are taken
// by value, so they live in the coroutine frame after the caller has moved on.
QCoro::Task<> record(QCoro::Task<std::optional<int>> task, std::shared_ptr<NextProbe<int>> out)
{
    out->value = co_await std::move(task);
    out->done = true;
}

TEST(AsyncStreamStateTest, EndingsReachAWaitingNextFromTheEventLoop)
{
    struct Case {
        const char* name;
        std::function<void(State&)> end;
    };
    const std::vector<Case> cases {
        { "cancelled", [](State& s) { s.cancel(); } },
        { "ended by its source", [](State& s) { s.finish(); } },
        { "moved away", [](State& s) { s.detachWaiters(); } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto state = std::make_shared<State>();
        // Lets the ending be called without another owner, so the reset below drops the test's
        // only reference.
        State* raw = state.get();
        auto probe = std::make_shared<NextProbe<int>>();
        record(State::next(state), probe);
        c.end(*raw);
        // Not inside the ending call: the waiter's own objects may be mid-destruction there.
        EXPECT_FALSE(probe->done);
        state.reset(); // the waiter keeps what it needs
        ASSERT_TRUE(runEventsUntil([&] { return probe->done; }));
        EXPECT_EQ(probe->value, std::nullopt);
    }
}

TEST(AsyncStreamStateTest, QueueKeepsEveryItemAndLatestOnlyTheNewest)
{
    auto queue = std::make_shared<State>(State::Mode::Queue);
    auto latest = std::make_shared<State>(State::Mode::Latest);
    for (int i = 1; i <= 3; ++i) {
        queue->push(i);
        latest->push(i);
    }
    queue->pushError(std::make_exception_ptr(std::runtime_error("glitch")));
    queue->push(4);
    queue->finish();
    queue->push(5); // after the end: dropped
    EXPECT_EQ(waitForNext(queue), 1);
    EXPECT_EQ(waitForNext(queue), 2);
    EXPECT_EQ(waitForNext(queue), 3);
    // An error keeps its place in the queue and does not end the stream: item 4 still follows it.
    EXPECT_THROW(waitForNext(queue), std::runtime_error);
    EXPECT_EQ(waitForNext(queue), 4);
    EXPECT_EQ(waitForNext(queue), std::nullopt);
    // Items 1 and 2 were never read and have been replaced by 3.
    EXPECT_EQ(waitForNext(latest), 3);
    latest->cancel();
    EXPECT_EQ(waitForNext(latest), std::nullopt);
}

TEST(AsyncStreamStateTest, AfterDetachTheNewOwnerStillReadsWhatCame)
{
    auto state = std::make_shared<State>();
    auto old = std::make_shared<NextProbe<int>>();
    record(State::next(state), old);
    state->detachWaiters();
    // Pushed before the detached waiter has resumed. It must still get nullopt, leaving 7 for the
    // next reader.
    state->push(7);
    ASSERT_TRUE(runEventsUntil([&] { return old->done; }));
    EXPECT_EQ(old->value, std::nullopt);
    EXPECT_EQ(waitForNext(state), 7);
}

} // namespace
