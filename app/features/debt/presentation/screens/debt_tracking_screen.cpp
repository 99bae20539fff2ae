/*
 * Builds the debt tracker page: a header with search and filter, two tabs over a stack of two
 * panes, an add button, and a sheet for choosing the sort and aging bucket. A change in the debt
 * list or in the permissions goes through reload(), which hands both open lists to the logic
 * object and then renders; search and filter changes keep the delivery and just render. Rendering
 * turns the logic's indexes into rows for each pane's model. Actions run as coroutines that can
 * outlast the widget, so those that touch it after a wait hold a QPointer and test it first.
 */
#include "features/debt/presentation/screens/debt_tracking_screen.h"

#include "core/services/localization_service.h"
#include "core/session/session_providers.h"
#include "core/state/provider_container.h"
#include "core/sync/sync_providers.h"
#include "features/customer/data/customer_providers.h"
#include "features/debt/data/debt_operations.h"
#include "features/debt/data/debt_providers.h"
#include "features/debt/presentation/screens/add_debt_screen.h"
#include "features/debt/presentation/screens/debt_detail_screen.h"
#include "features/debt/presentation/widgets/debt_card_delegate.h"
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
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>

namespace kivora {

namespace {

using Logic = DebtTrackingLogic;

QString chipStyle()
{
    return QStringLiteral(
        "QPushButton { background: #F1F5F9; color: #0D1B3E; border: 1px solid #E2E8F0; border-radius: 12px;"
        " padding: 0 14px; min-height: 0; font-size: 13px; font-weight: 600; }"
        "QPushButton:checked { background: #0D1B3E; color: white; border-color: #0D1B3E; }"
        "QPushButton:focus { border: 2px solid #1A6E8A; }");
}

// Makes one checkable chip; nothing here makes chips exclusive. The sort chips get that from a
// button group, the bucket chips from being rebuilt after a tap.
QPushButton* chip(const QString& text, const QString& name, bool checked, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setCheckable(true);
    b->setChecked(checked);
    b->setFixedHeight(36);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(chipStyle());
    return b;
}

// Sort and aging bucket, kept in the sheet until Apply hands both back.
class DebtFilterSheet : public QWidget {
public:
    DebtFilterSheet(Logic::Sort sort, QString bucket, QWidget* parent)
        : QWidget(parent)
        , sort_(sort)
        , bucket_(std::move(bucket))
    {
        setObjectName(QStringLiteral("debtFilterSheet"));
        setAttribute(Qt::WA_StyledBackground);
        setStyleSheet(QStringLiteral("#debtFilterSheet { background: white; }"));
        column_ = new QVBoxLayout(this);
        column_->setContentsMargins(20, 0, 20, 24);
        column_->setSpacing(0);
        build();
    }

private:
    // Queued, because build() discards the very chip or button whose click is being handled. The
    // call waits for the event loop, and Qt drops it if the sheet is destroyed before then.
    void rebuildLater()
    {
        QMetaObject::invokeMethod(this, [this] { build(); }, Qt::QueuedConnection);
    }

