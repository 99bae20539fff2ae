/*
 * Shows the stock list with its header figures, search, filters, and ways to add, edit and delete.
 * Provider changes enter through reload, which applies the user's rights and passes the item maps
 * to logic_; search and filter changes only update filter_. Both paths end in render, which
 * redraws header, chips, rows and empty state from logic_ and filter_. Row actions carry a key,
 * which mapOf turns back into the product's map through the rows now in the model. Sheets and
 * queued calls can outlast the screen, so their callbacks check a QPointer first.
 */
#include "features/inventory/presentation/screens/inventory_screen.h"

#include "core/services/localization_service.h"
#include "core/session/session_providers.h"
#include "core/state/provider_container.h"
#include "core/sync/sync_clock.h"
#include "core/sync/sync_providers.h"
#include "features/catalog/presentation/add_product_choice_sheet.h"
#include "features/inventory/data/inventory_providers.h"
#include "features/inventory/presentation/screens/inventory_links.h"
#include "features/inventory/presentation/screens/product_form/product_form_sheet.h"
#include "features/inventory/presentation/widgets/filter_sort_sheet.h"
#include "features/inventory/presentation/widgets/product_detail_sheet.h"
#include "features/inventory/presentation/widgets/product_views.h"
#include "shared/theme/app_theme.h"
#include "shared/widgets/kit/kit_elements.h"
#include "shared/widgets/kit/list_screen_header.h"
#include "shared/widgets/kit/list_swipe_card.h"
#include "shared/widgets/kit/material_icons.h"
#include "shared/widgets/kit/nav_bar_lift.h"
#include "shared/widgets/kit/pos_tile_delegate.h"
#include "shared/widgets/kit/responsive_card_list.h"
#include "shared/widgets/kit/silent_refresh.h"
#include "shared/widgets/skeleton/skeletons.h"
#include "shared/widgets/tour/page_tour.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QApplication>
#include <QVBoxLayout>

namespace kivora {

using S = InventoryStatus;
using Logic = InventoryScreenLogic;

namespace {

// Links the add button, marked with this name in the constructor, to the tour step built in
// showEvent.
const QString tourTarget = QStringLiteral("inventory_tour_fab");

// A pill with its label and a close mark; only the mark acts.
QWidget* filterChip(const QString& label, QRgb colour, const QString& name, std::function<void()> remove, QWidget* parent)
{
    // The name serves as object name, as the id in the style sheet and as the stem of the close
    // button's name, so it must be a valid style sheet id and differ between chips. QColor::name
    // gives #rrggbb, which leaves out the alpha of colour.
    auto* chip = new QWidget(parent);
    chip->setObjectName(name);
    chip->setAttribute(Qt::WA_StyledBackground);
    chip->setStyleSheet(QStringLiteral("#%1 { background: %2; border-radius: 14px; }")
                            .arg(name, QColor::fromRgba(colour).name()));
    auto* row = new QHBoxLayout(chip);
    row->setContentsMargins(12, 4, 6, 4);
    row->setSpacing(4);
    row->addWidget(makeTextLabel(label, 12, QFont::DemiBold, QColor::fromRgba(AppColors::white), chip));
    auto* close = new QPushButton(MaterialIcons::icon(QStringLiteral("close"), 14, Qt::white), {}, chip);
    close->setObjectName(name + QStringLiteral("RemoveButton"));
    close->setAccessibleName(tr2("Remove", "Ondoa") + QLatin1Char(' ') + label);
    close->setFlat(true);
    close->setCursor(Qt::PointingHandCursor);
    close->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; padding: 2px; min-height: 0; }"));
    // The queued call is bound to qApp, not to the chip, so it still runs when the chip has been
    // deleted in between. It also runs when the screen is gone, so remove must check for that
    // itself.
    QObject::connect(close, &QPushButton::clicked, chip, [remove] {
        // The chip goes away with the change: act once the click has returned.
        QMetaObject::invokeMethod(qApp, remove, Qt::QueuedConnection);
    });
    row->addWidget(close);
    return chip;
}

} // namespace

