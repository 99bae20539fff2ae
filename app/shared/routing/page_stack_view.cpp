#include "shared/routing/page_stack_view.h"

#include <QEasingCurve>
#include <QPainter>
#include <QPixmap>
#include <QResizeEvent>
#include <QVariantAnimation>

#include <algorithm>

namespace kivora {

namespace {

enum class Motion { none, fadeThrough, sharedAxisHorizontal, rise };

Motion motionFor(PageKind kind)
{
    switch (kind) {
    case PageKind::splash:
        return Motion::none;
    case PageKind::auth:
    case PageKind::detail:
        return Motion::sharedAxisHorizontal;
    case PageKind::primary:
    case PageKind::shellPage:
        return Motion::fadeThrough;
    case PageKind::task:
        return Motion::rise;
    }
    return Motion::none;
}

} // namespace

// Plays a transition over the stack from pictures of the two pages taken when it starts, so
// the pages themselves sit in their final places all along and nothing of the transition
// (effects, offsets) can stay behind on them.
class PageTransitionOverlay : public QWidget {
public:
    PageTransitionOverlay(QWidget* parent, QPixmap top, QPixmap below, PageKind kind)
        : QWidget(parent)
        , top_(std::move(top))
        , below_(std::move(below))
        , motion_(motionFor(kind))
    {
        setObjectName(QStringLiteral("pageTransitionOverlay"));
        setAttribute(Qt::WA_OpaquePaintEvent);
    }
    void setProgress(qreal progress)
    {
        progress_ = progress;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), palette().window());
        const qreal e = QEasingCurve(QEasingCurve::OutCubic).valueForProgress(progress_);
        const qreal ei = QEasingCurve(QEasingCurve::InCubic).valueForProgress(progress_);
        const qreal w = width();
        const qreal h = height();
        switch (motion_) {
        case Motion::fadeThrough:
            painter.setOpacity(1.0 - ei);
            painter.drawPixmap(0, 0, below_);
            painter.setOpacity(e);
            painter.drawPixmap(0, 0, top_);
            break;
        case Motion::sharedAxisHorizontal:
            painter.setOpacity(1.0 - 0.08 * ei);
            painter.drawPixmap(QPointF(-ei * 0.02 * w, 0), below_);
            painter.setOpacity(e);
            painter.drawPixmap(QPointF((1.0 - e) * 0.06 * w, 0), top_);
            break;
        case Motion::rise:
            painter.drawPixmap(0, 0, below_);
            painter.setOpacity(e);
            painter.drawPixmap(QPointF(0, (1.0 - e) * 0.06 * h), top_);
            break;
        case Motion::none:
            painter.drawPixmap(0, 0, top_);
            break;
        }
    }

private:
    QPixmap top_;
    QPixmap below_;
    Motion motion_;
    qreal progress_ = 0;
};

namespace {
} // namespace

PageStackView::PageStackView(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("pageStackView"));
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
        if (found != pages_.end() && found->widget) {
            next.push_back(*found);
            pages_.erase(found);
            topIsNew = false;
            continue;
        }
        QWidget* widget = entry.build ? entry.build() : nullptr;
        if (widget == nullptr) {
            widget = new QWidget;
        }
        widget->setParent(this);
        widget->setGeometry(rect());
        widget->hide();
        next.push_back({ entry.key, entry.kind, widget });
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

    QWidget* top = currentPage();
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
            delete widget.data();
        }
    }
    if (animation_ == nullptr) {
        finishAnimation();
    }
    if (topChanged) {
        emit currentPageChanged(top);
    }
}

void PageStackView::animate(QWidget* top, QWidget* below, PageKind kind, bool forward)
{
    const PageTiming timing = pageTimingFor(kind);
    const int duration = forward ? timing.forwardMs : timing.reverseMs;
    const Motion motion = motionFor(kind);
    if (duration <= 0 || motion == Motion::none || (reduceMotion_ && reduceMotion_())
        || !isVisible() || width() <= 0 || height() <= 0) {
        return;
    }
    top->setGeometry(rect());
    below->setGeometry(rect());
    auto* overlay = new PageTransitionOverlay(this, top->grab(), below->grab(), kind);
    overlay->setGeometry(rect());
    overlay->show();
    overlay->raise();
    overlay_ = overlay;
    auto* animation = new QVariantAnimation(this);
    animation->setDuration(duration);
    animation->setStartValue(forward ? 0.0 : 1.0);
    animation->setEndValue(forward ? 1.0 : 0.0);
    connect(animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        if (overlay_) {
            static_cast<PageTransitionOverlay*>(overlay_.data())->setProgress(value.toReal());
        }
    });
    connect(animation, &QVariantAnimation::finished, this, [this] { finishAnimation(); });
    animation_ = animation;
    overlay->setProgress(forward ? 0.0 : 1.0);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void PageStackView::finishAnimation()
{
    if (animation_) {
        QVariantAnimation* running = animation_;
        animation_ = nullptr;
        running->disconnect(this);
        running->stop();
    }
    if (overlay_) {
        delete overlay_.data();
    }
    QWidget* top = currentPage();
    for (const Held& held : pages_) {
        if (held.widget) {
            held.widget->setGeometry(rect());
            held.widget->setVisible(held.widget == top);
        }
    }
    for (const QPointer<QWidget>& widget : leaving_) {
        if (widget) {
            delete widget.data();
        }
    }
    leaving_.clear();
}

void PageStackView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    for (const Held& held : pages_) {
        if (held.widget) {
            held.widget->setGeometry(rect());
        }
    }
    if (overlay_) {
        overlay_->setGeometry(rect());
    }
}

} // namespace kivora
