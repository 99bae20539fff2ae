/*
 * Shows the expenses of the selected month with header figures, category pills and a swipeable
 * list, and starts adding, editing and deleting. The constructor builds the widgets once; after
 * that render() is the one place that fills them, reading the providers afresh whenever a
 * listener, a filter tap or the closed category manager calls it. render() remembers the month and
 * filter it last drew so that it can skip unchanged work. The actions are coroutines that look an
 * expense up by id, wait for a dialog or sheet, and check that the screen still exists before
 * going on.
 */
#include "features/finance/presentation/screens/expense_list_screen.h"

#include "core/services/localization_service.h"
#include "core/state/provider_container.h"
#include "core/sync/sync_providers.h"
#include "features/finance/data/expense_categories.h"
#include "core/session/session_providers.h"
#include "features/finance/data/expense_money.h"
#include "features/finance/data/finance_providers.h"
#include "features/finance/presentation/expense_category_style.h"
#include "features/finance/presentation/screens/add_expense_screen.h"
#include "features/finance/presentation/screens/expense_detail_screen.h"
#include "features/finance/presentation/screens/expense_list_logic.h"
#include "features/finance/presentation/widgets/category_pill_delegate.h"
#include "features/finance/presentation/widgets/expense_row_delegate.h"
#include "features/finance/presentation/widgets/manage_expense_categories_sheet.h"
#include "shared/theme/app_scroll_behavior.h"
#include "shared/theme/app_theme.h"
#include "shared/widgets/kit/confirm_dialog.h"
#include "shared/widgets/kit/kit_elements.h"
#include "shared/widgets/kit/list_screen_header.h"
#include "shared/widgets/kit/list_swipe_card.h"
#include "shared/widgets/kit/material_icons.h"
#include "shared/widgets/kit/nav_bar_lift.h"
#include "shared/widgets/kit/responsive_card_list.h"
#include "shared/widgets/kit/silent_refresh.h"
#include "shared/widgets/overlay/app_sheet.h"
#include "shared/widgets/skeleton/skeletons.h"
#include "shared/widgets/toast/app_notification.h"
#include "shared/widgets/tour/page_tour.h"

#include <QDateTime>
#include <QGridLayout>
#include <QPushButton>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QListView>
#include <QStackedWidget>
#include <QThreadPool>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace kivora {

namespace {

constexpr QRgb kTeal = 0xFF1A6E8A;

// Gives the icon a picture for each state: full white when enabled and 35 % white when disabled.
// Without the second one Qt would derive its own greyed version. render() switches the next arrow
// between them with setEnabled().
QToolButton* monthArrow(const QString& icon, const QString& name, const QString& accessible, QWidget* parent)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setAccessibleName(accessible);
    QIcon glyph;
    glyph.addPixmap(MaterialIcons::pixmap(icon, 22, QColor::fromRgba(AppColors::white)), QIcon::Normal);
    QColor dimmed = QColor::fromRgba(AppColors::white);
    dimmed.setAlphaF(0.35);
    glyph.addPixmap(MaterialIcons::pixmap(icon, 22, dimmed), QIcon::Disabled);
    b->setIcon(glyph);
    b->setIconSize(QSize(22, 22));
    b->setAutoRaise(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 4px; }"));
    return b;
}

} // namespace

