#include "features/sales/presentation/screens/sales_screen.h"

#include "core/routing/router.h"
#include "core/services/localization_service.h"
#include "core/session/session_providers.h"
#include "core/state/provider_container.h"
#include "features/invoice/presentation/invoice_links.h"
#include "features/sales/data/sales_providers.h"
#include "features/sales/domain/sales_formats.h"
#include "features/sales/data/sale_deleter.h"
#include "features/sales/presentation/widgets/receipt_actions_sheet.h"
#include "features/sales/presentation/widgets/sale_card_delegate.h"
#include "features/sales/presentation/widgets/sale_info_sheet.h"
#include "core/utils/cloud_value.h"
#include "shared/widgets/kit/confirm_dialog.h"
#include "shared/widgets/overlay/app_sheet.h"
#include "shared/widgets/toast/app_notification.h"
#include "features/sales/presentation/widgets/sales_filter_sheet.h"
#include "features/sales/presentation/widgets/sales_history_model.h"
#include "shared/theme/app_theme.h"
#include "shared/widgets/kit/kit_elements.h"
#include "shared/widgets/kit/list_swipe_card.h"
#include "shared/widgets/kit/material_icons.h"
#include "shared/widgets/kit/responsive_card_list.h"
#include "shared/widgets/kit/silent_refresh.h"
#include "shared/widgets/skeleton/skeletons.h"
#include "shared/widgets/skeleton/smart_when.h"

#include <QHBoxLayout>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QResizeEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace kivora {

namespace {

// Tells the screen where a press on the list landed (for the card's Share button) and hands
// it the Delete key.
class ListEvents : public QObject {
public:
    ListEvents(ResponsiveCardList* list, std::function<void(QPoint)> onPress,
        std::function<void()> onDelete)
        : QObject(list)
        , onPress_(std::move(onPress))
        , onDelete_(std::move(onDelete))
    {
        list->viewport()->installEventFilter(this);
        list->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonPress)
            onPress_(static_cast<QMouseEvent*>(event)->position().toPoint());
        else if (event->type() == QEvent::KeyPress) {
            if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
                onDelete_();
                return true;
            }
            // The keyboard taps the card, not its Share button.
            onPress_(QPoint(-1, -1));
        }
        return false;
    }

private:
    std::function<void(QPoint)> onPress_;
    std::function<void()> onDelete_;
};

// Fresh figures are measured before their labels are styled, which would shrink the hint and
// let the list cover the pill's lower half; the pill keeps the height it was built with.
class SteadyStatsPill : public HeaderStatsPill {
public:
    using HeaderStatsPill::HeaderStatsPill;
    QSize sizeHint() const override { return HeaderStatsPill::sizeHint().expandedTo(minimumSize()); }
};

} // namespace

SalesScreen::SalesScreen(ProviderContainer& container, Router& router, QWidget* parent)
    : QWidget(parent)
    , container_(container)
    , router_(&router)
    // The point of sale is not part of this screen yet: everyone sees the history.
    , logic_(false)
    , clock_([] { return QDateTime::currentDateTime(); })
{
    setObjectName(u"salesScreen"_s);
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(u"#salesScreen { background: #F8F9FC; }"_s);
    logic_.setHistoryShown(true);
    model_ = new SalesHistoryModel(this);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    buildHeader();
    column->addWidget(header_);
    column->addSpacing(4);

    chipRow_ = new QWidget(this);
    chipRow_->setObjectName(u"salesActiveFilterChip"_s);
    auto* chipLayout = new QHBoxLayout(chipRow_);
    chipLayout->setContentsMargins(16, 0, 16, 8);
    // One button: the filter's label, and a tap on it (its close icon) clears the filter.
    chipButton_ = new QToolButton(chipRow_);
    chipButton_->setObjectName(u"salesClearFilterButton"_s);
    chipButton_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    chipButton_->setLayoutDirection(Qt::RightToLeft); // the close icon after the label
    chipButton_->setIcon(MaterialIcons::icon(u"close"_s, 16, QColor::fromRgba(AppColors::navy)));
    chipButton_->setCursor(Qt::PointingHandCursor);
    chipButton_->setToolTip(tr2("Clear filter", "Ondoa kichujio"));
    chipButton_->setStyleSheet(u"QToolButton { background: #FFF3CD; color: #0D1B3E; border: none;"
                               " border-radius: 14px; padding: 4px 10px; font-weight: 600; }"_s);
    connect(chipButton_, &QToolButton::clicked, this, [this] {
        logic_.setFilter(SalesFilter::all);
        refreshQuery();
    });
    auto* chip = chipButton_;
    chipLayout->addWidget(chip);
    chipLayout->addStretch();
    column->addWidget(chipRow_);

    const auto data = [this](const QList<OrderedMap>& sales) -> QWidget* {
        updateSales(sales);
        QWidget* body = buildHistoryBody();
        renderHeader();
        return body;
    };
    const auto error = [](std::exception_ptr) -> QWidget* {
        auto* state = new EmptyState(u"wifi_off"_s,
            tr2("Could not load sales", "Imeshindikana kupakia mauzo"),
            tr2("Check your connection and try again.", "Angalia muunganiko wako na ujaribu tena."));
        state->setObjectName(u"salesLoadErrorState"_s);
        return state;
    };
    body_ = smartWhen(container_.read(salesInvoiceListProvider), data, error,
        [] { return SalesPageSkeleton(); }, this);
    column->addWidget(body_, 1);
    container_.listen(salesInvoiceListProvider, this,
        [this, data, error](const auto&, const AsyncValue<QList<OrderedMap>>& next) {
            smartWhen(body_, next, data, error);
        });
    renderHeader();
}

