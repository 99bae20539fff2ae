#pragma once

#include "shared/widgets/kit/responsive_list_layout.h"

#include <QAbstractItemView>
#include <QPainterPath>
#include <QPointer>
#include <QTimer>

#include <functional>

class QMenu;
class QVariantAnimation;

namespace kivora {

class ListSwipeCard;

// Roles the shared list pieces read from a screen's model.
namespace ListRoles {
// A PosTile::Spec (QVariant::fromValue) for the tile of the row on a wide window.
constexpr int tileSpec = Qt::UserRole + 0x400;
// The row's identity (a QString) handed to the Edit and Delete actions; the row number when
// the model gives none.
constexpr int key = Qt::UserRole + 0x401;
} // namespace ListRoles

// The Edit and Delete actions of a row, by the row's key; either may be missing.
struct RowActions {
    std::function<void(const QString& key)> onEdit;
    std::function<void(const QString& key)> onDelete;
    bool any() const { return onEdit || onDelete; }
};

// The frame of a card standing in a row of several: white, border grey, radius 14, a faint
// shadow. The card's contents are clipped to `framePath`.
void paintGridCardFrame(QPainter& painter, const QRectF& cell);
QPainterPath gridCardPath(const QRectF& cell);

// One list over a model the screen owns, painted by delegates (never a widget per row): on a
// wide window a grid of tiles (the tile delegate, usually a PosTileDelegate), otherwise cards
// in one column or, when at least two 340-wide cards fit, in equal columns framed as cards
// (the card delegate). Taps, double taps, the row menu (right-click, the Menu key, a long
// press) and the keyboard (arrows move, Enter or Space taps) are handled here for all layouts.
class ResponsiveCardList : public QAbstractItemView {
    Q_OBJECT
public:
    using Mode = ResponsiveListLayout::Mode;

    explicit ResponsiveCardList(QWidget* parent = nullptr);
    ~ResponsiveCardList() override;

    // The view takes delegates that have no parent.
    void setCardDelegate(QAbstractItemDelegate* delegate);
    void setTileDelegate(QAbstractItemDelegate* delegate);
    QAbstractItemDelegate* cardDelegate() const { return cardDelegate_; }
    QAbstractItemDelegate* tileDelegate() const { return tileDelegate_; }

    // Room below the last item (screens pass 104 or 120, for their floating button).
    void setBottomSpace(double space);
    void setMinCardWidth(double width);
    // Off: every card's height is asked of the delegate (fine for short lists).
    void setUniformItemHeights(bool uniform);
    // None: the window decides (OverlayHost::isWideFor); tests and embedding screens may fix it.
    void setWideOverride(std::optional<bool> wide);

    Mode mode() const { return listLayout().mode(); }
    const ResponsiveListLayout& listLayout() const;
    // For card delegates: whether the card is drawn inside a grid card frame.
    static bool isInGrid(const QStyleOptionViewItem& option);

    std::function<void(const QModelIndex&)> onTap;
    std::function<void(const QModelIndex&)> onDoubleTap;

    // The key of a row, as the row actions receive it.
    static QString keyOf(const QModelIndex& index);
    // The actions of the current layout: the tile delegate's on a wide window, the swipe's
    // for cards.
    RowActions rowActions() const;
    // A row the user cannot tap: a disabled tile, or a row the model marks not enabled.
    bool isRowDisabled(const QModelIndex& index) const;
    bool isTappable(const QModelIndex& index) const;

    // Opens the row's Edit/Delete menu at a global position; none when the row has no actions.
    QMenu* openRowMenu(const QModelIndex& index, const QPoint& globalPos);
    QMenu* rowMenu() const;

    QModelIndex hoveredIndex() const { return hovered_; }
    // How far a row's hover look has come: 0..1, fading over 160 ms (at once under reduced
    // motion); the row the pointer just left fades back.
    double hoverLevel(const QModelIndex& index) const;
    QModelIndex pressedIndex() const { return pressed_; }
    // Ends the pressed look and the long press (a drag or a swipe took the press over).
    void cancelPress();

    // QAbstractItemView
    void setModel(QAbstractItemModel* model) override;
    QRect visualRect(const QModelIndex& index) const override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    QModelIndex indexAt(const QPoint& point) const override;
    void doItemsLayout() override;
    void reset() override;

signals:
    void layoutModeChanged(ResponsiveCardList::Mode mode);

protected:
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    int horizontalOffset() const override;
    int verticalOffset() const override;
    bool isIndexHidden(const QModelIndex& index) const override;
    void setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) override;
    QRegion visualRegionForSelection(const QItemSelection& selection) const override;
    void updateGeometries() override;
    void rowsInserted(const QModelIndex& parent, int start, int end) override;
    void rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) override;
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
        const QList<int>& roles = QList<int>()) override;

    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class ListSwipeCard;
    void setSwipe(ListSwipeCard* swipe);
    void markDirty();
    void ensureLayout() const;
    void relayout(bool keepTopRow);
    void applyDelegateForMode();
    QRectF cellInViewport(int row) const;
    void setHovered(const QModelIndex& index);
    void setPressedIndex(const QModelIndex& index);
    void updateCursor();
    void tap(const QModelIndex& index);
    bool overMoreButton(const QModelIndex& index, const QPoint& pos) const;

    QPointer<QAbstractItemDelegate> cardDelegate_;
    QPointer<QAbstractItemDelegate> tileDelegate_;
    QPointer<ListSwipeCard> swipe_;
    ResponsiveListLayout layout_;
    bool dirty_ = true;
    bool inLayout_ = false;
    double bottomSpace_ = 0;
    double minCardWidth_ = ResponsiveListLayout::minCardWidth;
    bool uniformHeights_ = true;
    std::optional<bool> wideOverride_;
    double laidOutWidth_ = -1;

    QPersistentModelIndex hovered_;
    QPersistentModelIndex fadingOut_;
    double hoverIn_ = 1;
    double hoverOut_ = 0;
    QPointer<QVariantAnimation> hoverFade_;
    QPersistentModelIndex pressed_;
    QPoint pressPos_;
    bool longPressed_ = false;
    bool keyboardFocus_ = false;
    bool doubleClicked_ = false;
    QTimer longPress_;
    QTimer tapTimer_;
    QPersistentModelIndex pendingTap_;
    QPointer<QMenu> menu_;
};

} // namespace kivora
