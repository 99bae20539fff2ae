#include "shared/routing/page_stack_view.h"

#include "shared/theme/app_motion.h"

#include <QAbstractAnimation>
#include <QResizeEvent>
#include <QTimer>

#include <algorithm>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace kivora {

namespace {

PageTransition transitionFor(PageKind kind)
{
    switch (kind) {
    case PageKind::splash:
        return PageTransition::none;
    case PageKind::auth:
    case PageKind::detail:
        return PageTransition::sharedAxisHorizontal;
    case PageKind::primary:
    case PageKind::shellPage:
        return PageTransition::fadeThrough;
    case PageKind::task:
        return PageTransition::rise;
    }
    return PageTransition::none;
}

} // namespace

PageStackView::PageStackView(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("pageStackView"));
    deferredFallback_.setSingleShot(true);
    deferredFallback_.setInterval(250);
    connect(&deferredFallback_, &QTimer::timeout, this, [this] { runDeferredWork(); });
}

void PageStackView::setReduceMotion(std::function<bool()> reduceMotion)
{
    reduceMotion_ = std::move(reduceMotion);
}

QWidget* PageStackView::page(const QString& key) const
{
    for (const Held& held : pages_) {
        if (held.key == key) {
            return held.widget;
        }
    }
    return nullptr;
}

QWidget* PageStackView::currentPage() const
{
    return pages_.empty() ? nullptr : pages_.back().widget.data();
}

QString PageStackView::currentKey() const
{
    return pages_.empty() ? QString() : pages_.back().key;
}

QStringList PageStackView::keys() const
{
    QStringList keys;
    for (const Held& held : pages_) {
        keys << held.key;
    }
    return keys;
}

bool PageStackView::isAnimating() const
{
    return animation_ != nullptr;
}

bool PageStackView::hasDeferredWork() const
{
    if (!toFree_.empty()) {
        return true;
    }
    return std::any_of(pages_.begin(), pages_.end(), [](const Held& h) { return h.isPending(); });
}

QWidget* PageStackView::realise(Held& held)
{
    if (!held.isPending()) {
        return held.widget;
    }
    QWidget* widget = held.build ? held.build() : nullptr;
    held.build = nullptr;
    if (widget == nullptr) {
        widget = new QWidget;
    }
    widget->setParent(this);
    widget->setGeometry(rect());
    widget->hide();
    held.widget = widget;
    held.realised = true;
    return widget;
}

void PageStackView::discard(QWidget* widget)
{
    if (widget == nullptr) {
        return;
    }
    widget->hide();
    toFree_.push_back(widget);
}

void PageStackView::setPages(const std::vector<Entry>& entries)
{
    finishAnimation();
    const QString oldTopKey = currentKey();
    QPointer<QWidget> oldTop = currentPage();
    PageKind oldTopKind = pages_.empty() ? PageKind::primary : pages_.back().kind;

    std::vector<Held> next;
    next.reserve(entries.size());
    bool topIsNew = false;
    for (const Entry& entry : entries) {
        auto found = std::find_if(
            pages_.begin(), pages_.end(), [&](const Held& h) { return h.key == entry.key; });
        if (found != pages_.end() && (found->widget || found->isPending())) {
            next.push_back(std::move(*found));
            pages_.erase(found);
            topIsNew = false;
            continue;
        }
        // Built when it is first needed: at once for the top page, after the top page's first
        // paint for a page it covers.
        next.push_back({ entry.key, entry.kind, nullptr, entry.build, false });
        topIsNew = &entry == &entries.back();
    }
    // What is left is gone from the stack.
    std::vector<QPointer<QWidget>> removed;
    for (const Held& held : pages_) {
        if (held.widget) {
            removed.push_back(held.widget);
        }
    }
    pages_ = std::move(next);

    QWidget* top = pages_.empty() ? nullptr : realise(pages_.back());
    const bool topChanged = currentKey() != oldTopKey;
    for (const Held& held : pages_) {
        if (held.widget && held.widget != top) {
            held.widget->hide();
        }
    }
    const auto isRemoved = [&](QWidget* w) {
        return std::find(removed.begin(), removed.end(), w) != removed.end();
    };
    if (top != nullptr) {
        top->setGeometry(rect());
        top->show();
        top->raise();
    }

    if (topChanged && top != nullptr && oldTop != nullptr) {
        if (!isRemoved(oldTop)) {
            // Forward: the new page enters over the old one, which stays below.
            animate(top, oldTop, pages_.back().kind, true);
        } else if (topIsNew) {
            // The stack was replaced: the new page enters, the old one goes when it has.
            leaving_.push_back(oldTop);
            animate(top, oldTop, pages_.back().kind, true);
        } else {
            // Back: the old page leaves over the one it uncovers.
            leaving_.push_back(oldTop);
            animate(oldTop, top, oldTopKind, false);
        }
    }
    for (const QPointer<QWidget>& widget : removed) {
        if (widget && std::find(leaving_.begin(), leaving_.end(), widget) == leaving_.end()) {
            discard(widget);
        }
    }
    if (animation_ == nullptr) {
        finishAnimation();
    }
    scheduleDeferredWork(top);
    if (topChanged) {
        emit currentPageChanged(top);
    }
}

