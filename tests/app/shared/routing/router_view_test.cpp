// The page layer offscreen: covered pages stay alive and hidden, the shell keeps its stack
// between sections, lazy pages show the skeleton first, transitions end in a clean state.

#include "core/routing/router.h"
#include "shared/routing/lazy_page.h"
#include "shared/routing/page_payload.h"
#include "shared/routing/page_stack_view.h"
#include "shared/routing/placeholder_page.h"
#include "shared/routing/route_skeleton.h"
#include "shared/routing/routed_screen.h"
#include "shared/routing/router_view.h"
#include "shared/routing/task_route.h"
#include "shared/widgets/skeleton/skeletons.h"

#include <QLayout>

#include <algorithm>

#include <QGraphicsEffect>
#include <QLineEdit>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

using namespace kivora;

namespace {

// A page that lets the tests see what the view does with it. Being a line edit, it holds typed
// text, which shows whether the same widget came back after being covered. The view's calls to
// routeBecameCurrent are counted in current, and refuseBack is the answer handed back to a back
// request.
class Screen : public QLineEdit, public RoutedScreen {
public:
    explicit Screen(QString name)
    {
        setObjectName(name);
    }
    void routeBecameCurrent() override { ++current; }
    // True means the screen has taken the back request itself, so the page stays where it is.
    bool handleBack() override { return refuseBack; }
    int current = 0;
    bool refuseBack = false;
};

// The builder keeps the bare name pointer and reads it only when the page is built, which for a
// lazy page is after table() has returned. The name must therefore outlive the routes; the callers
// here pass string literals.
std::shared_ptr<const RoutePayload> screen(const char* name)
{
    return pageBuilder([name](const RouterState&, Router&) -> QWidget* {
        return new Screen(QString::fromLatin1(name));
    });
}

// The third argument of Route::page decides whether a page is lazy. With false, as for /splash and
// /login, the screen exists as soon as the page is in the stack; with true it is built later, from
// the event loop, so tests have to wait for it.
std::vector<Route> table()
{
    std::vector<Route> routes;
    routes.push_back(Route::page(QStringLiteral("/splash"), PageKind::splash, false, screen("splash")));
    routes.push_back(Route::page(QStringLiteral("/welcome"), PageKind::auth, true, screen("welcome")));
    routes.push_back(Route::page(QStringLiteral("/login"), PageKind::auth, false, screen("login")));
    // Without a builder the view shows a PlaceholderPage that carries the route's path.
    routes.push_back(Route::page(QStringLiteral("/later"), PageKind::auth, false, nullptr));
    std::vector<Route> inShell;
    inShell.push_back(Route::page(QStringLiteral("/sales"), PageKind::primary, true, screen("sales")));
    // The child path is relative, so vat is reached as /reports/vat and its match puts both the
    // hub and the detail page in the shell's stack.
    inShell.push_back(Route::page(QStringLiteral("/reports"), PageKind::primary, true, screen("hub"),
        { Route::page(QStringLiteral("vat"), PageKind::detail, true, screen("vat")) }));
    routes.push_back(Route::shellRoute(PageKind::shellPage,
        shellBuilder([](QWidget* child, Router&) -> QWidget* {
            auto* shell = new QWidget;
            shell->setObjectName(QStringLiteral("testShell"));
            // The child must end up inside the shell, or searches from the view would not reach
            // the pages through it. No layout is needed, since the tests check only which shell
            // exists and whether it is visible.
            child->setParent(shell);
            return shell;
        }),
        std::move(inShell)));
    return routes;
}

Router::Options at(const QString& location)
{
    Router::Options options;
    options.initialLocation = location;
    return options;
}

// Searches all descendants of root but not root itself, and gives null while a screen is not
// built. Screen declares no Q_OBJECT, so the type test is the one of QLineEdit and the name has to
// single out the Screen.
template <typename T> T* screenNamed(QWidget* root, const char* name)
{
    return root->findChild<T*>(QString::fromLatin1(name));
}

} // namespace

TEST(RouterView, LazyPageShowsTheSkeletonFirstThenItsScreen)
{
    Router router(table(), at(QStringLiteral("/welcome")));
    RouterView view(router);
    view.resize(420, 800);
    view.show();
    auto* lazy = qobject_cast<LazyPage*>(view.currentPage());
    ASSERT_NE(lazy, nullptr);
    // No event has been handled since show(), so the skeleton is up and the screen does not exist
    // yet.
    EXPECT_NE(lazy->findChild<RouteSkeleton*>(), nullptr);
    EXPECT_EQ(screenNamed<Screen>(&view, "welcome"), nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return screenNamed<Screen>(&view, "welcome") != nullptr; }, 2000));
    EXPECT_EQ(lazy->findChild<RouteSkeleton*>(), nullptr);
    // Once built, the screen itself counts as the current page, no longer the LazyPage around it.
    EXPECT_EQ(view.currentPage(), screenNamed<Screen>(&view, "welcome"));
    // The screen was built after its route became current, yet it must still be told, and only
    // once.
    EXPECT_EQ(screenNamed<Screen>(&view, "welcome")->current, 1);
}

