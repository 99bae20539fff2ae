// Channel traffic end to end: the application's clients, the engine's messenger and the
// plugins' channel helpers.

#include "core/platform/cloud_auth.h"
#include "core/platform/event_stream_client.h"
#include "core/platform/method_channel_client.h"
#include "core/platform/platform_exception.h"
#include "event_channel.h"
#include "messenger.h"
#include "method_channel.h"
#include "stream_probe.h"

#include <QCborMap>
#include <QCoreApplication>
#include <QThread>

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

#include <thread>

using kivora::EventStreamClient;
using kivora::MethodChannelClient;
using kivora::NotImplementedException;
using kivora::PlatformException;
using kivora::engine::Messenger;
namespace plugins = kivora::plugins;

namespace {

// QCoro's waitFor swallows a task's exception and never returns: carry it out by hand.
template <typename T> T await(QCoro::Task<T>&& task)
{
    std::exception_ptr error;
    // Optional, so that T needs no default constructor and stays unset if the task throws.
    std::optional<T> result;
    // The lambda object lives until waitFor returns, which keeps its captured references valid
    // while the coroutine is suspended.
    QCoro::waitFor([&]() -> QCoro::Task<void> {
        try {
            result = co_await std::move(task);
        } catch (...) {
            error = std::current_exception();
        }
    }());
    // Thrown again outside the coroutine, where EXPECT_THROW and the catch blocks of the tests can
    // see it.
    if (error) {
        std::rethrow_exception(error);
    }
    return std::move(*result);
}

// The same for tasks without a result, where only the exception has to be carried out.
void await(QCoro::Task<void>&& task)
{
    std::exception_ptr error;
    QCoro::waitFor([&]() -> QCoro::Task<void> {
        try {
            co_await std::move(task);
        } catch (...) {
            error = std::current_exception();
        }
    }());
    if (error) {
        std::rethrow_exception(error);
    }
}

// Both ends of one method channel share a messenger in the same process. The messenger is declared
// first, so it outlives the channel and the client that point to it.
class MessengerRoundTrip : public ::testing::Test {
protected:
    Messenger messenger;
    plugins::MethodChannel channel { messenger.handle(), QStringLiteral("test/methods") };
    MethodChannelClient client { QStringLiteral("test/methods"), &messenger };

    void SetUp() override
    {
        // The method name picks how the call ends: with a sum, an error, an answer from another
        // thread, no answer at all, or not implemented. In the case without an answer, the last
        // reference to the result goes away when the handler returns, and the caller then gets
        // NotImplementedException.
        channel.setMethodCallHandler(
            [](const kivora::MethodCall& call, plugins::MethodResultPtr result) {
                const QCborMap args = call.arguments.toMap();
                if (call.method == QLatin1String("add")) {
                    result->success(args.value(QStringLiteral("a")).toInteger()
                        + args.value(QStringLiteral("b")).toInteger());
                } else if (call.method == QLatin1String("fail")) {
                    result->error(QStringLiteral("denied"), QStringLiteral("Not allowed"),
                        QCborMap { { QStringLiteral("why"), QStringLiteral("test") } });
                } else if (call.method == QLatin1String("later")) {
                    // Answered from a worker thread, as a plugin with threads of its own does.
                    std::thread([result] { result->success(QStringLiteral("done")); }).detach();
                } else if (call.method == QLatin1String("drop")) {
                    // Dropped unanswered.
                } else {
                    result->notImplemented();
                }
            });
    }
};

} // namespace

TEST_F(MessengerRoundTrip, ResultComesBack)
{
    // Arguments go out and the sum comes back through the full encoding: 2 + 40 = 42.
    const QCborValue result = await(client.invoke(QStringLiteral("add"),
        QCborMap { { QStringLiteral("a"), 2 }, { QStringLiteral("b"), 40 } }));
    EXPECT_EQ(result.toInteger(), 42);
}

