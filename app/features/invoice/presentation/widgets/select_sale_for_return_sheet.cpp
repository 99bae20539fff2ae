/*
 * Lets the user search the returnable sales and pick one. Invoices come from invoicesProvider in
 * reload(), pass through ReturnPickerLogic and reach the list as indexes in render(), which also
 * runs when the query changes. The delegate paints a row straight from its invoice, found through
 * the model. A click or the Enter key runs choose(), which closes the overlay with the sale map
 * that pick() is waiting for. The model refers to logic_ by index, so a new delivery must be
 * followed by setShown() before rows are read again.
 */
#include "features/invoice/presentation/widgets/select_sale_for_return_sheet.h"

#include "core/services/localization_service.h"
#include "core/state/provider_container.h"
#include "features/inventory/presentation/screens/inventory_status_logic.h"
#include "features/invoice/data/invoice_providers.h"
#include "shared/theme/app_theme.h"
#include "shared/widgets/kit/kit_elements.h"
#include "shared/widgets/kit/material_icons.h"
#include "shared/widgets/overlay/app_sheet.h"
#include "shared/widgets/overlay/overlay_entry.h"
#include "shared/widgets/skeleton/skeletons.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace kivora {

// The list is flat, so a valid parent has no children.
int SaleForReturnModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(shown_.size());
}

// The delegate paints without these roles. The customer label serves accessibility and the view's
// keyboard search, and UserRole gives the invoice id.
QVariant SaleForReturnModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Invoice& inv = invoiceAt(index.row());
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return ReturnPickerLogic::customerLabel(inv);
    if (role == Qt::UserRole)
        return inv.id();
    return {};
}

// The logic is borrowed and must stay alive while rows are read. The reset makes the view drop its
// old indexes, whose rows may now stand for other sales.
void SaleForReturnModel::setShown(const ReturnPickerLogic* logic, std::vector<int> shown)
{
    beginResetModel();
    logic_ = logic;
    shown_ = std::move(shown);
    endResetModel();
}

// The height is the same for each row, which setUniformItemSizes() on the list relies on.
QSize SaleForReturnDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    return { option.rect.width(), 72 };
}

// The amount is measured first and keeps its full width at the right; the name and the subtitle
// are elided to the space that remains.
void SaleForReturnDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const auto* model = qobject_cast<const SaleForReturnModel*>(index.model());
    if (!model)
        return;
    const Invoice& inv = model->invoiceAt(index.row());
    const QRect r = option.rect.adjusted(20, 4, -20, -4);
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    // Focus and selection count as well as hover, so the current row also stands out when moving
    // by keyboard.
    const bool hot = option.state & (QStyle::State_MouseOver | QStyle::State_HasFocus | QStyle::State_Selected);
    p->setPen(QPen(QColor::fromRgba(hot ? AppColors::tertiary : AppColors::outline), 1));
    p->setBrush(QColor::fromRgba(hot ? AppColors::surface : AppColors::white));
    // Moving the edge half a pixel inwards lines the 1-pixel outline up with the pixel grid.
    p->drawRoundedRect(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    const QRectF icon(r.left() + 12, r.center().y() - 18, 36, 36);
    p->setPen(Qt::NoPen);
    p->setBrush(QColor::fromRgba(AppColors::tertiaryContainer));
    p->drawRoundedRect(icon, 10, 10);
    MaterialIcons::paint(*p, icon, QStringLiteral("receipt_long"), QColor::fromRgba(AppColors::tertiary), 20);
    QFont amountFont;
    amountFont.setPixelSize(14);
    amountFont.setBold(true);
    const QString amount = InventoryStatus::fmtAmount(inv.total());
    const int aw = QFontMetrics(amountFont).horizontalAdvance(amount);
    p->setFont(amountFont);
    p->setPen(QColor::fromRgba(AppColors::navy));
    p->drawText(QRect(r.right() - 12 - aw, r.top(), aw, r.height()), Qt::AlignVCenter | Qt::AlignRight, amount);
    const int left = int(icon.right()) + 12;
    // Keeps a gap of 12 before the amount. A row 360 wide from x = 0 gives r a right edge of 339
    // and left = 80; with an amount 60 wide, 339 - 12 - 60 - 12 - 80 leaves 175.
    const int width = r.right() - 12 - aw - 12 - left;
    QFont nameFont;
    nameFont.setPixelSize(15);
    nameFont.setWeight(QFont::DemiBold);
    p->setFont(nameFont);
    // Still drawn with the navy pen set for the amount.
    p->drawText(QRect(left, r.top() + 12, width, 20), Qt::AlignLeft | Qt::AlignVCenter,
        QFontMetrics(nameFont).elidedText(ReturnPickerLogic::customerLabel(inv), Qt::ElideRight, width));
    QFont small;
    small.setPixelSize(12);
    p->setFont(small);
    p->setPen(QColor::fromRgba(AppColors::muted));
    p->drawText(QRect(left, r.top() + 34, width, 18), Qt::AlignLeft | Qt::AlignVCenter,
        QFontMetrics(small).elidedText(ReturnPickerLogic::subtitle(inv), Qt::ElideRight, width));
    p->restore();
}

