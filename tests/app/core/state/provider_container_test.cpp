/*
 * Tests a container of providers that track what they depend on: builders declared at namespace
 * scope are read, listened to and written through a ProviderContainer that each test makes afresh.
 * The builders watch one another, many of them starting from `counter`, and some append build and
 * dispose notes to the fixture's Log through the gLog pointer. A test changes a source provider,
 * then checks the values, the number and order of builds, or what listeners heard. Builders that
 * emit from timers need a running event loop, so their tests call spin or waitForTask before
 * judging the result.
 */
#include "core/state/providers.h"
#include "core/state/stream_adapters.h"
#include "wait_for_task.h"

#include <QCoreApplication>
#include <QTimer>

#include <QCoro/QCoroTimer>

#include <gtest/gtest.h>

using namespace kivora;
using kivora::test::waitForTask;

namespace {

// Runs the event loop for about `ms` milliseconds. A timer of 0 stays active until events are
// processed, so spin() makes at least one pass; the last call picks up what that pass queued.
void spin(int ms = 0)
{
    QTimer t;
    t.setSingleShot(true);
    t.start(ms);
    while (t.isActive())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QCoreApplication::processEvents();
}

// Builders count their runs and note what happened, in order.
struct Log {
    QStringList events;
    int count(const QString& e) const { return int(events.count(e)); }
};
// The builders are captureless lambdas in namespace-scope constants and cannot reach a fixture, so
// they find the running test's Log through this pointer.
Log* gLog = nullptr;
void note(const QString& e)
{
    if (gLog)
        gLog->events.append(e);
}

const StateProvider<int> counter("counter", [](Ref) { return 0; });
const StateProvider<bool> useFirst("useFirst", [](Ref) { return true; });
const StateProvider<int> other("other", [](Ref) { return 100; });

const Provider<int> doubled("doubled", [](Ref ref) {
    note("build doubled");
    // Registered again by each build, so one dispose note belongs to one build.
    ref.onDispose([] { note("dispose doubled"); });
    return ref.watch(counter) * 2;
});

const Provider<int> parity("parity", [](Ref ref) {
    note("build parity");
    return ref.watch(counter) % 2;
});

const Provider<int> chooser("chooser", [](Ref ref) {
    note("build chooser");
    // Just the branch taken is watched: a build depends on counter while useFirst is true and on
    // other while it is false.
    return ref.watch(useFirst) ? ref.watch(counter) : ref.watch(other);
});

// A diamond: counter -> doubled, parity -> sum.
const Provider<QString> sum("sum", [](Ref ref) {
    note("build sum");
    return QString::number(ref.watch(doubled)) + "/" + QString::number(ref.watch(parity));
});

const Provider<int> transient(
    "transient",
    [](Ref ref) {
        note("build transient");
        ref.onDispose([] { note("dispose transient"); });
        return ref.watch(counter);
    },
    Lifetime::autoDispose);

// The outer lambda turns an argument into a builder. The factor is copied into it because the
// builder runs later, when the referenced argument may be gone.
const Family<int, Provider<int>> times("times",
    [](const int& factor) { return [factor](Ref ref) { return ref.watch(counter) * factor; }; });

// Writes another provider while it builds.
const Provider<int> writer("writer", [](Ref ref) {
    const int c = ref.watch(counter);
    other.set(ref.container(), c + 1000);
    return c;
});

int selfRuns = 0;
const Provider<int> selfInvalidating("selfInvalidating", [](Ref ref) {
    ++selfRuns;
    // The zero timer puts the invalidation after this build has returned. Each build queues the
    // next invalidation, so the number of runs grows with the time spent in the event loop.
    QTimer::singleShot(0, [ref] { ref.invalidateSelf(); });
    return selfRuns;
});

// Emits counter's value after a pause: suspended across the restart.
const StreamProvider<int> slowEcho("slowEcho", [](Ref ref, StreamSink<int> sink) -> QCoro::Task<> {
    // Watched before the first suspension, so the value stays this build's own even if counter
    // changes during the pause.
    const int c = ref.watch(counter);
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(c == 1 ? 60 : 5); // the old build's event comes last
    co_await timer;
    sink.add(c);
});

// Emits counter's value from the event loop: an old event may still be queued at a restart.
const StreamProvider<int> queuedEcho("queuedEcho", [](Ref ref, StreamSink<int> sink) {
    const int c = ref.watch(counter);
    // Sink and value are copied, so the queued call still carries the old build's number after a
    // restart.
    QTimer::singleShot(0, [sink, c] { sink.add(c); });
});

const StreamProvider<int> syncEcho(
    "syncEcho", [](Ref ref, StreamSink<int> sink) { sink.add(ref.watch(counter)); });

class Counter : public Notifier<int> {
public:
    // setState changes the state without running this again. A change of `other` does run it, and
    // the result replaces what increments had made: 100, 101, then 5 once other is 5.
    int build(Ref ref) override { return ref.watch(other); }
    void increment() { setState(state() + 1); }
};
const NotifierProvider<Counter> counterNotifier("counterNotifier");

class Box : public ValueNotifier<int> {
public:
    using ValueNotifier<int>::ValueNotifier;
};
const ChangeNotifierProvider<Box> boxProvider("box", [](Ref) { return std::make_unique<Box>(1); });

// Must be set before notifierText is first read, because its builder dereferences it.
ValueNotifier<QString>* gNotifier = nullptr;
const Provider<QString> notifierText(
    "notifierText", [](Ref ref) { return watchValueNotifier(ref, *gNotifier); });

class ContainerTest : public ::testing::Test {
protected:
    void SetUp() override { gLog = &log; }
    // A test's containers are locals and are gone by now, so their dispose notes have still
    // reached the log.
    void TearDown() override { gLog = nullptr; }
    Log log;
};

} // namespace