SalesScreen::~SalesScreen() = default;

ResponsiveCardList* SalesScreen::historyList() const
{
    return list_.data();
}

void SalesScreen::setClock(std::function<QDateTime()> clock)
{
    clock_ = std::move(clock);
    refreshQuery();
}

QDateTime SalesScreen::now() const
{
    return clock_();
}

void SalesScreen::buildHeader()
{
    auto* title = makeTextLabel(tr2("Sales", "Mauzo"), 22, 700, Qt::white);
    title->setObjectName(u"salesTitleLabel"_s);

    auto* trailing = new QWidget;
    auto* row = new QHBoxLayout(trailing);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    searchButton_ = new HeaderIconButton(u"search"_s, tr2("Search", "Tafuta"), trailing);
    searchButton_->setObjectName(u"salesSearchButton"_s);
    searchButton_->onTap = [this] { toggleSearch(); };
    row->addWidget(searchButton_);
    filterButton_ = new HeaderIconButton(u"tune"_s, tr2("Filter", "Chuja"), trailing);
    filterButton_->setObjectName(u"salesFilterButton"_s);
    filterButton_->onTap = [this] { openFilterSheet(); };
    row->addWidget(filterButton_);

    // Built with its three figures so the header is measured at its final height.
    pill_ = new SteadyStatsPill({ { tr2("Today", "Leo"), u"TSh 0"_s, Qt::transparent },
                                    { tr2("Pending", "Inasubiri"), u"TSh 0"_s, Qt::transparent },
                                    { tr2("Overdue", "Imechelewa"), u"0"_s, Qt::transparent } },
        HeaderPillLayout::stretched);
    pill_->setMinimumHeight(pill_->sizeHint().height());
    pill_->setObjectName(u"salesStatsPill"_s);
    search_ = new HeaderSearchField(logic_.searchHint());
    search_->setObjectName(u"salesSearchLineEdit"_s);
    connect(search_, &HeaderSearchField::changed, this, [this](const QString& text) {
        logic_.setSearchText(text);
        search_->setShowClear(!text.isEmpty());
        refreshQuery();
    });
    header_ = new DarkHeaderShell(title, trailing, pill_, search_, true, this);
    header_->setObjectName(u"salesHeader"_s);
}

