/*
 * Runs the sales page: a sell view with the product catalogue and cart, and a history view of
 * recorded sales, stacked under one header. User input goes to logic_ first, then a refresh call
 * passes its state to model_ or posModel_, and the render methods draw from those. Providers push
 * new sales and products in through listeners, and historyList() stays null until the first sales
 * arrive. Sheets and dialogs are coroutines that hold a QPointer to the screen and check it after
 * each wait before touching a member.
 */
#include "features/sales/presentation/screens/sales_screen.h"

#include "core/routing/router.h"
#include "core/services/localization_service.h"
#include "core/session/session_providers.h"
#include "core/state/provider_container.h"
#include "core/utils/cloud_value.h"
#include "features/inventory/data/inventory_providers.h"
#include "features/invoice/data/sale_deleter.h"
#include "features/invoice/presentation/invoice_links.h"
#include "features/invoice/presentation/widgets/receipt_actions_sheet.h"
#include "features/sales/data/sales_providers.h"
#include "features/sales/presentation/widgets/new_sale_sheet.h"
#include "features/sales/presentation/widgets/pos_catalogue_views.h"
#include "features/sales/presentation/widgets/sale_card_delegate.h"
#include "features/sales/presentation/widgets/sale_info_sheet.h"
#include "features/sales/presentation/widgets/sale_receipt_view.h"
#include "features/sales/presentation/widgets/sales_filter_sheet.h"
#include "features/sales/presentation/widgets/sales_history_model.h"
#include "ledger/documents/sales_formats.h"
#include "shared/theme/app_theme.h"
#include "shared/widgets/kit/confirm_dialog.h"
#include "shared/widgets/kit/kit_elements.h"
#include "shared/widgets/kit/list_swipe_card.h"
#include "shared/widgets/kit/material_icons.h"
#include "shared/widgets/kit/nav_bar_lift.h"
#include "shared/widgets/kit/pos_tile_delegate.h"
#include "shared/widgets/kit/responsive_card_list.h"
#include "shared/widgets/kit/silent_refresh.h"
#include "shared/widgets/overlay/app_sheet.h"
#include "shared/widgets/overlay/overlay_host.h"
#include "shared/widgets/skeleton/skeletons.h"
#include "shared/widgets/skeleton/smart_when.h"
#include "shared/widgets/toast/app_notification.h"
#include "shared/widgets/tour/page_tour.h"

#include <QHBoxLayout>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QResizeEvent>
#include <QLabel>
#include <QPushButton>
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
    // Parented to the list, so it goes when the list goes and callers need not keep the pointer.
    ListEvents(ResponsiveCardList* list, std::function<void(QPoint)> onPress,
        std::function<void()> onDelete)
        : QObject(list)
        , onPress_(std::move(onPress))
        , onDelete_(std::move(onDelete))
    {
        // Mouse presses arrive at the viewport and keys at the list itself, so both are watched.
        list->viewport()->installEventFilter(this);
        list->installEventFilter(this);
    }

protected:
    // Runs before the list handles the event, so the press position is already stored when the
    // list's onTap asks for it. Returning false lets the list go on with its own handling.
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonPress)
            onPress_(static_cast<QMouseEvent*>(event)->position().toPoint());
        else if (event->type() == QEvent::KeyPress) {
            // Delete is consumed here even when the callback decides to do nothing.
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
    // Both callbacks are called without a check, so neither may be empty; a list without a delete
    // action passes an empty lambda.
    std::function<void(QPoint)> onPress_;
    std::function<void()> onDelete_;
};

// Fresh figures are measured before their labels are styled, which would shrink the hint and
// let the list cover the pill's lower half; the pill keeps the height it was built with.
class SteadyStatsPill : public HeaderStatsPill {
public:
    using HeaderStatsPill::HeaderStatsPill;
    // Until buildHeader() sets the minimum height this is the plain hint, which is what that
    // height is measured from. Afterwards a shorter hint is raised to it.
    QSize sizeHint() const override { return HeaderStatsPill::sizeHint().expandedTo(minimumSize()); }
};

} // namespace

