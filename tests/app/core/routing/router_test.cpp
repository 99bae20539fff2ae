// The router on a small table: matching, go versus push, back, redirects and their limit,
// refresh, task results and observers.

#include "core/routing/router.h"

#include "wait_for_task.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace kivora;

namespace {

// Builds a fresh table for each router, since Router takes it over. Paths inside the shell are
// absolute, while the children of /reports are bare segments joined to their parent, so "vat"
// answers to /reports/vat.
std::vector<Route> table()
{
    std::vector<Route> routes;
    routes.push_back(Route::page(QStringLiteral("/splash"), PageKind::splash, false, nullptr));
    routes.push_back(Route::page(QStringLiteral("/welcome"), PageKind::auth, true, nullptr));
    routes.push_back(Route::page(QStringLiteral("/reset-pin"), PageKind::auth, false, nullptr));
    std::vector<Route> inShell;
    inShell.push_back(Route::page(QStringLiteral("/"), PageKind::primary, true, nullptr));
    inShell.push_back(Route::page(QStringLiteral("/sales"), PageKind::primary, true, nullptr));
    inShell.push_back(Route::page(QStringLiteral("/item/:id"), PageKind::detail, false, nullptr));
    inShell.push_back(Route::page(QStringLiteral("/reports"), PageKind::primary, true, nullptr,
        { Route::page(QStringLiteral("vat"), PageKind::detail, true, nullptr),
            Route::page(QStringLiteral("pnl"), PageKind::detail, true, nullptr) }));
    routes.push_back(Route::shellRoute(PageKind::shellPage, nullptr, std::move(inShell)));
    return routes;
}

// Lists the page stack from bottom to top. An error page has a null route, so it gets a marker
// that cannot be mistaken for a path in the table.
QStringList paths(const Router& router)
{
    QStringList out;
    for (const RoutePage& page : router.pages()) {
        out << (page.route != nullptr ? page.state.matchedLocation : QStringLiteral("<error>"));
    }
    return out;
}

// Leaving out the redirect gives an empty function, so such a router goes where it is told.
Router::Options startAt(const QString& initial, Router::Redirect redirect = {})
{
    Router::Options options;
    options.initialLocation = initial;
    options.redirect = std::move(redirect);
    return options;
}

// Puts all three kinds of event into one list, so a test can check the order between pushes, pops
// and removals and not just how many there were.
class RecordingObserver : public NavigatorObserver {
public:
    void didPush(const RoutePage& page, const RoutePage*) override
    {
        events << QStringLiteral("push ") + page.state.matchedLocation;
    }
    void didPop(const RoutePage& page, const RoutePage*) override
    {
        events << QStringLiteral("pop ") + page.state.matchedLocation;
    }
    void didRemove(const RoutePage& page, const RoutePage*) override
    {
        events << QStringLiteral("remove ") + page.state.matchedLocation;
    }
    QStringList events;
};

} // namespace

