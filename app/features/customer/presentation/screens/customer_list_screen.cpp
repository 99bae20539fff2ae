/*
 * Shows the customer list page with its header, search, segment strip, cards and add button. Data
 * takes one path: a change in customers, payables or rights calls reload(), which reads all three
 * again, hands the data to logic_ and ends in render(). Typing and filtering skip reload(): they
 * change query_, sort_ or segment_ and call render(), which asks logic_ for the matching rows and
 * fills the model or the empty state. The filter sheet and the delete dialog are awaited in
 * coroutines, which check that the screen still exists before they touch it again.
 */
#include "features/customer/presentation/screens/customer_list_screen.h"

#include "core/services/localization_service.h"
#include "core/session/session_providers.h"
#include "core/state/provider_container.h"
#include "core/sync/sync_providers.h"
#include "features/customer/data/customer_providers.h"
#include "features/customer/presentation/widgets/add_customer_dialog.h"
#include "features/customer/presentation/widgets/customer_card_delegate.h"
#include "features/customer/presentation/widgets/customer_info_sheet.h"
#include "features/customer/presentation/widgets/edit_customer_sheets.h"
#include "features/debt/data/debt_providers.h"
#include "ledger/write_refusal.h"
#include "shared/theme/app_theme.h"
#include "shared/widgets/kit/confirm_dialog.h"
#include "shared/widgets/kit/kit_elements.h"
#include "shared/widgets/kit/list_screen_header.h"
#include "shared/widgets/kit/list_swipe_card.h"
#include "shared/widgets/kit/material_icons.h"
#include "shared/widgets/kit/nav_bar_lift.h"
#include "shared/widgets/kit/pos_tile_delegate.h"
#include "shared/widgets/kit/responsive_card_list.h"
#include "shared/widgets/kit/silent_refresh.h"
#include "shared/widgets/overlay/app_sheet.h"
#include "shared/widgets/overlay/overlay_entry.h"
#include "shared/widgets/skeleton/skeletons.h"
#include "shared/widgets/toast/app_notification.h"
#include "shared/widgets/tour/page_tour.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace kivora {