    void build()
    {
        while (QLayoutItem* item = column_->takeAt(0)) {
            // takeAt() hands over the layout item but leaves its widget a child of the sheet, so
            // both have to be disposed of; spacers have no widget.
            if (item->widget())
                item->widget()->deleteLater();
            delete item;
        }
        const bool sw = LocalizationService::isSwahili();
        column_->addWidget(new SheetHandle(this));
        auto* titleBox = new QWidget(this);
        auto* titleRow = new QHBoxLayout(titleBox);
        titleRow->setContentsMargins(0, 0, 0, 0);
        titleRow->addWidget(makeTextLabel(tr2("Sort & Filter", "Panga na Chuja"), 20, QFont::Bold,
                                QColor::fromRgba(AppColors::navy), titleBox),
            1);
        auto* reset = new QPushButton(tr2("Reset", "Futa"), titleBox);
        reset->setObjectName(QStringLiteral("debtFilterResetButton"));
        reset->setProperty("variant", QStringLiteral("text"));
        reset->setCursor(Qt::PointingHandCursor);
        // Name A to Z with no bucket is the pair filterActive() counts as unfiltered. The page
        // itself changes when Apply is pressed.
        connect(reset, &QPushButton::clicked, this, [this] {
            sort_ = Logic::Sort::nameAz;
            bucket_.clear();
            rebuildLater();
        });
        titleRow->addWidget(reset);
        column_->addWidget(titleBox);
        column_->addSpacing(16);

        column_->addWidget(makeTextLabel(tr2("Sort by", "Panga kwa"), 13, QFont::Bold,
            QColor::fromRgba(Logic::Colors::slate), this));
        column_->addSpacing(8);
        auto* sorts = new QWidget(this);
        auto* sortGrid = new QGridLayout(sorts);
        sortGrid->setContentsMargins(0, 0, 0, 0);
        sortGrid->setSpacing(8);
        // A button group is exclusive by default and unchecks the old chip itself, so a sort tap
        // just stores the value and needs no rebuild.
        auto* sortGroup = new QButtonGroup(sorts);
        int i = 0;
        for (Logic::Sort s : Logic::sorts()) {
            QPushButton* b = chip(Logic::sortLabel(s, sw), QStringLiteral("debtSortChip%1").arg(int(s)), s == sort_, sorts);
            sortGroup->addButton(b);
            connect(b, &QPushButton::clicked, this, [this, s] { sort_ = s; });
            sortGrid->addWidget(b, i / 3, i % 3);
            ++i;
        }
        column_->addWidget(sorts);
        column_->addSpacing(16);

        column_->addWidget(makeTextLabel(tr2("Aging \u2014 Receivables", "Umri wa Madeni"), 13, QFont::Bold,
            QColor::fromRgba(Logic::Colors::slate), this));
        column_->addSpacing(8);
        auto* buckets = new QWidget(this);
        auto* bucketGrid = new QGridLayout(buckets);
        bucketGrid->setContentsMargins(0, 0, 0, 0);
        bucketGrid->setSpacing(8);
        QPushButton* all = chip(tr2("All", "Yote"), QStringLiteral("debtBucketChipAll"), bucket_.isEmpty(), buckets);
        connect(all, &QPushButton::clicked, this, [this] {
            bucket_.clear();
            rebuildLater();
        });
        bucketGrid->addWidget(all, 0, 0);
        // Cell 0 belongs to the chip for all buckets, so the others start at 1. With three to a
        // row, the last of the five has i = 5 and lands in row 1, column 2.
        i = 1;
        for (const QString& key : Logic::bucketKeys()) {
            QPushButton* b = chip(Logic::bucketLabel(key, sw), QStringLiteral("debtBucketChip_") + key, key == bucket_, buckets);
            connect(b, &QPushButton::clicked, this, [this, key] {
                // The chosen bucket tapped again clears it.
                bucket_ = bucket_ == key ? QString() : key;
                rebuildLater();
            });
            bucketGrid->addWidget(b, i / 3, i % 3);
            ++i;
        }
        column_->addWidget(buckets);
        column_->addSpacing(24);

        auto* apply = new QPushButton(tr2("Apply", "Tumia"), this);
        apply->setObjectName(QStringLiteral("debtFilterApplyButton"));
        apply->setFixedHeight(50);
        apply->setCursor(Qt::PointingHandCursor);
        connect(apply, &QPushButton::clicked, this, [this] {
            // openFilterSheet() reads this list by position, the sort as a number and then the
            // bucket, so a change in order or length has to be made in both places.
            OverlayEntry::closeOf(this, QVariantList { int(sort_), bucket_ });
        });
        column_->addWidget(apply);
        column_->addStretch(1);
    }

