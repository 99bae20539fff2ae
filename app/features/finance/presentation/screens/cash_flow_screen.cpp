#include "features/finance/presentation/screens/cash_flow_screen.h"

#include "core/services/localization_service.h"
#include "core/state/provider_container.h"
#include "core/sync/sync_providers.h"
#include "features/finance/data/cash_flow_providers.h"
#include "features/finance/data/finance_providers.h"
#include "features/finance/presentation/screens/account_detail_screen.h"
#include "features/finance/presentation/screens/cash_flow_logic.h"
#include "features/finance/presentation/widgets/activate_account_sheet.h"
#include "features/finance/presentation/widgets/add_account_dialog.h"
#include "features/finance/presentation/widgets/add_transaction_dialog.h"
#include "features/finance/presentation/widgets/cash_flow_rows.h"
#include "features/finance/presentation/widgets/delete_account_dialog.h"
#include "shared/widgets/kit/nav_bar_lift.h"
#include "shared/widgets/tour/page_tour.h"
#include "shared/theme/app_scroll_behavior.h"
#include "shared/theme/app_theme.h"
#include "shared/widgets/kit/kit_elements.h"
#include "shared/widgets/kit/material_icons.h"
#include "shared/widgets/kit/silent_refresh.h"

#include <QDateTime>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QMenu>
#include <QPushButton>
#include <QLabel>
#include <QListView>
#include <QPointer>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace kivora {

namespace {

QToolButton* chevronButton(const QString& icon, const QString& name, QWidget* parent)
{
    auto* b = new QToolButton(parent);
    QIcon glyph;
    glyph.addPixmap(MaterialIcons::pixmap(icon, 24, QColor::fromRgba(AppColors::white)), QIcon::Normal);
    glyph.addPixmap(MaterialIcons::pixmap(icon, 24, AppColors::withAlpha(AppColors::white, 77)),
        QIcon::Disabled);
    b->setIcon(glyph);
    b->setIconSize({ 24, 24 });
    b->setAutoRaise(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setAccessibleName(name);
    b->setToolTip(name);
    b->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; padding: 4px; }"));
    return b;
}

} // namespace