// Builds in a fixed order: models, header, filter chip, the two views, the floating button, then
// the provider listeners. The render methods use the earlier widgets without null checks, so
// moving a step up can make them run on a widget that does not exist yet. The right to create
// sales is read once here and handed to logic_.
SalesScreen::SalesScreen(ProviderContainer& container, Router& router, QWidget* parent)
    : QWidget(parent)
    , container_(container)
    , router_(&router)
    , logic_(container.read(permissionServiceProvider).canCreateSale())
    , clock_([] { return QDateTime::currentDateTime(); })
{
    setObjectName(u"salesScreen"_s);
    // A QWidget subclass paints a style sheet background only with this attribute. The sheet's
    // selector must match the object name set above.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(u"#salesScreen { background: #F8F9FC; }"_s);
    model_ = new SalesHistoryModel(this);
    // These two signals work as a pair around a change of rows: the first notes which sale is at
    // the top, the second scrolls back to it and redraws the header from the new figures.
    connect(model_, &SalesHistoryModel::historyAboutToChange, this, &SalesScreen::holdHistoryPlace);
    connect(model_, &SalesHistoryModel::historyChanged, this, [this] {
        restoreHistoryPlace();
        renderHeader();
    });
    posModel_ = new PosCatalogueModel(this);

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
        // Only the filter is cleared; a search text stays in force.
        logic_.setFilter(SalesFilter::all);
        refreshQuery();
    });
    auto* chip = chipButton_;
    chipLayout->addWidget(chip);
    chipLayout->addStretch();
    column->addWidget(chipRow_);

    // Fills the model before building the body, so the first renderHeader() already picks between
    // list and empty state by the real row count. It uses the header and the chip row, which is
    // why both are built above.
    const auto data = [this](const SalesHistoryList& sales) -> QWidget* {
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
    modeStack_ = new QStackedWidget(this);
    modeStack_->setObjectName(u"salesModeStack"_s);
    // The order of the two addWidget() calls matters: renderMode() selects the sell view as index
    // 0 and the history as index 1.
    modeStack_->addWidget(buildSellView());
    body_ = smartWhen(container_.read(salesHistoryProvider), data, error,
        [] { return SalesPageSkeleton(); }, this);
    modeStack_->addWidget(body_);
    column->addWidget(modeStack_, 1);

    addSale_ = new QPushButton(tr2("Add Sale", "Ongeza Mauzo"), this);
    addSale_->setObjectName(u"addSaleButton"_s);
    addSale_->setIcon(MaterialIcons::icon(u"add"_s, 20, QColor::fromRgba(AppColors::navy)));
    addSale_->setCursor(Qt::PointingHandCursor);
    addSale_->setStyleSheet(u"QPushButton { min-height: 52px; max-height: 52px; padding: 0 20px; background: #FFC107; color: #0D1B3E;"
                            " border: none; border-radius: 16px; font-size: 15px; font-weight: 700; }"
                            "QPushButton:hover { background: #FFCA28; }"_s);
    PageTour::setTarget(addSale_, u"sales_tour_fab"_s);
    connect(addSale_, &QPushButton::clicked, this, [this] { showNewSaleSheet(); });

    // Either provider can change first: the item list decides whether there is a catalogue at all,
    // the other brings its digest. The direct onProducts() call below takes up what is already
    // loaded.
    container_.listen(inventoryItemListProvider, this, [this](const auto&, const auto&) { onProducts(); });
    container_.listen(posCatalogueProvider, this, [this](const auto&, const auto&) { onProducts(); });
    onProducts();
    renderMode();
    // Later values go into the same body_. As buildHistoryBody() returns its existing stack, the
    // list keeps its widget and scroll bar when new sales arrive.
    container_.listen(salesHistoryProvider, this,
        [this, data, error](const auto&, const AsyncValue<SalesHistoryList>& next) {
            smartWhen(body_, next, data, error);
        });
    renderHeader();
}

SalesScreen::~SalesScreen() = default;

ResponsiveCardList* SalesScreen::historyList() const
{
    return list_.data();
}