    QVBoxLayout* column_;
    Logic::Sort sort_;
    QString bucket_;
};

} // namespace

// Builds the widgets first and listens to the providers last, because reload() touches the header,
// both panes, the skeleton and the add button. Anything render() or applyRights() uses has to
// exist before the reload() at the end.
DebtTrackingScreen::DebtTrackingScreen(ProviderContainer& container, QWidget* parent)
    : QWidget(parent)
    , container_(container)
{
    setObjectName(QStringLiteral("debtTrackingScreen"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#debtTrackingScreen { background: #F8F9FC; }"));

    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    header_ = new ListScreenHeader({
        .name = QStringLiteral("debt"),
        .title = tr2("Debt Tracker", "Madeni"),
        .pillLayout = HeaderPillLayout::stretched,
        .searchHint = tr2("Search by name or phone\u2026", "Tafuta kwa jina au simu\u2026"),
        .filterName = tr2("Sort & Filter", "Panga na Chuja"),
    });
    connect(header_, &ListScreenHeader::searchTapped, this, [this] { setSearchOpen(!searchOpen_); });
    connect(header_, &ListScreenHeader::filterTapped, this, [this] { openFilterSheet(); });
    connect(header_, &ListScreenHeader::queryEdited, this, &DebtTrackingScreen::setQuery);
    column->addWidget(header_);
    column->addSpacing(DarkHeaderShell::pillHang + 8);

    tabs_ = new QTabBar(page);
    tabs_->setObjectName(QStringLiteral("debtTabBar"));
    tabs_->setExpanding(true);
    tabs_->setDrawBase(false);
    tabs_->addTab(tr2("Receivables", "Wadai"));
    tabs_->addTab(tr2("Payables", "Madeni"));
    tabs_->setStyleSheet(QStringLiteral(
        "QTabBar::tab { background: transparent; color: #64748B; font-size: 14px; font-weight: 600;"
        " padding: 10px 0; border: none; border-bottom: 2px solid #E2E8F0; }"
        "QTabBar::tab:selected { color: #0D1B3E; border-bottom: 3px solid #F59E0B; }"));
    // Connected after both tabs are in: QTabBar reports a current tab as soon as the first is
    // added, and setTab() would then run before panes_ and addButton_ exist.
    connect(tabs_, &QTabBar::currentChanged, this, [this](int i) { setTab(i == 0 ? Logic::Tab::receivables : Logic::Tab::payables); });
    column->addWidget(tabs_);
    // A clear button over each tab, so that each can be found and pressed by name; the tab
    // bar still paints the tabs and takes the keyboard.
    for (const auto& [name, index] : { std::pair { "receivablesTabButton", 0 }, { "payablesTabButton", 1 } }) {
        auto* b = new QPushButton(tabs_);
        b->setObjectName(QString::fromLatin1(name));
        b->setAccessibleName(tabs_->tabText(index));
        b->setFocusPolicy(Qt::NoFocus);
        b->setCursor(Qt::PointingHandCursor);
        b->setStyleSheet(QStringLiteral("QPushButton, QPushButton:hover, QPushButton:pressed, QPushButton:focus {"
                                       " background: transparent; border: none; min-height: 0; padding: 0; }"));
        connect(b, &QPushButton::clicked, this, [this, index] { tabs_->setCurrentIndex(index); });
        tabButtons_[index] = b;
    }
    // The clear buttons are in no layout, so eventFilter() lays them over their tabs when the bar
    // is shown or resized.
    tabs_->installEventFilter(this);

    chipStrip_ = new QWidget(page);
    chipStrip_->setFixedHeight(40);
    auto* strip = new QHBoxLayout(chipStrip_);
    strip->setContentsMargins(16, 6, 16, 0);
    auto* filterChip = new QWidget(chipStrip_);
    filterChip->setObjectName(QStringLiteral("debtBucketChip"));
    filterChip->setAttribute(Qt::WA_StyledBackground);
    filterChip->setStyleSheet(QStringLiteral("#debtBucketChip { background: #0D1B3E; border-radius: 14px; }"));
    auto* chipRow = new QHBoxLayout(filterChip);
    chipRow->setContentsMargins(12, 4, 6, 4);
    chipRow->setSpacing(4);
    chipLabel_ = makeTextLabel({}, 12, QFont::DemiBold, QColor::fromRgba(AppColors::white), filterChip);
    chipRow->addWidget(chipLabel_);
    auto* clearBucket = new QPushButton(MaterialIcons::icon(QStringLiteral("close"), 14, Qt::white), {}, filterChip);
    clearBucket->setObjectName(QStringLiteral("debtBucketClearButton"));
    clearBucket->setAccessibleName(tr2("Clear", "Futa"));
    clearBucket->setFlat(true);
    clearBucket->setCursor(Qt::PointingHandCursor);
    clearBucket->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; padding: 2px; }"));
    connect(clearBucket, &QPushButton::clicked, this, [this] { setFilter(sort_, QString()); });
    chipRow->addWidget(clearBucket);
    strip->addWidget(filterChip);
    strip->addStretch(1);
    chipStrip_->hide();
    column->addWidget(chipStrip_);

    panes_ = new QStackedWidget(page);
    rec_ = buildPane(Logic::Tab::receivables, panes_);
    pay_ = buildPane(Logic::Tab::payables, panes_);
    // The panes stand in the stack in tab order, receivables 0 and payables 1; setTab() depends on
    // it.
    panes_->addWidget(rec_.stack);
    panes_->addWidget(pay_.stack);
    column->addWidget(panes_, 1);

    skeleton_ = new SmartSkeleton(SliverDebtListSkeleton(), page, this, 250, 180);
    auto* outer = new QGridLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(skeleton_, 0, 0);
    addButton_ = new QPushButton(MaterialIcons::icon(QStringLiteral("add"), 20, QColor::fromRgba(AppColors::navy)),
        tr2("Add Receivable", "Ongeza Dai"));
    addButton_->setObjectName(QStringLiteral("addDebtButton"));
    addButton_->setMinimumHeight(48);
    addButton_->setCursor(Qt::PointingHandCursor);
    PageTour::setTarget(addButton_, QStringLiteral("debt_tour_fab"));
    connect(addButton_, &QPushButton::clicked, this, [this] { openAdd(); });
    fabCorner_ = new QWidget(this);
    auto* cornerPad = new QVBoxLayout(fabCorner_);
    cornerPad->setContentsMargins(0, 0, 16, 16);
    cornerPad->addWidget(new NavAwareFab(addButton_));
    // Shares cell (0, 0) with the skeleton, so the button floats over the corner of the page
    // instead of taking room from the list.
    outer->addWidget(fabCorner_, 0, 0, Qt::AlignRight | Qt::AlignBottom);

    container_.listen(debtListProvider, this, [this](const auto&, const auto&) { reload(); });
    // Rights decide whether the add button is visible and whether rows get a delete callback, so a
    // change in them runs the same pass as a change in debts.
    container_.listen(permissionServiceProvider, this, [this](const auto&, const auto&) { reload(); });
    reload();
}

// Builds one tab's stack: the list, and a slot that renderPane() fills with a message when there
// is nothing to list. Receivables also get a tile delegate; payables have none, hence the null
// check in applyRights().
DebtTrackingScreen::Pane DebtTrackingScreen::buildPane(Logic::Tab tab, QWidget* parent)
{
    const bool receivables = tab == Logic::Tab::receivables;
    Pane pane;
    pane.stack = new QStackedWidget(parent);
    pane.model = new DebtListModel(this);
    pane.list = new ResponsiveCardList(pane.stack);
    pane.list->setObjectName(receivables ? QStringLiteral("debtListView") : QStringLiteral("payableListView"));
    pane.list->setCardDelegate(new DebtCardDelegate);
    if (receivables) {
        pane.tiles = new PosTileDelegate;
        pane.list->setTileDelegate(pane.tiles);
    } else {
        // The groups' headers stand on their own lines: one column of cards at every width.
        pane.list->setWideOverride(false);
        pane.list->setMinCardWidth(100000);
        pane.list->setUniformItemHeights(false);
    }
    pane.list->setBottomSpace(120);
    pane.list->setMinCardWidth(receivables ? 340 : 100000);
    pane.list->setModel(pane.model);
    pane.swipe = new ListSwipeCard(pane.list);
    pane.list->onTap = [this](const QModelIndex& index) {
        // Group headers are rows of the same model, so a tap may land on one; they have no debt to
        // open.
        const QString key = ResponsiveCardList::keyOf(index);
        if (!DebtListModel::isHeaderKey(key))
            openDetail(key);
    };
    new SilentRefresh(pane.list, [this]() { return triggerSilentSync(this, container_); });
    pane.stack->addWidget(pane.list);
    pane.emptySlot = new QWidget;
    new QVBoxLayout(pane.emptySlot);
    pane.stack->addWidget(pane.emptySlot);
    return pane;
}

DebtListModel* DebtTrackingScreen::model(Logic::Tab tab) const
{
    return tab == Logic::Tab::receivables ? rec_.model : pay_.model;
}

ResponsiveCardList* DebtTrackingScreen::listView(Logic::Tab tab) const
{
    return tab == Logic::Tab::receivables ? rec_.list : pay_.list;
}

// Hands the edit and delete callbacks to both panes when the manage right has changed. It returns
// early otherwise, since reload() comes here with each delivery.
void DebtTrackingScreen::applyRights()
{
    const bool mayManage = container_.read(permissionServiceProvider).can(AppPermission::manageDebt);
    // rightsApplied_ lets the first call through even if the right equals the starting value of
    // mayManage_; without it the callbacks would not be set in that case.
    if (mayManage == mayManage_ && rightsApplied_)
        return;
    mayManage_ = mayManage;
    rightsApplied_ = true;
    // Edit opens the detail sheet, where the edit lives.
    std::function<void(const QString&)> askDelete, edit;
    edit = [this](const QString& id) {
        if (!DebtListModel::isHeaderKey(id))
            openDetail(id);
    };
    // Without the right askDelete stays empty, and assigning it below also removes a callback
    // given earlier, when the right was still held.
    if (mayManage)
        askDelete = [this](const QString& id) {
            if (!DebtListModel::isHeaderKey(id))
                deleteDebt(id);
        };
    for (Pane* pane : { &rec_, &pay_ }) {
        pane->swipe->onEdit = edit;
        pane->swipe->onDelete = askDelete;
        if (pane->tiles) {
            pane->tiles->actions.onEdit = edit;
            pane->tiles->actions.onDelete = askDelete;
        }
    }
    fabCorner_->setVisible(mayManage);
}

// The path by which new data enters the page. Rights come first, then the load state, then the
// lists are measured and drawn; setDebts() has to precede render(), which reads its figures and
// indexes.
void DebtTrackingScreen::reload()
{
    applyRights();
    const auto value = container_.read(debtListProvider);
    if (!value.isLoading())
        loaded_ = true;
    // Loading is reported to the skeleton just while there is no value at all; a refresh that
    // still holds the old value does not count.
    skeleton_->setState(value.isLoading() && !value.hasValue(), loaded_);
    // One reading of the sync clock serves both lists, so their days overdue agree. The clock
    // counts microseconds and QDateTime takes milliseconds.
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(microsToMillis(container_.read(syncClockProvider)()));
    logic_.setDebts(container_.read(receivablesProvider), container_.read(payablesProvider), now);
    render();
}

// Redraws the header, the chip strip and both panes from the fields and the last delivery. The
// figures come from the totals of the whole delivery, so a search or bucket leaves them alone.
void DebtTrackingScreen::render(bool reordered)
{
    const bool sw = LocalizationService::isSwahili();
    const Logic::Figures f = logic_.figures();
    header_->statsPill()->setStats({
        HeaderPillStat { tr2("Owed to You", "Unachodai"), f.owedToYou, QColor::fromRgba(Logic::Colors::green) },
        HeaderPillStat { tr2("You Owe", "Unadaiwa"), f.youOwe, QColor::fromRgba(Logic::Colors::red) },
        HeaderPillStat { QStringLiteral("Net"), f.net, QColor::fromRgba(f.netColor) },
    });
    const bool active = Logic::filterActive(bucket_, sort_);
    header_->filterButton()->setActive(active);
    header_->filterButton()->setDotColor(active ? std::optional<QColor>(QColor::fromRgba(AppColors::primary)) : std::nullopt);
    // A sort other than the default lights the filter button, but the strip stands for a bucket.
    // With none set the label becomes empty and the strip is hidden.
    chipStrip_->setVisible(!bucket_.isEmpty());
    chipLabel_->setText(Logic::bucketLabel(bucket_, sw));
    addButton_->setText(tab_ == Logic::Tab::receivables ? tr2("Add Receivable", "Ongeza Dai") : tr2("Add Payable", "Ongeza Deni"));
    // The pane behind is drawn too, so setTab() can switch without rendering.
    renderPane(Logic::Tab::receivables, reordered);
    renderPane(Logic::Tab::payables, reordered);
}

void DebtTrackingScreen::renderPane(Logic::Tab tab, bool reordered)
{
    Pane& pane = tab == Logic::Tab::receivables ? rec_ : pay_;
    const bool sw = LocalizationService::isSwahili();
    const std::vector<int> shown = logic_.shown(tab, query_, bucket_, sort_);
    // The rows refer to items of this delivery, so the shared pointer goes to the model together
    // with them.
    const Logic::Items& items = logic_.sharedItems(tab);
    std::vector<DebtListModel::Row> rows;
    rows.reserve(shown.size() + 3);
    if (tab == Logic::Tab::receivables) {
        for (int i : shown)
            rows.push_back(DebtListModel::Row::debt((*items)[size_t(i)]));
    } else {
        const auto groups = logic_.groups(shown);
        // Array position and enum value are the same number, so g casts back to its group. Two
        // overdue and three upcoming payables give seven rows: a header and two, a header and
        // three, with no header for the empty week.
        for (size_t g = 0; g < groups.size(); ++g) {
            if (groups[g].empty())
                continue;
            rows.push_back(DebtListModel::Row::groupHeader(Logic::Group(g), int(groups[g].size())));
            for (int i : groups[g])
                rows.push_back(DebtListModel::Row::debt((*items)[size_t(i)]));
        }
    }
    if (reordered)
        pane.model->setReordered(items, std::move(rows));
    else
        pane.model->setRows(items, std::move(rows));
    if (!shown.empty()) {
        pane.stack->setCurrentWidget(pane.list);
        return;
    }
    const Logic::Empty kind = Logic::emptyKind(tab, query_);
    // Names what the message depends on: kind, query and language. An unmatched search for ama in
    // English gives 2amae. While the key stays the same, the widget is kept instead of being
    // rebuilt on each render.
    const QString key = QString::number(int(kind)) + query_ + QLatin1Char(sw ? 's' : 'e');
    if (!pane.empty || pane.emptyKey != key) {
        delete pane.empty;
        pane.empty = new EmptyState(Logic::emptyIcon(kind), Logic::emptyTitle(kind, query_, sw),
            Logic::emptyText(kind, sw), {}, {}, pane.emptySlot);
        pane.empty->setObjectName(tab == Logic::Tab::receivables ? QStringLiteral("receivablesEmptyState")
                                                                 : QStringLiteral("payablesEmptyState"));
        pane.emptySlot->layout()->addWidget(pane.empty);
        // A child added to a parent already on screen starts hidden, so it is shown by hand.
        pane.empty->show();
        pane.emptyKey = key;
    }
    pane.stack->setCurrentWidget(pane.emptySlot);
}

void DebtTrackingScreen::setTab(Logic::Tab tab)
{
    tab_ = tab;
    {
        // Setting the index can emit currentChanged, which is connected to this method; blocking
        // the signal keeps it from running again inside itself.
        const QSignalBlocker block(tabs_);
        tabs_->setCurrentIndex(tab == Logic::Tab::receivables ? 0 : 1);
    }
    panes_->setCurrentIndex(tab == Logic::Tab::receivables ? 0 : 1);
    addButton_->setText(tab == Logic::Tab::receivables ? tr2("Add Receivable", "Ongeza Dai") : tr2("Add Payable", "Ongeza Deni"));
}

// The text is kept as typed; shown() trims and lower-cases it. It applies to both tabs, so a
// search survives a change of tab.
void DebtTrackingScreen::setQuery(const QString& query)
{
    query_ = query;
    header_->searchField()->setShowClear(!query.isEmpty());
    render();
}

void DebtTrackingScreen::setFilter(Logic::Sort sort, const QString& bucket)
{
    // A new sort over the same bucket gives the same rows in another order, and the models are
    // told so. A change of bucket may add or drop rows and takes the full path, as does a call
    // that changes nothing.
    const bool reordered = sort != sort_ && bucket == bucket_;
    sort_ = sort;
    bucket_ = bucket;
    render(reordered);
}

void DebtTrackingScreen::setSearchOpen(bool open)
{
    searchOpen_ = open;
    header_->setSearchOpen(open);
    if (open) {
        header_->searchField()->setFocus();
        return;
    }
    // Closing clears the search; otherwise a hidden field would go on filtering the lists.
    setQuery(QString());
}

void DebtTrackingScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (tourAsked_)
        return;
    // Set before the rights are looked at, so the first show decides for good, even if the add
    // button appears later.
    tourAsked_ = true;
    if (!mayManage_)
        return; // no add button, no tour
    TourStep step;
    step.target = QStringLiteral("debt_tour_fab");
    step.title = tr2("Track a Debt", "Fuatilia Deni");
    step.description = tr2("Tap here to log money owed to you, or that you owe.",
        "Bonyeza hapa kurekodi fedha unayodai au unayodaiwa.");
    PageTour::maybeAutoStart(this, TourKeys::debt, { step });
}

bool DebtTrackingScreen::eventFilter(QObject* watched, QEvent* event)
{
    // Tab rectangles follow the bar's width, so the buttons are placed anew on show and resize.
    // The event is passed on, and the bar still handles it.
    if (watched == tabs_ && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
        for (int i = 0; i < 2; ++i)
            tabButtons_[i]->setGeometry(tabs_->tabRect(i));
    return QWidget::eventFilter(watched, event);
}

void DebtTrackingScreen::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) {
        rec_.model->refreshTexts();
        pay_.model->refreshTexts();
    }
}