TEST(RouterView, CoveredPagesStayAliveAndTransitionsEndClean)
{
    Router router(table(), at(QStringLiteral("/splash")));
    RouterView view(router);
    view.resize(420, 800);
    view.show();
    // The pointer turns null when the widget is deleted, which is how the test sees that the
    // replaced page was freed.
    QPointer<Screen> splash = screenNamed<Screen>(&view, "splash");
    ASSERT_TRUE(splash);

    // go() replaces the stack, so splash has to be freed, while push() further down covers login
    // and must keep it.
    router.go(QStringLiteral("/login"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view.rootStack()->isAnimating(); }, 3000));
    // Freed once the new page has been painted.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !splash; }, 2000)) << "a replaced page goes";
    auto* login = screenNamed<Screen>(&view, "login");
    ASSERT_NE(login, nullptr);
    // This text marks the widget: a rebuilt login page would come back with an empty field.
    login->setText(QStringLiteral("0712 345 678"));
    // After a transition the page must carry no leftover effect and fill the stack exactly.
    EXPECT_EQ(login->graphicsEffect(), nullptr);
    EXPECT_EQ(login->geometry(), view.rootStack()->rect());

    router.push(QStringLiteral("/later"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view.rootStack()->isAnimating(); }, 3000));
    EXPECT_FALSE(login->isVisible()) << "covered";
    EXPECT_NE(qobject_cast<PlaceholderPage*>(view.currentPage()), nullptr);
    EXPECT_EQ(qobject_cast<PlaceholderPage*>(view.currentPage())->path(), QStringLiteral("/later"));

    router.pop();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view.rootStack()->isAnimating(); }, 3000));
    EXPECT_EQ(view.currentPage(), login);
    EXPECT_TRUE(login->isVisible());
    EXPECT_EQ(login->text(), QStringLiteral("0712 345 678"));
    // One call came when login replaced splash and one when the placeholder above it was popped.
    // Being covered adds nothing.
    EXPECT_EQ(login->current, 2) << "told again when it came back";
    EXPECT_EQ(view.rootStack()->keys().size(), 1);
}

TEST(RouterView, TheShellKeepsItsPageBetweenSectionsAndReportsSitOverTheHub)
{
    Router router(table(), at(QStringLiteral("/sales")));
    RouterView view(router);
    // With motion reduced the test has no transitions to wait for. The waits that remain are for
    // lazy pages.
    view.setReduceMotion([] { return true; });
    view.resize(1280, 800);
    view.show();
    QPointer<QWidget> shell = screenNamed<QWidget>(&view, "testShell");
    ASSERT_TRUE(shell);
    // Sales and reports are sections of one shell route, so only the stack inside the shell may
    // change. A rebuilt shell would leave this pointer null.
    router.go(QStringLiteral("/reports/vat"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return screenNamed<Screen>(&view, "vat") != nullptr; }, 2000));
    EXPECT_TRUE(shell) << "same shell widget";
    ASSERT_NE(view.shellStack(), nullptr);
    EXPECT_EQ(view.shellStack()->keys(), (QStringList { "/reports", "/reports/vat" }));
    EXPECT_EQ(view.currentPage(), screenNamed<Screen>(&view, "vat"));

    // The vat screen does not refuse, so the pop goes through and the location drops from
    // /reports/vat to /reports.
    EXPECT_TRUE(router.maybePop());
    ASSERT_TRUE(QTest::qWaitFor([&] { return screenNamed<Screen>(&view, "hub") != nullptr; }, 2000));
    EXPECT_EQ(router.location(), QStringLiteral("/reports"));
    EXPECT_EQ(view.currentPage(), screenNamed<Screen>(&view, "hub"));

    router.go(QStringLiteral("/login"));
    // The shell is hidden during go() but deleted later. Testing the pointer first keeps a shell
    // that is already gone from being dereferenced.
    EXPECT_TRUE(shell && !shell->isVisible()) << "hidden at once";
    EXPECT_TRUE(QTest::qWaitFor([&] { return !shell; }, 2000)) << "leaving the shell drops it";
}

TEST(RouterView, BackAsksTheScreenFirst)
{
    Router router(table(), at(QStringLiteral("/login")));
    RouterView view(router);
    view.setReduceMotion([] { return true; });
    // Login and splash are both built at once, so the stack holds two pages and the top one can be
    // fetched without waiting.
    router.push(QStringLiteral("/splash"));
    auto* top = screenNamed<Screen>(&view, "splash");
    ASSERT_NE(top, nullptr);
    top->refuseBack = true;
    // The view turns Alt+Left into a back request and asks the top screen before it pops. The
    // refusal leaves two pages; the same key after refuseBack is cleared leaves one.
    QTest::keyClick(&view, Qt::Key_Left, Qt::AltModifier);
    EXPECT_EQ(router.pages().size(), 2U);
    top->refuseBack = false;
    QTest::keyClick(&view, Qt::Key_Left, Qt::AltModifier);
    EXPECT_EQ(router.pages().size(), 1U);
}