// Overdue and today's figures depend on the moment, so the list is judged again at once with the
// new clock.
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
    // Without the toggle toggle_ stays null, so the other methods test it before use.
    if (logic_.showsModeToggle()) {
        toggle_ = new PosModeToggle(trailing);
        toggle_->onChange = [this](bool history) { setHistoryShown(history); };
        row->addWidget(toggle_);
    }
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
    // Taken while the pill still has its first figures; SteadyStatsPill then never reports less
    // than this height.
    pill_->setMinimumHeight(pill_->sizeHint().height());
    pill_->setObjectName(u"salesStatsPill"_s);
    search_ = new HeaderSearchField(logic_.searchHint());
    search_->setObjectName(u"salesSearchLineEdit"_s);
    // One field serves both views, so the mode decides whether the text narrows the catalogue or
    // the sales.
    connect(search_, &HeaderSearchField::changed, this, [this](const QString& text) {
        logic_.setSearchText(text);
        search_->setShowClear(!text.isEmpty());
        if (logic_.sellMode())
            refreshCatalogue();
        else
            refreshQuery();
    });
    header_ = new DarkHeaderShell(title, trailing, pill_, search_, true, this);
    header_->setObjectName(u"salesHeader"_s);
}

// Builds the history once and hands back the same stack on later calls. Page 0 is the list and
// page 1 the empty state; renderHeader() switches between them.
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
        // visualRect() and the stored press are both in viewport coordinates, so they can be
        // compared directly. A press inside the share area opens the share sheet; one elsewhere on
        // the card opens the sale.
        if (SaleCardDelegate::shareRect(QRectF(cell)).contains(QPointF(pressAt_)))
            shareSale(index);
        else
            openSale(index);
    };
    auto* swipe = new ListSwipeCard(list_);
    swipe->onEdit = [this](const QString& key) { editSale(key); };
    // Read once, when the list is built, so the swipe action is fixed from then on. The Delete key
    // below reads the right again on each press.
    if (container_.read(permissionServiceProvider).canDeleteSale())
        swipe->onDelete = [this](const QString& key) { deleteSale(key); };
    new ListEvents(
        list_, [this](QPoint at) { pressAt_ = at; },
        [this] {
            if (list_ && list_->currentIndex().isValid()
                && container_.read(permissionServiceProvider).canDeleteSale())
                deleteSale(ResponsiveCardList::keyOf(list_->currentIndex()));
        });
    // The refresh callbacks hold this guarded pointer and do nothing once the screen is gone.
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
    // Only the first text; renderHeader() rewrites both labels as the filter, search or sales
    // change.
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

// The model gets the list together with the present moment, so one instant decides what is overdue
// for these rows and figures.
void SalesScreen::updateSales(const SalesHistoryList& sales)
{
    model_->setHistory(sales, now());
}

// Stores the id of the sale at the top edge and the position of its card. An id is used since row
// numbers shift when a sale is added or removed. An empty anchor means there is nothing to
// restore.
void SalesScreen::holdHistoryPlace()
{
    // A scrolled list keeps its first visible sale where it was; at the top a new sale shows.
    anchorId_.clear();
    anchorTop_ = 0;
    if (list_ && list_->verticalScrollBar()->value() > 0) {
        // Probes one pixel below the top edge at half the width. If no card lies there, no anchor
        // is kept.
        const QModelIndex top = list_->indexAt(QPoint(list_->viewport()->width() / 2, 1));
        if (top.isValid()) {
            anchorId_ = model_->idAt(top.row());
            // Negative when the card is partly scrolled off: a card with 40 pixels hidden gives
            // -40.
            anchorTop_ = list_->visualRect(top).top();
        }
    }
}

void SalesScreen::restoreHistoryPlace()
{
    // Taking the anchor out also clears it, so a later change cannot scroll to a stale sale.
    const QString anchorId = std::exchange(anchorId_, QString());
    if (anchorId.isEmpty() || !list_)
        return;
    // The sale may have been deleted or filtered out; then the scroll position is left alone.
    const int row = model_->rowOfId(anchorId);
    if (row < 0)
        return;
    // The new rows must be laid out now, or visualRect() would give no usable position for the
    // next line.
    list_->doItemsLayout();
    // The distance the card has moved is added to the scroll value. With a top of -40 before and a
    // new 100 pixel card above it, the top is now 60, so moved is 100 and a scroll of 300 becomes
    // 400. setValue() keeps the result within the bar's range.
    const int moved = list_->visualRect(model_->index(row)).top() - anchorTop_;
    if (moved != 0)
        list_->verticalScrollBar()->setValue(list_->verticalScrollBar()->value() + moved);
}