QCoro::Task<void> DebtTrackingScreen::openFilterSheet()
{
    // The screen may be destroyed while the sheet is open; after the wait it is reached through
    // this pointer, once that has been tested.
    QPointer<DebtTrackingScreen> self(this);
    const Logic::Sort sort = sort_;
    const QString bucket = bucket_;
    const std::optional<QVariant> result = co_await showAppSheet(
        this, [sort, bucket]() -> QWidget* { return new DebtFilterSheet(sort, bucket, nullptr); });
    // No result means the sheet went away without Apply, and the filter stays as it was.
    if (!self || !result)
        co_return;
    const QVariantList picked = result->toList();
    if (picked.size() == 2)
        self->setFilter(Logic::Sort(picked[0].toInt()), picked[1].toString());
}

QCoro::Task<void> DebtTrackingScreen::openAdd()
{
    // A saved debt reaches the lists through the providers.
    co_await AddDebtScreen::open(this, container_, tab_ == Logic::Tab::receivables, std::nullopt);
}

QCoro::Task<void> DebtTrackingScreen::openDetail(QString id)
{
    // The item lies in the current delivery and could dangle after a reload. Its debt is handed on
    // before the coroutine waits, and the pointer is not used again.
    const Logic::Item* item = logic_.find(id);
    if (!item)
        co_return;
    co_await DebtDetailScreen::open(this, container_, item->debt);
}

