#pragma once

#include "shared/widgets/kit/pos_tile.h"
#include "shared/widgets/kit/remote_image_loader.h"
#include "shared/widgets/kit/responsive_card_list.h"

#include <QHash>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QStyledItemDelegate>

#include <deque>

namespace kivora {

// Paints a model row as the tile PosTile draws for the row's PosTile::Spec (ListRoles::tileSpec):
// hover, selection (the tile's flag or the view's), pressed at 96 %, disabled at half strength.
// Pictures load once per address into a small cache and repaint their rows when they arrive.
// The view (ResponsiveCardList) handles taps and opens the menu of `actions`.
class PosTileDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit PosTileDelegate(QObject* parent = nullptr,
        RemoteImagePolicy imagePolicy = RemoteImageLoader::defaultPolicy());

    RowActions actions;

    // Pictures kept; the oldest loaded one goes first.
    static constexpr int cacheSize = 200;

    static PosTile::Spec specOf(const QModelIndex& index);
    // The round "more" button a hovered tile with actions shows in its top right corner.
    static QRectF moreButtonRect(const QRectF& tile);
    // The picture for an address when it is here; starts its load (once) otherwise.
    QImage pictureFor(const QString& url, const QModelIndex& index, const QWidget* view) const;
    int loadsStarted() const { return loadsStarted_; }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    struct Entry {
        QImage image;
        bool loading = true;
        // Rows waiting for the picture, with their views.
        QList<QPair<QPointer<QAbstractItemView>, QPersistentModelIndex>> waiting;
    };
    QCoro::Task<> fetch(QString url) const;
    void trim() const;

    RemoteImagePolicy policy_;
    mutable QHash<QString, Entry> cache_;
    mutable std::deque<QString> order_;
    mutable int loadsStarted_ = 0;
};

} // namespace kivora