TEST(RouterView, TaskRouteGivesBackTheValueItIsPoppedWith)
{
    Router router(table(), at(QStringLiteral("/login")));
    RouterView view(router);
    view.setReduceMotion([] { return true; });
    // The outer optional stays empty until the coroutine has finished; the inner one is the answer
    // of pushTaskRoute, which may itself hold no value.
    std::optional<std::optional<QVariant>> result;
    // The coroutine reaches its captures through this lambda object, so the lambda needs a name
    // and must live until the task has ended. A temporary would be gone at the first suspension.
    auto run = [&]() -> QCoro::Task<> {
        result = co_await pushTaskRoute(router, [](Router&) -> QWidget* { return new Screen(QStringLiteral("task")); });
    };
    // The task runs straight to its first suspension, so the page is already on the stack when the
    // call returns.
    run();
    ASSERT_NE(screenNamed<Screen>(&view, "task"), nullptr);
    EXPECT_EQ(view.currentPage(), screenNamed<Screen>(&view, "task"));
    router.pop(42);
    ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 2000));
    // A missing value would read as 0 here, so only the popped 42 passes.
    EXPECT_EQ(result->value_or(QVariant()).toInt(), 42);
    EXPECT_EQ(screenNamed<Screen>(&view, "task"), nullptr);
}

TEST(RouterView, TheCoveredHubIsBuiltAfterTheTopPagesFirstPaint)
{
    Router router(table(), at(QStringLiteral("/sales")));
    RouterView view(router);
    view.setReduceMotion([] { return true; });
    view.resize(1280, 800);
    view.show();
    // The hub is built after the top page has been painted, and painting needs an exposed window.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    router.go(QStringLiteral("/reports/vat"));
    PageStackView* stack = view.shellStack();
    ASSERT_NE(stack, nullptr);
    EXPECT_EQ(stack->keys(), (QStringList { "/reports", "/reports/vat" }));
    // The key of a covered page is in the stack from the start, while its widget stays null until
    // the deferred build.
    EXPECT_EQ(stack->page(QStringLiteral("/reports")), nullptr) << "not before the top is painted";
    EXPECT_TRUE(stack->hasDeferredWork());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !stack->hasDeferredWork(); }, 2000));
    QWidget* hub = stack->page(QStringLiteral("/reports"));
    ASSERT_NE(hub, nullptr);
    EXPECT_FALSE(hub->isVisible()) << "built, still covered";
    EXPECT_TRUE(router.maybePop());
    ASSERT_TRUE(QTest::qWaitFor([&] { return screenNamed<Screen>(&view, "hub") != nullptr; }, 2000));
    // Comparing pointers shows that going back reveals the widget built under the cover instead of
    // making a second one.
    EXPECT_EQ(stack->page(QStringLiteral("/reports")), hub) << "the page built below is the one shown";
}

TEST(RouterView, TransitionsPlayOnTheKitsCoverAndANewNavigationLeavesNoneBehind)
{
    Router router(table(), at(QStringLiteral("/splash")));
    RouterView view(router);
    view.resize(420, 800);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    // Counts anew at each call, including covers that are marked for deletion but not yet deleted.
    const auto covers = [&] {
        return view.rootStack()->findChildren<QWidget*>(QStringLiteral("pageTransitionCover")).size();
    };
    router.go(QStringLiteral("/login"));
    EXPECT_TRUE(view.rootStack()->isAnimating());
    EXPECT_EQ(covers(), 1);
    // A second navigation while the first still plays.
    router.push(QStringLiteral("/later"));
    // Widgets given to deleteLater() stay children until this event is handled. Sending it now
    // leaves only covers still in use to be counted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The second navigation may have a cover of its own, but the interrupted one must be gone, so
    // two would be wrong.
    EXPECT_LE(covers(), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view.rootStack()->isAnimating(); }, 3000));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(covers(), 0);
    EXPECT_TRUE(view.currentPage()->isVisible());
}

TEST(RouterView, TheSkeletonIsAColumnOfShimmerBoxes)
{
    RouteSkeleton skeleton;
    skeleton.resize(420, 800);
    skeleton.show();
    // Forces the layout to place the boxes now, without waiting for the event loop.
    skeleton.layout()->activate();
    QList<ShimmerBox*> boxes = skeleton.findChildren<ShimmerBox*>();
    // findChildren gives no order by position, so the boxes are sorted from top to bottom to match
    // the expected list.
    std::sort(boxes.begin(), boxes.end(), [](auto* a, auto* b) { return a->y() < b->y(); });
    ASSERT_EQ(boxes.size(), 4);
    // A margin of 24 on both sides of 420 leaves 372 for the wide boxes. The first box ends at 24
    // + 20 = 44 and the next starts 24 lower at 68; the later gaps are 16, as in 68 + 120 + 16 =
    // 204 and 204 + 72 + 16 = 292.
    const QList<QRect> expected { QRect(24, 24, 160, 20), QRect(24, 68, 372, 120),
        QRect(24, 204, 372, 72), QRect(24, 292, 372, 72) };
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(boxes[i]->geometry(), expected[i]) << i;
}