void PageStackView::scheduleDeferredWork(QWidget* top)
{
    // A running transition covers the pages; its end asks again.
    if (!hasDeferredWork() || animation_) {
        return;
    }
    // Nothing is painted while the stack is not shown: no reason to wait.
    if (top == nullptr || !isVisible()) {
        runDeferredWork();
        return;
    }
    if (paintWatched_ != top) {
        if (paintWatched_) {
            paintWatched_->removeEventFilter(this);
        }
        paintWatched_ = top;
        top->installEventFilter(this);
    }
    // In case no paint comes (a window covered or never mapped).
    deferredFallback_.start();
}

bool PageStackView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == paintWatched_ && event->type() == QEvent::Paint) {
        paintWatched_->removeEventFilter(this);
        paintWatched_ = nullptr;
        // After the paint has reached the screen, not inside it.
        QTimer::singleShot(0, this, [this] { runDeferredWork(); });
    }
    return QWidget::eventFilter(watched, event);
}

void PageStackView::runDeferredWork()
{
    deferredFallback_.stop();
    if (paintWatched_) {
        paintWatched_->removeEventFilter(this);
        paintWatched_ = nullptr;
    }
    std::vector<QPointer<QWidget>> freeing;
    freeing.swap(toFree_);
    [[maybe_unused]] bool freed = false;
    for (const QPointer<QWidget>& widget : freeing) {
        if (widget && widget != currentPage()) {
            delete widget.data();
            freed = true;
        }
    }
#if defined(__GLIBC__)
    // A page that went leaves its memory in the allocator's free lists; give the free pages
    // back to the system so that an idle program stays small.
    if (freed)
        malloc_trim(0);
#endif
    for (Held& held : pages_) {
        if (held.isPending()) {
            realise(held);
        }
    }
}

void PageStackView::animate(QWidget* top, QWidget* below, PageKind kind, bool forward)
{
    const PageTiming timing = pageTimingFor(kind);
    const int duration = forward ? timing.forwardMs : timing.reverseMs;
    const PageTransition transition = transitionFor(kind);
    if (duration <= 0 || transition == PageTransition::none || (reduceMotion_ && reduceMotion_())
        || !isVisible() || width() <= 0 || height() <= 0) {
        return;
    }
    // A pop plays the push's frames backwards over the page that leaves.
    animation_ = AppMotion::play(transition, top, below, duration, !forward, [this] {
        finishAnimation();
    });
}

void PageStackView::finishAnimation()
{
    if (animation_) {
        QAbstractAnimation* running = animation_;
        animation_ = nullptr;
        running->disconnect(this);
        // Deletes itself when stopped, and its cover with it.
        running->stop();
    }
    QWidget* top = currentPage();
    for (const Held& held : pages_) {
        if (held.widget) {
            held.widget->setGeometry(rect());
            held.widget->setVisible(held.widget == top);
        }
    }
    for (const QPointer<QWidget>& widget : leaving_) {
        discard(widget);
    }
    leaving_.clear();
    scheduleDeferredWork(top);
}

void PageStackView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    for (const Held& held : pages_) {
        if (held.widget) {
            held.widget->setGeometry(rect());
        }
    }
    if (animation_) {
        for (QWidget* cover : findChildren<QWidget*>(QStringLiteral("pageTransitionCover"), Qt::FindDirectChildrenOnly))
            cover->setGeometry(rect());
    }
}

} // namespace kivora
