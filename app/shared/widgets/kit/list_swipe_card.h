#pragma once

#include "shared/widgets/kit/responsive_card_list.h"

#include <QObject>
#include <QPersistentModelIndex>
#include <QPointer>

namespace kivora {

// Swipe actions for the card rows of a ResponsiveCardList: a drag toward the start side reveals
// an Edit/Delete pane at the row's end (22 % of the row with one action, 44 % with two); a click
// on an action closes the pane and runs it with the row's key, without asking. Any scroll, a
// press elsewhere or Escape closes the pane. The same actions are on the row's menu, so the
// keyboard reaches them. With neither action nothing can be swiped.
class ListSwipeCard : public QObject {
    Q_OBJECT
public:
    explicit ListSwipeCard(ResponsiveCardList* view);

    std::function<void(const QString& key)> onEdit;
    std::function<void(const QString& key)> onDelete;
    RowActions actions() const { return { onEdit, onDelete }; }
    int actionCount() const { return (onEdit ? 1 : 0) + (onDelete ? 1 : 0); }

    // The share of the row's width the pane takes: 0, 0.22 or 0.44.
    static double paneShareFor(int actionCount);
    double paneWidthFor(double rowWidth) const { return rowWidth * paneShareFor(actionCount()); }

    // The open (or opening) row and how far its content is moved aside.
    QModelIndex openIndex() const { return row_; }
    double revealFor(const QModelIndex& index) const;
    void open(const QModelIndex& index);
    void close();

    enum class Action { edit, remove };
    // Which action sits under a viewport point of the open pane, if any.
    std::optional<Action> actionAt(const QPoint& viewportPos) const;

    // Draws the pane of `reveal` width at the end of `cell`.
    void paintPane(QPainter& painter, const QRectF& cell, const QModelIndex& index, double reveal) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setReveal(const QModelIndex& index, double reveal);
    void run(Action action);
    QList<Action> paneActions() const;

    QPointer<ResponsiveCardList> view_;
    QPersistentModelIndex row_;
    double reveal_ = 0;
    // The gesture under way.
    QPersistentModelIndex dragRow_;
    QPoint pressAt_;
    double startReveal_ = 0;
    bool pressed_ = false;
    bool swiping_ = false;
    std::optional<Action> pressedAction_;
    bool swallowRelease_ = false;
};

} // namespace kivora