ExpenseListScreen::ExpenseListScreen(ProviderContainer& container, QWidget* parent)
    : QWidget(parent)
    , container_(container)
{
    setObjectName(QStringLiteral("expenseListScreen"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#expenseListScreen { background: #F8F9FC; }"));

    // The page has no parent yet; it is handed to the skeleton further down, which shows it once
    // the first month is there.
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* monthRow = new QWidget;
    auto* months = new QHBoxLayout(monthRow);
    months->setContentsMargins(0, 0, 0, 0);
    months->setSpacing(2);
    prev_ = monthArrow(QStringLiteral("chevron_left"), QStringLiteral("previousMonthButton"),
        tr2("Previous month", "Mwezi uliopita"), monthRow);
    next_ = monthArrow(QStringLiteral("chevron_right"), QStringLiteral("nextMonthButton"),
        tr2("Next month", "Mwezi ujao"), monthRow);
    monthLabel_ = makeTextLabel({}, 14, QFont::DemiBold, QColor::fromRgba(AppColors::white), monthRow);
    monthLabel_->setObjectName(QStringLiteral("expenseMonthLabel"));
    connect(prev_, &QToolButton::clicked, this, &ExpenseListScreen::prevMonth);
    connect(next_, &QToolButton::clicked, this, &ExpenseListScreen::nextMonth);
    months->addWidget(prev_);
    months->addWidget(monthLabel_);
    months->addWidget(next_);
    auto* header = new ListScreenHeader({
        .name = QStringLiteral("expense"),
        .title = tr2("Expenses", "Matumizi"),
        .trailing = monthRow,
    });
    stats_ = header->statsPill();
    column->addWidget(header);
    column->addSpacing(DarkHeaderShell::pillHang + 4);

    pills_ = new CategoryPillModel(this);
    pillView_ = new QListView(page);
    pillView_->setObjectName(QStringLiteral("expenseCategoryPillView"));
    pillView_->setFlow(QListView::LeftToRight);
    pillView_->setWrapping(false);
    pillView_->setFrameShape(QFrame::NoFrame);
    pillView_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    pillView_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    pillView_->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    pillView_->setSelectionMode(QAbstractItemView::NoSelection);
    // The strip is one row of pills, so its height is fixed; the spare height of the page goes to
    // the body, which is added with a stretch.
    pillView_->setFixedHeight(CategoryPillDelegate::pillHeight + 14);
    pillView_->setStyleSheet(QStringLiteral("QListView { background: transparent; padding: 0 12px; }"));
    pillView_->setModel(pills_);
    pillView_->setItemDelegate(new CategoryPillDelegate(pillView_));
    AppScrollBehavior::apply(pillView_);
    // The manage and "all" pills stand for no category, so they are tested first and the id is
    // read only for the rest.
    const auto pillTapped = [this](const QModelIndex& index) {
        if (index.data(CategoryPillModel::isManageRole).toBool())
            openCategoryManager();
        else if (index.data(CategoryPillModel::isAllRole).toBool())
            tapCategory(std::nullopt);
        else
            tapCategory(index.data(CategoryPillModel::idRole).toString());
    };
    connect(pillView_, &QListView::clicked, this, pillTapped);
    connect(pillView_, &QListView::activated, this, pillTapped);
    column->addWidget(pillView_);
    auto* divider = new QWidget(page);
    divider->setFixedHeight(1);
    divider->setAttribute(Qt::WA_StyledBackground);
    divider->setStyleSheet(QStringLiteral("background: #E2E8F0;"));
    column->addWidget(divider);

    body_ = new QStackedWidget(page);
    model_ = new ExpenseListModel(this);
    list_ = new ResponsiveCardList(body_);
    list_->setObjectName(QStringLiteral("expenseListView"));
    list_->setWideOverride(false); // cards only: expenses have no tiles
    list_->setCardDelegate(new ExpenseRowDelegate);
    list_->setBottomSpace(104);
    list_->setModel(model_);
    // The id is passed on, not the index, because rows can be replaced at any render. openDetail()
    // looks the expense up again.
    list_->onTap = [this](const QModelIndex& index) {
        openDetail(index.data(ExpenseListModel::idRole).toString());
    };
    auto* swipe = new ListSwipeCard(list_);
    swipe->onEdit = [this](const QString& id) { openAdd(id); };
    swipe->onDelete = [this](const QString& id) { deleteExpense(id); };
    new SilentRefresh(list_, [this]() { return triggerSilentSync(this, container_); });
    body_->addWidget(list_);
    emptySlot_ = new QWidget;
    // Constructed with the slot as parent, the layout installs itself there; render() later
    // reaches it through emptySlot_->layout().
    new QVBoxLayout(emptySlot_);
    body_->addWidget(emptySlot_);
    column->addWidget(body_, 1);

    skeleton_ = new SmartSkeleton(ExpensePageSkeleton(), page, this, 250, 180);
    // The page with the floating add button over its lower right corner.
    auto* outer = new QGridLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(skeleton_, 0, 0);
    auto* add = new QPushButton(MaterialIcons::icon(QStringLiteral("receipt_long"), 20, QColor::fromRgba(AppColors::navy)),
        tr2("Add Expense", "Ongeza Matumizi"));
    add->setObjectName(QStringLiteral("addExpenseButton"));
    add->setMinimumHeight(48);
    add->setCursor(Qt::PointingHandCursor);
    // The name must be the same as step.target in showEvent(), or the tour has no button to point
    // at.
    PageTour::setTarget(add, QStringLiteral("expenses_tour_fab"));
    connect(add, &QPushButton::clicked, this, [this] { openAdd(); });
    auto* corner = new QWidget(this);
    auto* cornerPad = new QVBoxLayout(corner);
    cornerPad->setContentsMargins(0, 0, 16, 16);
    cornerPad->addWidget(new NavAwareFab(add));
    // Skeleton and corner share one grid cell, so they overlap. The alignment keeps the corner at
    // its own size; without it the corner would fill the cell and take the taps meant for the
    // list.
    outer->addWidget(corner, 0, 0, Qt::AlignRight | Qt::AlignBottom);

    container_.listen(expensesByMonthProvider, this, [this](const auto&, const auto&) { render(); });
    // Its loading state ends the placeholder: a month with no expenses delivers an empty list,
    // which leaves the month's list unchanged and would never end it.
    container_.listen(expenseMonthWindowProvider, this, [this](const auto& before, const auto& after) {
        // There is no earlier state on the first report, so that one renders. A change of the
        // value alone needs nothing here, as the listener on the month's expenses covers it.
        if (!before || before->isLoading() != after.isLoading() || before->hasError() != after.hasError())
            render();
    });
    container_.listen(selectedMonthProvider, this, [this](const auto&, const auto&) { render(); });
    container_.listen(expenseCategoryListProvider, this, [this](const auto&, const auto&) { render(); });
    // The first fill. It has to come last, since render() uses every widget and model made above.
    render();
}

QList<ExpenseCategory> ExpenseListScreen::listedCategories() const
{
    return listedExpenseCategories(container_.read(expenseCategoryListProvider));
}

// The flag keeps a second tap from opening another sheet while one is open. It is released only
// after the wait, and only if the screen is still there to hold it.
QCoro::Task<void> ExpenseListScreen::openCategoryManager()
{
    if (managing_)
        co_return;
    managing_ = true;
    QPointer<ExpenseListScreen> self(this);
    co_await ManageExpenseCategoriesSheet::open(this, container_);
    if (!self)
        co_return;
    managing_ = false;
    render(); // a filter whose type went is cleared
}

// Can be called at any time and as often as needed: it reads all its input itself. The order
// matters, as the filter is checked against the categories before the pills and rows use it, and
// the rows are set before their count decides between list and empty state.
void ExpenseListScreen::render()
{
    const QDate month = container_.read(selectedMonthProvider);
    const MicrosClock clock = container_.read(syncClockProvider);
    // Today comes from the sync clock, which counts microseconds, and is turned into a local date.
    // The label and arrow are set before the early return below, so they follow a tap at once
    // while the rows wait for the new month.
    const QDate today = QDateTime::fromMSecsSinceEpoch(microsToMillis(clock())).date();
    monthLabel_->setText(ExpenseListLogic::monthLabel(month));
    next_->setEnabled(ExpenseListLogic::nextAllowed(month, today));

    const auto window = container_.read(expenseMonthWindowProvider);
    // Another month being read: the last one stays on screen until it is there.
    if (loaded_ && window.isLoading())
        return;
    // Set by the first value or error and not cleared again, so the skeleton belongs to the first
    // load only. While that load runs the skeleton gets (true, false), afterwards (false, true).
    // An error counts too, or the placeholder would stay for good.
    if (window.hasValue() || window.hasError())
        loaded_ = true;
    skeleton_->setState(!loaded_ && window.isLoading(), loaded_);

    const std::vector<Expense> monthList = container_.read(expensesByMonthProvider);
    // The sizes are compared first because std::equal walks the first range and would otherwise
    // run past the end of a shorter second one. Nothing has been drawn on the first call, so that
    // counts as a new month.
    const bool sameMonth = renderedMonth_ && renderedMonth_->size() == monthList.size()
        && std::equal(monthList.begin(), monthList.end(), renderedMonth_->begin(),
            [](const Expense& a, const Expense& b) { return a.isSameValue(b); });
    // Totals are worked out again only for changed expenses; a filter tap or a category change
    // reuses them.
    if (!sameMonth)
        renderedStats_ = ExpenseListLogic::stats(monthList);
    const ExpenseListLogic::Stats& stats = renderedStats_;
    stats_->setStats({
        HeaderPillStat { tr2("Spent", "Imetumika"), QStringLiteral("TZS ") + ExpenseListLogic::fmtShort(stats.spent),
            QColor::fromRgba(AppColors::error) },
        HeaderPillStat { tr2("Entries", "Rekodi"), QString::number(stats.entries), QColor::fromRgba(AppColors::navy) },
        HeaderPillStat { tr2("Receipts", "Risiti"), QString::number(stats.receipts), QColor::fromRgba(kTeal) },
    });

    const QList<ExpenseCategory> categories = listedCategories();
    // Clears the filter when its category is no longer listed, before the pills and the rows are
    // given it.
    filter_ = ExpenseListLogic::keptFilter(filter_, categories);
    pills_->setCategories(categories);
    pills_->setFilter(filter_);
    model_->setCategories(categories);

    // The rows depend only on the month and the filter, so any other reason to render leaves the
    // model's rows alone. renderedFilter_ records what the rows were made with.
    if (!sameMonth || renderedFilter_ != filter_) {
        model_->setRows(ExpenseListLogic::shown(monthList, filter_));
        renderedFilter_ = filter_;
    }
    if (!sameMonth) {
        // Up to 256 expenses are simply freed by the assignment below. A larger month is moved out
        // first, which costs no copying, and the shared pointer lets the timer and the worker hold
        // the same vector.
        if (renderedMonth_ && renderedMonth_->size() > 256) {
            // Once the providers drop theirs in this turn, the month left behind holds the
            // last copies of its records: its thousands of texts are freed on a worker after
            // this frame instead of in it.
            auto last = std::make_shared<std::vector<Expense>>(std::move(*renderedMonth_));
            QTimer::singleShot(0, this, [last] { QThreadPool::globalInstance()->start([last] { last->clear(); }); });
        }
        renderedMonth_ = monthList;
    }
    // Counts the rows after filtering, so a month with expenses can still show the empty state
    // when none has the chosen category.
    if (model_->rowCount() > 0) {
        body_->setCurrentWidget(list_);
        return;
    }
    std::optional<QString> label;
    if (filter_)
        label = ExpenseCategoryStyle::label(ExpenseListLogic::categoryFor(*filter_, categories));
    const QString key = label.value_or(QString());
    // The empty state is rebuilt only when its label changes, which includes a renamed category.
    // Without a filter the key is an empty string, so the null check is what makes the first one
    // appear.
    if (!empty_ || emptyKey_ != key) {
        delete empty_;
        empty_ = new EmptyState(QStringLiteral("receipt_long"),
            ExpenseListLogic::emptyTitle(label, LocalizationService::isSwahili()),
            ExpenseListLogic::emptyText(LocalizationService::isSwahili()), {}, {}, emptySlot_);
        empty_->setObjectName(QStringLiteral("expenseEmptyState"));
        emptySlot_->layout()->addWidget(empty_);
        emptyKey_ = key;
    }
    body_->setCurrentWidget(emptySlot_);
}

// Only the provider is changed here; its listener then calls render().
void ExpenseListScreen::prevMonth()
{
    selectedMonthProvider.notifier(container_).prev();
}

// The limit at the current month is not checked here: it rests on render() disabling the arrow.
void ExpenseListScreen::nextMonth()
{
    selectedMonthProvider.notifier(container_).next();
}

// Tapping the active category again turns the filter off. With "fuel" active, "fuel" gives no
// filter and "rent" gives "rent"; the "all" pill passes no id and always clears it.
void ExpenseListScreen::tapCategory(const std::optional<QString>& id)
{
    filter_ = (id && filter_ != id) ? id : std::nullopt;
    render();
}

// The id is taken by value because the coroutine goes on after the swipe callback, and the string
// it referred to, may be gone. The model is not touched here; the row goes when the month's
// provider reports the change.
QCoro::Task<void> ExpenseListScreen::deleteExpense(QString id)
{
    if (deleting_)
        co_return;
    QPointer<ExpenseListScreen> self(this);
    // Blocks a second delete while the question or the removal is pending, whichever row it is
    // for. Both the declined path and the finished attempt clear it.
    deleting_ = true;
    const bool yes = co_await ConfirmDialog::ask(this, tr2("Delete Expense?", "Futa Gharama?"),
        tr2("This cannot be undone.", "Hii haiwezi kutenduliwa."), tr2("Cancel", "Ghairi"),
        tr2("Delete", "Futa"), true);
    if (!self)
        co_return;
    if (!yes) {
        deleting_ = false;
        co_return;
    }
    bool done = false;
    QString refused;
    try {
        const auto repo = container_.read(expenseRepositoryProvider);
        if (repo) {
            co_await repo->remove(id, container_.read(currentUserIdProvider).value_or(QString()));
            // Only a completed remove() gets here, so a missing repository is reported as a
            // failure too.
            done = true;
        }
    } catch (const ExpenseMoneyRefused& e) {
        refused = QString::fromStdString(e.what());
    } catch (const std::exception&) {
        done = false; // the expense stays; the toast says so
    }
    if (!self)
        co_return;
    deleting_ = false;
    if (done)
        AppNotification::success(this, tr2("Expense deleted", "Gharama imefutwa"));
    else
        AppNotification::error(this,
            refused.isEmpty() ? tr2("Could not delete. Try again.", "Imeshindikana kufuta. Jaribu tena.") : refused);
}

QCoro::Task<void> ExpenseListScreen::openDetail(QString id)
{
    const Expense* found = model_->find(id);
    if (!found)
        co_return;
    // find() returns a pointer into the model, and a render during the wait can replace the rows.
    // The copy stays valid, and the builder below captures it and the container rather than this
    // screen.
    const Expense expense = *found;
    ProviderContainer* container = &container_;
    QPointer<ExpenseListScreen> self(this);
    const std::optional<QVariant> result = co_await showAppSheet(this, [container, expense]() -> QWidget* {
        return new ExpenseDetailScreen(*container, expense);
    });
    // An edit saved from the detail sheet hands its result on.
    if (self && result && result->typeId() == QMetaType::QVariantMap && result->toMap().contains(QStringLiteral("saved")))
        self->afterSave(result->toMap());
}

// Without an id the form opens for a new expense; with one it opens to edit that expense. An id no
// longer among the rows shown ends it before the form opens.
QCoro::Task<void> ExpenseListScreen::openAdd(std::optional<QString> id)
{
    std::optional<Expense> editing;
    if (id) {
        const Expense* found = model_->find(*id);
        if (!found)
            co_return;
        // Copied before the wait for the same reason as in openDetail().
        editing = *found;
    }
    QPointer<ExpenseListScreen> self(this);
    const std::optional<QVariantMap> result = co_await AddExpenseScreen::open(this, container_, editing);
    if (self)
        self->afterSave(result);
}

// Speaks up only when both flags are true, that is when a balance was recorded along with the
// expense. A dismissed form gives no result, and a plain save passes without a message here.
void ExpenseListScreen::afterSave(const std::optional<QVariantMap>& result)
{
    if (result && result->value(QStringLiteral("saved")).toBool()
        && result->value(QStringLiteral("creditRecorded")).toBool()) {
        AppNotification::info(this,
            tr2("Expense saved \u2013 balance recorded in Payables", "Gharama imehifadhiwa \u2013 salio limerekodiwa kwenye Madeni"),
            std::nullopt, QStringLiteral("check_circle"));
    }
}

// Runs each time the screen is shown, so the flag limits the request to once for this instance. It
// waits for the show event because the tour points at a button that has to be on screen;
// maybeAutoStart() decides whether it really starts.
void ExpenseListScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (tourAsked_)
        return;
    tourAsked_ = true;
    TourStep step;
    step.target = QStringLiteral("expenses_tour_fab");
    step.title = tr2("Log an Expense", "Rekodi Matumizi");
    step.description = tr2("Tap here to record what you spend \u2014 it keeps your profit accurate.",
        "Bonyeza hapa kurekodi unachotumia \u2014 huweka faida yako sahihi.");
    PageTour::maybeAutoStart(this, TourKeys::expenses, { step });
}

} // namespace kivora