TEST_F(ContainerTest, CreatesOnFirstReadAndOnlyOnce)
{
    ProviderContainer c;
    EXPECT_FALSE(c.exists(doubled));
    EXPECT_EQ(log.count("build doubled"), 0);
    EXPECT_EQ(c.read(doubled), 0);
    EXPECT_EQ(c.read(doubled), 0);
    EXPECT_TRUE(c.exists(doubled));
    EXPECT_TRUE(c.exists(counter)); // found while building
    EXPECT_EQ(log.count("build doubled"), 1);
}

TEST_F(ContainerTest, ADependencyChangeDisposesBeforeRebuilding)
{
    ProviderContainer c;
    c.read(doubled);
    counter.set(c, 3);
    EXPECT_EQ(c.read(doubled), 6);
    EXPECT_EQ(log.events, QStringList({ "build doubled", "dispose doubled", "build doubled" }));
}

TEST_F(ContainerTest, DroppedDependenciesNoLongerRebuild)
{
    ProviderContainer c;
    EXPECT_EQ(c.read(chooser), 0);
    useFirst.set(c, false);
    EXPECT_EQ(c.read(chooser), 100);
    // Taken after the read, so the rebuild caused by useFirst is already counted.
    const int builds = log.count("build chooser");
    counter.set(c, 5); // no longer watched
    EXPECT_EQ(log.count("build chooser"), builds);
    other.set(c, 7);
    EXPECT_EQ(c.read(chooser), 7);
}

// Parity is built once for the listen and once each for 2, 3, 5 and 6, which makes 5; the repeated
// 3 builds nothing. Its values run 0, 0, 1, 1, 0, so the listener hears two changes.
TEST_F(ContainerTest, ListenersHearOnlyRealChangesWithPreviousAndNext)
{
    ProviderContainer c;
    QList<std::pair<std::optional<int>, int>> heard;
    c.listen(parity, nullptr, [&](const std::optional<int>& previous, int next) {
        heard.append({ previous, next });
    });
    counter.set(c, 2); // parity stays 0
    counter.set(c, 3);
    counter.set(c, 3); // the same state: nothing at all
    counter.set(c, 5);
    counter.set(c, 6);
    EXPECT_EQ(heard, (QList<std::pair<std::optional<int>, int>> { { 0, 1 }, { 1, 0 } }));
    EXPECT_EQ(log.count("build parity"), 5);
}

TEST_F(ContainerTest, ADiamondRebuildsEachElementOncePerChange)
{
    ProviderContainer c;
    QStringList seen;
    c.listen(sum, nullptr, [&](const auto&, const QString& next) { seen.append(next); });
    // Drops the notes of the first build made by listen, so the count below covers the change
    // alone.
    log.events.clear();
    counter.set(c, 1);
    EXPECT_EQ(log.count("build sum"), 1);
    EXPECT_EQ(seen, QStringList({ "2/1" })); // never a mixed state such as "2/0"
}