namespace {

using Logic = CustomerListLogic;

QString chipStyle()
{
    return QStringLiteral(
        "QPushButton { background: #F1F5F9; color: #0D1B3E; border: 1px solid #E2E8F0; border-radius: 12px;"
        " padding: 0 14px; min-height: 0; font-size: 13px; font-weight: 600; }"
        "QPushButton:checked { background: #0D1B3E; color: white; border-color: #0D1B3E; }"
        "QPushButton:focus { border: 2px solid #1A6E8A; }");
}

// A row of chips of which one is selected.
template <class T>
QWidget* chipRow(const QList<T>& values, T selected, const std::function<QString(T)>& label,
    const std::function<QString(T)>& name, std::function<void(T)> onPick, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* flow = new QGridLayout(row);
    flow->setContentsMargins(0, 0, 0, 0);
    flow->setSpacing(8);
    auto* group = new QButtonGroup(row);
    // A checked chip cannot be clicked off, so the row keeps one pick; such a click still calls
    // onPick, with the value already chosen.
    group->setExclusive(true);
    int i = 0;
    for (T value : values) {
        auto* chip = new QPushButton(label(value), row);
        chip->setObjectName(name(value));
        chip->setCheckable(true);
        chip->setFixedHeight(36);
        chip->setChecked(value == selected);
        chip->setCursor(Qt::PointingHandCursor);
        chip->setStyleSheet(chipStyle());
        group->addButton(chip);
        QObject::connect(chip, &QPushButton::clicked, row, [onPick, value] { onPick(value); });
        flow->addWidget(chip, i / 3, i % 3);
        ++i;
    }
    return row;
}

// Sort and segment, kept in the sheet until Apply hands both back.
class CustomerFilterSheet : public QWidget {
public:
    // Starts from the screen's present choice. Clicks change only the sheet's own copies, so
    // closing it without Apply leaves the list as it was. The column has to exist before build()
    // fills it.
    CustomerFilterSheet(Logic::Sort sort, Logic::Segment segment, QWidget* parent)
        : QWidget(parent)
        , sort_(sort)
        , segment_(segment)
    {
        setObjectName(QStringLiteral("customerFilterSheet"));
        setAttribute(Qt::WA_StyledBackground);
        setStyleSheet(QStringLiteral("#customerFilterSheet { background: white; }"));
        column_ = new QVBoxLayout(this);
        column_->setContentsMargins(20, 0, 20, 24);
        column_->setSpacing(0);
        build();
    }

private:
    // Also runs after Reset, so it first empties the column. takeAt() hands over the item, but
    // deleting an item leaves its widget alone, so the widget is released separately; spacings
    // have none.
    void build()
    {
        while (QLayoutItem* item = column_->takeAt(0)) {
            if (item->widget())
                item->widget()->deleteLater();
            delete item;
        }
        const bool sw = LocalizationService::isSwahili();
        column_->addWidget(new SheetHandle(this));
        auto* titleRow = new QHBoxLayout;
        titleRow->addWidget(makeTextLabel(tr2("Sort & Filter", "Panga na Chuja"), 20, QFont::Bold,
            QColor::fromRgba(AppColors::navy), this), 1);
        auto* reset = new QPushButton(tr2("Reset", "Futa"), this);
        reset->setObjectName(QStringLiteral("customerFilterResetButton"));
        reset->setProperty("variant", QStringLiteral("text"));
        reset->setCursor(Qt::PointingHandCursor);
        connect(reset, &QPushButton::clicked, this, [this] {
            sort_ = Logic::Sort::nameAz;
            segment_ = Logic::Segment::all;
            // Queued, because build() discards the very button whose click is being handled. With
            // the sheet as context the call is dropped if the sheet is gone by then.
            QMetaObject::invokeMethod(this, [this] { build(); }, Qt::QueuedConnection);
        });
        titleRow->addWidget(reset);
        // The row sits in a widget and not in a nested layout: the clearing loop releases the
        // widgets of the column's own items, so a nested layout would leave its label and button
        // behind.
        auto* titleBox = new QWidget(this);
        titleBox->setLayout(titleRow);
        titleRow->setContentsMargins(0, 0, 0, 0);
        column_->addWidget(titleBox);
        column_->addSpacing(16);
        column_->addWidget(makeTextLabel(tr2("Sort by", "Panga kwa"), 13, QFont::Bold,
            QColor::fromRgba(Logic::Colors::slate), this));
        column_->addSpacing(8);
        column_->addWidget(chipRow<Logic::Sort>(
            Logic::sorts(), sort_, [sw](Logic::Sort s) { return Logic::sortLabel(s, sw); },
            [](Logic::Sort s) { return QStringLiteral("customerSortChip%1").arg(int(s)); },
            [this](Logic::Sort s) { sort_ = s; }, this));
        column_->addSpacing(16);
        column_->addWidget(makeTextLabel(tr2("Segment", "Kundi"), 13, QFont::Bold,
            QColor::fromRgba(Logic::Colors::slate), this));
        column_->addSpacing(8);
        column_->addWidget(chipRow<Logic::Segment>(
            Logic::segments(), segment_, [sw](Logic::Segment s) { return Logic::segmentLabel(s, sw); },
            [](Logic::Segment s) { return QStringLiteral("customerSegmentChip%1").arg(int(s)); },
            [this](Logic::Segment s) { segment_ = s; }, this));
        column_->addSpacing(24);
        auto* apply = new QPushButton(tr2("Apply", "Tumia"), this);
        apply->setObjectName(QStringLiteral("customerFilterApplyButton"));
        apply->setFixedHeight(50);
        apply->setCursor(Qt::PointingHandCursor);
        connect(apply, &QPushButton::clicked, this, [this] {
            // Sort first, then segment, both as numbers: highest balance with VIP is sent as { 2,
            // 1 }. openFilterSheet() reads them by position, so the order must be changed in both
            // places.
            OverlayEntry::closeOf(this, QVariantList { int(sort_), int(segment_) });
        });
        column_->addWidget(apply);
        column_->addStretch(1);
    }