// Asks, deletes and reports a failure. No row is taken out here: the page follows
// debtListProvider, whose change calls reload(). The id is taken by value because it is needed
// after the dialog, when a caller's string could be gone.
QCoro::Task<void> DebtTrackingScreen::deleteDebt(QString id)
{
    if (deleting_)
        co_return;
    const Logic::Item* item = logic_.find(id);
    if (!item)
        co_return;
    QPointer<DebtTrackingScreen> self(this);
    // Set after the lookup, so an unknown id cannot leave it stuck. It stays on through the dialog
    // and the deletion, and the returns below that find the screen alive clear it again.
    deleting_ = true;
    const bool yes = co_await ConfirmDialog::ask(this, tr2("Delete Entry", "Futa Rekodi"),
        tr2("This cannot be undone. All payment records will also be deleted.",
            "Haiwezi kurejeshwa. Rekodi zote za malipo pia zitafutwa."),
        tr2("Cancel", "Ghairi"), tr2("Delete", "Futa"), true);
    // If the screen closed during the question nothing is deleted, since container_ is reached
    // through the screen.
    if (!self)
        co_return;
    if (!yes) {
        deleting_ = false;
        co_return;
    }
    try {
        DebtDeleteOperation op;
        co_await op.remove(id, container_.read(ledgerContextProvider));
    } catch (const std::exception&) {
        // The deletion can fail after the screen has closed, and then there is nowhere to show the
        // message.
        if (self) {
            self->deleting_ = false;
            AppNotification::error(self,
                tr2("Could not delete entry. Please try again.", "Imeshindwa kufuta rekodi. Jaribu tena."));
        }
        co_return;
    }
    if (self)
        self->deleting_ = false;
}

} // namespace kivora
