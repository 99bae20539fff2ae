/*
 * Draws each model row as a tile without a widget per row, and keeps the pictures those tiles
 * need. A paint reads the row's spec, lays the view's state over it and asks for the picture. The
 * first ask for an address starts a coroutine; later asks while it runs only join its waiting
 * list. When the load ends, the entry is settled and the waiting rows are repainted, which finds
 * the picture in the cache. Cache and order are mutable because painting is const.
 */
#include "shared/widgets/kit/pos_tile_delegate.h"

#include "shared/theme/app_theme.h"
#include "shared/widgets/kit/material_icons.h"

#include <QAbstractItemView>
#include <QPainter>

namespace kivora {

PosTileDelegate::PosTileDelegate(QObject* parent, RemoteImagePolicy imagePolicy)
    : QStyledItemDelegate(parent)
    , policy_(std::move(imagePolicy))
{
}

PosTile::Spec PosTileDelegate::specOf(const QModelIndex& index)
{
    // A row without a spec still draws: its display text becomes the name and the other fields
    // keep their defaults.
    const QVariant v = index.data(ListRoles::tileSpec);
    if (v.canConvert<PosTile::Spec>())
        return v.value<PosTile::Spec>();
    PosTile::Spec spec;
    spec.name = index.data(Qt::DisplayRole).toString();
    return spec;
}

QRectF PosTileDelegate::moreButtonRect(const QRectF& tile)
{
    // Sits 4 in from the top and right edges: a tile whose top right is (200, 0) gives left 166,
    // top 4. The list uses the same rectangle for its hit test, so both must change together.
    return { tile.right() - 4 - 30, tile.top() + 4, 30, 30 };
}

QImage PosTileDelegate::pictureFor(const QString& rawUrl, const QModelIndex& index, const QWidget* view) const
{
    const QString url = rawUrl.trimmed();
    if (url.isEmpty())
        return {};
    auto it = cache_.find(url);
    if (it != cache_.end()) {
        if (it->loading) {
            auto* itemView = qobject_cast<QAbstractItemView*>(const_cast<QWidget*>(view));
            // Persistent, since rows may move or vanish while the load runs.
            const QPersistentModelIndex row(index);
            bool known = false;
            // A row may be painted many times before its picture arrives, so it is listed once per
            // view.
            for (const auto& [v, i] : std::as_const(it->waiting))
                known = known || (v == itemView && i == row);
            if (!known)
                it->waiting.append({ itemView, row });
        }
        return it->image;
    }
    Entry entry;
    entry.waiting.append({ qobject_cast<QAbstractItemView*>(const_cast<QWidget*>(view)), QPersistentModelIndex(index) });
    // Must come before fetch(): the coroutine starts at once and may end before it returns, and it
    // needs to find this entry.
    cache_.insert(url, entry);
    order_.push_back(url);
    ++loadsStarted_;
    fetch(url);
    return {};
}

QCoro::Task<> PosTileDelegate::fetch(QString url) const
{
    // The delegate may be destroyed during the wait, so no member is touched afterwards until this
    // is checked.
    QPointer<const PosTileDelegate> self(this);
    const std::optional<QImage> image = co_await RemoteImageLoader::load(QUrl(url), policy_);
    if (!self)
        co_return;
    // Looked up again, since inserts made during the wait may have moved the entries.
    auto it = cache_.find(url);
    if (it == cache_.end())
        co_return;
    // A failed picture stays empty: the pastel box stands in and the address is not asked again.
    it->loading = false;
    if (image)
        it->image = *image;
    const auto waiting = std::exchange(it->waiting, {});
    for (const auto& [view, row] : waiting) {
        if (view && row.isValid())
            view->update(row);
    }
    trim();
}

void PosTileDelegate::trim() const
{
    // Addresses leave in the order they were first asked for, not last used: 203 loaded ones lose
    // the first three.
    while (static_cast<int>(order_.size()) > cacheSize) {
        const QString oldest = order_.front();
        auto it = cache_.find(oldest);
        // One still loading keeps its place until its answer arrives.
        if (it != cache_.end() && it->loading)
            break;
        order_.pop_front();
        cache_.remove(oldest);
    }
}

void PosTileDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    PosTile::Spec spec = specOf(index);
    if (!(option.state & QStyle::State_Enabled))
        spec.disabled = true;
    if (option.state & QStyle::State_Selected)
        spec.selected = true;
    // The list fades the look in and out; other views show it at once.
    const auto* list = qobject_cast<const ResponsiveCardList*>(option.widget);
    const double hover = spec.disabled ? 0
        : list                         ? list->hoverLevel(index)
                                       : ((option.state & QStyle::State_MouseOver) ? 1.0 : 0.0);
    const bool pressed = (option.state & QStyle::State_Sunken) && !spec.disabled;
    const QRectF box(option.rect);
    if (hover > 0) {
        // The hovered tile's navy shadow, 6 below, blur about 14.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        // From the widest, faintest ring to the narrowest: at full hover ring 7 has alpha 0.03 /
        // 7, about 0.004, and ring 1 has 0.03. Where all seven overlap they add up to about 0.12.
        for (int i = 7; i >= 1; --i) {
            QColor c = QColor::fromRgba(AppColors::navy);
            c.setAlphaF(hover * 0.10 * 0.3 * (8 - i) / 7.0);
            painter->setBrush(c);
            painter->drawRoundedRect(box.translated(0, 6).adjusted(-i + 2, -i + 2, i - 2, i - 2), 16 + i, 16 + i);
        }
        painter->restore();
    }
    PosTile::paintTile(*painter, box, spec, pictureFor(spec.imageUrl, index, option.widget), hover,
        pressed ? 0.96 : 1.0, option.state & QStyle::State_HasFocus);
    // The menu's button, only while hovered (a disabled tile keeps its menu).
    if ((option.state & QStyle::State_MouseOver) && actions.any()) {
        const QRectF button = moreButtonRect(box);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        painter->setBrush(AppColors::withAlpha(AppColors::black, 20));
        painter->drawEllipse(button.translated(0, 1));
        QColor white(Qt::white);
        white.setAlphaF(0.92);
        painter->setBrush(white);
        painter->drawEllipse(button);
        MaterialIcons::paint(*painter, button.adjusted(6, 6, -6, -6), QStringLiteral("more_vert"),
            QColor::fromRgba(AppColors::navy), 18);
        painter->restore();
    }
}

QSize PosTileDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    // The width decides the height: 190 / 0.78 is about 243.6, rounded to 244.
    const double w = option.rect.width() > 0 ? option.rect.width() : PosTileGrid::maxTileWidth;
    return QSizeF(w, w / PosTileGrid::aspectRatio).toSize();
}

} // namespace kivora