TEST_F(MessengerRoundTrip, ErrorCarriesCodeMessageAndDetails)
{
    try {
        await(client.invoke(QStringLiteral("fail")));
        // Reached only if the call returns normally; without it a missing exception would let the
        // test pass.
        FAIL() << "no exception";
    } catch (const PlatformException& error) {
        EXPECT_EQ(error.code(), QStringLiteral("denied"));
        EXPECT_EQ(error.message(), QStringLiteral("Not allowed"));
        EXPECT_EQ(error.details().toMap().value(QStringLiteral("why")).toString(),
            QStringLiteral("test"));
    }
}

// Three different causes look alike to the caller: a handler that does not know the method, a
// result dropped without an answer, and a channel name nobody has registered.
TEST_F(MessengerRoundTrip, NotImplementedForUnknownMethodsDroppedResultsAndUnknownChannels)
{
    EXPECT_THROW(await(client.invoke(QStringLiteral("unknown"))), NotImplementedException);
    EXPECT_THROW(await(client.invoke(QStringLiteral("drop"))), NotImplementedException);
    MethodChannelClient nobody(QStringLiteral("test/nobody"), &messenger);
    EXPECT_THROW(await(nobody.invoke(QStringLiteral("anything"))), NotImplementedException);
}

TEST_F(MessengerRoundTrip, AnswerFromAWorkerThreadIsDeliveredOnTheUiThread)
{
    bool onUiThread = false;
    // Written out instead of using await, because the thread has to be looked at inside the
    // coroutine, right after it resumes.
    QCoro::waitFor([&]() -> QCoro::Task<void> {
        const QCborValue result = co_await client.invoke(QStringLiteral("later"));
        // The answer was given on a worker thread, so this holds only if the reply is handed back
        // to the application's thread before the caller resumes.
        onUiThread = QThread::currentThread() == QCoreApplication::instance()->thread();
        EXPECT_EQ(result.toString(), QStringLiteral("done"));
    }());
    EXPECT_TRUE(onUiThread);
}

TEST_F(MessengerRoundTrip, MalformedCallIsRefused)
{
    bool answered = false;
    QByteArray reply;
    // Sent through the messenger directly, since the client would encode the call properly.
    messenger.send(
        QStringLiteral("test/methods"), QByteArray("not cbor"), [&](const QByteArray& r) {
            answered = true;
            reply = r;
        });
    // The reply arrives through the event loop; the 100 ms bound lets the loop look at the flag
    // again now and then.
    while (!answered) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    }
    const kivora::ChannelEnvelope envelope = kivora::channel_codec::decodeEnvelope(reply);
    EXPECT_EQ(envelope.kind, kivora::ChannelEnvelope::Kind::Error);
    // The sender gets an error envelope with a code of its own, so a broken call is still
    // answered.
    EXPECT_EQ(envelope.error.code, QStringLiteral("bad-call"));
}

TEST_F(MessengerRoundTrip, AResponseHandleAnswersOnlyOnce)
{
    // Static because the handler is passed as a plain C function pointer: its lambda can capture
    // nothing, so it could not reach an ordinary local.
    static KivoraMessageResponseHandle* handle = nullptr;
    kivora_messenger_set_message_handler(
        messenger.handle(), "test/raw",
        [](KivoraMessenger*, const char*, const uint8_t*, size_t, KivoraMessageResponseHandle* h,
            void*) { handle = h; },
        nullptr);
    int replies = 0;
    messenger.send(
        QStringLiteral("test/raw"), QByteArray("x"), [&](const QByteArray&) { ++replies; });
    // The handler only stores the handle and returns, which leaves the message open until the test
    // answers it below.
    while (handle == nullptr) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    }
    // The first response, empty here, uses the handle up; the second is turned down with false and
    // must not reach the callback again.
    EXPECT_TRUE(kivora_messenger_send_response(messenger.handle(), handle, nullptr, 0));
    EXPECT_FALSE(kivora_messenger_send_response(messenger.handle(), handle, nullptr, 0));
    // Runs what is still queued, so that a second reply would be counted if there were one.
    QCoreApplication::processEvents();
    EXPECT_EQ(replies, 1);
}

namespace {

// The test plays the plugin: the listen handler hands it the sink, through which it sends events
// whenever it likes. Each accepted listen begins with the event 1, so tests that read the stream
// meet that value first.
class EventStreamRoundTrip : public ::testing::Test {
protected:
    Messenger messenger;
    plugins::EventChannel events { messenger.handle(), QStringLiteral("test/events") };
    EventStreamClient stream { QStringLiteral("test/events"), &messenger };
    plugins::EventSinkPtr sink;
    QCborValue listenArguments;
    int cancels = 0;