InventoryScreen::InventoryScreen(ProviderContainer& container, QWidget* parent)
    : QWidget(parent)
    , container_(container)
{
    setObjectName(QStringLiteral("inventoryScreen"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#inventoryScreen { background: #F8F9FC; }"));
    const MicrosClock clock = container_.read(syncClockProvider);
    // The clock is read from the container once and kept by value. Rows and logic take the time
    // from now_ in milliseconds, although the clock counts microseconds.
    now_ = [clock] { return microsToMillis(clock()); };

    page_ = new QWidget;
    auto* column = new QVBoxLayout(page_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    header_ = new ListScreenHeader({
        .name = QStringLiteral("inventory"),
        .title = tr2("Inventory", "Bidhaa"),
        .searchHint = tr2("Search products…", "Tafuta bidhaa…"),
        .filterName = tr2("Sort & Filter", "Panga na Chuja"),
    });
    header_->titleLabel()->setObjectName(QStringLiteral("inventoryTitleLabel"));
    connect(header_, &ListScreenHeader::searchTapped, this, [this] { setSearchOpen(!searchOpen_); });
    connect(header_, &ListScreenHeader::filterTapped, this, [this] { openFilterSheet(); });
    connect(header_, &ListScreenHeader::queryEdited, this, &InventoryScreen::setQuery);
    column->addWidget(header_);
    column->addSpacing(DarkHeaderShell::pillHang + 8);

    chipRow_ = new QScrollArea(page_);
    auto* chipScroll = static_cast<QScrollArea*>(chipRow_);
    chipScroll->setObjectName(QStringLiteral("activeFilterRow"));
    chipScroll->setFixedHeight(36);
    chipScroll->setFrameShape(QFrame::NoFrame);
    chipScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    chipScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    chipScroll->setWidgetResizable(true);
    chipScroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    auto* chips = new QWidget;
    chips->setObjectName(QStringLiteral("activeFilterChips"));
    chips->setStyleSheet(QStringLiteral("#activeFilterChips { background: #F8F9FC; }"));
    chipLayout_ = new QHBoxLayout(chips);
    chipLayout_->setContentsMargins(16, 2, 16, 2);
    chipLayout_->setSpacing(8);
    chipScroll->setWidget(chips);
    // Hidden until renderChips finds a filter to show.
    chipRow_->hide();
    column->addWidget(chipRow_);

    // The order of the pages matters: render selects the list as index 0 and the empty or error
    // state as index 1.
    body_ = new QStackedWidget(page_);
    model_ = new InventoryListModel(this);
    list_ = new ResponsiveCardList(body_);
    list_->setObjectName(QStringLiteral("productListView"));
    list_->setCardDelegate(new ProductCardDelegate(list_));
    tiles_ = new PosTileDelegate(list_);
    list_->setTileDelegate(tiles_);
    list_->setBottomSpace(120);
    list_->setModel(model_);
    swipe_ = new ListSwipeCard(list_);
    // Handlers get the row's key rather than its index, since rows may move between a tap and the
    // work it starts.
    list_->onTap = [this](const QModelIndex& index) { openDetail(ResponsiveCardList::keyOf(index)); };
    new SilentRefresh(list_, [this]() { return triggerSilentSync(this, container_); });
    body_->addWidget(list_);
    // The empty and error states sit in a scroll area so a pull still refreshes.
    auto* emptyScroll = new QScrollArea(body_);
    emptyScroll->setObjectName(QStringLiteral("inventoryEmptyScrollArea"));
    emptyScroll->setFrameShape(QFrame::NoFrame);
    emptyScroll->setWidgetResizable(true);
    emptySlot_ = new QWidget;
    emptySlot_->setObjectName(QStringLiteral("inventoryEmptySlot"));
    emptySlot_->setStyleSheet(QStringLiteral("#inventoryEmptySlot { background: #F8F9FC; }"));
    // Installs the layout that render later reaches through emptySlot_->layout().
    new QVBoxLayout(emptySlot_);
    emptyScroll->setWidget(emptySlot_);
    new SilentRefresh(emptyScroll, [this]() { return triggerSilentSync(this, container_); });
    body_->addWidget(emptyScroll);
    column->addWidget(body_, 1);

    // Stands between the page and this widget: reload tells it whether to show the placeholder or
    // page_.
    skeleton_ = new SmartSkeleton(InventoryPageSkeleton(), page_, this, 250, 180);
    auto* outer = new QGridLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(skeleton_, 0, 0);
    addButton_ = new QPushButton(MaterialIcons::icon(QStringLiteral("inventory"), 20, QColor::fromRgba(AppColors::navy)),
        tr2("Add Product", "Ongeza Bidhaa"));
    addButton_->setObjectName(QStringLiteral("addProductButton"));
    addButton_->setMinimumHeight(48);
    addButton_->setCursor(Qt::PointingHandCursor);
    PageTour::setTarget(addButton_, tourTarget);
    connect(addButton_, &QPushButton::clicked, this, [this] { openAdd(); });
    // Shares grid cell 0,0 with the skeleton. Being created later it is stacked above it, so the
    // button floats over the list. Rights hide this corner as a whole, not the button inside it.
    fabCorner_ = new QWidget(this);
    auto* cornerPad = new QVBoxLayout(fabCorner_);
    cornerPad->setContentsMargins(0, 0, 16, 16);
    cornerPad->addWidget(new NavAwareFab(addButton_));
    outer->addWidget(fabCorner_, 0, 0, Qt::AlignRight | Qt::AlignBottom);

    // Comes last because reload touches the header, list, skeleton and button corner, which must
    // all exist by then. The direct call fills the screen from the present state instead of
    // waiting for a change.
    container_.listen(inventoryItemListProvider, this, [this](const auto&, const auto&) { reload(); });
    container_.listen(permissionServiceProvider, this, [this](const auto&, const auto&) { reload(); });
    reload();
}

// Runs for new items as well as for new rights, and reads both afresh from the container, so the
// two listeners can share it.
void InventoryScreen::reload()
{
    const PermissionService rights = container_.read(permissionServiceProvider);
    const bool mayAdd = rights.can(AppPermission::addStock);
    const bool mayEdit = rights.can(AppPermission::editStock);
    const bool mayDelete = rights.can(AppPermission::deleteStock);
    // rightsApplied_ forces the first pass even when the rights equal the members' starting
    // values; otherwise a user without the add right could be left with a visible button. Later
    // deliveries of items with the same rights skip this block.
    if (!rightsApplied_ || mayAdd != mayAdd_ || mayEdit != mayEdit_ || mayDelete != mayDelete_) {
        rightsApplied_ = true;
        mayAdd_ = mayAdd;
        mayEdit_ = mayEdit;
        mayDelete_ = mayDelete;
        // A missing right leaves the function empty, and assigning it takes away a handler set
        // earlier. Swipe card and tiles get the same pair, so list and grid offer the same
        // actions.
        std::function<void(const QString&)> edit, remove;
        if (mayEdit)
            edit = [this](const QString& key) { editProduct(key); };
        if (mayDelete)
            remove = [this](const QString& key) { deleteProduct(key); };
        swipe_->onEdit = edit;
        tiles_->actions.onEdit = edit;
        swipe_->onDelete = remove;
        tiles_->actions.onDelete = remove;
        fabCorner_->setVisible(mayAdd);
    }

    const AsyncValue<QList<QVariantMap>> value = container_.read(inventoryItemListProvider);
    // Stays set once a first answer has come, be it a value or an error.
    if (!value.isLoading())
        loaded_ = true;
    // An error counts as failure only when there is no value to show. If a refresh fails while 40
    // products are still held, the 40 stay on screen.
    failed_ = value.hasError() && !value.hasValue();
    // Likewise, loading brings up the placeholder only without a value, so a refresh does not
    // blank a filled list.
    skeleton_->setState(value.isLoading() && !value.hasValue(), loaded_);
    logic_.setMaps(value.hasValue() ? *value.value() : QList<QVariantMap> {}, now_());
    render();
}

// May be called at any time after construction and asks nothing of the container: it works from
// what reload and the filter setters left behind.
void InventoryScreen::render()
{
    const Logic::Header h = logic_.header();
    // The pill is built anew on each change: most deliveries leave the short figures as they were.
    if (!shownHeader_ || *shownHeader_ != h)
        header_->statsPill()->setStats({
        HeaderPillStat { QStringLiteral("Bidhaa"), h.products.value, QColor::fromRgba(h.products.color) },
        HeaderPillStat { QStringLiteral("Thamani"), h.value.value, QColor::fromRgba(h.value.color) },
        HeaderPillStat { QStringLiteral("Faida"), h.profit.value, QColor::fromRgba(h.profit.color) },
        HeaderPillStat { QStringLiteral("Tahadhari"), h.alerts.value, QColor::fromRgba(h.alerts.color) },
    });
    shownHeader_ = h;
    const int active = filter_.activeCount();
    HeaderIconButton* filterButton = header_->filterButton();
    filterButton->setActive(active > 0);
    // The colour follows from the state of the stock and the number of active filters; nullopt
    // removes the dot's colour.
    switch (logic_.dot(active)) {
    case Logic::Dot::red: filterButton->setDotColor(QColor::fromRgba(S::Colors::red)); break;
    case Logic::Dot::amber: filterButton->setDotColor(QColor::fromRgba(S::Colors::amber)); break;
    case Logic::Dot::none: filterButton->setDotColor(std::nullopt); break;
    }
    renderChips();

    // These are positions in logic_'s products, in display order, so they fit only the logic_ they
    // came from and are handed over together with it. The model is updated even when the empty
    // state follows, because mapOf looks keys up there.
    const std::vector<int> shown = logic_.shown(filter_);
    model_->showRows(logic_, shown, now_());
    if (!shown.empty() && !failed_) {
        body_->setCurrentIndex(0);
        return;
    }
    // Tells "nothing matches" from "nothing in stock". The query is tested besides the filter
    // count, so a search alone is enough.
    const bool filtered = !filter_.query.isEmpty() || active > 0;
    // The digit names the state, with failure ahead of filtering, and the letter the language:
    // "1s" is no match in Swahili, "0e" an empty shelf in English. While the key stays the same,
    // the widget is kept, so typing further letters without a match does not rebuild it.
    const QString key = QString::number(failed_ ? 2 : filtered ? 1 : 0) + (LocalizationService::isSwahili() ? u's' : u'e');
    if (!empty_ || emptyKey_ != key) {
        // On the first pass empty_ is null and the delete does nothing.
        delete empty_;
        if (failed_)
            empty_ = new EmptyState(QStringLiteral("wifi_off"), tr2("Could not load inventory", "Imeshindikana kupakia stoo"),
                tr2("Check your connection and try again.", "Angalia muunganiko wako na ujaribu tena."),
                tr2("Try again", "Jaribu tena"), [this] { container_.invalidate(inventoryItemListProvider); }, emptySlot_);
        else if (filtered)
            empty_ = new EmptyState(QStringLiteral("search_off"), tr2("No matches found", "Hakuna inayolingana"),
                tr2("Try a different search or remove a filter.", "Jaribu utafutaji tofauti au ondoa kichujio."), {}, {},
                emptySlot_);
        else
            empty_ = new EmptyState(QStringLiteral("inventory_2"), tr2("Your shelves are empty", "Rafu zako ziko tupu"),
                tr2("Tap \"Add Product\" to add your first product.",
                    "Bonyeza \"Ongeza Bidhaa\" kuongeza bidhaa yako ya kwanza."),
                {}, {}, emptySlot_);
        empty_->setObjectName(QStringLiteral("inventoryEmptyState"));
        // A child added to a parent that is already visible stays hidden until it is shown, hence
        // the show call.
        emptySlot_->layout()->addWidget(empty_);
        empty_->show();
        emptyKey_ = key;
    }
    body_->setCurrentIndex(1);
}

void InventoryScreen::renderChips()
{
    // takeAt hands over the layout item but not its widget, so each is disposed of separately. The
    // stretch at the end has no widget, which the check allows for.
    while (QLayoutItem* item = chipLayout_->takeAt(0)) {
        if (item->widget())
            item->widget()->deleteLater();
        delete item;
    }
    QWidget* holder = chipLayout_->parentWidget();
    QPointer<InventoryScreen> self(this);
    // Each type gets its own chip, and closing it drops that type alone: from two types, one
    // remains. The set is copied before the erase because setFilter replaces all four values at
    // once, with the others passed back unchanged.
    for (ProductType t : filter_.types)
        chipLayout_->addWidget(filterChip(S::typeName(t), S::Colors::navy, QStringLiteral("typeFilterChip%1").arg(int(t)),
            [self, t] {
                if (!self)
                    return;
                ProductTypes next = self->filter_.types;
                next.erase(t);
                self->setFilter(self->filter_.sort, next, self->filter_.health, self->filter_.expiry);
            },
            holder));
    // 0 means no health filter, so closing the chip passes 0 in that place.
    if (filter_.health > 0)
        chipLayout_->addWidget(filterChip(S::healthLabel(filter_.health), S::Colors::navy, QStringLiteral("healthFilterChip"),
            [self] {
                if (self)
                    self->setFilter(self->filter_.sort, self->filter_.types, 0, self->filter_.expiry);
            },
            holder));
    // As with health, 0 means off. Value 1 gets an amber chip, higher ones a red chip.
    if (filter_.expiry > 0)
        chipLayout_->addWidget(filterChip(S::expiryFilterLabel(filter_.expiry),
            filter_.expiry == 1 ? S::Colors::amber : S::Colors::red, QStringLiteral("expiryFilterChip"),
            [self] {
                if (self)
                    self->setFilter(self->filter_.sort, self->filter_.types, self->filter_.health, 0);
            },
            holder));
    // Takes up the spare width so the chips stay at the left at their own size.
    chipLayout_->addStretch(1);
    // Sort order and search text have no chip, so they do not bring up the row.
    chipRow_->setVisible(!filter_.types.empty() || filter_.health > 0 || filter_.expiry > 0);
}

// Leaves sort and filters as they are, so a search narrows what the filters let through.
void InventoryScreen::setQuery(const QString& query)
{
    filter_.query = query;
    header_->searchField()->setShowClear(!query.isEmpty());
    render();
}

// The counterpart of setQuery: replaces sort and filters together, keeps the query and renders
// once for all four. Callers must pass the current value for whatever should stay.
void InventoryScreen::setFilter(SortOption sort, ProductTypes types, int health, int expiry)
{
    filter_.sort = sort;
    filter_.types = std::move(types);
    filter_.health = health;
    filter_.expiry = expiry;
    render();
}

void InventoryScreen::setSearchOpen(bool open)
{
    searchOpen_ = open;
    header_->setSearchOpen(open);
    if (open) {
        // The field slides in: it takes the focus once it is shown.
        focusSearchWhenShown(8);
        return;
    }
    // Closing the search drops the query, so no hidden text goes on filtering the list.
    setQuery(QString());
}

// Called with 8, it tries at once and then eight times more at 40 ms intervals, about 320 ms in
// all. Closing the search ends the chain at its next turn, and the timer is bound to this screen,
// so it does not fire after the screen is destroyed.
void InventoryScreen::focusSearchWhenShown(int tries)
{
    // The header hides the field during the first frames of its slide, which drops the
    // focus: take it again until the slide is over, unless the user went elsewhere.
    if (!searchOpen_)
        return;
    QWidget* focused = QApplication::focusWidget();
    HeaderSearchField* field = header_->searchField();
    // Focus is taken from nobody, from the list, or from the search button that opened the field.
    // Focus on any other widget means the user has moved on.
    if (field->isVisible() && (!focused || focused == list_ || focused == header_->searchButton() || focused == field))
        field->setFocus();
    if (tries > 0)
        QTimer::singleShot(40, this, [this, tries] { focusSearchWhenShown(tries - 1); });
}

void InventoryScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (tourAsked_)
        return;
    // Set before the rights are looked at, so the question is settled at the first show: a screen
    // first shown without the add right does not ask again when the right arrives later.
    tourAsked_ = true;
    // Without the add button there is nothing to point at.
    if (!mayAdd_)
        return;
    TourStep step;
    step.target = tourTarget;
    step.title = tr2("Add Stock", "Ongeza Bidhaa");
    step.description = tr2("Tap here to add a product or service to sell.", "Bonyeza hapa kuongeza bidhaa au huduma ya kuuza.");
    PageTour::maybeAutoStart(this, TourKeys::inventory, { step });
}

// Finds products among the rows now shown; an unknown key gives null. The pointer leads into the
// data behind those rows, so use it at once and look the key up again after a render.
const QVariantMap* InventoryScreen::mapOf(const QString& key) const
{
    const int row = model_->rowOf(key);
    if (row >= 0)
        return &model_->rowAt(row).product->map;
    return nullptr;
}

// Both choices come back as callbacks, possibly after the screen has been closed, so each tests
// self before using it.
void InventoryScreen::openAdd()
{
    QPointer<InventoryScreen> self(this);
    AddProductChoiceSheet::open(
        this,
        [self] {
            if (self)
                self->openNewProduct();
        },
        [self] {
            if (self)
                self->openReturnPicker();
        });
}

void InventoryScreen::openNewProduct()
{
    // Without arguments the form starts a new product; editProduct passes the item and its id.
    ProductFormSheet::open(this, container_);
}

// When no link was installed, returnSale is empty and the task ends without doing anything.
QCoro::Task<void> InventoryScreen::openReturnPicker()
{
    // The stock page needs nothing back from the return.
    if (const auto& returnSale = InventoryLinks::installed().returnSale)
        co_await returnSale(this, container_);
}

// A key whose row has gone in the meantime opens nothing; editProduct and deleteProduct treat it
// the same way.
void InventoryScreen::openDetail(const QString& key)
{
    if (const QVariantMap* map = mapOf(key))
        ProductDetailSheet::open(this, container_, *map);
}

void InventoryScreen::editProduct(const QString& key)
{
    const QVariantMap* map = mapOf(key);
    if (!map)
        return;
    ProductFormArgs args;
    args.item = *map;
    // The id comes from the map's own "id" entry, not from the row key. Without that entry it is
    // an empty string.
    args.itemId = map->value(QStringLiteral("id")).toString();
    ProductFormSheet::open(this, container_, args);
}

// The key is taken by value so that it lives in the coroutine and does not depend on the caller's
// string.
QCoro::Task<void> InventoryScreen::deleteProduct(QString key)
{
    const QVariantMap* map = mapOf(key);
    if (!map)
        co_return;
    co_await confirmDeleteProduct(this, container_, *map);
}

QCoro::Task<void> InventoryScreen::openFilterSheet()
{
    QPointer<InventoryScreen> self(this);
    // The sheet works on a draft made from the current filter. Closing it without applying gives
    // no value, and filter_ stays untouched.
    const std::optional<FilterSortDraft> applied
        = co_await FilterSortSheet::open(this, FilterSortDraft::of(filter_), logic_.counts());
    // The screen may have been destroyed during the wait, so everything after it goes through self
    // instead of this. The query is not part of what is applied, so a search in progress survives.
    if (!self || !applied)
        co_return;
    self->setFilter(applied->sort, applied->types, applied->health, applied->expiry);
}

} // namespace kivora
