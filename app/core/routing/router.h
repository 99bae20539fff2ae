#pragma once

#include "core/routing/navigator_observer.h"
#include "core/routing/route.h"
#include "core/routing/router_state.h"

#include <QObject>
#include <QPointer>
#include <QVariant>

#include <QCoro/QCoroTask>

#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace kivora {

class PageResult;

// The application's router: a table of routes, a stack of pages and one redirect that is asked
// before any location is shown. `go` replaces the stack with the pages of a location (the
// parents of a child route stay below it, so "/reports/vat" sits over "/reports"); `push` adds
// the location's page on top. Runs on the UI thread only.
class Router : public QObject {
    Q_OBJECT
public:
    // The location to show instead, or none to show the asked one.
    using Redirect = std::function<std::optional<QString>(const RouterState& state)>;
    // Asked when the user goes back from the top page; true when the page dealt with it (it
    // refused, or it navigated elsewhere itself).
    using BackHandler = std::function<bool()>;

    struct Options {
        // The platform's default route; empty and "/" start at `startLocation` instead.
        QString initialLocation;
        QString startLocation = QStringLiteral("/splash");
        Redirect redirect;
        int redirectLimit = 5;
    };

    Router(std::vector<Route> routes, Options options, QObject* parent = nullptr);
    ~Router() override;

    // Re-runs the redirect for the current location whenever `signal` of `sender` fires.
    template <typename Sender, typename Signal> void setRefreshListenable(Sender* sender, Signal signal)
    {
        connect(sender, signal, this, &Router::refresh);
    }

    void go(const QString& location, const QVariant& extra = {});
    void push(const QString& location, const QVariant& extra = {});
    // Pushes a page built from `payload` over the current one; completes with the value it was
    // popped with, none when it went without one (a later `go`, the router's end).
    QCoro::Task<std::optional<QVariant>> pushTask(
        std::shared_ptr<const RoutePayload> payload, PageKind kind = PageKind::task);
    bool canPop() const;
    // Removes the top page; `result` goes to a task page's caller.
    void pop(const QVariant& result = {});
    // The back action: the top page's handler first, then a pop when there is a page below.
    // Returns whether anything handled it.
    bool maybePop();
    // Runs the redirect again for the current location (sign-in, onboarding or rights changed).
    void refresh();

    void setBackHandler(const QString& pageKey, BackHandler handler);
    void clearBackHandler(const QString& pageKey);
    // Asked when the back action reaches a shell route's frame: the top page inside `shell`
    // neither took it nor had a page below to pop to. `owner` is the frame; the handler is
    // forgotten with it. A handler returning false lets the application close.
    void setShellBackHandler(const Route* shell, QObject* owner, BackHandler handler);

    void addObserver(NavigatorObserver* observer);
    void removeObserver(NavigatorObserver* observer);

    const std::vector<RoutePage>& pages() const { return pages_; }
    // The top page's state; the location the user sees.
    const RouterState& state() const;
    QString location() const { return state().uri; }
    const std::vector<Route>& routes() const { return routes_; }

    // The pages a location matches, parents first, without redirect; an empty list when no
    // route matches. For the table's own checks and benchmarks.
    std::vector<RoutePage> match(const QString& location, const QVariant& extra = {}) const;

signals:
    // After every change of the page stack (the interface rebuilds from `pages()`).
    void changed();
    // A shell's back handler let the application close (a second back on the dashboard).
    void leaveRequested();

private:
    struct Resolved {
        QString location;
        std::vector<RoutePage> pages;
    };
    Resolved resolve(const QString& location, const QVariant& extra) const;
    RoutePage errorPage(const QString& location, const QString& error) const;
    void replaceStack(std::vector<RoutePage> pages);
    void finishTasksNotIn(const std::vector<RoutePage>& kept);

    std::vector<Route> routes_;
    Options options_;
    std::vector<RoutePage> pages_;
    std::vector<NavigatorObserver*> observers_;
    std::map<QString, BackHandler> backHandlers_;
    struct ShellBack {
        QPointer<QObject> owner;
        BackHandler handler;
    };
    std::map<const Route*, ShellBack> shellBackHandlers_;
    std::map<QString, QPointer<PageResult>> pendingResults_;
    int pushCounter_ = 0;
};

// The result of one task page; signals once.
class PageResult : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    void finish(std::optional<QVariant> value);
    const std::optional<QVariant>& value() const { return value_; }
    bool finished() const { return finished_; }

signals:
    void done();

private:
    std::optional<QVariant> value_;
    bool finished_ = false;
};

} // namespace kivora