    QVBoxLayout* column_;
    Logic::Sort sort_;
    Logic::Segment segment_;
};

} // namespace

// Builds the widgets first, then listens, then loads. reload() uses the delegates, the skeleton,
// the model and the button corner without null checks, so it must not run before all of them
// exist.
CustomerListScreen::CustomerListScreen(ProviderContainer& container, QWidget* parent)
    : QWidget(parent)
    , container_(container)
{
    setObjectName(QStringLiteral("customerListScreen"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#customerListScreen { background: #F8F9FC; }"));

    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    header_ = new ListScreenHeader({
        .name = QStringLiteral("customer"),
        .title = tr2("Customers", "Wateja"),
        .searchHint = tr2("Search by name, phone, tag…", "Tafuta kwa jina, simu, lebo…"),
        .filterName = tr2("Sort & Filter", "Panga na Chuja"),
    });
    connect(header_, &ListScreenHeader::searchTapped, this, [this] { setSearchOpen(!searchOpen_); });
    connect(header_, &ListScreenHeader::filterTapped, this, [this] { openFilterSheet(); });
    connect(header_, &ListScreenHeader::queryEdited, this, &CustomerListScreen::setQuery);
    column->addWidget(header_);
    column->addSpacing(DarkHeaderShell::pillHang + 8);

    segmentStrip_ = new QWidget(page);
    segmentStrip_->setFixedHeight(36);
    auto* strip = new QHBoxLayout(segmentStrip_);
    strip->setContentsMargins(16, 0, 16, 0);
    auto* chip = new QWidget(segmentStrip_);
    chip->setObjectName(QStringLiteral("customerSegmentChip"));
    chip->setAttribute(Qt::WA_StyledBackground);
    chip->setStyleSheet(QStringLiteral("#customerSegmentChip { background: #0D1B3E; border-radius: 14px; }"));
    auto* chipRowLayout = new QHBoxLayout(chip);
    chipRowLayout->setContentsMargins(12, 4, 6, 4);
    chipRowLayout->setSpacing(4);
    segmentLabel_ = makeTextLabel({}, 12, QFont::DemiBold, QColor::fromRgba(AppColors::white), chip);
    chipRowLayout->addWidget(segmentLabel_);
    auto* clearSegment = new QPushButton(MaterialIcons::icon(QStringLiteral("close"), 14, Qt::white), {}, chip);
    clearSegment->setObjectName(QStringLiteral("customerSegmentClearButton"));
    clearSegment->setAccessibleName(tr2("Clear", "Futa"));
    clearSegment->setFlat(true);
    clearSegment->setCursor(Qt::PointingHandCursor);
    clearSegment->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; padding: 2px; }"));
    connect(clearSegment, &QPushButton::clicked, this, [this] { setFilter(sort_, Logic::Segment::all); });
    chipRowLayout->addWidget(clearSegment);
    strip->addWidget(chip);
    strip->addStretch(1);
    segmentStrip_->hide();
    column->addWidget(segmentStrip_);

    body_ = new QStackedWidget(page);
    const MicrosClock clock = container_.read(syncClockProvider);
    // The clock itself is captured and not its present value, so the model gets the current time
    // whenever it calls the function.
    model_ = new CustomerListModel([clock] { return QDateTime::fromMSecsSinceEpoch(microsToMillis(clock())); }, this);
    list_ = new ResponsiveCardList(body_);
    list_->setObjectName(QStringLiteral("customerListView"));
    list_->setCardDelegate(new CustomerCardDelegate(list_));
    // Kept as a member, as swipe_ is, because reload() gives and takes away the edit and delete
    // actions; the card delegate is not touched again here.
    tiles_ = new PosTileDelegate(list_);
    list_->setTileDelegate(tiles_);
    list_->setBottomSpace(120);
    list_->setMinCardWidth(340);
    list_->setModel(model_);
    swipe_ = new ListSwipeCard(list_);
    list_->onTap = [this](const QModelIndex& index) { openCustomer(ResponsiveCardList::keyOf(index)); };
    new SilentRefresh(list_, [this]() { return triggerSilentSync(this, container_); });
    body_->addWidget(list_);
    emptySlot_ = new QWidget;
    new QVBoxLayout(emptySlot_);
    body_->addWidget(emptySlot_);
    column->addWidget(body_, 1);

    skeleton_ = new SmartSkeleton(CustomerPageSkeleton(), page, this, 250, 180);
    // The page with the floating add button over its lower right corner.
    auto* outer = new QGridLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(skeleton_, 0, 0);
    addButton_ = new QPushButton(MaterialIcons::icon(QStringLiteral("person_add"), 20, QColor::fromRgba(AppColors::navy)),
        tr2("Add Customer", "Ongeza Mteja"));
    addButton_->setObjectName(QStringLiteral("addCustomerButton"));
    addButton_->setMinimumHeight(48);
    addButton_->setCursor(Qt::PointingHandCursor);
    // The same name as in showEvent(), where the tour step names its target.
    PageTour::setTarget(addButton_, QStringLiteral("customers_tour_fab"));
    connect(addButton_, &QPushButton::clicked, this, [this] { AddCustomerDialog::open(this, container_); });
    fabCorner_ = new QWidget(this);
    auto* cornerPad = new QVBoxLayout(fabCorner_);
    cornerPad->setContentsMargins(0, 0, 16, 16);
    cornerPad->addWidget(new NavAwareFab(addButton_));
    // Shares cell 0, 0 with the skeleton, which is what lays it over the page. The button sits in
    // a widget of its own so that reload() can hide it together with its padding.
    outer->addWidget(fabCorner_, 0, 0, Qt::AlignRight | Qt::AlignBottom);

    // The listeners share one reload(), since the view depends on all three: net positions need
    // customers and payables, and what is shown and offered needs the rights. The call after them
    // fills the first view.
    container_.listen(customerListProvider, this, [this](const auto&, const auto&) { reload(); });
    container_.listen(payablesProvider, this, [this](const auto&, const auto&) { reload(); });
    container_.listen(permissionServiceProvider, this, [this](const auto&, const auto&) { reload(); });
    reload();
}

void CustomerListScreen::reload()
{
    const PermissionService rights = container_.read(permissionServiceProvider);
    maySeeBalances_ = rights.canViewDebt();
    const bool mayManage = rights.canManageCustomers();
    // rightsApplied_ forces the first pass through, even when the right equals the initial value
    // of mayManage_. After that the actions are wired again only when the right changes.
    if (mayManage != mayManage_ || !rightsApplied_) {
        mayManage_ = mayManage;
        rightsApplied_ = true;
        // Without the right both stay empty, and assigning them below also removes actions given
        // earlier when the right is withdrawn.
        std::function<void(const QString&)> askDelete, edit;
        if (mayManage) {
            askDelete = [this](const QString& id) { deleteCustomer(id); };
            edit = [this](const QString& id) { editCustomer(id); };
        }
        swipe_->onDelete = askDelete;
        tiles_->actions.onDelete = askDelete;
        swipe_->onEdit = edit;
        tiles_->actions.onEdit = edit;
        fabCorner_->setVisible(mayManage);
    }

    const auto value = container_.read(customerListProvider);
    // While loading or after a failure the list is empty; a failure shows the empty state.
    std::vector<Customer> customers;
    if (value.hasValue())
        customers = *value.value();
    // A failure counts as loaded as well, and nothing here sets the flag back. The first argument
    // below is true only while loading with no value, so a refresh over known customers does not
    // count as a first load.
    if (!value.isLoading())
        loaded_ = true;
    skeleton_->setState(value.isLoading() && !value.hasValue(), loaded_);
    // Payables are totalled with interest up to the sync clock's present time, so the net
    // positions are as of this reload and do not move until the next one.
    logic_.setCustomers(std::move(customers), Logic::payableOwed(container_.read(payablesProvider),
                                                   QDateTime::fromMSecsSinceEpoch(microsToMillis(container_.read(syncClockProvider)()))));
    render();
}

void CustomerListScreen::render()
{
    const bool sw = LocalizationService::isSwahili();
    const Logic::HeaderFigures figures = logic_.headerFigures(maySeeBalances_);
    header_->statsPill()->setStats({
        HeaderPillStat { QStringLiteral("Wateja"), figures.customers.value, QColor::fromRgba(figures.customers.color) },
        HeaderPillStat { QStringLiteral("Inadaiwa"), figures.owed.value, QColor::fromRgba(figures.owed.color) },
        HeaderPillStat { QStringLiteral("Deni"), figures.owing.value, QColor::fromRgba(figures.owing.color) },
    });
    const int filters = Logic::activeFilterCount(segment_, sort_);
    HeaderIconButton* filterButton = header_->filterButton();
    filterButton->setActive(filters > 0);
    switch (logic_.dot(maySeeBalances_, filters)) {
    case Logic::Dot::red: filterButton->setDotColor(QColor::fromRgba(Logic::Colors::red)); break;
    case Logic::Dot::amber: filterButton->setDotColor(QColor::fromRgba(AppColors::primary)); break;
    case Logic::Dot::none: filterButton->setDotColor(std::nullopt); break;
    }
    segmentStrip_->setVisible(segment_ != Logic::Segment::all);
    segmentLabel_->setText(Logic::segmentLabel(segment_, sw));

    // These are positions in logic_.customers() and lose their meaning at the next setCustomers(),
    // so each row takes a copy of its customer and its net position. Copying a customer only
    // shares its record.
    const std::vector<int> shown = logic_.shown(segment_, sort_, query_);
    std::vector<CustomerListModel::Row> rows;
    rows.reserve(shown.size());
    for (int i : shown)
        rows.push_back({ logic_.customers()[size_t(i)], logic_.netPositionOf(i) });
    model_->setMaySeeBalances(maySeeBalances_);
    // Done for an empty result too, so that no earlier rows stay in the model behind the empty
    // state.
    model_->setRows(std::move(rows));
    if (!shown.empty()) {
        body_->setCurrentWidget(list_);
        return;
    }
    const Logic::Empty kind = Logic::emptyKind(query_, segment_);
    // The empty state is rebuilt only when its texts would differ. No results for "ann" in English
    // gives the key "2anne"; the language letter makes a change of language rebuild it too.
    const QString key = QString::number(int(kind)) + query_ + QLatin1Char(sw ? 's' : 'e');
    if (!empty_ || emptyKey_ != key) {
        delete empty_;
        empty_ = new EmptyState(Logic::emptyIcon(kind), Logic::emptyTitle(kind, query_, sw),
            Logic::emptyText(kind, sw), {}, {}, emptySlot_);
        empty_->setObjectName(QStringLiteral("customersEmptyState"));
        emptySlot_->layout()->addWidget(empty_);
        empty_->show();
        emptyKey_ = key;
    }
    body_->setCurrentWidget(emptySlot_);
}

void CustomerListScreen::setQuery(const QString& query)
{
    query_ = query;
    header_->searchField()->setShowClear(!query.isEmpty());
    render();
}

// Sets both before the single render(), so no list is drawn with the new sort and the old segment.
void CustomerListScreen::setFilter(Logic::Sort sort, Logic::Segment segment)
{
    sort_ = sort;
    segment_ = segment;
    render();
}

// Closing also clears the query, since a list still filtered by a hidden field would look
// incomplete. Opening leaves the rows as they are and only moves the focus.
void CustomerListScreen::setSearchOpen(bool open)
{
    searchOpen_ = open;
    header_->setSearchOpen(open);
    if (open) {
        header_->searchField()->setFocus();
        return;
    }
    setQuery(QString());
}

void CustomerListScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A show event comes each time the page returns to view; the flag limits the question to once
    // per screen object.
    if (tourAsked_)
        return;
    tourAsked_ = true;
    TourStep step;
    step.target = QStringLiteral("customers_tour_fab");
    step.title = tr2("Add a Customer", "Ongeza Mteja");
    step.description = tr2("Tap here to save a customer's details and track what they owe.",
        "Bonyeza hapa kuhifadhi taarifa za mteja na kufuatilia madeni yao.");
    PageTour::maybeAutoStart(this, TourKeys::customers, { step });
}