SelectSaleForReturnSheet::SelectSaleForReturnSheet(ProviderContainer& container, QWidget* parent)
    : QWidget(parent)
    , container_(container)
{
    setObjectName(QStringLiteral("selectSaleForReturnSheet"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#selectSaleForReturnSheet { background: white; }"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 16);
    column->setSpacing(6);
    column->addWidget(new SheetHandle(this));
    QLabel* title = makeTextLabel(tr2("Select Sale to Return", "Chagua Mauzo ya Kurudisha"), 18, QFont::Bold,
        QColor::fromRgba(AppColors::navy), this);
    title->setContentsMargins(20, 0, 20, 0);
    column->addWidget(title);
    QLabel* line = makeTextLabel(tr2("Only products that were sold can be returned.",
                                     "Ni bidhaa zilizouzwa tu zinazoweza kurudishwa."),
        13, QFont::Normal, QColor::fromRgba(AppColors::muted), this);
    line->setContentsMargins(20, 0, 20, 4);
    line->setWordWrap(true);
    column->addWidget(line);
    search_ = new QLineEdit(this);
    search_->setObjectName(QStringLiteral("saleSearchLineEdit"));
    search_->setPlaceholderText(tr2("Search by customer or invoice #", "Tafuta mteja au nambari ya ankara"));
    search_->addAction(MaterialIcons::icon(QStringLiteral("search"), 18, QColor::fromRgba(AppColors::muted)),
        QLineEdit::LeadingPosition);
    search_->setMinimumHeight(44);
    auto* searchBox = new QWidget(this);
    auto* searchRow = new QVBoxLayout(searchBox);
    searchRow->setContentsMargins(20, 0, 20, 4);
    searchRow->addWidget(search_);
    column->addWidget(searchBox);
    connect(search_, &QLineEdit::textChanged, this, &SelectSaleForReturnSheet::setQuery);

    area_ = new QStackedWidget(this);
    area_->setFixedHeight(380);
    model_ = new SaleForReturnModel(this);
    list_ = new QListView(area_);
    list_->setObjectName(QStringLiteral("saleListView"));
    list_->setModel(model_);
    list_->setItemDelegate(new SaleForReturnDelegate(list_));
    list_->setUniformItemSizes(true);
    list_->setFrameShape(QFrame::NoFrame);
    list_->setMouseTracking(true);
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list_->setStyleSheet(QStringLiteral("QListView { background: white; }"));
    // The mouse arrives through clicked, the Enter key through activated.
    connect(list_, &QListView::clicked, this, [this](const QModelIndex& i) { choose(i.row()); });
    connect(list_, &QListView::activated, this, [this](const QModelIndex& i) { choose(i.row()); });
    area_->addWidget(list_);
    messageBox_ = new QWidget(area_);
    auto* messageColumn = new QVBoxLayout(messageBox_);
    messageColumn->addStretch(1);
    messageIcon_ = new QLabel(messageBox_);
    messageIcon_->setAlignment(Qt::AlignCenter);
    messageIcon_->setPixmap(MaterialIcons::pixmap(QStringLiteral("receipt_long"), 40, QColor::fromRgba(AppColors::faint),
        devicePixelRatioF()));
    messageColumn->addWidget(messageIcon_);
    message_ = makeTextLabel({}, 14, QFont::Normal, QColor::fromRgba(AppColors::muted), messageBox_);
    message_->setObjectName(QStringLiteral("saleListMessageLabel"));
    message_->setAlignment(Qt::AlignCenter);
    messageColumn->addWidget(message_);
    messageColumn->addStretch(1);
    area_->addWidget(messageBox_);
    skeleton_ = new SmartSkeleton(FlatRowsSkeleton(4, true, false), area_, this, 250, 180);
    column->addWidget(skeleton_, 1);

    // The listener brings later changes, and the direct reload() takes the state the provider has
    // now. reload() touches the model, the message and the skeleton, so it comes after they are
    // built.
    container_.listen(invoicesProvider, this, [this](const auto&, const auto&) { reload(); });
    reload();
}

// An earlier value outranks a new error or a new load: failed_ and the loading state are set only
// when there is no value to show. Without a value the logic gets an empty list, so no sales of a
// previous delivery stay behind.
void SelectSaleForReturnSheet::reload()
{
    const auto value = container_.read(invoicesProvider);
    failed_ = value.hasError() && !value.hasValue();
    skeleton_->setState(value.isLoading() && !value.hasValue(), value.hasValue() || failed_);
    logic_.setInvoices(value.hasValue() ? *value.value() : std::vector<Invoice> {});
    render();
}

void SelectSaleForReturnSheet::setQuery(const QString& text)
{
    query_ = text;
    render();
}

void SelectSaleForReturnSheet::render()
{
    std::vector<int> shown = logic_.shown(query_);
    // Read before shown is moved into the model.
    const bool empty = shown.empty();
    // Done before the early returns, so the model never keeps indexes into a replaced invoice
    // list.
    model_->setShown(&logic_, std::move(shown));
    // Tested before empty, because a failed load also leaves the list empty and would otherwise
    // read as "No sales recorded yet".
    if (failed_) {
        messageIcon_->hide();
        message_->setText(tr2("Could not load sales", "Imeshindwa kupakia mauzo"));
        area_->setCurrentWidget(messageBox_);
        return;
    }
    if (empty) {
        messageIcon_->show();
        // A blank query shows all eligible sales, so an empty list then means there are none; with
        // text typed, the message points to the search.
        message_->setText(query_.trimmed().isEmpty() ? tr2("No sales recorded yet", "Hakuna mauzo yaliyorekodiwa bado")
                                                     : tr2("No matching sales", "Hakuna mauzo yanayolingana"));
        area_->setCurrentWidget(messageBox_);
        return;
    }
    area_->setCurrentWidget(list_);
}

// invoiceAt() does no range check, so the row is checked here. The map is built by value and does
// not depend on the sheet once it has closed.
void SelectSaleForReturnSheet::choose(int row)
{
    if (row < 0 || row >= model_->rowCount())
        return;
    OverlayEntry::closeOf(this, ReturnPickerLogic::saleMap(model_->invoiceAt(row)));
}

// Gives nullopt when the sheet is dismissed or closes with something other than a map. The builder
// holds a pointer to the container, so the container must outlive the sheet.
QCoro::Task<std::optional<QVariantMap>> SelectSaleForReturnSheet::pick(QWidget* context, ProviderContainer& container)
{
    ProviderContainer* c = &container;
    const std::optional<QVariant> result
        = co_await showAppSheet(context, [c]() -> QWidget* { return new SelectSaleForReturnSheet(*c); });
    if (!result || result->typeId() != QMetaType::QVariantMap)
        co_return std::nullopt;
    co_return result->toMap();
}

} // namespace kivora
