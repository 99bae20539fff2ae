/*
 * Turns the router's list of pages into widgets. Each change signal runs a rebuild, which sorts
 * the pages into a root stack and one nested stack per shell run, and hands both kinds of stack
 * keyed entries whose builders run when a page is needed. Built screens that implement
 * RoutedScreen get a back handler under their page key and are told when they become current. The
 * root stack must be set before the nested ones, since building a shell entry is what registers
 * its nested stack.
 */
#include "shared/routing/router_view.h"

#include "core/routing/router.h"
#include "shared/routing/lazy_page.h"
#include "shared/routing/page_payload.h"
#include "shared/routing/placeholder_page.h"
#include "shared/routing/routed_screen.h"

#include <QKeyEvent>
#include <QVBoxLayout>

namespace kivora {

namespace {

// Joins the shell route's address in hex with its index in the root stack: a shell at 0x1f40 above
// one root page gives "shell@1f40#1". While both stay the same, so does the key, and the root
// stack keeps the frame and the pages inside it.
QString shellKey(const RoutePage& page, std::size_t position)
{
    return QStringLiteral("shell@%1#%2")
        .arg(reinterpret_cast<quintptr>(page.shell), 0, 16)
        .arg(position);
}

RoutedScreen* routedScreenOf(QWidget* page)
{
    // While the skeleton still shows, screen() is null and the cast gives null, so nobody is
    // notified yet.
    if (auto* lazy = qobject_cast<LazyPage*>(page)) {
        return dynamic_cast<RoutedScreen*>(lazy->screen());
    }
    return dynamic_cast<RoutedScreen*>(page);
}

} // namespace

RouterView::RouterView(Router& router, QWidget* parent)
    : QWidget(parent)
    , router_(router)
    , root_(new PageStackView(this))
{
    setObjectName(QStringLiteral("routerView"));
    setFocusPolicy(Qt::StrongFocus);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(root_);
    connect(&router_, &Router::changed, this, &RouterView::rebuild);
    // The router may already hold pages, and no change signal would come for those.
    rebuild();
}

void RouterView::setReduceMotion(std::function<bool()> reduceMotion)
{
    // Kept as well as passed on, because nested stacks built later take it from here.
    reduceMotion_ = reduceMotion;
    root_->setReduceMotion(reduceMotion);
    for (auto& [key, stack] : shellStacks_) {
        if (stack) {
            stack->setReduceMotion(reduceMotion);
        }
    }
}

PageStackView* RouterView::shellStack() const
{
    const auto it = shellStacks_.find(root_->currentKey());
    return it != shellStacks_.end() ? it->second.data() : nullptr;
}

QWidget* RouterView::currentPage() const
{
    PageStackView* stack = shellStack();
    QWidget* page = stack != nullptr ? stack->currentPage() : root_->currentPage();
    if (auto* lazy = qobject_cast<LazyPage*>(page); lazy != nullptr && lazy->screen() != nullptr) {
        return lazy->screen();
    }
    return page;
}

QWidget* RouterView::buildPage(const RoutePage& page)
{
    // A page with neither a route nor a task has nothing to build from, so its path and error are
    // shown instead.
    if (page.route == nullptr && !page.task) {
        return new RouteErrorPage(page.state.path, page.state.error);
    }
    const auto* payload = dynamic_cast<const PagePayload*>(page.payload());
    if (payload == nullptr || !payload->build) {
        return new PlaceholderPage(page.state.matchedLocation);
    }
    const RouterState state = page.state;
    Router* router = &router_;
    auto build = [builder = payload->build, state, router]() -> QWidget* {
        return builder(state, *router);
    };
    if (page.route != nullptr && page.route->lazy) {
        auto* lazy = new LazyPage(build);
        const QString key = page.key;
        connect(lazy, &LazyPage::screenBuilt, this, [this, key](QWidget* screen) {
            installBackHandler(key, screen);
            // The rebuild that added this page found only the skeleton, so the screen is told
            // here, unless another page has come to the top during the load.
            if (currentPage() == screen) {
                tellCurrent(screen, key);
            }
        });
        return lazy;
    }
    QWidget* widget = build();
    installBackHandler(page.key, widget);
    return widget;
}

// Example: pages A without a shell, then B and C in shell S, give the root entries A and
// "shell@S#1", and the nested entries B and C under that second key.
void RouterView::rebuild()
{
    const std::vector<RoutePage>& pages = router_.pages();
    std::vector<PageStackView::Entry> rootEntries;
    std::map<QString, std::vector<PageStackView::Entry>> shellEntries;
    std::map<QString, const RoutePage*> shellFirst;
    QString currentShell;
    for (std::size_t i = 0; i < pages.size(); ++i) {
        const RoutePage& page = pages[i];
        if (page.shell == nullptr) {
            currentShell.clear();
            // The page is captured by copy because a covered page is built after this call
            // returns, when the router's list may have changed.
            rootEntries.push_back({ page.key, page.kind(), [this, page] { return buildPage(page); } });
            continue;
        }
        // Neighbouring pages of one shell share a root entry. A page outside the shell ends the
        // run, so the same shell further up gets a new index and its own stack.
        if (currentShell.isEmpty() || shellFirst[currentShell]->shell != page.shell) {
            currentShell = shellKey(page, rootEntries.size());
            shellFirst[currentShell] = &page;
            const Route* shell = page.shell;
            const QString key = currentShell;
            rootEntries.push_back({ key, PageKind::shellPage, [this, shell, key]() -> QWidget* {
                                       auto* nested = new PageStackView;
                                       nested->setObjectName(QStringLiteral("shellPageStackView"));
                                       nested->setReduceMotion(reduceMotion_);
                                       shellStacks_[key] = nested;
                                       const auto* payload
                                           = dynamic_cast<const ShellPayload*>(shell->payload.get());
                                       if (payload == nullptr || !payload->build) {
                                           return nested;
                                       }
                                       QWidget* frame = payload->build(nested, router_);
                                       // A frame with its own back handling is asked when
                                       // nothing inside it takes the back action.
                                       if (auto* routed = dynamic_cast<RoutedScreen*>(frame)) {
                                           QPointer<QWidget> guarded(frame);
                                           router_.setShellBackHandler(shell, frame, [guarded, routed] {
                                               // The raw `routed` pointer is valid only as long as
                                               // the frame, so the guard is tested first; a frame
                                               // that is gone answers true without a call.
                                               return !guarded || routed->handleBack();
                                           });
                                       }
                                       return frame;
                                   } });
        }
        shellEntries[currentShell].push_back(
            { page.key, page.kind(), [this, page] { return buildPage(page); } });
    }
    root_->setPages(rootEntries);
    for (auto it = shellStacks_.begin(); it != shellStacks_.end();) {
        // The nested stack was deleted along with its frame, so its entry is dropped.
        if (!it->second) {
            it = shellStacks_.erase(it);
            continue;
        }
        // A stack still alive whose shell is no longer listed gets an empty entry list here, which
        // clears its pages.
        it->second->setPages(shellEntries[it->first]);
        ++it;
    }
    tellCurrent(currentPage(), pages.empty() ? QString() : pages.back().key);
}

void RouterView::tellCurrent(QWidget* page, const QString& key)
{
    if (page == nullptr || page != currentPage()) {
        return;
    }
    // Both widget and key are compared, so a rebuild that leaves the same page on top does not
    // notify it twice.
    if (page == lastCurrent_ && key == lastCurrentKey_) {
        return;
    }
    lastCurrent_ = page;
    lastCurrentKey_ = key;
    if (RoutedScreen* routed = routedScreenOf(page)) {
        routed->routeBecameCurrent();
    }
}

void RouterView::installBackHandler(const QString& key, QWidget* screen)
{
    if (dynamic_cast<RoutedScreen*>(screen) == nullptr) {
        return;
    }
    QPointer<QWidget> guarded(screen);
    router_.setBackHandler(key, [guarded] {
        // Once the screen is deleted the guard is null, the cast gives null, and the handler
        // reports the back action as not handled.
        auto* routed = dynamic_cast<RoutedScreen*>(guarded.data());
        return routed != nullptr && routed->handleBack();
    });
}

void RouterView::keyPressEvent(QKeyEvent* event)
{
    // The desktop's back actions: the Back key and Alt+Left.
    if (event->key() == Qt::Key_Back
        || (event->key() == Qt::Key_Left && event->modifiers() == Qt::AltModifier)) {
        router_.maybePop();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace kivora