CashFlowScreen::CashFlowScreen(ProviderContainer& container, QWidget* parent)
    : QWidget(parent)
    , container_(container)
{
    setObjectName(QStringLiteral("cashFlowScreen"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#cashFlowScreen { background: %1; }").arg(AppColors::css(AppColors::surface)));

    auto* page = new QWidget(this);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    QLabel* title = makeTextLabel(tr2("Cash Flow", "Mtiririko"), 30, QFont::ExtraBold,
        QColor::fromRgba(AppColors::white));
    auto* trailing = new QWidget;
    auto* nav = new QHBoxLayout(trailing);
    nav->setContentsMargins(0, 0, 0, 0);
    nav->setSpacing(2);
    prev_ = chevronButton(QStringLiteral("chevron_left"), tr2("Previous month", "Mwezi uliopita"), trailing);
    prev_->setObjectName(QStringLiteral("prevMonthButton"));
    next_ = chevronButton(QStringLiteral("chevron_right"), tr2("Next month", "Mwezi ujao"), trailing);
    next_->setObjectName(QStringLiteral("nextMonthButton"));
    month_ = makeTextLabel({}, 15, QFont::Bold, QColor::fromRgba(AppColors::white), trailing);
    month_->setObjectName(QStringLiteral("cashFlowMonthLabel"));
    month_->setAlignment(Qt::AlignCenter);
    month_->setMinimumWidth(76);
    nav->addWidget(prev_);
    nav->addWidget(month_);
    nav->addWidget(next_);
    auto* addAccount = chevronButton(QStringLiteral("add_card"), tr2("Add Account", "Ongeza Akaunti"), trailing);
    addAccount->setObjectName(QStringLiteral("addAccountButton"));
    nav->addWidget(addAccount);
    connect(addAccount, &QToolButton::clicked, this, [this] { AddAccountDialog::open(this, container_); });
    connect(prev_, &QToolButton::clicked, this, [this] { cfMonthProvider.notifier(container_).prev(); });
    connect(next_, &QToolButton::clicked, this, [this] { cfMonthProvider.notifier(container_).next(); });

    pill_ = new HeaderStatsPill({}, HeaderPillLayout::centered);
    pill_->setObjectName(QStringLiteral("cashFlowStatsPill"));
    column->addWidget(new DarkHeaderShell(title, trailing, pill_));
    column->addSpacing(30);

    body_ = new CashFlowBodyModel(this);
    list_ = new QListView(this);
    list_->setObjectName(QStringLiteral("cashTransactionListView"));
    list_->setFrameShape(QFrame::NoFrame);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    list_->setMouseTracking(true);
    list_->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    list_->setModel(body_);
    list_->setItemDelegate(new CashFlowBodyDelegate(list_));
    column->addWidget(list_, 1);

    // The strip scrolls sideways inside its row of the body.
    stripSlot_ = new QStackedWidget;
    stripSlot_->setFixedHeight(CashFlowBodyDelegate::stripHeight);
    stripSlot_->setContentsMargins(16, 0, 16, 0);
    strip_ = new AccountStripModel(this);
    stripView_ = new QListView;
    stripView_->setObjectName(QStringLiteral("accountStripListView"));
    stripView_->setFlow(QListView::LeftToRight);
    stripView_->setWrapping(false);
    stripView_->setFrameShape(QFrame::NoFrame);
    stripView_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    stripView_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    stripView_->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    stripView_->setSelectionMode(QAbstractItemView::NoSelection);
    stripView_->setMouseTracking(true);
    stripView_->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    stripView_->setModel(strip_);
    stripView_->setItemDelegate(new AccountCardDelegate(stripView_));
    AppScrollBehavior::apply(stripView_);
    stripSlot_->addWidget(stripView_);
    QLabel* failed = makeTextLabel(tr2("Unable to load accounts.", "Imeshindikana kupakia akaunti."),
        13, QFont::Normal, QColor::fromRgba(AppColors::muted));
    failed->setObjectName(QStringLiteral("accountStripErrorLabel"));
    failed->setAlignment(Qt::AlignCenter);
    stripSlot_->addWidget(failed);
    list_->setIndexWidget(body_->index(CashFlowBodyModel::stripRow), stripSlot_);

    new SilentRefresh(list_, [this]() { return triggerSilentSync(this, container_); });

    connect(stripView_, &QListView::clicked, this, [this](const QModelIndex& index) { openSlot(index.row()); });
    stripView_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(stripView_, &QListView::customContextMenuRequested, this, [this](const QPoint& at) {
        const QModelIndex index = stripView_->indexAt(at);
        if (index.isValid())
            slotMenu(index.row(), stripView_->viewport()->mapToGlobal(at));
    });
    PageTour::setTarget(stripView_, QStringLiteral("cashflow_tour_activate"));

    // The page with the floating button over its lower right corner.
    auto* outer = new QGridLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(page, 0, 0);
    fab_ = new QPushButton(MaterialIcons::icon(QStringLiteral("swap_horiz"), 20, QColor::fromRgba(AppColors::navy)),
        tr2("Add Transaction", "Ongeza Muamala"));
    fab_->setObjectName(QStringLiteral("addTransactionButton"));
    fab_->setMinimumHeight(48);
    fab_->setCursor(Qt::PointingHandCursor);
    PageTour::setTarget(fab_, QStringLiteral("cashflow_tour_fab"));
    connect(fab_, &QPushButton::clicked, this, [this] { AddTransactionDialog::open(this, container_, std::nullopt); });
    auto* corner = new QWidget(this);
    auto* cornerPad = new QVBoxLayout(corner);
    cornerPad->setContentsMargins(0, 0, 16, 16);
    cornerPad->addWidget(new NavAwareFab(fab_));
    outer->addWidget(corner, 0, 0, Qt::AlignRight | Qt::AlignBottom);

    container_.listen(cashAccountListProvider, this, [this](const auto&, const auto&) { scheduleRender(); });
    container_.listen(cfMonthProvider, this, [this](const auto&, const auto&) { scheduleRender(); });
    container_.listen(cfTransactionsByMonthProvider, this, [this](const auto&, const auto&) { scheduleRender(); });
    container_.listen(monthlyInflowProvider, this, [this](const auto&, const auto&) { scheduleRender(); });
    container_.listen(monthlyOutflowProvider, this, [this](const auto&, const auto&) { scheduleRender(); });
    container_.listen(totalCashPositionProvider, this, [this](const auto&, const auto&) { scheduleRender(); });
    render();
}

namespace {

const CashFlowLogic::Slot* slotAt(const AccountStripModel& strip, int row)
{
    const auto& slotList = strip.accountSlots();
    if (strip.isLoading() || row < 0 || size_t(row) >= slotList.size())
        return nullptr;
    return &slotList[size_t(row)];
}

} // namespace

void CashFlowScreen::openSlot(int row)
{
    const CashFlowLogic::Slot* slot = slotAt(*strip_, row);
    if (!slot)
        return;
    if (slot->account) {
        AccountDetailScreen::open(this, container_, *slot->account);
        return;
    }
    if (slot->spec)
        ActivateAccountSheet::open(this, container_, *slot->spec);
}

void CashFlowScreen::slotMenu(int row, const QPoint& globalAt)
{
    const CashFlowLogic::Slot* slot = slotAt(*strip_, row);
    if (!slot || !slot->account)
        return;
    const CashAccount account = *slot->account;
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("accountActionsMenu"));
    menu.setToolTip(tr2("Account actions", "Vitendo vya akaunti"));
    QAction* remove = menu.addAction(tr2("Delete account", "Futa akaunti"));
    remove->setObjectName(QStringLiteral("deleteAccountAction"));
    if (menu.exec(globalAt) == remove)
        confirmAndDeleteCashAccount(this, container_, account);
}

QString CashFlowScreen::monthText() const
{
    return month_->text();
}

void CashFlowScreen::scheduleRender()
{
    // One commit moves several providers; draw once for all of them.
    if (renderQueued_)
        return;
    renderQueued_ = true;
    QTimer::singleShot(0, this, [this] {
        renderQueued_ = false;
        render();
    });
}

void CashFlowScreen::render()
{
    const QDate month = container_.read(cfMonthProvider);
    const MicrosClock clock = container_.read(syncClockProvider);
    const QDate today = QDateTime::fromMSecsSinceEpoch(microsToMillis(clock())).date();
    month_->setText(CashFlowLogic::monthLabel(month));
    next_->setEnabled(CashFlowLogic::canGoNext(month, today));

    pill_->setStats({
        HeaderPillStat { tr2("Inflow", "Mapato"), CashFlowLogic::fmtCompact(container_.read(monthlyInflowProvider)),
            QColor::fromRgba(AppColors::success) },
        HeaderPillStat { tr2("Outflow", "Matumizi"),
            CashFlowLogic::fmtCompact(container_.read(monthlyOutflowProvider)), QColor::fromRgba(AppColors::error) },
        HeaderPillStat { tr2("Position", "Hali"),
            CashFlowLogic::fmtCompact(container_.read(totalCashPositionProvider)),
            QColor::fromRgba(AppColors::tertiary) },
    });

    const auto accounts = container_.read(cashAccountListProvider);
    if (accounts.isData() && accounts.hasValue()) {
        strip_->setSlots(CashFlowLogic::accountSlots(*accounts.value()));
        stripSlot_->setCurrentIndex(0);
    } else if (accounts.hasError()) {
        stripSlot_->setCurrentIndex(1);
    } else if (!accounts.hasValue()) {
        strip_->setLoading();
        stripSlot_->setCurrentIndex(0);
    }

    const bool swahili = LocalizationService::isSwahili();
    const CashFlowLogic::AccountNames names = CashFlowLogic::AccountNames::from(accounts);
    const std::vector<CashTransaction> txns = container_.read(cfTransactionsByMonthProvider);
    std::vector<CashFlowLogic::TxnRow> rows;
    rows.reserve(txns.size());
    for (const auto& t : txns)
        rows.push_back(CashFlowLogic::txnRow(t, names, swahili));
    body_->setTransactions(std::move(rows));
}

} // namespace kivora