QWidget* SalesScreen::buildHistoryBody()
{
    if (historyStack_)
        return historyStack_;
    historyStack_ = new QStackedWidget;
    historyStack_->setObjectName(u"salesHistoryStack"_s);

    list_ = new ResponsiveCardList(historyStack_);
    list_->setObjectName(u"salesHistoryListView"_s);
    // Sales stay cards on every width; the tile grid is the catalogue's.
    list_->setWideOverride(false);
    list_->setCardDelegate(new SaleCardDelegate);
    list_->setBottomSpace(120);
    list_->setModel(model_);
    list_->onTap = [this](const QModelIndex& index) {
        const QRect cell = list_->visualRect(index);
        if (SaleCardDelegate::shareRect(QRectF(cell)).contains(QPointF(pressAt_)))
            shareSale(index);
        else
            openSale(index);
    };
    auto* swipe = new ListSwipeCard(list_);
    swipe->onEdit = [this](const QString& key) { editSale(key); };
    if (container_.read(permissionServiceProvider).canDeleteSale())
        swipe->onDelete = [this](const QString& key) { deleteSale(key); };
    new ListEvents(
        list_, [this](QPoint at) { pressAt_ = at; },
        [this] {
            if (list_ && list_->currentIndex().isValid()
                && container_.read(permissionServiceProvider).canDeleteSale())
                deleteSale(ResponsiveCardList::keyOf(list_->currentIndex()));
        });
    QPointer<SalesScreen> self(this);
    new SilentRefresh(list_, [self]() -> QCoro::Task<void> {
        if (self)
            co_await triggerSilentSync(self, self->container_);
    });
    historyStack_->addWidget(list_);

    // The empty state scrolls, so a pull still refreshes.
    auto* emptyScroll = new QScrollArea(historyStack_);
    emptyScroll->setObjectName(u"salesEmptyScrollArea"_s);
    emptyScroll->setFrameShape(QFrame::NoFrame);
    emptyScroll->setWidgetResizable(true);
    const SalesScreenLogic::EmptyText text = logic_.emptyText();
    empty_ = new EmptyState(u"receipt_long"_s, text.title, text.message);
    empty_->setObjectName(u"salesEmptyState"_s);
    emptyScroll->setWidget(empty_);
    new SilentRefresh(emptyScroll, [self]() -> QCoro::Task<void> {
        if (self)
            co_await triggerSilentSync(self, self->container_);
    });
    historyStack_->addWidget(emptyScroll);
    return historyStack_;
}

void SalesScreen::updateSales(const QList<OrderedMap>& sales)
{
    // A scrolled list keeps its first visible sale where it was; at the top a new sale shows.
    QString anchorId;
    int anchorTop = 0;
    if (list_ && list_->verticalScrollBar()->value() > 0) {
        const QModelIndex top = list_->indexAt(QPoint(list_->viewport()->width() / 2, 1));
        if (top.isValid()) {
            anchorId = model_->idAt(top.row());
            anchorTop = list_->visualRect(top).top();
        }
    }
    model_->setSales(sales, now());
    if (anchorId.isEmpty() || !list_)
        return;
    const int row = model_->rowOfId(anchorId);
    if (row < 0)
        return;
    list_->doItemsLayout();
    const int moved = list_->visualRect(model_->index(row)).top() - anchorTop;
    if (moved != 0)
        list_->verticalScrollBar()->setValue(list_->verticalScrollBar()->value() + moved);
}

void SalesScreen::refreshQuery()
{
    model_->setQuery(logic_.filter(), logic_.searchText(), now());
    renderHeader();
}

void SalesScreen::renderHeader()
{
    const SalesHeaderFigures& f = model_->figures();
    pill_->setStats({
        { tr2("Today", "Leo"), SalesFormats::fmtAmt(f.today), QColor::fromRgba(AppColors::tertiary) },
        { tr2("Pending", "Inasubiri"), SalesFormats::fmtAmt(f.pending),
            QColor::fromRgba(f.pending > 0 ? AppColors::warning : AppColors::success) },
        { tr2("Overdue", "Imechelewa"), QString::number(f.overdue),
            QColor::fromRgba(f.overdue >= 1 ? AppColors::error : AppColors::success) },
    });
    // New figures resize the pill to its own width; the header lays it out across again.
    QResizeEvent relayout(header_->size(), header_->size());
    QCoreApplication::sendEvent(header_, &relayout);
    filterButton_->setVisible(logic_.showsFilterButton());
    filterButton_->setActive(logic_.filter() != SalesFilter::all);
    switch (logic_.filterDot(f.overdue)) {
    case FilterDot::overdue: filterButton_->setDotColor(QColor::fromRgba(AppColors::error)); break;
    case FilterDot::active: filterButton_->setDotColor(QColor::fromRgba(AppColors::primary)); break;
    case FilterDot::none: filterButton_->setDotColor(std::nullopt); break;
    }
    searchButton_->setIcon(logic_.searchOpen() ? u"close"_s : u"search"_s);
    search_->setPlaceholderText(logic_.searchHint());

    const std::optional<QString> chip = logic_.activeFilterChip();
    chipRow_->setVisible(chip.has_value());
    if (chip) {
        chipButton_->setText(*chip);
    }

    if (historyStack_ && empty_) {
        const SalesScreenLogic::EmptyText text = logic_.emptyText();
        if (auto* title = empty_->findChild<QLabel*>(u"emptyStateTitleLabel"_s))
            title->setText(text.title);
        if (auto* message = empty_->findChild<QLabel*>(u"emptyStateSubtitleLabel"_s))
            message->setText(text.message);
        historyStack_->setCurrentIndex(model_->rowCount() > 0 ? 0 : 1);
    }
}