// Call this after changing the filter, the history's search text or the clock; changing logic_
// alone does not alter the listed rows.
void SalesScreen::refreshQuery()
{
    model_->setQuery(logic_.filter(), logic_.searchText(), now());
    renderHeader();
}

// Draws the figures, filter button, chip and empty state from model_ and logic_. It changes
// neither of them, so it can be called after any change, and more than once.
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
    // sendEvent() delivers before it returns and does not take ownership, so the event may live on
    // the stack. Old and new size are equal, as only the layout work is wanted.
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

    // Before the first sales arrive the history body does not exist, and only the header part
    // above applies.
    if (historyStack_ && empty_) {
        const SalesScreenLogic::EmptyText text = logic_.emptyText();
        if (auto* title = empty_->findChild<QLabel*>(u"emptyStateTitleLabel"_s))
            title->setText(text.title);
        if (auto* message = empty_->findChild<QLabel*>(u"emptyStateSubtitleLabel"_s))
            message->setText(text.message);
        // The row count is that of the listed sales, so a filter or search without a match also
        // shows the empty state.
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
        // Keeps clear() from running the field's changed handler, which would refresh only the
        // view of the current mode. Both views are refreshed below instead.
        const QSignalBlocker quiet(search_);
        search_->clear();
        search_->setShowClear(false);
        search_->clearFocus();
        refreshQuery();
        refreshCatalogue();
    }
    renderHeader();
}