// Searches the whole delivery and not only the rows shown. If the customer has gone since the row
// was drawn, nothing opens.
void CustomerListScreen::editCustomer(const QString& id)
{
    for (const Customer& c : logic_.customers())
        if (c.id() == id) {
            EditCustomerSheet::open(this, container_, c);
            return;
        }
}

void CustomerListScreen::openCustomer(const QString& id)
{
    for (const Customer& c : logic_.customers())
        if (c.id() == id) {
            // The sheet is given the rights as they stand when it opens.
            CustomerInfoSheet::open(this, container_, c, maySeeBalances_, mayManage_);
            return;
        }
}

QCoro::Task<void> CustomerListScreen::openFilterSheet()
{
    // The sheet can stay open for long, and the screen may be destroyed meanwhile; self turns null
    // then, while this would dangle.
    QPointer<CustomerListScreen> self(this);
    const Logic::Sort sort = sort_;
    const Logic::Segment segment = segment_;
    const std::optional<QVariant> result = co_await showAppSheet(this, [sort, segment]() -> QWidget* {
        return new CustomerFilterSheet(sort, segment, nullptr);
    });
    // No result means the sheet was closed without Apply, and the present filter stays.
    if (!self || !result)
        co_return;
    const QVariantList picked = result->toList();
    if (picked.size() == 2)
        self->setFilter(Logic::Sort(picked[0].toInt()), Logic::Segment(picked[1].toInt()));
}

