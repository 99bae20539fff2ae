// How long one commit takes to reach every live listener of the changed document.

#include "app_check_channels.h"
#include "cloud_auth_channels.h"
#include "cloud_context.h"
#include "cloud_core_channels.h"
#include "cloud_documents_channels.h"
#include "cloud_server.h"
#include "core/platform/cloud_app.h"
#include "core/platform/cloud_auth.h"
#include "core/platform/cloud_documents.h"
#include "documents_client.h"
#include "messenger.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <QCoro/QCoroTask>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <optional>

namespace {

using namespace kivora;

// Runs the event loop until done() holds, and gives false if the time runs out first. The
// condition is tested before the deadline, so one that already holds succeeds without handling any
// event. processEvents() does not wait for events here, so this is a busy poll that notices a
// change quickly.
bool spin(const std::function<bool()>& done, int timeoutMs = 30000)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// Turns a coroutine into a blocking call. The result is empty both when the task throws and when
// spin() times out, so a caller cannot tell the two apart.
template <typename T> std::optional<T> wait(QCoro::Task<T> task)
{
    std::optional<T> out;
    bool done = false;
    // Kept in a named variable because the coroutine reads its captures through the lambda object,
    // which therefore has to outlive it.
    auto run = [&]() -> QCoro::Task<> {
        try {
            out = co_await task;
        } catch (...) {
        }
        done = true;
    };
    auto running = run();
    spin([&] { return done; });
    return out;
}

// As wait(), for tasks without a value: true only when the task finished without throwing.
bool waitVoid(QCoro::Task<void> task)
{
    bool ok = false;
    bool done = false;
    auto run = [&]() -> QCoro::Task<> {
        try {
            co_await task;
            ok = true;
        } catch (...) {
        }
        done = true;
    };
    auto running = run();
    spin([&] { return done; });
    return ok;
}

void BM_ListenersFanOut(benchmark::State& state)
{
    const int listeners = int(state.range(0));
    QTemporaryDir dir;
    cloud::CloudServerOptions options;
    options.dataDir = dir.path();
    cloud::CloudServer server(options);
    server.start();

    // The plugins (under `owner`) go before the messenger they are registered on.
    engine::Messenger messenger;
    QObject owner;
    using namespace plugins::cloud;
    CloudContext& context = CloudContext::forMessenger(messenger.handle(), &owner);
    context.useBackEnd(CloudBackEnd::local(server.baseUrl(), CloudBackEnd::Kind::Embedded));
    context.setKeepsSession(false);
    registerCloudCoreChannels(messenger.handle(), &owner);
    registerCloudAuthChannels(messenger.handle(), &owner);
    registerAppCheckChannels(messenger.handle(), &owner);
    registerCloudDocumentsChannels(messenger.handle(), &owner);
    // Made after the channels are registered, since these objects talk to the plugins through the
    // messenger.
    CloudApp app(&messenger);
    CloudAuth auth(&messenger);
    CloudDocuments db(&messenger);
    waitVoid(app.initializeApp(CloudAppOptions {}));
    waitVoid(auth.start());
    const auto user = wait(auth.createUserWithEmailAndPassword(
        QStringLiteral("fan@example.com"), QStringLiteral("fan-out-pw")));
    // The new user's id names the document that is watched, so nothing can be measured without it.
    if (!user) {
        state.SkipWithError("sign-up failed");
        return;
    }
    const DocumentReference doc = db.doc(QStringLiteral("users/") + user->uid);
    // Written before anyone listens, so the first snapshots carry n = 0, the starting value of
    // wanted.
    waitVoid(doc.set({ { QStringLiteral("n"), 0 } }));

    // The snapshot handlers hold references to these two, so they are declared before the streams
    // and outlive them.
    qint64 wanted = 0;
    int arrived = 0;
    std::vector<std::unique_ptr<DocumentSnapshotStream>> streams;
    for (int i = 0; i < listeners; ++i) {
        streams.push_back(doc.snapshots());
        QObject::connect(streams.back().get(), &DocumentSnapshotStream::snapshot,
            [&](const DocumentSnapshot& s) {
                // Counts only a snapshot from the server with the value now awaited. Cached ones,
                // and late ones from an earlier round, do not count as an arrival.
                if (!s.isFromCache() && s.value(QStringLiteral("n")).toLongLong() == wanted) {
                    ++arrived;
                }
            });
    }
    // Every listener must have its first snapshot before timing starts, or the first iteration
    // would include their start-up.
    if (!spin([&] { return arrived == listeners; })) {
        state.SkipWithError("listeners did not start");
        return;
    }
    std::vector<double> timesMs;
    for (auto _ : state) {
        // Both are set before the write starts, so an arrival is always judged against the new
        // value.
        arrived = 0;
        ++wanted;
        QElapsedTimer timer;
        timer.start();
        // Not awaited yet: the clock should stop when the last listener has the change, not when
        // the writer gets its answer.
        auto commit = doc.set({ { QStringLiteral("n"), wanted } });
        if (!spin([&] { return arrived == listeners; })) {
            state.SkipWithError("a listener missed the change");
            return;
        }
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        // Manual time is given in seconds, hence the division. The wait for the commit below stays
        // out of it and keeps two writes from overlapping.
        state.SetIterationTime(ms / 1000.0);
        timesMs.push_back(ms);
        waitVoid(std::move(commit));
    }
    std::sort(timesMs.begin(), timesMs.end());
    const double median = timesMs[timesMs.size() / 2];
    state.counters["median_ms"] = median;
    std::printf("BM_ListenersFanOut: %d listeners, median %.2f ms until every one has the change\n",
        listeners, median);
    // Closes the streams while the database, messenger and server still exist, then lets the
    // events this queued run.
    streams.clear();
    QCoreApplication::processEvents();
}
// One listener gives the base cost, and 50 show what fanning out adds. UseManualTime makes the
// library take the times set in the loop.
BENCHMARK(BM_ListenersFanOut)
    ->Arg(1)
    ->Arg(50)
    ->Iterations(30)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
