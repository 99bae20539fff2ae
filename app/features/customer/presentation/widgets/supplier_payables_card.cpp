/*
 * Shows what is still owed to one supplier as a card with a total and a list of fixed-height rows
 * it paints itself. A change of the debt list runs reload(), which has the logic class pick and
 * format the debts, keeps those debts for clicks and hands the rows to the model; the delegate
 * then draws them through the model's roles. debts_ and the model's rows share one order, so a row
 * number is enough to find its debt.
 */
#include "features/customer/presentation/widgets/supplier_payables_card.h"

#include "core/services/localization_service.h"
#include "core/state/provider_container.h"
#include "core/sync/sync_clock.h"
#include "core/sync/sync_providers.h"
#include "features/debt/data/debt_providers.h"
#include "shared/theme/app_theme.h"
#include "shared/widgets/kit/kit_elements.h"
#include "shared/widgets/kit/material_icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QVBoxLayout>

namespace kivora {

// Lays the new rows over the old ones by position instead of resetting the model, so the view
// keeps its state. Going from 5 rows to 3 removes rows 3 to 4 and rewrites 0 to 2; going from 2 to
// 5 rewrites 0 to 1 and inserts 2 to 4. A persistent index therefore follows a position, not a
// debt.
void SupplierPayablesModel::setRows(std::vector<SupplierPayablesLogic::Row> rows)
{
    const int before = int(rows_.size()), after = int(rows.size());
    if (after < before) {
        // Both ends of the range are inclusive, and the removal has to be announced before rows_
        // shrinks.
        beginRemoveRows({}, after, before - 1);
        rows_.resize(size_t(after));
        endRemoveRows();
    }
    const int common = std::min(before, after);
    for (int i = 0; i < common; ++i)
        rows_[size_t(i)] = rows[size_t(i)];
    // With nothing in common the last index would be row -1, which is invalid, so no change is
    // signalled.
    if (common > 0)
        emit dataChanged(index(0), index(common - 1));
    if (after > before) {
        beginInsertRows({}, before, after - 1);
        rows_.insert(rows_.end(), rows.begin() + before, rows.end());
        endInsertRows();
    }
}

int SupplierPayablesModel::rowCount(const QModelIndex& parent) const
{
    // The list is flat: a valid parent is itself a row, and rows have no children.
    return parent.isValid() ? 0 : int(rows_.size());
}

QVariant SupplierPayablesModel::data(const QModelIndex& index, int role) const
{
    // Stops an out-of-range row or another model's index before rows_ is indexed.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const SupplierPayablesLogic::Row& r = rows_[size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
    case titleRole:
        return r.title;
    case subtitleRole:
        return r.subtitle;
    case amountRole:
        return r.amountText;
    case debtIdRole:
        return r.debtId;
    case Qt::AccessibleTextRole:
        return r.title + QStringLiteral(", ") + r.amountText;
    default:
        return {};
    }
}

// Lays the row out from the right edge inwards, so that the amount is shown whole and the title
// gets what is left. In a row 360 wide starting at 0 the content spans 16 to 343; the chevron
// moves the right edge to 319, an amount 80 wide starts at 239, and the title ends 12 before it,
// at 227, which leaves it 211 pixels before it is elided.
void SupplierPayableDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const QRect r = option.rect.adjusted(16, 0, -16, 0);
    if (option.state & (QStyle::State_MouseOver | QStyle::State_HasFocus))
        p->fillRect(option.rect, QColor(0xF8, 0xF9, 0xFC));
    int right = r.right();
    if (showsChevron) {
        MaterialIcons::paint(*p, QRectF(right - 18, r.center().y() - 9, 18, 18), QStringLiteral("chevron_right"),
            QColor::fromRgba(AppColors::faint), 18);
        right -= 24;
    }
    QFont amountFont(AppTheme::monoFontFamily);
    amountFont.setPixelSize(13);
    amountFont.setBold(true);
    const QString amount = index.data(SupplierPayablesModel::amountRole).toString();
    const int amountWidth = QFontMetrics(amountFont).horizontalAdvance(amount);
    p->setFont(amountFont);
    p->setPen(QColor(0xDC, 0x26, 0x26));
    p->drawText(QRect(right - amountWidth, r.top() + 10, amountWidth, 20), Qt::AlignVCenter | Qt::AlignRight, amount);
    const int textRight = right - amountWidth - 12;
    QFont title(AppTheme::fontFamily);
    title.setPixelSize(14);
    title.setWeight(QFont::DemiBold);
    p->setFont(title);
    p->setPen(QColor::fromRgba(AppColors::navy));
    const QRect titleBox(r.left(), r.top() + 10, textRight - r.left(), 20);
    p->drawText(titleBox, Qt::AlignLeft | Qt::AlignVCenter,
        QFontMetrics(title).elidedText(index.data(SupplierPayablesModel::titleRole).toString(), Qt::ElideRight, titleBox.width()));
    QFont sub(AppTheme::fontFamily);
    sub.setPixelSize(12);
    p->setFont(sub);
    p->setPen(QColor::fromRgba(AppColors::muted));
    const QRect subBox(r.left(), r.top() + 31, right - r.left(), 18); // under the amount too
    p->drawText(subBox, Qt::AlignLeft | Qt::AlignVCenter,
        QFontMetrics(sub).elidedText(index.data(SupplierPayablesModel::subtitleRole).toString(), Qt::ElideRight, subBox.width()));
    p->setPen(QColor::fromRgba(AppColors::outline));
    // The line separates a row from the one above, so the first row has none.
    if (index.row() > 0)
        p->drawLine(r.left(), option.rect.top(), r.right(), option.rect.top());
    p->restore();
}