    void SetUp() override
    {
        events.setStreamHandler(
            [this](const QCborValue& arguments,
                plugins::EventSinkPtr newSink) -> std::optional<kivora::ChannelError> {
                // Returning an error refuses the listen. This happens before the sink is stored,
                // so a refused listen leaves sink and listenArguments as they were.
                if (arguments.toString() == QLatin1String("refuse")) {
                    return kivora::ChannelError { QStringLiteral("refused"),
                        QStringLiteral("No stream for you"), {} };
                }
                listenArguments = arguments;
                sink = std::move(newSink);
                sink->success(1); // sent before the listen call is answered
                return std::nullopt;
            },
            [this] { ++cancels; });
    }
};

} // namespace

TEST_F(EventStreamRoundTrip, DeliversEventsAndErrorsInOrderUntilTheEndOfTheStream)
{
    await(stream.listen(QStringLiteral("args")));
    EXPECT_EQ(listenArguments.toString(), QStringLiteral("args"));
    ASSERT_TRUE(sink);
    // Everything is sent before the first read, so the client has to queue the events and keep
    // their order.
    sink->success(2);
    sink->error(QStringLiteral("glitch"), QStringLiteral("Lost it"));
    sink->success(3);
    sink->endOfStream();
    sink->success(4); // after the end: dropped

    // This 1 was sent inside the listen handler, before the listen call had its answer, and still
    // must not be lost.
    EXPECT_EQ(await(stream.next())->toInteger(), 1);
    EXPECT_EQ(await(stream.next())->toInteger(), 2);
    // An error event takes its place in the queue and is thrown by the next call that reaches it.
    // It does not end the stream: the 3 sent after it still arrives.
    try {
        await(stream.next());
        FAIL() << "no error event";
    } catch (const PlatformException& error) {
        EXPECT_EQ(error.code(), QStringLiteral("glitch"));
    }
    EXPECT_EQ(await(stream.next())->toInteger(), 3);
    // An empty optional marks the end. The 4 sent after the end of the stream does not show up
    // before it.
    EXPECT_EQ(await(stream.next()), std::nullopt);
    EXPECT_FALSE(stream.isListening());
}

TEST_F(EventStreamRoundTrip, CancelStopsThePluginsSinkAndEndsTheStream)
{
    await(stream.listen());
    ASSERT_TRUE(sink);
    // Awaited, so the plugin's cancel handler has run by the time the count is checked.
    await(stream.cancel());
    EXPECT_EQ(cancels, 1);
    EXPECT_FALSE(sink->active());
    sink->success(5);
    QCoreApplication::processEvents();
    // Neither the unread 1 from the listen nor the 5 sent after the cancel comes out; a cancelled
    // stream ends at once.
    EXPECT_EQ(await(stream.next()), std::nullopt);
}

TEST_F(EventStreamRoundTrip, RefusedListenThrowsAndLeavesTheStreamIdle)
{
    EXPECT_THROW(await(stream.listen(QStringLiteral("refuse"))), PlatformException);
    EXPECT_FALSE(stream.isListening());
    // With no subscription there is nothing to wait for, so next ends straight away and does not
    // hang.
    EXPECT_EQ(await(stream.next()), std::nullopt);
}

TEST_F(EventStreamRoundTrip, ASecondListenReplacesTheFirstSubscription)
{
    await(stream.listen());
    // A copy of the first sink, because the second listen overwrites the member.
    const plugins::EventSinkPtr first = sink;
    await(stream.listen());
    // The first subscription is cancelled on the plugin's side exactly once, and only the newer
    // sink remains active.
    EXPECT_EQ(cancels, 1);
    EXPECT_FALSE(first->active());
    EXPECT_TRUE(sink->active());
}