TEST_F(ContainerTest, OverridesReplaceProvidersAndFamilies)
{
    // The overrides also work on each other: counter gives 4 and the replaced doubled watches it,
    // giving 4 + 1 = 5 instead of 8. The second container shows that they stay with the container
    // they were passed to.
    ProviderContainer c({ counter.overrideWithValue(4),
        doubled.overrideWith([](Ref ref) { return ref.watch(counter) + 1; }),
        times.overrideWith([](const int& factor) { return [factor](Ref) { return -factor; }; }) });
    EXPECT_EQ(c.read(counter), 4);
    EXPECT_EQ(c.read(doubled), 5);
    EXPECT_EQ(c.read(times(3)), -3);
    ProviderContainer plain;
    EXPECT_EQ(plain.read(doubled), 0);
}

TEST_F(ContainerTest, FamiliesGiveOneProviderPerArgument)
{
    ProviderContainer c;
    EXPECT_EQ(&times(2), &times(2));
    EXPECT_NE(&times(2), &times(3));
    counter.set(c, 5);
    EXPECT_EQ(c.read(times(2)), 10);
    EXPECT_EQ(c.read(times(3)), 15);
}

TEST_F(ContainerTest, AutoDisposeLivesOnlyWhileListenedTo)
{
    ProviderContainer c;
    // Nobody listens, so the read builds the value, returns it and disposes of the element at
    // once.
    EXPECT_EQ(c.read(transient), 0);
    EXPECT_FALSE(c.exists(transient));
    EXPECT_EQ(log.events, QStringList({ "build transient", "dispose transient" }));

    log.events.clear();
    auto* owner = new QObject;
    c.listen(transient, owner, [](const auto&, int) {});
    counter.set(c, 1);
    EXPECT_TRUE(c.exists(transient));
    EXPECT_EQ(log.count("build transient"), 2);
    {
        QObject gone;
        c.listen(transient, &gone, [](const auto&, int) {});
    }
    EXPECT_TRUE(c.exists(transient)); // the first owner still listens
    delete owner;
    EXPECT_FALSE(c.exists(transient));
    // One disposal comes from the rebuild after counter's change, the other from the death of the
    // last owner. The end of `gone` causes none.
    EXPECT_EQ(log.count("dispose transient"), 2);
}

TEST_F(ContainerTest, AListenerOwnedByAnObjectStopsWithIt)
{
    ProviderContainer c;
    int calls = 0;
    auto* owner = new QObject;
    const Subscription s = c.listen(counter, owner, [&](const auto&, int) { ++calls; });
    counter.set(c, 1);
    delete owner;
    EXPECT_FALSE(s.isActive());
    counter.set(c, 2);
    EXPECT_EQ(calls, 1);
}

TEST_F(ContainerTest, InvalidateSelfRebuilds)
{
    ProviderContainer c;
    selfRuns = 0;
    EXPECT_EQ(c.read(selfInvalidating), 1);
    spin();
    // Each rebuild queues another invalidation, so the exact number is not fixed.
    EXPECT_GE(c.read(selfInvalidating), 2);
}

TEST_F(ContainerTest, AWriteDuringABuildWaitsUntilTheBuildEnds)
{
    ProviderContainer c;
    QList<int> heard;
    c.listen(chooser, nullptr, [&](const auto&, int next) { heard.append(next); });
    useFirst.set(c, false);
    heard.clear();
    EXPECT_EQ(c.read(writer), 0);
    EXPECT_EQ(c.read(other), 1000);
    // writer is neither listened to nor read again, yet other must become 1002: the change itself
    // has to rebuild writer, not its next read.
    counter.set(c, 2);
    EXPECT_EQ(c.read(other), 1002);
    EXPECT_EQ(heard, QList<int>({ 1000, 1002 })); // chooser watches other
}

TEST_F(ContainerTest, AStreamReloadsHoldingItsPreviousValue)
{
    ProviderContainer c;
    QList<AsyncValue<int>> seen;
    // The closing `true` asks for the current state at once; without it the first loading state
    // would not be heard as seen[0].
    c.listen(
        queuedEcho, nullptr, [&](const auto&, const AsyncValue<int>& v) { seen.append(v); }, true);
    spin();
    counter.set(c, 7);
    const AsyncValue<int> reloading = c.read(queuedEcho);
    EXPECT_TRUE(reloading.isLoading());
    EXPECT_EQ(reloading.value(), 0);
    spin();
    ASSERT_EQ(seen.size(), 4);
    EXPECT_TRUE(seen[0].isLoading() && !seen[0].hasValue());
    EXPECT_TRUE(seen[1].isData() && seen[1].value() == 0);
    EXPECT_TRUE(seen[2].isReloading());
    EXPECT_TRUE(seen[3].isData() && seen[3].value() == 7);
}