void SalesScreen::toggleSearch()
{
    const bool open = !logic_.searchOpen();
    logic_.setSearchOpen(open);
    header_->setShowSearch(open);
    if (open) {
        // After the slot has started to grow, so the focus lands on a shown field.
        QPointer<HeaderSearchField> field(search_);
        QTimer::singleShot(0, this, [field] {
            if (field)
                field->setFocus(Qt::OtherFocusReason);
        });
    } else {
        const QSignalBlocker quiet(search_);
        search_->clear();
        search_->setShowClear(false);
        search_->clearFocus();
        refreshQuery();
    }
    renderHeader();
}

QCoro::Task<> SalesScreen::openFilterSheet()
{
    if (filterSheetOpen_)
        co_return;
    filterSheetOpen_ = true;
    QPointer<SalesScreen> self(this);
    const std::optional<SalesFilter> chosen = co_await SalesFilterSheet::pick(this, logic_.filter());
    if (!self)
        co_return;
    filterSheetOpen_ = false;
    if (!chosen)
        co_return;
    logic_.setFilter(*chosen);
    refreshQuery();
}

void SalesScreen::openSale(const QModelIndex& index)
{
    if (!index.isValid())
        return;
    showSaleInfo(model_->saleAt(index.row()).toVariantMap());
}

QCoro::Task<> SalesScreen::showSaleInfo(QVariantMap sale)
{
    QPointer<SalesScreen> self(this);
    ProviderContainer* container = &container_;
    const std::function<QDateTime()> clock = clock_;
    const std::optional<QVariantMap> details = co_await showAppSheet<QVariantMap>(this, [self, container, clock, sale] {
        auto* built = new SaleInfoSheet(*container, sale, clock);
        built->onShare = [self, built](const QVariantMap& shown) {
            if (self)
                ReceiptActionsSheet::open(built, self->container_, shown);
        };
        return built;
    });
    if (!self || !details || !router_)
        co_return;
    // The sheet has closed by now; the page goes over the history.
    openInvoiceDetail(container_, *router_, *details);
}

void SalesScreen::shareSale(const QModelIndex& index)
{
    if (!index.isValid())
        return;
    ReceiptActionsSheet::open(this, container_, model_->saleAt(index.row()).toVariantMap());
}

void SalesScreen::editSale(const QString& key)
{
    const int row = model_->rowOfId(key);
    if (row < 0 || !router_)
        return;
    openInvoiceDetail(container_, *router_, model_->saleAt(row).toVariantMap());
}

void SalesScreen::deleteSale(const QString& key)
{
    confirmDelete(key);
}

QCoro::Task<> SalesScreen::confirmDelete(QString key)
{
    const int row = model_->rowOfId(key);
    if (row < 0 || deleting_)
        co_return;
    const OrderedMap sale = model_->saleAt(row);
    const QString id = CloudValue::text(sale.value(u"id"_s)).trimmed();
    if (id.isEmpty())
        co_return;
    QString label = CloudValue::text(sale.value(u"invoiceNumber"_s));
    if (label.isEmpty())
        label = id;
    deleting_ = true;
    QPointer<SalesScreen> self(this);
    const bool yes = co_await ConfirmDialog::ask(this, tr2("Delete Invoice?", "Futa Ankara?"),
        LocalizationService::tr(u"Delete "_s + label + u"? This cannot be undone."_s,
            u"Futa "_s + label + u"? Haiwezi kurejeshwa."_s),
        tr2("Cancel", "Ghairi"), tr2("Delete", "Futa"), true);
    if (!self)
        co_return;
    if (!yes) {
        deleting_ = false;
        co_return;
    }
    // The rights are read now, so one revoked while the dialog was open refuses the delete.
    SaleDeleter deleter;
    const SaleDeleteOutcome outcome
        = co_await deleter.remove(id, container_.read(saleRecordContextProvider));
    if (!self)
        co_return;
    deleting_ = false;
    if (!outcome.message.isEmpty())
        AppNotification::error(this, outcome.message);
}

} // namespace kivora
