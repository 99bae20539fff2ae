/*
 * Shows a customer's merged invoices and payments as a scrolling list, with a placeholder page and
 * an empty page stacked beside it. A change in either provider leads to reload(), which reads both
 * again, builds the entries and hands them to the model. The model tells the view only about the
 * rows that differ, and the delegate paints straight from the model's entries. The constructor
 * must build the pages, model and view before the first reload(), which uses all of them.
 */
#include "features/customer/presentation/widgets/customer_activity_tab.h"

#include "core/services/localization_service.h"
#include "core/state/provider_container.h"
#include "features/customer/data/customer_providers.h"
#include "features/customer/presentation/widgets/customer_detail_logic.h"
#include "features/invoice/data/invoice_providers.h"
#include "shared/theme/app_theme.h"
#include "shared/widgets/kit/kit_elements.h"
#include "shared/widgets/kit/material_icons.h"
#include "shared/widgets/skeleton/skeletons.h"

#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace kivora {

// Compares old and new from both ends and touches only the middle. Old [B, C] and new [A, B, C]
// give head 0 and tail 2, so the old middle has 0 rows and the new one 1: row 0 is inserted, while
// B and C keep their places.
void CustomerActivityModel::setEntries(std::vector<ActivityEntry> next)
{
    const size_t before = entries_.size(), after = next.size();
    size_t head = 0;
    while (head < before && head < after && entries_[head] == next[head])
        ++head;
    size_t tail = 0;
    // The bounds leave out rows already counted in head, so no row is matched twice. Old [A, A]
    // and new [A] give head 1 and tail 0, hence one removal at row 1; without the bounds the
    // middle sizes could turn negative.
    while (tail < before - head && tail < after - head && entries_[before - 1 - tail] == next[after - 1 - tail])
        ++tail;
    const int oldMid = int(before - head - tail), newMid = int(after - head - tail);
    const int start = int(head);
    // Rows that both middles have are overwritten in place; only the surplus is then removed or
    // inserted. A middle going from 3 rows to 1 changes one row and removes two.
    const int common = std::min(oldMid, newMid);
    for (int i = 0; i < common; ++i)
        entries_[size_t(start + i)] = next[size_t(start + i)];
    if (common > 0)
        emit dataChanged(index(start), index(start + common - 1));
    if (oldMid > newMid) {
        // The vector may change only between the begin and end calls, and the last row given is
        // inclusive, unlike the end iterator of erase().
        beginRemoveRows({}, start + common, start + oldMid - 1);
        entries_.erase(entries_.begin() + start + common, entries_.begin() + start + oldMid);
        endRemoveRows();
    } else if (newMid > oldMid) {
        beginInsertRows({}, start + common, start + newMid - 1);
        entries_.insert(entries_.begin() + start + common, next.begin() + start + common, next.begin() + start + newMid);
        endInsertRows();
    }
}

int CustomerActivityModel::rowCount(const QModelIndex& parent) const
{
    // A flat list has no children, so a valid parent has no rows.
    return parent.isValid() ? 0 : int(entries_.size());
}

QVariant CustomerActivityModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const ActivityEntry& e = entries_[size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        return e.title;
    case Qt::AccessibleTextRole:
        // The delegate paints by hand, so this role gives assistive tools the title and detail
        // line it draws.
        return e.title + QStringLiteral(", ") + CustomerActivityLogic::detailLine(e);
    default:
        return {};
    }
}

void CustomerActivityDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // The entry is read from the model itself, as data() gives only text. A view on another model
    // type, such as a proxy, would paint nothing.
    const auto* model = qobject_cast<const CustomerActivityModel*>(index.model());
    if (!model)
        return;
    const ActivityEntry& e = model->entries()[size_t(index.row())];
    const bool sw = LocalizationService::isSwahili();
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    // The height is rowHeight, as in sizeHint(); the offsets below are laid out for those 68
    // pixels.
    const QRect row(option.rect.left(), option.rect.top(), option.rect.width(), rowHeight);
    p->fillRect(row, Qt::white);
    const QColor tone = QColor::fromRgba(CustomerActivityLogic::iconColor(e));
    QColor tint = tone;
    tint.setAlphaF(0.12);
    // 15 pixels above, 38 of tile and 15 below make up the 68 of the row. The tile ends at x 54,
    // which leaves 12 before the text at 66.
    const QRectF tile(16, row.top() + 15, 38, 38);
    p->setPen(Qt::NoPen);
    p->setBrush(tint);
    p->drawRoundedRect(tile, 10, 10);
    MaterialIcons::paint(*p, tile.adjusted(9, 9, -9, -9),
        e.kind == ActivityEntry::Kind::purchase ? QStringLiteral("shopping_bag") : QStringLiteral("payments"), tone, 20);

    // The right column: amount over the pill.
    int right = row.right() - 16;
    QString pillText;
    QColor pillBg, pillFg;
    if (e.kind == ActivityEntry::Kind::payment) {
        pillText = sw ? QStringLiteral("Imelipwa") : QStringLiteral("Paid");
        pillFg = QColor::fromRgba(0xFF1A6E8A);
        // The alpha 0x1F is 31 of 255, about the 0.12 used for the tile's tint.
        pillBg = QColor::fromRgba(0x1F1A6E8A);
    } else {
        const PaymentStatusChip::Look look = PaymentStatusChip::lookFor(e.status);
        pillText = sw ? look.swahili : look.english;
        pillBg = look.background;
        pillFg = look.foreground;
    }
    QFont pillFont(AppTheme::fontFamily);
    pillFont.setPixelSize(10);
    pillFont.setWeight(QFont::DemiBold);
    // Adds 8 pixels of padding on either side of the text.
    const int pillW = QFontMetrics(pillFont).horizontalAdvance(pillText) + 16;
    // The column is as wide as the wider of pill and amount, and the title and detail line end
    // before it. With amounts hidden only the pill counts, which leaves more room for text.
    int columnW = pillW;
    QString amount;
    QFont amountFont(AppTheme::monoFontFamily);
    amountFont.setPixelSize(13);
    amountFont.setBold(true);
    if (showAmounts) {
        amount = CustomerDetailLogic::money(e.amount);
        columnW = std::max(columnW, QFontMetrics(amountFont).horizontalAdvance(amount));
        p->setFont(amountFont);
        p->setPen(e.kind == ActivityEntry::Kind::payment ? QColor::fromRgba(0xFF1A6E8A) : QColor::fromRgba(AppColors::navy));
        p->drawText(QRect(right - columnW, row.top() + 12, columnW, 20), Qt::AlignRight | Qt::AlignVCenter, amount);
    }
    // Under an amount, which fills 12 to 32, the pill starts at 36. Alone it starts at 24, in the
    // middle of the row: 24 + 20 + 24 = 68.
    const QRectF pill(right - pillW, showAmounts ? row.top() + 36 : row.top() + 24, pillW, 20);
    p->setPen(Qt::NoPen);
    p->setBrush(pillBg);
    p->drawRoundedRect(pill, 10, 10);
    p->setFont(pillFont);
    p->setPen(pillFg);
    p->drawText(pill, Qt::AlignCenter, pillText);

    const int textLeft = 66;
    const int textRight = right - columnW - 10;
    QFont title(AppTheme::fontFamily);
    title.setPixelSize(14);
    title.setWeight(QFont::DemiBold);
    p->setFont(title);
    p->setPen(QColor::fromRgba(AppColors::navy));
    // In a very narrow row the right column may reach past the text's start, so the width is held
    // at 0 or more.
    const QRect titleBox(textLeft, row.top() + 13, std::max(0, textRight - textLeft), 20);
    p->drawText(titleBox, Qt::AlignLeft | Qt::AlignVCenter, QFontMetrics(title).elidedText(e.title, Qt::ElideRight, titleBox.width()));
    QFont sub(AppTheme::fontFamily);
    sub.setPixelSize(12);
    p->setFont(sub);
    p->setPen(QColor::fromRgba(AppColors::muted));
    const QRect subBox(textLeft, row.top() + 36, std::max(0, textRight - textLeft), 18);
    p->drawText(subBox, Qt::AlignLeft | Qt::AlignVCenter,
        QFontMetrics(sub).elidedText(CustomerActivityLogic::detailLine(e), Qt::ElideRight, subBox.width()));

    // The divider separates rows, so the last row has none.
    if (index.row() < model->rowCount() - 1) {
        p->setPen(QColor::fromRgba(AppColors::outline));
        p->drawLine(58, row.bottom(), row.right() - 16, row.bottom());
    }
    p->restore();
}

QSize CustomerActivityDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    // The same height for every row is what lets the view use setUniformItemSizes(true).
    return { option.rect.width(), rowHeight };
}