// Lets the user pick a filter and applies it. The flag stops a second tap from opening another
// sheet while the first one is waiting.
QCoro::Task<> SalesScreen::openFilterSheet()
{
    if (filterSheetOpen_)
        co_return;
    filterSheetOpen_ = true;
    QPointer<SalesScreen> self(this);
    const std::optional<SalesFilter> chosen = co_await SalesFilterSheet::pick(this, logic_.filter());
    if (!self)
        co_return;
    // Reset before the choice is looked at, so a dismissed sheet can be opened again.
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

// The sale is taken by value because the coroutine outlives its caller's frame. Opens the sheet,
// and afterwards the invoice page if the sheet returned details; a plain close returns none and
// nothing follows.
QCoro::Task<> SalesScreen::showSaleInfo(QVariantMap sale)
{
    QPointer<SalesScreen> self(this);
    // The sheet's builder works from copies of the container's address and the clock, so it needs
    // no access to the screen itself.
    ProviderContainer* container = &container_;
    const std::function<QDateTime()> clock = clock_;
    const std::optional<QVariantMap> details = co_await showAppSheet<QVariantMap>(this, [self, container, clock, sale] {
        auto* built = new SaleInfoSheet(*container, sale, clock);
        // The share sheet opens on the info sheet rather than on the screen.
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

// The swipe card passes a key, not a row, so the sale is looked up in the rows as they stand now.
// One that has left the list is ignored.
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

// Asks first, then deletes. deleting_ stays set from the question until the outcome is known, so a
// second request in between is dropped, whichever sale it names.
QCoro::Task<> SalesScreen::confirmDelete(QString key)
{
    const int row = model_->rowOfId(key);
    if (row < 0 || deleting_)
        co_return;
    // Copied before the wait, as the rows can change while the dialog is open. The same id is then
    // deleted that the user was asked about.
    const OrderedMap sale = model_->saleAt(row);
    // An id that is missing or only blanks ends here without a question, since there is nothing to
    // delete by.
    const QString id = CloudValue::text(sale.value(u"id"_s)).trimmed();
    if (id.isEmpty())
        co_return;
    // With the number "A-12" the question reads "Delete A-12? This cannot be undone."; without a
    // number the untouched id takes its place.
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
    // The deleter is a local of the coroutine, so it stays alive until remove() has finished.
    const SaleDeleteOutcome outcome
        = co_await deleter.remove(id, container_.read(saleRecordContextProvider));
    if (!self)
        co_return;
    deleting_ = false;
    // Only a message is shown here. The row is not taken out of model_; the list changes when
    // salesHistoryProvider delivers new sales.
    if (!outcome.message.isEmpty())
        AppNotification::error(this, outcome.message);
}

bool SalesScreen::isWide() const
{
    return OverlayHost::isWideFor(this);
}

NewSaleSheet* SalesScreen::embeddedSheet() const
{
    return embedded_.data();
}

ResponsiveCardList* SalesScreen::catalogueList() const
{
    return posList_.data();
}

// Puts the catalogue on the left and a fixed 400 pixel column for the sale sheet on the right. The
// column starts hidden and empty; renderMode() shows it on wide windows and fills it later.
QWidget* SalesScreen::buildSellView()
{
    sellView_ = new QWidget;
    sellView_->setObjectName(u"salesSellView"_s);
    auto* row = new QHBoxLayout(sellView_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto* left = new QWidget(sellView_);
    left->setObjectName(u"posCatalogueColumn"_s);
    auto* col = new QVBoxLayout(left);
    col->setContentsMargins(0, 8, 0, 0);
    col->setSpacing(4);
    categoryBar_ = new PosCategoryBar(left);
    categoryBar_->onSelect = [this](std::optional<QString> category) {
        logic_.setSelectedCategory(category);
        refreshCatalogue();
    };
    col->addWidget(categoryBar_);
    posStack_ = new QStackedWidget(left);
    posList_ = new ResponsiveCardList(posStack_);
    posList_->setObjectName(u"posProductListView"_s);
    posList_->setCardDelegate(new PosProductRowDelegate);
    posList_->setTileDelegate(new PosTileDelegate);
    posList_->setBottomSpace(120);
    posList_->setModel(posModel_);
    posList_->onTap = [this](const QModelIndex& index) {
        // As in the history, the stored press tells which part of the card was hit: inside the
        // minus area the tap takes one away, elsewhere it adds.
        const QRectF cell(posList_->visualRect(index));
        tapProduct(index, PosProductRowDelegate::minusRect(cell).contains(QPointF(posPressAt_)));
    };
    // The empty callback means Delete does nothing on products.
    new ListEvents(posList_, [this](QPoint at) { posPressAt_ = at; }, [] {});
    // The list is page 0 and the empty state page 1, as refreshCatalogue() expects.
    posStack_->addWidget(posList_);
    auto* empty = new EmptyState(u"inventory_2"_s, tr2("No products found", "Hakuna bidhaa"),
        tr2("Add products in Stock to sell them here.", "Ongeza bidhaa kwenye ukurasa wa Bidhaa ili uziuze hapa."));
    empty->setObjectName(u"posEmptyState"_s);
    posStack_->addWidget(empty);
    col->addWidget(posStack_, 1);
    row->addWidget(left, 1);

    sheetColumn_ = new QWidget(sellView_);
    sheetColumn_->setObjectName(u"posSheetColumn"_s);
    sheetColumn_->setAttribute(Qt::WA_StyledBackground);
    sheetColumn_->setStyleSheet(u"#posSheetColumn { background: white; border-top-left-radius: 24px;"
                                " border-bottom-left-radius: 24px; border-left: 1px solid #E2E8F0; }"_s);
    sheetColumn_->setFixedWidth(400);
    auto* sheetLayout = new QVBoxLayout(sheetColumn_);
    sheetLayout->setContentsMargins(0, 0, 0, 0);
    row->addWidget(sheetColumn_);
    sheetColumn_->hide();

    // The bar is a child of the catalogue column but in no layout, so it floats over the list and
    // placeFloating() has to position it.
    cartBar_ = new PosCartBar(left);
    cartBar_->onOpen = [this] { showNewSaleSheet(logic_.cart()); };
    cartBar_->onClear = [this] {
        logic_.clearCart();
        renderCart();
    };
    cartBar_->hide();
    return sellView_;
}

// Takes the newest catalogue, or the empty one when the item list has no value. Digests are
// compared by pointer, so being told of the same one again returns early without a refresh.
void SalesScreen::onProducts()
{
    // While the list loads or has failed the catalogue is empty; a long list's digest comes
    // after it, and the last one shows meanwhile.
    static const auto none = std::make_shared<const PosCatalogue>();
    const AsyncValue<std::shared_ptr<const PosCatalogue>> digested = container_.read(posCatalogueProvider);
    if (!container_.read(inventoryItemListProvider).valueOrNull())
        catalogue_ = none;
    else if (digested.valueOrNull() && *digested.valueOrNull() && *digested.valueOrNull() != catalogue_)
        catalogue_ = *digested.valueOrNull();
    else
        return;
    // In history mode the rebuild is put off; the mark makes renderMode() do it on the return to
    // selling.
    catalogueStale_ = true;
    if (logic_.sellMode())
        refreshCatalogue();
}

// Rebuilds the category bar and the shown products from catalogue_, the chosen category and the
// search text.
void SalesScreen::refreshCatalogue()
{
    if (!posModel_ || !categoryBar_)
        return;
    catalogueStale_ = false;
    const std::optional<QString> category = catalogue_->validCategory(logic_.selectedCategory());
    categoryBar_->setCategories(catalogue_->categories(), category);
    // In history mode the search text is meant for sales, so the catalogue is not narrowed by it.
    const QString query = logic_.sellMode() ? logic_.searchText() : QString();
    posModel_->setShown(*catalogue_, catalogue_->filter(category, query));
    posStack_->setCurrentIndex(posModel_->rowCount() > 0 ? 0 : 1);
}

// On a wide window a tap goes to the embedded sheet, and the cart in logic_ and the minus area
// play no part. Otherwise the cart in logic_ changes, and a refused addition shows the stock
// limit.
void SalesScreen::tapProduct(const QModelIndex& index, bool minus)
{
    if (!index.isValid() || !logic_.sellMode())
        return;
    const QVariantMap product = posModel_->productAt(index.row());
    if (isWide()) {
        // The sheet is built a moment after the column appears; a tap before that is dropped.
        if (embedded_)
            embedded_->addProduct(product);
        return;
    }
    if (minus) {
        logic_.cartRemove(product);
    } else if (logic_.cartAdd(product) == SalesScreenLogic::CartAdd::atLimit) {
        AppNotification::info(this, SalesScreenLogic::stockLimitText(product));
    }
    renderCart();
}

// Shows the cart on the product cards and in the bar. Call it after each change of the cart, since
// logic_ does not redraw by itself.
void SalesScreen::renderCart()
{
    QHash<QString, int> quantities;
    for (const PosCartLine& line : logic_.cart())
        quantities.insert(PosProduct::id(line.product), line.quantity);
    posModel_->setCartQuantities(quantities);
    cartBar_->setCart(logic_.cartCount(), logic_.cartTotal());
    // On wide windows the embedded sheet takes the bar's place.
    cartBar_->setVisible(logic_.sellMode() && !isWide() && !logic_.cart().isEmpty());
    placeFloating();
}

void SalesScreen::setHistoryShown(bool shown)
{
    // True asks for the header search to be closed and emptied. Signals are blocked as in
    // toggleSearch(), and both views are refreshed by hand.
    if (logic_.setHistoryShown(shown)) {
        header_->setShowSearch(false);
        const QSignalBlocker quiet(search_);
        search_->clear();
        search_->setShowClear(false);
        search_->clearFocus();
        refreshQuery();
        refreshCatalogue();
    }
    // Runs in both cases, so the toggle and the pages always agree with logic_.
    renderMode();
}

// Brings the page in line with the mode and the window width. Run it when either changes; it ends
// with renderHeader() and renderCart(), which also places the floating widgets.
void SalesScreen::renderMode()
{
    const bool sell = logic_.sellMode();
    const bool wide = isWide();
    // Remembered so that resizeEvent() runs this again only when the width class changes, not for
    // each pixel.
    wide_ = wide;
    modeStack_->setCurrentIndex(sell ? 0 : 1);
    if (sell && catalogueStale_)
        refreshCatalogue();
    if (toggle_) {
        toggle_->setHistoryShown(!sell);
        toggle_->setShowsLabels(SalesScreenLogic::toggleShowsLabels(width(), height()));
    }
    posList_->setWideOverride(wide);
    sheetColumn_->setVisible(wide);
    if (wide && sell && !embedded_ && !embedQueued_) {
        // Built when the loop turns, before the first paint: a page switched to History at
        // once (or narrowed) never builds the sheet it would hide.
        embedQueued_ = true;
        QTimer::singleShot(0, this, [this] {
            embedQueued_ = false;
            // Mode and width are checked again, as both can change between queueing and this call.
            // If the build is skipped, a later renderMode() can queue it again because the flag is
            // already reset.
            if (embedded_ || !logic_.sellMode() || !isWide())
                return;
            QPointer<SalesScreen> self(this);
            embedded_ = new NewSaleSheet(container_, true, {}, [self](QVariantMap receipt) {
                if (self)
                    self->presentSaleReceipt(receipt);
            }, sheetColumn_);
            // Once built, the sheet is reused: narrowing the window only hides its column.
            sheetColumn_->layout()->addWidget(embedded_);
        });
    }
    renderHeader();
    renderCart();
}

// Places the widgets that no layout manages. The lift moves both up by the height it reports.
void SalesScreen::placeFloating()
{
    if (!addSale_ || !cartBar_)
        return;
    const int lift = int(NavBarLift::of(this));
    addSale_->setVisible(logic_.showsAddSale(isWide()));
    // The size must be settled before the move, as the position is counted from the right and
    // bottom edges. On a 400 by 800 screen with a lift of 64, a button of 140 by 52 lands at 244,
    // 668.
    addSale_->adjustSize();
    addSale_->move(width() - addSale_->width() - 16, height() - addSale_->height() - 16 - lift);
    addSale_->raise();
    // The bar's position is relative to the catalogue column, not to the screen, so the column's
    // size is used.
    if (QWidget* column = cartBar_->parentWidget())
        cartBar_->setGeometry(16, column->height() - cartBar_->height() - 12 - lift, column->width() - 32, cartBar_->height());
    cartBar_->raise();
}

void SalesScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // A resize can come before the constructor has built the views.
    if (!modeStack_)
        return;
    // Crossing the width limit redraws the whole mode; otherwise only the toggle's labels may need
    // to change.
    if (wide_ != isWide())
        renderMode();
    else if (toggle_)
        toggle_->setShowsLabels(SalesScreenLogic::toggleShowsLabels(width(), height()));
    placeFloating();
}

void SalesScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The shell's bar lift is known once the page sits in the shell; it changes while sheets
    // hide the bar.
    if (NavBarLift* lift = NavBarLift::find(this); lift && lift != liftSource_) {
        // Remembered so that showing the page again does not connect the same lift a second time.
        liftSource_ = lift;
        connect(lift, &NavBarLift::liftChanged, this, [this] { placeFloating(); });
    }
    placeFloating();
    // The tour is asked for at most once per screen, and not for users who cannot record a sale,
    // as its step points at the Add Sale button.
    if (tourAsked_ || !logic_.canCreateSale())
        return;
    tourAsked_ = true;
    TourStep step;
    // Must equal the target name given to addSale_ in the constructor.
    step.target = u"sales_tour_fab"_s;
    step.title = tr2("Record a Sale", "Andika Mauzo");
    step.description = tr2("Tap here every time you make a sale or write an invoice.",
        "Bonyeza hapa kila unapouza au kutengeneza risiti.");
    PageTour::maybeAutoStart(this, TourKeys::sales, { step });
}

// With lines the sheet starts from the cart; the Add Sale button passes none. sheetOpen_ keeps a
// second sheet from opening while one is waiting.
QCoro::Task<> SalesScreen::showNewSaleSheet(QList<PosCartLine> lines)
{
    if (sheetOpen_ || !logic_.canCreateSale())
        co_return;
    sheetOpen_ = true;
    QPointer<SalesScreen> self(this);
    const std::optional<QVariantMap> receipt = co_await NewSaleSheet::open(this, container_, lines);
    if (!self)
        co_return;
    sheetOpen_ = false;
    if (!receipt)
        co_return; // dismissed: the cart stays
    // The cart is emptied only after a finished sale that was started from it. A sale begun with
    // the Add Sale button leaves it as it was.
    if (!lines.isEmpty()) {
        logic_.clearCart();
        renderCart();
    }
    co_await presentSaleReceipt(*receipt);
}

// Shows the receipt of a finished sale, for the embedded sheet and the opened one alike. The share
// callback captures the container instead of the screen, so the container must outlive the receipt
// view.
QCoro::Task<> SalesScreen::presentSaleReceipt(QVariantMap receipt)
{
    ProviderContainer* container = &container_;
    co_await SaleReceiptView::present(this, receipt, [container](QWidget* context, QVariantMap sale) {
        ReceiptActionsSheet::open(context, *container, sale);
    });
}

} // namespace kivora
