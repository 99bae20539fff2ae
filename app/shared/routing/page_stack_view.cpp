#include "shared/routing/page_stack_view.h"

#include <QEasingCurve>
#include <QGraphicsOpacityEffect>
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

void setOpacity(QWidget* widget, qreal opacity)
{
    if (widget == nullptr) {
        return;
    }
    if (opacity >= 1.0) {
        widget->setGraphicsEffect(nullptr);
        return;
    }
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(widget->graphicsEffect());
    if (effect == nullptr) {
        effect = new QGraphicsOpacityEffect(widget);
        widget->setGraphicsEffect(effect);
    }
    effect->setOpacity(opacity);
}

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
            oldTop->show();
            top->raise();
            animate(top, oldTop, pages_.back().kind, true);
        } else {
            // Back: the old page leaves over the one it uncovers.
            leaving_.push_back(oldTop);
            oldTop->show();
            oldTop->raise();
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
    if (duration <= 0 || motion == Motion::none || (reduceMotion_ && reduceMotion_())) {
        return;
    }
    animTop_ = top;
    animBelow_ = below;
    animKind_ = kind;
    below->show();
    top->raise();
    auto* animation = new QVariantAnimation(this);
    animation->setDuration(duration);
    animation->setStartValue(forward ? 0.0 : 1.0);
    animation->setEndValue(forward ? 1.0 : 0.0);
    connect(animation, &QVariantAnimation::valueChanged, this,
        [this](const QVariant& value) { applyProgress(value.toReal()); });
    connect(animation, &QVariantAnimation::finished, this, [this] { finishAnimation(); });
    animation_ = animation;
    applyProgress(forward ? 0.0 : 1.0);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void PageStackView::applyProgress(qreal p)
{
    const QEasingCurve out(QEasingCurve::OutCubic);
    const QEasingCurve in(QEasingCurve::InCubic);
    const qreal e = out.valueForProgress(p);
    const qreal ei = in.valueForProgress(p);
    const QRect area = rect();
    switch (motionFor(animKind_)) {
    case Motion::fadeThrough:
        setOpacity(animTop_, e);
        setOpacity(animBelow_, 1.0 - ei);
        if (animTop_) {
            animTop_->setGeometry(area);
        }
        break;
    case Motion::sharedAxisHorizontal:
        if (animTop_) {
            animTop_->setGeometry(area.translated(qRound((1.0 - e) * 0.06 * area.width()), 0));
        }
        if (animBelow_) {
            animBelow_->setGeometry(area.translated(-qRound(ei * 0.02 * area.width()), 0));
        }
        setOpacity(animTop_, e);
        setOpacity(animBelow_, 1.0 - 0.08 * ei);
        break;
    case Motion::rise:
        if (animTop_) {
            animTop_->setGeometry(area.translated(0, qRound((1.0 - e) * 0.06 * area.height())));
        }
        setOpacity(animTop_, e);
        break;
    case Motion::none:
        break;
    }
}

void PageStackView::finishAnimation()
{
    if (animation_) {
        QVariantAnimation* running = animation_;
        animation_ = nullptr;
        running->disconnect(this);
        running->stop();
    }
    QWidget* top = currentPage();
    for (const Held& held : pages_) {
        if (held.widget) {
            held.widget->setGraphicsEffect(nullptr);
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
    animTop_ = nullptr;
    animBelow_ = nullptr;
}

void PageStackView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    for (const Held& held : pages_) {
        if (held.widget && held.widget->graphicsEffect() == nullptr) {
            held.widget->setGeometry(rect());
        }
    }
    if (animation_ == nullptr) {
        for (const Held& held : pages_) {
            if (held.widget) {
                held.widget->setGeometry(rect());
            }
        }
    }
}

} // namespace kivora