QSize SupplierPayableDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    // reload() multiplies the same rowHeight to size the view, so the two must stay equal or rows
    // would be cut off.
    return { option.rect.width(), rowHeight };
}

SupplierPayablesCard::SupplierPayablesCard(ProviderContainer& container, QString customerId, QWidget* parent)
    : QWidget(parent)
    , container_(container)
    , customerId_(std::move(customerId))
{
    setObjectName(QStringLiteral("payablesCard"));
    // A QWidget subclass paints its style sheet background only with this attribute; the id
    // selector below keeps the border off the child labels.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#payablesCard { background: white; border: 1px solid #E2E8F0; border-radius: 16px; }"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 14, 0, 8);
    column->setSpacing(6);
    auto* header = new QHBoxLayout;
    header->setContentsMargins(16, 0, 16, 0);
    header->setSpacing(10);
    auto* icon = new QLabel(this);
    icon->setFixedSize(36, 36);
    icon->setAlignment(Qt::AlignCenter);
    icon->setPixmap(MaterialIcons::pixmap(QStringLiteral("local_shipping"), 20, QColor(0xDC, 0x26, 0x26)));
    icon->setStyleSheet(QStringLiteral("background: #FEF2F2; border-radius: 10px;"));
    header->addWidget(icon);
    QLabel* title = makeTextLabel(tr2("You owe this supplier", "Unamdaiwa msambazaji huyu"), 14, QFont::Bold,
        QColor::fromRgba(AppColors::navy), this);
    // Lets a narrow card squeeze the title below its text width rather than push the total out.
    title->setMinimumWidth(40);
    header->addWidget(title, 1);
    total_ = makeTextLabel({}, 14, QFont::Bold, QColor(0xDC, 0x26, 0x26), this);
    total_->setObjectName(QStringLiteral("payablesTotalLabel"));
    QFont mono = total_->font();
    mono.setFamily(AppTheme::monoFontFamily);
    total_->setFont(mono);
    header->addWidget(total_);
    column->addLayout(header);

    // The view takes ownership of neither model nor delegate, so the card is the parent of both.
    model_ = new SupplierPayablesModel(this);
    delegate_ = new SupplierPayableDelegate(this);
    view_ = new QListView(this);
    view_->setObjectName(QStringLiteral("payablesListView"));
    view_->setModel(model_);
    view_->setItemDelegate(delegate_);
    view_->setUniformItemSizes(true);
    view_->setFrameShape(QFrame::NoFrame);
    view_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view_->setMouseTracking(true);
    view_->setStyleSheet(QStringLiteral("QListView { background: transparent; border: none; }"));
    // onOpen_ is looked up at the time of the click, so a callback set after construction works
    // and a click before that does nothing.
    const auto open = [this](const QModelIndex& i) {
        if (!onOpen_ || !i.isValid() || size_t(i.row()) >= debts_.size())
            return;
        onOpen_(debts_[size_t(i.row())]);
    };
    connect(view_, &QListView::clicked, this, open);
    connect(view_, &QListView::activated, this, open);
    column->addWidget(view_);

    container_.listen(debtListProvider, this, [this](const auto&, const auto&) { reload(); });
    // The first fill comes last because reload() uses the total label, the model and the view.
    reload();
}

// An empty function turns the rows back into plain display: the chevron, the hand cursor and the
// click go together.
void SupplierPayablesCard::setOnOpen(std::function<void(const Debt&)> onOpen)
{
    onOpen_ = std::move(onOpen);
    delegate_->showsChevron = bool(onOpen_);
    view_->setCursor(onOpen_ ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // The view can't know that a delegate field changed, so the repaint is asked for here.
    view_->viewport()->update();
}

void SupplierPayablesCard::reload()
{
    const auto debts = container_.read(debtListProvider);
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(microsToMillis(container_.read(syncClockProvider)()));
    // While the list loads or has failed, nothing is owed as far as this card knows.
    SupplierPayablesLogic::Card card = SupplierPayablesLogic::card(
        debts.isData() ? debts.valueOr({}) : std::vector<Debt> {}, customerId_, now, LocalizationService::isSwahili());
    debts_ = std::move(card.debts);
    total_->setText(card.totalText);
    // Counted before the rows are moved into the model, since card.rows can't be relied on
    // afterwards.
    const int rows = int(card.rows.size());
    model_->setRows(std::move(card.rows));
    // The view is as tall as all its rows, 180 pixels for 3, which is why its scroll bars are off.
    view_->setFixedHeight(rows * SupplierPayableDelegate::rowHeight);
    setVisible(rows > 0);
}

} // namespace kivora