// id is taken by value because the coroutine goes on after its caller has returned, and a
// reference could then point to a string that no longer exists.
QCoro::Task<void> CustomerListScreen::deleteCustomer(QString id)
{
    QPointer<CustomerListScreen> self(this);
    // Found before the first wait: the dialog and, after the removal, the audit entry need it, and
    // by then the list may no longer hold the customer.
    QString name;
    for (const Customer& c : logic_.customers())
        if (c.id() == id)
            name = c.name();
    const bool yes = co_await ConfirmDialog::ask(this, tr2("Delete Customer?", "Futa Mteja?"),
        tr2("Delete ", "Futa ") + QLatin1Char('"') + name + QLatin1Char('"')
            + tr2("? This cannot be undone.", "? Hii haiwezi kutenduliwa."),
        tr2("Cancel", "Ghairi"), tr2("Delete", "Futa"), true);
    if (!self || !yes)
        co_return;
    try {
        // Both pointers are owned by the coroutine, so the two objects last through the wait below
        // even if the container lets go of them.
        const std::shared_ptr<SyncCustomerRepository> repository = container_.read(customerRepositoryProvider);
        const std::shared_ptr<CustomerAuditLogger> audit = container_.read(customerAuditLoggerProvider);
        // Thrown to land in the general catch below, so an absent repository gives the same
        // message as a failed delete.
        if (!repository)
            throw std::runtime_error("no customer repository");
        co_await repository->remove(id);
        // Reached only when remove() has not thrown, so a refused or failed delete is not logged.
        // self is not tested here: the entry is written even if the screen has gone meanwhile.
        if (audit)
            audit->log(QStringLiteral("customer_deleted"), id, name);
    } catch (const WriteRefusedException& refused) {
        // A refusal (one who still owes) says why; trying again cannot help.
        if (self)
            AppNotification::error(self, refused.message());
        co_return;
    } catch (const std::exception&) {
        if (self)
            AppNotification::error(self,
                tr2("Could not delete customer. Please try again.", "Imeshindwa kufuta mteja. Jaribu tena."));
        co_return;
    }
    if (self)
        AppNotification::success(self, tr2("Customer deleted", "Mteja amefutwa"));
}

} // namespace kivora