// With slowEcho the build for 1 would speak last, at 60 ms, well after the build for 2 at 5 ms.
// The spin outlasts both, so a leaked old event would show up in `heard`.
TEST_F(ContainerTest, ARestartDropsTheOldBuildsEvents)
{
    for (const auto* provider : { &slowEcho, &queuedEcho }) {
        SCOPED_TRACE(provider->name().toStdString());
        ProviderContainer c;
        QList<int> heard;
        c.listen(*provider, nullptr, [&](const auto&, const AsyncValue<int>& v) {
            if (v.isData())
                heard.append(*v.value());
        });
        counter.set(c, 1); // the build for 0 is suspended or has its event queued
        counter.set(c, 2); // and so has the build for 1
        spin(150);
        EXPECT_EQ(heard, QList<int>({ 2 }));
    }
}

TEST_F(ContainerTest, FirstValueWaitsForTheStream)
{
    ProviderContainer c;
    counter.set(c, 9);
    EXPECT_EQ(waitForTask(firstValue(c, slowEcho)), 9);
    EXPECT_EQ(waitForTask(firstValue(c, slowEcho)), 9); // already known
    // syncEcho emits inside its builder, before a caller can begin to wait, and that value must
    // not be missed.
    EXPECT_EQ(waitForTask(firstValue(c, syncEcho)), 9);
}

TEST_F(ContainerTest, AStreamErrorKeepsTheLastValue)
{
    // Declared before the container, so the provider outlives the container that uses it.
    const StreamProvider<int> failing("failing", [](Ref, StreamSink<int> sink) -> QCoro::Task<> {
        sink.add(1);
        co_await QCoro::sleepFor(std::chrono::milliseconds(1));
        throw std::runtime_error("gone");
    });
    ProviderContainer c;
    c.read(failing);
    spin(20);
    const AsyncValue<int> v = c.read(failing);
    EXPECT_TRUE(v.hasError());
    EXPECT_EQ(v.value(), 1);
    // The held value 1 does not count as a first value here: the error wins and is thrown to the
    // waiter.
    EXPECT_THROW(waitForTask(firstValue(c, failing)), std::runtime_error);
}

TEST_F(ContainerTest, NotifiersAndChangeNotifiers)
{
    ProviderContainer c;
    EXPECT_EQ(c.read(counterNotifier), 100);
    counterNotifier.notifier(c).increment();
    EXPECT_EQ(c.read(counterNotifier), 101);
    other.set(c, 5); // build runs again from what it watches
    EXPECT_EQ(c.read(counterNotifier), 5);

    int told = 0;
    c.listen(boxProvider, nullptr, [&](const auto&, Box*) { ++told; });
    // The builder hands over a unique_ptr while readers get a plain pointer, so the test must not
    // delete it.
    Box* box = c.read(boxProvider);
    box->setValue(2);
    box->setValue(2); // unchanged: the notifier stays quiet
    EXPECT_EQ(told, 1);
    EXPECT_EQ(c.read(boxProvider)->value(), 2);
}

TEST_F(ContainerTest, AValueNotifierRebuildsItsReader)
{
    // Declared before the container, so the notifier is still there when the container and its
    // watcher are destroyed.
    ValueNotifier<QString> language(QStringLiteral("en"));
    gNotifier = &language;
    ProviderContainer c;
    QStringList heard;
    c.listen(notifierText, nullptr, [&](const auto&, const QString& next) { heard.append(next); });
    language.setValue(QStringLiteral("sw"));
    language.setValue(QStringLiteral("en"));
    EXPECT_EQ(heard, QStringList({ "sw", "en" }));
    gNotifier = nullptr;
}

TEST_F(ContainerTest, ABuilderErrorIsRethrownAtRead)
{
    const Provider<int> broken("broken", [](Ref ref) -> int {
        if (ref.watch(counter) == 1)
            throw std::runtime_error("bad");
        return 0;
    });
    ProviderContainer c;
    EXPECT_EQ(c.read(broken), 0);
    // The builder watched counter before throwing, so the failed build still depends on it and the
    // later change to 2 can repair it. The set itself must not throw; the error waits for the
    // read.
    counter.set(c, 1);
    EXPECT_THROW(c.read(broken), std::runtime_error);
    counter.set(c, 2);
    EXPECT_EQ(c.read(broken), 0);
}