namespace {

// Room after the last row, so it never ends under the window's edge.
class TimelineView : public QListView {
public:
    using QListView::QListView;

protected:
    void updateGeometries() override
    {
        // The base call must come first: it works the range out anew from the rows, so the tail is
        // not added on top of an earlier one. Ten rows of 68 in a view 500 high give a maximum of
        // 180, which becomes 240.
        QListView::updateGeometries();
        // Only when the rows overflow: added to a list that fits, it would show the bar, which
        // hides again on the next layout, for ever.
        QScrollBar* bar = verticalScrollBar();
        if (bar->maximum() > 0)
            bar->setRange(0, bar->maximum() + CustomerActivityDelegate::tailSpace);
    }
};

// A page that can always be scrolled, holding `content`.
QScrollArea* scrollPage(QWidget* content, QWidget* parent)
{
    auto* area = new QScrollArea(parent);
    area->setFrameShape(QFrame::NoFrame);
    // Lets the content grow to the area's size, so the stretches in the empty page can centre its
    // message.
    area->setWidgetResizable(true);
    // The area takes ownership of the content, which is why the boxes are created without a
    // parent.
    area->setWidget(content);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setStyleSheet(QStringLiteral("QScrollArea { background: white; border: none; }"));
    return area;
}

} // namespace

CustomerActivityTab::CustomerActivityTab(ProviderContainer& container, QString customerId, bool showAmounts, QWidget* parent)
    : QWidget(parent)
    , container_(container)
    , customerId_(std::move(customerId))
{
    setObjectName(QStringLiteral("activityTab"));
    stack_ = new QStackedLayout(this);

    auto* skeletonBox = new QWidget;
    auto* skeletonColumn = new QVBoxLayout(skeletonBox);
    skeletonColumn->setContentsMargins(0, 8, 0, 8);
    skeletonColumn->addWidget(FlatRowsSkeleton(6, true, false, skeletonBox));
    skeletonColumn->addStretch(1);
    skeleton_ = scrollPage(skeletonBox, this);
    skeleton_->setObjectName(QStringLiteral("activitySkeletonArea"));
    stack_->addWidget(skeleton_);

    auto* emptyBox = new QWidget;
    auto* emptyColumn = new QVBoxLayout(emptyBox);
    emptyColumn->addStretch(1);
    emptyColumn->addWidget(new EmptyState(QStringLiteral("timeline"), tr2("No activity yet", "Bado hakuna shughuli"),
        tr2("Sales and debt payments will appear here.", "Uuzaji na malipo ya deni vitaonekana hapa."), {}, {}, emptyBox));
    emptyColumn->addStretch(1);
    empty_ = scrollPage(emptyBox, this);
    empty_->setObjectName(QStringLiteral("activityEmptyArea"));
    stack_->addWidget(empty_);

    model_ = new CustomerActivityModel(this);
    delegate_ = new CustomerActivityDelegate(this);
    delegate_->showAmounts = showAmounts;
    view_ = new TimelineView(this);
    view_->setObjectName(QStringLiteral("activityListView"));
    view_->setModel(model_);
    view_->setItemDelegate(delegate_);
    view_->setFrameShape(QFrame::NoFrame);
    view_->setUniformItemSizes(true);
    view_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // With per-pixel scrolling the bar counts pixels, which the tail space in TimelineView relies
    // on; per item, 60 would mean rows.
    view_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    view_->setSelectionMode(QAbstractItemView::NoSelection);
    view_->setStyleSheet(QStringLiteral("QListView { background: white; border: none; }"));
    stack_->addWidget(view_);

    // Both listeners ignore the values they are given and reload in full, since one change in
    // either source can move entries anywhere in the merged order.
    container_.listen(customerInvoicesProvider(customerId_), this, [this](const auto&, const auto&) { reload(); });
    container_.listen(customerPaymentsProvider(customerId_), this, [this](const auto&, const auto&) { reload(); });
    // Picks the page for what the container holds now, without waiting for a change.
    reload();
}

QWidget* CustomerActivityTab::current() const
{
    return stack_->currentWidget();
}

void CustomerActivityTab::reload()
{
    const auto invoices = container_.read(customerInvoicesProvider(customerId_));
    // Only the first load of the invoices shows the placeholder. While they load again with a
    // value at hand, the timeline stays up, and payments still loading do not hold the invoices
    // back.
    if (invoices.isLoading() && !invoices.isData()) {
        stack_->setCurrentWidget(skeleton_);
        return;
    }
    // A source without a value (failed, or not delivered yet) counts as empty.
    const auto payments = container_.read(customerPaymentsProvider(customerId_));
    const QList<QVariantMap> invoiceMaps = invoices.isData() ? invoices.valueOr({}) : QList<QVariantMap> {};
    const QList<QVariantMap> paymentMaps = payments.isData() ? payments.valueOr({}) : QList<QVariantMap> {};
    // The language is written into titles and subtitles here, so a change of language reaches
    // those texts with the next reload.
    model_->setEntries(CustomerActivityLogic::entries(invoiceMaps, paymentMaps, LocalizationService::isSwahili()));
    // The model must be filled before this test, as its row count decides between the empty page
    // and the list.
    stack_->setCurrentWidget(model_->rowCount() == 0 ? empty_ : static_cast<QWidget*>(view_));
}

} // namespace kivora
