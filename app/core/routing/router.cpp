/*
 * Keeps the stack of pages and changes it by location. A location is split, matched against the
 * route table and passed through the redirect function until it settles; the resulting pages then
 * go to replaceStack(), which compares old and new by key, tells the observers and emits
 * changed(). Tasks are pages without a route whose callers wait on a PageResult, so every path
 * that drops a page must also finish its result. Back handlers are kept by page key and go when
 * their page leaves.
 */
#include "core/routing/router.h"

#include <QDebug>
#include <QUrl>

#include <QCoro/QCoroSignal>

#include <algorithm>

namespace kivora {

namespace {

struct SplitLocation {
    QString path;
    QUrlQuery query;
};

// Gives one spelling per path, so that paths and keys compare as text: "reports/" becomes
// "/reports", and both "" and "//" become "/".
QString normalisedPath(QString path)
{
    if (path.isEmpty()) {
        return QStringLiteral("/");
    }
    if (!path.startsWith(u'/')) {
        path.prepend(u'/');
    }
    while (path.size() > 1 && path.endsWith(u'/')) {
        path.chop(1);
    }
    return path;
}

SplitLocation splitLocation(const QString& location)
{
    const QUrl url(location, QUrl::TolerantMode);
    return { normalisedPath(url.path(QUrl::FullyDecoded)), QUrlQuery(url) };
}

// A child with a leading slash stands for itself; otherwise "/reports" and "vat" give
// "/reports/vat".
QString joinPaths(const QString& parent, const QString& child)
{
    if (child.startsWith(u'/')) {
        return normalisedPath(child);
    }
    if (parent.isEmpty() || parent == QStringLiteral("/")) {
        return normalisedPath(QStringLiteral("/") + child);
    }
    return normalisedPath(parent + u'/' + child);
}

// Empty parts are skipped, so "/" has no segments and matches a route whose path is "/".
QStringList segmentsOf(const QString& path)
{
    return path.split(u'/', Qt::SkipEmptyParts);
}

// The pointers lead into the route table that was searched, so a match is good only while that
// table stays in place.
struct Matched {
    const Route* route;
    const Route* shell;
    QString matchedLocation;
    QString fullPath;
    QHash<QString, QString> parameters;
};

// Parents before children; true when the whole path was matched.
bool matchRoutes(const std::vector<Route>& routes, const QString& parentFull,
    const QStringList& segments, qsizetype position, const Route* shell,
    QHash<QString, QString> parameters, std::vector<Matched>& out)
{
    // Table order decides, as the first full match wins: with ":id" listed before "new", the
    // segment "new" is taken as an id.
    for (const Route& route : routes) {
        // A shell uses up no segment and adds no page of its own. Its children are tried at the
        // same position and remember it as their shell; an inner shell takes the place of an outer
        // one.
        if (route.shell) {
            std::vector<Matched> inner;
            if (matchRoutes(route.children, parentFull, segments, position, &route, parameters,
                    inner)) {
                out.insert(out.end(), inner.begin(), inner.end());
                return true;
            }
            continue;
        }
        const QStringList own = segmentsOf(route.path);
        // Guards the segment access below: the route may not need more segments than are left.
        if (position + own.size() > segments.size()) {
            continue;
        }
        // Works on a copy, so parameters caught by a route that then fails do not leak into its
        // siblings.
        QHash<QString, QString> found = parameters;
        bool fits = true;
        for (qsizetype i = 0; i < own.size() && fits; ++i) {
            const QString& piece = own.at(i);
            const QString& actual = segments.at(position + i);
            if (piece.startsWith(u':')) {
                found.insert(piece.mid(1), actual);
            } else {
                fits = piece == actual;
            }
        }
        if (!fits) {
            continue;
        }
        // For "/reports/vat", the route "/reports" uses one segment, so its matched location is
        // "/reports" and its children start at position 1. The child "vat" then reaches position
        // 2, the end, and completes the match.
        const qsizetype next = position + own.size();
        const QString full = joinPaths(parentFull, route.path);
        const QString matchedLocation = normalisedPath(segments.mid(0, next).join(u'/'));
        const Matched self { &route, shell, matchedLocation, full, found };
        if (next == segments.size()) {
            out.push_back(self);
            return true;
        }
        if (!route.children.empty()) {
            // Collected apart and added after success, so a failed branch leaves nothing in the
            // output and the search goes on with the next sibling.
            std::vector<Matched> inner;
            if (matchRoutes(route.children, full, segments, next, shell, found, inner)) {
                out.push_back(self);
                out.insert(out.end(), inner.begin(), inner.end());
                return true;
            }
        }
    }
    return false;
}

// Fills in what the location alone tells. The matched location, pattern and parameters stay empty
// until match() sets them.
RouterState stateFor(const QString& location, const QVariant& extra)
{
    const SplitLocation split = splitLocation(location);
    RouterState state;
    state.path = split.path;
    state.query = split.query;
    state.uri = split.query.isEmpty()
        ? split.path
        : split.path + u'?' + split.query.toString(QUrl::FullyEncoded);
    state.extra = extra;
    return state;
}

} // namespace

void PageResult::finish(std::optional<QVariant> value)
{
    // The first result wins, and done() is emitted once. The value is stored before the signal,
    // because whoever it wakes reads it.
    if (finished_) {
        return;
    }
    finished_ = true;
    value_ = std::move(value);
    emit done();
}

Router::Router(std::vector<Route> routes, Options options, QObject* parent)
    : QObject(parent)
    , routes_(std::move(routes))
    , options_(std::move(options))
{
    QString initial = options_.initialLocation;
    // A bare "/" means that no particular page was asked for, so the start location is used. With
    // a query, as in "/?a=1", the location is kept.
    if (splitLocation(initial).path == QStringLiteral("/")
        && splitLocation(initial).query.isEmpty()) {
        initial = options_.startLocation;
    }
    // Set directly rather than through replaceStack(): no observer can be registered yet, so there
    // is nobody to tell.
    pages_ = resolve(initial, {}).pages;
}

Router::~Router()
{
    // Finishing a result can resume the code that awaits it, so the loop runs over a map moved out
    // of the router.
    auto pending = std::move(pendingResults_);
    for (auto& [key, result] : pending) {
        if (result) {
            result->finish(std::nullopt);
        }
    }
}

// Returns the pages from outermost to leaf, or an empty list when no route fits. For
// "/reports/vat?y=1" the keys are "/reports" and "/reports/vat?y=1".
std::vector<RoutePage> Router::match(const QString& location, const QVariant& extra) const
{
    const RouterState base = stateFor(location, extra);
    std::vector<Matched> matched;
    if (!matchRoutes(routes_, QString(), segmentsOf(base.path), 0, nullptr, {}, matched)) {
        return {};
    }
    std::vector<RoutePage> pages;
    pages.reserve(matched.size());
    for (const Matched& m : matched) {
        RoutePage page;
        page.route = m.route;
        page.shell = m.shell;
        page.state = base;
        page.state.matchedLocation = m.matchedLocation;
        page.state.fullPath = m.fullPath;
        page.state.pathParameters = m.parameters;
        // The leaf's query is part of its identity: another token is another page. A parent
        // page stands for its own part of the path: uncovered, that is where the user is.
        page.key = m.matchedLocation;
        // Compares addresses to find the last entry, which works because the loop variable is a
        // reference.
        if (&m == &matched.back()) {
            if (!base.query.isEmpty()) {
                page.key += u'?' + base.query.toString(QUrl::FullyEncoded);
            }
        } else {
            page.state.uri = m.matchedLocation;
            page.state.path = m.matchedLocation;
            page.state.query = QUrlQuery();
        }
        pages.push_back(std::move(page));
    }
    return pages;
}

RoutePage Router::errorPage(const QString& location, const QString& error) const
{
    RoutePage page;
    // The key is fixed, so going from one error to another keeps the page in the observers' eyes
    // while its state is replaced.
    page.key = QStringLiteral("error");
    page.state = stateFor(location, {});
    page.state.error = error;
    // The query may hold a token: only the path is logged.
    qWarning().noquote() << "[Router]" << error << "for" << page.state.path;
    return page;
}

// Always returns at least one page, an error page if need be; push() relies on this when it takes
// the last one.
Router::Resolved Router::resolve(const QString& location, const QVariant& extra) const
{
    QString current = location;
    int redirects = 0;
    while (true) {
        std::vector<RoutePage> pages = match(current, extra);
        if (!options_.redirect) {
            if (pages.empty()) {
                return { current, { errorPage(current, QStringLiteral("no route")) } };
            }
            return { current, std::move(pages) };
        }
        // The redirect function is asked even when no route matches, so it can send an unknown
        // location elsewhere.
        const RouterState state = pages.empty() ? stateFor(current, extra) : pages.back().state;
        const std::optional<QString> target = options_.redirect(state);
        // A target equal to the current location ends the loop as if no redirect had been given.
        if (!target || stateFor(*target, extra).uri == state.uri) {
            if (pages.empty()) {
                return { current, { errorPage(current, QStringLiteral("no route")) } };
            }
            return { current, std::move(pages) };
        }
        // With a limit of 5, five redirects are followed and the sixth gives the error page, which
        // ends a cycle.
        if (++redirects > options_.redirectLimit) {
            return { current, { errorPage(current, QStringLiteral("too many redirects")) } };
        }
        current = *target;
    }
}

// The common path for navigation other than pop(). Going from "/a", "/b" to "/a", "/c" reports
// "/b" removed and "/c" pushed, both above "/a"; the kept "/a" is not reported but takes its new
// state.
void Router::replaceStack(std::vector<RoutePage> next)
{
    std::vector<RoutePage> previous = std::move(pages_);
    // The new stack is in place before anyone is told, so results and observers that look at the
    // router see the new pages.
    pages_ = std::move(next);
    finishTasksNotIn(pages_);

    const auto holds = [](const std::vector<RoutePage>& list, const QString& key) {
        return std::any_of(
            list.begin(), list.end(), [&](const RoutePage& p) { return p.key == key; });
    };
    // Removals run from the top down and pushes from the bottom up, as if pages were taken off and
    // laid on one at a time.
    for (auto it = previous.rbegin(); it != previous.rend(); ++it) {
        if (!holds(pages_, it->key)) {
            const RoutePage* below = std::next(it) != previous.rend() ? &*std::next(it) : nullptr;
            for (NavigatorObserver* observer : observers_) {
                observer->didRemove(*it, below);
            }
            backHandlers_.erase(it->key);
        }
    }
    for (std::size_t i = 0; i < pages_.size(); ++i) {
        if (!holds(previous, pages_[i].key)) {
            const RoutePage* below = i > 0 ? &pages_[i - 1] : nullptr;
            for (NavigatorObserver* observer : observers_) {
                observer->didPush(pages_[i], below);
            }
        }
    }
    emit changed();
}

void Router::finishTasksNotIn(const std::vector<RoutePage>& kept)
{
    for (auto it = pendingResults_.begin(); it != pendingResults_.end();) {
        const bool stays = std::any_of(
            kept.begin(), kept.end(), [&](const RoutePage& p) { return p.key == it->first; });
        if (stays) {
            ++it;
            continue;
        }
        // The entry leaves the map before finish() runs, since finishing can resume the waiting
        // caller. The result belongs to pushTask()'s coroutine, hence the guarded pointer.
        QPointer<PageResult> result = it->second;
        it = pendingResults_.erase(it);
        if (result) {
            result->finish(std::nullopt);
        }
    }
}

void Router::go(const QString& location, const QVariant& extra)
{
    // Pages from a location have no task keys, so this ends open tasks with no result.
    replaceStack(resolve(location, extra).pages);
}

void Router::push(const QString& location, const QVariant& extra)
{
    Resolved resolved = resolve(location, extra);
    // Only the leaf is pushed; the parents of the location are not added again.
    RoutePage page = std::move(resolved.pages.back());
    // A pushed page is its own entry even when the same location is already on the stack.
    page.key += QStringLiteral("#p") + QString::number(++pushCounter_);
    std::vector<RoutePage> next = pages_;
    next.push_back(std::move(page));
    replaceStack(std::move(next));
}

// Puts a task page on top and waits until it leaves the stack. The result is the value given to
// pop(), or none when it was dismissed or replaced.
QCoro::Task<std::optional<QVariant>> Router::pushTask(
    std::shared_ptr<const RoutePayload> payload, PageKind kind)
{
    RoutePage page;
    page.key = QStringLiteral("task#") + QString::number(++pushCounter_);
    // The task takes over the state of the page below, so state() and refresh() still work with
    // the location under it.
    page.state = state();
    page.task = true;
    page.taskPayload = std::move(payload);
    page.taskKind = kind;
    auto result = std::make_shared<PageResult>();
    // Registered before the stack changes, so that a page closed during the notifications finds
    // its result. The map does not own it; the coroutine does.
    pendingResults_[page.key] = result.get();
    std::vector<RoutePage> next = pages_;
    next.push_back(std::move(page));
    replaceStack(std::move(next));
    // A callback within replaceStack() may already have closed the task. done() would then have
    // passed, and waiting for it would never end.
    if (!result->finished()) {
        co_await qCoro(result.get(), &PageResult::done);
    }
    co_return result->value();
}

bool Router::canPop() const
{
    return pages_.size() > 1;
}

// The last page stays, so the stack does not become empty here. Observers hear of it first, then
// the task's caller, then changed() is emitted.
void Router::pop(const QVariant& result)
{
    if (!canPop()) {
        return;
    }
    RoutePage top = std::move(pages_.back());
    pages_.pop_back();
    backHandlers_.erase(top.key);
    for (NavigatorObserver* observer : observers_) {
        observer->didPop(top, &pages_.back());
    }
    if (auto it = pendingResults_.find(top.key); it != pendingResults_.end()) {
        QPointer<PageResult> pending = it->second;
        pendingResults_.erase(it);
        if (pending) {
            // An invalid variant becomes no result, which the caller cannot tell from a dismissal.
            pending->finish(result.isValid() ? std::optional<QVariant>(result) : std::nullopt);
        }
    }
    emit changed();
}

// Offers a back request to the top page's handler, then to the stack, then to the shell. True
// means that someone used it up.
bool Router::maybePop()
{
    if (!pages_.empty()) {
        const auto handler = backHandlers_.find(pages_.back().key);
        // A handler that returns false declines, and the page is then popped as usual.
        if (handler != backHandlers_.end() && handler->second && handler->second()) {
            return true;
        }
    }
    if (canPop()) {
        pop();
        return true;
    }
    // Nothing to pop to: the frame of the shell the page sits in decides.
    if (!pages_.empty() && pages_.back().shell != nullptr) {
        const auto shell = shellBackHandlers_.find(pages_.back().shell);
        if (shell != shellBackHandlers_.end() && shell->second.owner && shell->second.handler) {
            if (shell->second.handler()) {
                return true;
            }
            // The shell declined as well: listeners are asked to leave, and the method still
            // returns false.
            emit leaveRequested();
        }
    }
    return false;
}

// Each shell has one handler, and a later call replaces it. It is skipped once its owner is null.
void Router::setShellBackHandler(const Route* shell, QObject* owner, BackHandler handler)
{
    shellBackHandlers_[shell] = ShellBack { owner, std::move(handler) };
}

// Runs the current location through the redirect function again, for use when the answer may have
// changed, such as after signing in.
void Router::refresh()
{
    const RouterState current = state();
    const Resolved resolved = resolve(current.uri, current.extra);
    const bool sameLocation = stateFor(resolved.location, {}).uri == current.uri;
    // A single page without a route is how resolve() reports an error.
    const bool error = resolved.pages.size() == 1 && resolved.pages.front().route == nullptr;
    // While the location holds, the stack is left alone, which keeps pushed pages and open tasks.
    // It is replaced if the same location now gives an error and the current page is not one.
    if (sameLocation && (!error || !current.error.isEmpty())) {
        return;
    }
    replaceStack(resolved.pages);
}

void Router::setBackHandler(const QString& pageKey, BackHandler handler)
{
    // Belongs to one stack entry: it goes when the page with this key is popped or removed.
    backHandlers_[pageKey] = std::move(handler);
}

void Router::clearBackHandler(const QString& pageKey)
{
    backHandlers_.erase(pageKey);
}

// Null and repeated observers are ignored, so none is told twice. The pointer is not owned and
// must be removed before the observer is destroyed.
void Router::addObserver(NavigatorObserver* observer)
{
    if (observer != nullptr
        && std::find(observers_.begin(), observers_.end(), observer) == observers_.end()) {
        observers_.push_back(observer);
    }
}

void Router::removeObserver(NavigatorObserver* observer)
{
    observers_.erase(std::remove(observers_.begin(), observers_.end(), observer), observers_.end());
}

// The reference leads into the stack and holds until the stack next changes, so callers that go on
// to navigate should copy it, as refresh() does.
const RouterState& Router::state() const
{
    static const RouterState empty;
    return pages_.empty() ? empty : pages_.back().state;
}

} // namespace kivora