TEST_F(EventStreamRoundTrip, AWaitingNextEndsWhenTheStreamIsCancelledOrDestroyed)
{
    struct Case {
        const char* name;
        bool destroy;
    };
    for (const Case& c : { Case { "cancelled", false }, Case { "destroyed", true } }) {
        SCOPED_TRACE(c.name);
        // Held by pointer, so that the test can destroy the client while a read is still waiting
        // on it.
        auto owned = std::make_unique<EventStreamClient>(QStringLiteral("test/events"), &messenger);
        await(owned->listen());
        // Takes the 1 that every listen sends; otherwise the probe below would finish with it and
        // not wait.
        EXPECT_EQ(await(owned->next())->toInteger(), 1);
        auto probe = kivora::test::probeNext(*owned);
        if (c.destroy) {
            owned.reset();
        } else {
            // The cancel is started but not awaited here, so the waiting read is brought to its
            // end by the events run below.
            auto cancelling = owned->cancel();
        }
        ASSERT_TRUE(kivora::test::runEventsUntil([&] { return probe->done; }));
        // Both ways out look like a normal end of the stream: no value and no exception.
        EXPECT_EQ(probe->value, std::nullopt);
        EXPECT_FALSE(probe->error);
        // An event the plugin still sends reaches nobody.
        sink->success(9);
        QCoreApplication::processEvents();
        // The plugin hears of the cancel in both cases, so destroying the client also ends the
        // subscription.
        EXPECT_TRUE(kivora::test::runEventsUntil([&] { return cancels >= 1; }));
        // Set back so that the second case counts from zero.
        cancels = 0;
    }
}

namespace {

// The sign-in client over a stand-in plugin whose state events the test sends.
class AuthStateRoundTrip : public ::testing::Test {
protected:
    Messenger messenger;
    plugins::MethodChannel methods { messenger.handle(), QStringLiteral("kivora/cloud_auth") };
    plugins::EventChannel events { messenger.handle(), QStringLiteral("kivora/cloud_auth/state") };
    plugins::EventSinkPtr sink;
    kivora::CloudAuth auth { &messenger };

    static QCborMap user(const QString& uid)
    {
        return QCborMap { { QStringLiteral("uid"), uid },
            { QStringLiteral("email"), uid + QStringLiteral("@example.com") } };
    }

    void SetUp() override
    {
        // Answers that nobody is signed in, which makes signed out the known state at the start of
        // each test.
        methods.setMethodCallHandler([](const kivora::MethodCall& call, plugins::MethodResultPtr result) {
            if (call.method == QLatin1String("currentUser")) {
                result->success(QCborValue());
            } else {
                result->notImplemented();
            }
        });
        events.setStreamHandler(
            [this](const QCborValue&, plugins::EventSinkPtr newSink) -> std::optional<kivora::ChannelError> {
                sink = std::move(newSink);
                return std::nullopt;
            },
            [] {});
        // Starting the client makes it listen for state events, and that call fills the sink the
        // tests send through. Hence the assertion after it.
        await(auth.start());
        ASSERT_TRUE(sink);
    }
};

} // namespace

TEST_F(AuthStateRoundTrip, ANewSubscriberBehindAQueuedChangeEndsOnTheCurrentUser)
{
    sink->success(user(QStringLiteral("asha"))); // queued: not yet seen by the client
    // The subscription is made while the client still holds the signed-out state, with the change
    // to asha already on its way.
    auto stream = auth.authStateChanges();
    std::vector<std::optional<kivora::CloudUser>> signalled;
    QObject::connect(stream.get(), &kivora::AuthStateStream::changed,
        [&](const std::optional<kivora::CloudUser>& u) { signalled.push_back(u); });
    ASSERT_TRUE(kivora::test::runEventsUntil([&] { return auth.currentUser().has_value(); }));
    // One more pass delivers signals that were still queued when the current user changed.
    QCoreApplication::processEvents();

    ASSERT_FALSE(signalled.empty());
    // Earlier signals may differ; what counts is that the last one agrees with the client's
    // current user.
    EXPECT_EQ(signalled.back(), auth.currentUser());
    // The state at subscription first, then the queued change.
    std::optional<kivora::CloudUser> last = await(stream->next()).value();
    // The outer optional tells whether the stream goes on, the inner one whether a user is signed
    // in. If the first state read is signed out, the change is the one after it.
    if (!last) {
        last = await(stream->next()).value();
    }
    ASSERT_TRUE(last.has_value());
    EXPECT_EQ(last->uid, QStringLiteral("asha"));
}

