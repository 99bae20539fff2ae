#pragma once

#include "core/routing/route.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <vector>

class QAbstractAnimation;

namespace kivora {

// A stack of pages by key: the top one is shown, covered ones are hidden but stay alive (typed
// text, scroll position), a page whose key stays is never rebuilt. Changing the top page plays
// the transition of the page kind that enters (forward) or leaves (back).
class PageStackView : public QWidget {
    Q_OBJECT
public:
    struct Entry {
        QString key;
        PageKind kind = PageKind::primary;
        std::function<QWidget*()> build;
    };

    explicit PageStackView(QWidget* parent = nullptr);

    // Makes the stack exactly `entries`, bottom first.
    void setPages(const std::vector<Entry>& entries);
    QWidget* page(const QString& key) const;
    QWidget* currentPage() const;
    QString currentKey() const;
    QStringList keys() const;
    bool isAnimating() const;
    // Work the user cannot see yet: covered pages still to build, replaced pages still to
    // free. It runs just after the top page's first paint.
    bool hasDeferredWork() const;
    void runDeferredWork();

    // Asked at each change; true shows the new page at once.
    void setReduceMotion(std::function<bool()> reduceMotion);

signals:
    // The top page changed (after a navigation or a pop); the transition may still run.
    void currentPageChanged(QWidget* page);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Held {
        QString key;
        PageKind kind;
        QPointer<QWidget> widget;
        // Set while the page is not built yet.
        std::function<QWidget*()> build;
        bool realised = true;
        bool isPending() const { return !realised; }
    };

    QWidget* realise(Held& held);
    void discard(QWidget* widget);
    void scheduleDeferredWork(QWidget* top);

    void animate(QWidget* top, QWidget* below, PageKind kind, bool forward);
    void finishAnimation();

    std::vector<Held> pages_;
    std::function<bool()> reduceMotion_;
    QPointer<QAbstractAnimation> animation_;
    std::vector<QPointer<QWidget>> leaving_;
    std::vector<QPointer<QWidget>> toFree_;
    QPointer<QWidget> paintWatched_;
    QTimer deferredFallback_;
};

} // namespace kivora