struct InitialCase {
    const char* initial;
    const char* expected;
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter, so it has to stay
// in the same namespace as InitialCase. Without it a failing case would show up as raw bytes.
void PrintTo(const InitialCase& c, std::ostream* os)
{
    *os << '"' << c.initial << '"';
}

class RouterInitialLocation : public ::testing::TestWithParam<InitialCase> { };

// An empty location and "/" both start at the splash page, although the table has a page for "/".
// Other locations are kept whole, including the query.
TEST_P(RouterInitialLocation, DefaultRouteStartsAtSplashOtherwiseAsGiven)
{
    Router router(table(), startAt(QString::fromUtf8(GetParam().initial)));
    EXPECT_EQ(router.location(), QString::fromUtf8(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(Cases, RouterInitialLocation,
    ::testing::Values(InitialCase { "", "/splash" }, InitialCase { "/", "/splash" },
        InitialCase { "/reset-pin?token=abc", "/reset-pin?token=abc" },
        InitialCase { "/sales", "/sales" }));

TEST(Router, MatchesParametersQueryExtraAndChildRoutesUnderTheirParent)
{
    Router router(table(), startAt(QStringLiteral("/splash")));
    // The query value a%20b must come out decoded as "a b", and the extra travels beside the
    // location without being part of it.
    router.go(QStringLiteral("/item/42?tab=stock&x=a%20b"), QVariantMap { { "k", 1 } });
    ASSERT_EQ(router.pages().size(), 1U);
    // The checks through this reference all come before the next go, which replaces the current
    // page. After that the test asks the router again.
    const RouterState& state = router.state();
    EXPECT_EQ(state.path, QStringLiteral("/item/42"));
    EXPECT_EQ(state.fullPath, QStringLiteral("/item/:id"));
    EXPECT_EQ(state.pathParameters.value(QStringLiteral("id")), QStringLiteral("42"));
    EXPECT_EQ(state.queryParameter(QStringLiteral("x")), QStringLiteral("a b"));
    EXPECT_EQ(state.queryParameter(QStringLiteral("missing")), std::nullopt);
    EXPECT_EQ(state.extraEntry(QStringLiteral("k")).toInt(), 1);
    // A page that lies inside the shell carries a pointer to the shell route, which is how the
    // frame around it is known.
    EXPECT_NE(router.pages().front().shell, nullptr);

    // The trailing slash is ignored. Going to a child also places its parent beneath it, so one go
    // yields two pages.
    router.go(QStringLiteral("/reports/vat/"));
    EXPECT_EQ(paths(router), (QStringList { "/reports", "/reports/vat" }));
    EXPECT_EQ(router.pages().back().kind(), PageKind::detail);
    EXPECT_EQ(router.pages().back().state.fullPath, QStringLiteral("/reports/vat"));
}

// An unmatched location still yields one page, so the stack is not empty. Its route is null, its
// state carries an error text, and its path leaves out the query.
TEST(Router, UnknownPathGivesTheErrorPage)
{
    Router router(table(), startAt(QStringLiteral("/nowhere?token=secret")));
    ASSERT_EQ(router.pages().size(), 1U);
    EXPECT_EQ(router.pages().front().route, nullptr);
    EXPECT_FALSE(router.state().error.isEmpty());
    EXPECT_EQ(router.state().path, QStringLiteral("/nowhere"));
}

TEST(Router, GoReplacesPushAddsAndBackFromADetailReturnsToTheHub)
{
    Router router(table(), startAt(QStringLiteral("/splash")));
    router.go(QStringLiteral("/sales"));
    router.push(QStringLiteral("/item/7"));
    router.push(QStringLiteral("/item/7"));
    EXPECT_EQ(paths(router), (QStringList { "/sales", "/item/7", "/item/7" }));
    // The same location pushed twice is two pages.
    EXPECT_NE(router.pages()[1].key, router.pages()[2].key);

    // This go drops all three earlier pages and builds the hub and its detail anew. Back therefore
    // lands on /reports, not on the item that was showing before.
    router.go(QStringLiteral("/reports/vat"));
    EXPECT_EQ(paths(router), (QStringList { "/reports", "/reports/vat" }));
    EXPECT_TRUE(router.canPop());
    EXPECT_TRUE(router.maybePop());
    EXPECT_EQ(router.location(), QStringLiteral("/reports"));
    // With one page left there is nothing to return to, so maybePop reports false and leaves the
    // location alone.
    EXPECT_FALSE(router.canPop());
    EXPECT_FALSE(router.maybePop());
    EXPECT_EQ(router.location(), QStringLiteral("/reports"));
}

TEST(Router, KeysStayForPagesThatStay)
{
    Router router(table(), startAt(QStringLiteral("/reports")));
    // The key is copied out, because the page list it comes from changes with the next navigation.
    const QString hub = router.pages().front().key;
    router.go(QStringLiteral("/reports/pnl"));
    EXPECT_EQ(router.pages().front().key, hub);
    router.go(QStringLiteral("/reset-pin?token=a"));
    const QString first = router.pages().front().key;
    // The path is the same but the query differs, and that is enough to give a new key. Compare
    // the hub above, which kept its key when a child was placed on top of it.
    router.go(QStringLiteral("/reset-pin?token=b"));
    EXPECT_NE(router.pages().front().key, first) << "another token is another page";
}

TEST(Router, BackHandlerIsAskedFirst)
{
    Router router(table(), startAt(QStringLiteral("/sales")));
    router.push(QStringLiteral("/item/1"));
    int asked = 0;
    bool refuse = true;
    // The handler belongs to one page, named by its key. Returning true means the back request has
    // been dealt with and the page stays; returning false lets the pop go ahead.
    router.setBackHandler(router.pages().back().key, [&] {
        ++asked;
        return refuse;
    });
    // maybePop is true in both rounds, first because the handler took the request and then because
    // the page was popped. Only the location tells the two apart.
    EXPECT_TRUE(router.maybePop());
    EXPECT_EQ(router.location(), QStringLiteral("/item/1"));
    refuse = false;
    EXPECT_TRUE(router.maybePop());
    EXPECT_EQ(router.location(), QStringLiteral("/sales"));
    EXPECT_EQ(asked, 2);
}

TEST(Router, TheShellFrameDecidesOnlyWhenNothingInsideItCanPop)
{
    Router router(table(), startAt(QStringLiteral("/sales")));
    const Route* shell = router.pages().back().shell;
    ASSERT_NE(shell, nullptr);
    int leaves = 0;
    QObject::connect(&router, &Router::leaveRequested, [&] { ++leaves; });
    auto frame = std::make_unique<QObject>();
    QStringList asked;
    bool stay = true;
    // The frame object bounds the life of this handler: once it is destroyed the handler is no
    // longer called. The location is noted at the moment of asking, which shows that no pop came
    // before it.
    router.setShellBackHandler(shell, frame.get(), [&] {
        asked << router.location();
        return stay;
    });
    router.push(QStringLiteral("/item/1"));
    EXPECT_TRUE(router.maybePop()) << "a page to pop to comes first";
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_TRUE(router.maybePop());
    EXPECT_EQ(asked, QStringList { "/sales" });
    EXPECT_EQ(leaves, 0);
    // When the frame's handler declines, maybePop returns false and leaveRequested is emitted, so
    // a false result here means the program may close.
    stay = false;
    EXPECT_FALSE(router.maybePop());
    EXPECT_EQ(leaves, 1) << "the frame let the program close";
    // Outside the shell, or once the frame is gone, nobody is asked.
    router.go(QStringLiteral("/welcome"));
    // /welcome lies outside the shell, so the handler is passed over although it is still
    // registered. No leaveRequested follows either, which is why leaves is still 1 at the end.
    EXPECT_FALSE(router.maybePop());
    router.go(QStringLiteral("/sales"));
    frame.reset();
    EXPECT_FALSE(router.maybePop());
    EXPECT_EQ(asked.size(), 2);
    EXPECT_EQ(leaves, 1);
}

// The redirect is also run for the initial location, hence /splash among those asked. A redirected
// push still adds a page, so /welcome ends up on the stack twice.
TEST(Router, RedirectRunsOnGoAndPushAndKeepsTheExtra)
{
    QStringList asked;
    Router router(table(), startAt(QStringLiteral("/splash"), [&](const RouterState& s) {
        asked << s.uri;
        return s.path == QStringLiteral("/sales") ? std::optional<QString>(QStringLiteral("/welcome"))
                                                  : std::nullopt;
    }));
    router.go(QStringLiteral("/sales"), QVariantMap { { "switchAccount", true } });
    EXPECT_EQ(router.location(), QStringLiteral("/welcome"));
    EXPECT_TRUE(router.state().extraEntry(QStringLiteral("switchAccount")).toBool());
    router.push(QStringLiteral("/sales"));
    EXPECT_EQ(paths(router), (QStringList { "/welcome", "/welcome" }));
    EXPECT_TRUE(asked.contains(QStringLiteral("/splash")));
}

TEST(Router, ARedirectLoopStopsAfterFiveAtTheErrorPage)
{
    int calls = 0;
    // Each return spells out std::optional<QString>, because a lambda without a declared return
    // type needs the same type from all its returns.
    Router router(table(), startAt(QStringLiteral("/splash"), [&](const RouterState& s) {
        ++calls;
        if (s.path == QStringLiteral("/sales")) {
            return std::optional<QString>(QStringLiteral("/reports?token=t"));
        }
        if (s.path == QStringLiteral("/reports")) {
            return std::optional<QString>(QStringLiteral("/sales"));
        }
        return std::optional<QString>();
    }));
    // The constructor has already run the redirect once for /splash, so the count starts again
    // here. The six calls then alternate /sales, /reports, /sales, /reports, /sales, /reports, and
    // the answer to the last is not followed.
    calls = 0;
    router.go(QStringLiteral("/sales"));
    EXPECT_EQ(router.pages().front().route, nullptr);
    EXPECT_EQ(router.state().error, QStringLiteral("too many redirects"));
    // Five redirects followed, the sixth refused.
    EXPECT_EQ(calls, 6);

    // A chain of exactly five is followed to its end.
    int hops = 0;
    // From /item/0 the redirect leads through 1, 2, 3 and 4 to /item/5, which makes five hops. The
    // call for /item/5 returns nothing before the counter, and /splash is exempt so that
    // construction adds no hop.
    Router chain(table(), startAt(QStringLiteral("/splash"), [&](const RouterState& s) {
        if (s.path == QStringLiteral("/item/5") || s.path == QStringLiteral("/splash")) {
            return std::optional<QString>();
        }
        ++hops;
        const int n = s.pathParameters.value(QStringLiteral("id"), QStringLiteral("0")).toInt();
        return std::optional<QString>(QStringLiteral("/item/%1").arg(n + 1));
    }));
    chain.go(QStringLiteral("/item/0"));
    EXPECT_EQ(chain.location(), QStringLiteral("/item/5"));
    EXPECT_EQ(hops, 5);
}

TEST(Router, RefreshRunsTheRedirectForTheCurrentLocationWithoutANavigation)
{
    bool allowed = true;
    QObject listenable;
    Router router(table(), startAt(QStringLiteral("/sales"), [&](const RouterState& s) {
        if (!allowed && s.path == QStringLiteral("/sales")) {
            return std::optional<QString>(QStringLiteral("/welcome"));
        }
        return std::optional<QString>();
    }));
    // The spy is attached after construction, so the initial navigation is not counted.
    QSignalSpy changed(&router, &Router::changed);
    router.refresh();
    EXPECT_EQ(changed.count(), 0) << "nothing changed, nothing rebuilt";
    // The redirect reads this flag through its reference capture, so the next refresh sees the new
    // answer for the same location and moves to /welcome with a single signal.
    allowed = false;
    router.refresh();
    EXPECT_EQ(router.location(), QStringLiteral("/welcome"));
    EXPECT_EQ(changed.count(), 1);
}

// The observer joins after construction, so the first push of /splash is missing from the list. A
// go removes old pages from the top down before it pushes new ones, parent before child. A page
// left through pop is reported as a pop, not as a removal.
TEST(Router, ObserversSeePushesPopsAndRemovalsInOrder)
{
    Router router(table(), startAt(QStringLiteral("/splash")));
    RecordingObserver observer;
    router.addObserver(&observer);
    router.go(QStringLiteral("/reports/vat"));
    router.pop();
    router.push(QStringLiteral("/item/3"));
    router.go(QStringLiteral("/welcome"));
    EXPECT_EQ(observer.events,
        (QStringList { "remove /splash", "push /reports", "push /reports/vat", "pop /reports/vat",
            "push /item/3", "remove /item/3", "remove /reports", "push /welcome" }));
}

TEST(Router, TaskPageCompletesWithItsPopValueOrNoneWhenLeftOtherwise)
{
    Router router(table(), startAt(QStringLiteral("/sales")));
    // The outer optional tells whether the task has finished, the inner one whether the page was
    // popped with a value. A single optional could not tell "still waiting" from "finished with
    // none".
    std::optional<std::optional<QVariant>> first;
    auto run = [&]() -> QCoro::Task<> { first = co_await router.pushTask(nullptr); };
    // QCoro tasks start at once and run on after the returned Task is dropped, so the page is
    // already on the stack at the next line. The location stays /sales because a task page has
    // none of its own.
    run();
    ASSERT_EQ(router.pages().size(), 2U);
    EXPECT_TRUE(router.pages().back().task);
    EXPECT_EQ(router.location(), QStringLiteral("/sales"));
    router.pop(QStringLiteral("saved"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return first.has_value(); }, 2000));
    EXPECT_EQ(first->value_or(QVariant()).toString(), QStringLiteral("saved"));

    std::optional<std::optional<QVariant>> second;
    auto again = [&]() -> QCoro::Task<> { second = co_await router.pushTask(nullptr); };
    again();
    // A go takes the task page off the stack without a pop value, so the waiting coroutine
    // finishes with an empty inner optional instead of waiting for good.
    router.go(QStringLiteral("/welcome"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return second.has_value(); }, 2000));
    EXPECT_FALSE(second->has_value());

    // The lambda outlives the router: a coroutine lambda keeps its captures in the lambda
    // object, which must still exist when the task resumes after the router is gone.
    std::optional<std::optional<QVariant>> third;
    auto last = [&third](Router& r) -> QCoro::Task<> { third = co_await r.pushTask(nullptr); };
    {
        // Destroying the router while the task page is open must also finish the waiting
        // coroutine, again with no value.
        Router shortLived(table(), startAt(QStringLiteral("/sales")));
        last(shortLived);
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return third.has_value(); }, 2000));
    EXPECT_FALSE(third->has_value());
}