TEST_F(AuthStateRoundTrip, AWaitingNextEndsWhenTheStreamIsCancelledOrDestroyed)
{
    for (const bool destroy : { false, true }) {
        SCOPED_TRACE(destroy ? "destroyed" : "cancelled");
        auto stream = auth.authStateChanges();
        // Takes the state given at subscription, signed out, so that the probe's read really has
        // to wait.
        EXPECT_EQ(await(stream->next()).value(), std::nullopt);
        auto probe = kivora::test::probeNext(*stream);
        if (destroy) {
            stream.reset();
        } else {
            stream->cancel();
        }
        ASSERT_TRUE(kivora::test::runEventsUntil([&] { return probe->done; }));
        // The end has to come from the cancel or the destruction, since no state event is sent in
        // this test.
        EXPECT_EQ(probe->value, std::nullopt);
        EXPECT_FALSE(probe->error);
    }
}

namespace {

// A messenger whose plugin side the test plays: it keeps the reply callbacks it is given, or
// drops them unanswered.
class HeldRepliesMessenger : public kivora::engine::AppMessenger {
public:
    bool dropReplies = false;
    std::vector<Reply> held;

    void send(const QString&, const QByteArray&, Reply reply) override
    {
        // A reply that is not kept is destroyed when this function returns, and that is how the
        // client learns that no answer will come.
        if (!dropReplies) {
            held.push_back(std::move(reply));
        }
    }
    void setMessageHandler(const QString&, Handler) override { }
};

} // namespace

TEST(MethodChannelCompletion, ACallEndsOnceWithTheReplyTheDropOrTheTimeLimit)
{
    using namespace std::chrono_literals;
    struct Case {
        const char* name;
        bool drop;
        bool answerLate; // the plugin answers after the time limit
        const char* outcome;
    };
    // The last two rows both run into the time limit. They differ in what follows: in the third
    // row the kept callback is still called with a success after the call has ended.
    const std::vector<Case> cases {
        { "reply dropped unanswered", true, false, "not implemented" },
        { "no answer within the limit", false, false, "timeout" },
        { "an answer after the limit changes nothing", false, true, "timeout" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HeldRepliesMessenger messenger;
        messenger.dropReplies = c.drop;
        MethodChannelClient channel(QStringLiteral("test/held"), &messenger);
        int completions = 0;
        QString outcome;
        // Captures nothing and takes all it needs as parameters: the client is copied into the
        // coroutine's frame, so it survives each suspension. The two references point to locals of
        // the loop body, which must stay alive until the call has ended.
        auto call = [](MethodChannelClient client, int& done, QString& out) -> QCoro::Task<> {
            try {
                // A limit of 50 ms keeps the timeout rows quick; the wait below allows 5000 ms,
                // well above it.
                co_await client.invoke(QStringLiteral("anything"), QCborValue(), 50ms);
                out = QStringLiteral("reply");
            } catch (const NotImplementedException&) {
                out = QStringLiteral("not implemented");
            } catch (const PlatformException& e) {
                out = e.code();
            }
            // Counted after any of the outcomes, so a call that ended twice would show as 2.
            ++done;
        };
        // The returned task is not awaited: the call runs until it first waits, and the event loop
        // below carries it on.
        call(channel, completions, outcome);
        ASSERT_TRUE(kivora::test::runEventsUntil([&] { return completions > 0; }, 5000));
        if (c.answerLate) {
            // Asserted because the front element is called next; it also shows that the call was
            // sent once, without a repeat after the timeout.
            ASSERT_EQ(messenger.held.size(), 1u);
            messenger.held.front()(kivora::channel_codec::encodeSuccess(QCborValue(1)));
        }
        messenger.held.clear(); // dropping the callback now settles nothing again
        // Gives a wrongly queued second completion the chance to run before the count is checked.
        QCoreApplication::processEvents();
        EXPECT_EQ(completions, 1);
        EXPECT_EQ(outcome, QLatin1String(c.outcome));
    }
}
