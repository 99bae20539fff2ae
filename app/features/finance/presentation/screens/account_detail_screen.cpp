/*
 * Shows one cash account in a full window: its name, balance and last reconciliation, its
 * transactions, and buttons to reconcile, delete or add. The constructor builds the widgets once
 * and subscribes to the providers. A change there goes through scheduleRender, which queues a
 * single render, and render reads the providers afresh and rewrites texts and rows. The dialogs
 * and render all take the account from live, so they work with the listed state rather than the
 * copy the page was opened with.
 */
#include "features/finance/presentation/screens/account_detail_screen.h"

#include "core/services/localization_service.h"
#include "core/state/provider_container.h"
#include "features/finance/data/cash_flow_providers.h"
#include "features/finance/data/finance_providers.h"
#include "features/finance/presentation/screens/account_detail_logic.h"
#include "features/finance/presentation/screens/reconciliation_screen.h"
#include "features/finance/presentation/widgets/account_rows.h"
#include "features/finance/presentation/widgets/add_transaction_dialog.h"
#include "features/finance/presentation/widgets/delete_account_dialog.h"
#include "features/finance/presentation/widgets/finance_form_parts.h"
#include "features/team/data/creator_providers.h"
#include "ledger/payment_method_accounts.h"
#include "shared/theme/app_scroll_behavior.h"
#include "shared/theme/app_theme.h"
#include "shared/widgets/kit/kit_elements.h"
#include "shared/widgets/kit/material_icons.h"
#include "shared/widgets/kit/nav_bar_lift.h"
#include "shared/widgets/overlay/overlay_entry.h"
#include "shared/widgets/overlay/overlay_host.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace kivora {

namespace {

// Makes a flat white icon button for the header. The callers here pass an empty tip and wrap the
// result in texts->tip with both languages, so the wording is not fixed at creation.
QToolButton* barButton(const QString& icon, const QString& tip, const QString& name, QWidget* parent)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setIcon(MaterialIcons::icon(icon, 22, QColor::fromRgba(AppColors::white)));
    b->setIconSize({ 22, 22 });
    b->setToolTip(tip);
    b->setAccessibleName(tip);
    b->setCursor(Qt::PointingHandCursor);
    b->setAutoRaise(true);
    b->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; padding: 8px; }"));
    return b;
}

} // namespace

AccountDetailScreen::AccountDetailScreen(ProviderContainer& container, CashAccount account, QWidget* parent)
    : QWidget(parent)
    , container_(container)
    , opened_(std::move(account))
{
    setObjectName(QStringLiteral("accountDetailScreen"));
    // A QWidget subclass does not paint a style sheet background without this attribute. The
    // selector by object name below keeps that background off the child widgets.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#accountDetailScreen { background: %1; }").arg(AppColors::css(AppColors::surface)));

    auto* page = new QWidget(this);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* head = new QWidget(page);
    head->setObjectName(QStringLiteral("accountDetailHeader"));
    head->setAttribute(Qt::WA_StyledBackground);
    head->setStyleSheet(QStringLiteral("#accountDetailHeader { background: #0D1B3E; border-bottom-left-radius: 24px;"
                                       " border-bottom-right-radius: 24px; }"));
    auto* headColumn = new QVBoxLayout(head);
    headColumn->setContentsMargins(8, 8, 8, 24);
    headColumn->setSpacing(0);
    // Fixed wording is registered here in both languages. Texts that depend on data are set in
    // render instead, which the afterChange callback at the end runs again.
    auto* texts = new LanguageTexts(this);
    auto* bar = new QHBoxLayout;
    auto* back = texts->tip(barButton(QStringLiteral("arrow_back"), {}, QStringLiteral("accountDetailBackButton"), head), "Back", "Rudi");
    connect(back, &QToolButton::clicked, this, [this] { OverlayEntry::closeOf(this); });
    bar->addWidget(back);
    title_ = makeTextLabel({}, 18, QFont::Bold, QColor::fromRgba(AppColors::white), head);
    title_->setObjectName(QStringLiteral("accountDetailTitleLabel"));
    // The stretch gives the title the spare width and so pushes the buttons after it to the right
    // edge.
    bar->addWidget(title_, 1);
    auto* reconcile = texts->tip(barButton(QStringLiteral("checklist"), {}, QStringLiteral("reconcileButton"), head), "Reconcile", "Linganisha");
    // live is called at the click, not when the button is built, so the reconciliation starts from
    // the account as listed at that moment.
    connect(reconcile, &QToolButton::clicked, this,
        [this] { ReconciliationScreen::open(this, container_, live()); });
    bar->addWidget(reconcile);
    auto* remove = texts->tip(barButton(QStringLiteral("delete_outline"), {}, QStringLiteral("deleteAccountButton"), head), "Delete", "Futa");
    connect(remove, &QToolButton::clicked, this, [this] { deleteAccount(); });
    bar->addWidget(remove);
    headColumn->addLayout(bar);
    auto* figures = new QVBoxLayout;
    figures->setContentsMargins(16, 8, 16, 0);
    figures->setSpacing(4);
    figures->addWidget(texts->text(makeTextLabel({}, 13, QFont::Medium, AppColors::withAlpha(AppColors::white, 180), head),
        "Current Balance", "Salio la Sasa"));
    balance_ = makeTextLabel({}, 30, QFont::ExtraBold, QColor::fromRgba(AppColors::white), head);
    balance_->setObjectName(QStringLiteral("accountBalanceLabel"));
    figures->addWidget(balance_);
    // The check icon and its text share one widget so that render can hide both at once when there
    // is no reconciliation.
    reconciledRow_ = new QWidget(head);
    auto* reconciledLine = new QHBoxLayout(reconciledRow_);
    reconciledLine->setContentsMargins(0, 0, 0, 0);
    reconciledLine->setSpacing(6);
    auto* check = new QLabel(reconciledRow_);
    check->setPixmap(MaterialIcons::pixmap(QStringLiteral("check_circle"), 14, AppColors::withAlpha(AppColors::white, 200), 2));
    reconciledLine->addWidget(check);
    reconciled_ = makeTextLabel({}, 12, QFont::Medium, AppColors::withAlpha(AppColors::white, 200), reconciledRow_);
    reconciled_->setObjectName(QStringLiteral("lastReconciledLabel"));
    reconciledLine->addWidget(reconciled_, 1);
    figures->addWidget(reconciledRow_);
    headColumn->addLayout(figures);
    column->addWidget(head);
    column->addSpacing(12);

    body_ = new QStackedWidget(page);
    model_ = new AccountRowsModel(this);
    list_ = new QListView(body_);
    list_->setObjectName(QStringLiteral("accountTransactionListView"));
    list_->setFrameShape(QFrame::NoFrame);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    // The view then measures one row and applies its size to the rest, which spares work on long
    // lists but requires the delegate to give each row the same height.
    list_->setUniformItemSizes(true);
    list_->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    list_->setModel(model_);
    list_->setItemDelegate(new AccountRowDelegate(list_));
    AppScrollBehavior::apply(list_);
    // The order of the two pages matters: the list becomes index 0 and the empty state index 1,
    // and render switches by those numbers.
    body_->addWidget(list_);
    body_->addWidget(texts->emptyState(new EmptyState(QStringLiteral("swap_horiz"), {}, {}), "No transactions yet",
        "Hakuna miamala bado", "Tap + to record a deposit or withdrawal.", "Bonyeza + kurekodi amana au kutoa."));
    column->addWidget(body_, 1);

    auto* outer = new QGridLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // The page and the add button's corner share this one grid cell, so the button floats over the
    // list instead of taking room from it. The corner widget is created after the page and
    // therefore stacks above it.
    outer->addWidget(page, 0, 0);
    auto* add = new QPushButton(MaterialIcons::icon(QStringLiteral("add"), 26, QColor::fromRgba(AppColors::navy)), {});
    add->setObjectName(QStringLiteral("addAccountTransactionButton"));
    // The button shows only an icon, so this name is what a screen reader has to announce. It is
    // set in a callback so that it can follow the language.
    texts->keep(add, [add] { add->setAccessibleName(tr2("Add Transaction", "Ongeza Muamala")); });
    add->setFixedSize(56, 56);
    add->setIconSize({ 26, 26 });
    add->setCursor(Qt::PointingHandCursor);
    add->setStyleSheet(QStringLiteral("QPushButton { background: #FFC107; border: none; border-radius: 28px; min-height: 56px; max-height: 56px; padding: 0; }"));
    connect(add, &QPushButton::clicked, this, [this] { AddTransactionDialog::open(this, container_, live()); });
    auto* corner = new QWidget(this);
    auto* pad = new QVBoxLayout(corner);
    pad->setContentsMargins(0, 0, 16, 16);
    pad->addWidget(new NavAwareFab(add));
    outer->addWidget(corner, 0, 0, Qt::AlignRight | Qt::AlignBottom);

    // The subscriptions use the id the page was opened with, and live looks for the same id, so
    // they still fit after the account's name or balance changes.
    const QString id = opened_.id();
    container_.listen(cashAccountListProvider, this, [this](const auto&, const auto&) { scheduleRender(); });
    container_.listen(accountTransactionsProvider(id), this, [this](const auto&, const auto&) { scheduleRender(); });
    container_.listen(accountReconciliationsProvider(id), this, [this](const auto&, const auto&) { scheduleRender(); });
    container_.listen(businessHasTeamProvider, this, [this](const auto&, const auto&) { scheduleRender(); });
    texts->afterChange([this] { render(); });
    // Called directly rather than queued, so the page already has its content when open hands it
    // to the overlay.
    render();
}

QCoro::Task<void> AccountDetailScreen::open(QWidget* context, ProviderContainer& container, CashAccount account)
{
    co_await showOverlay(context, OverlayKind::fullWindow, new AccountDetailScreen(container, std::move(account)));
}

QString AccountDetailScreen::balanceText() const
{
    return balance_->text();
}

CashAccount AccountDetailScreen::live() const
{
    return AccountDetailLogic::liveAccount(opened_, container_.read(cashAccountListProvider));
}

void AccountDetailScreen::scheduleRender()
{
    // Several providers can change in one go, for example the account list and its transactions
    // after a new deposit. The flag folds such changes into one render on a later turn of the
    // event loop. With this as the timer's context, the callback does not run once the screen is
    // destroyed.
    if (renderQueued_)
        return;
    renderQueued_ = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before rendering, so a change reported while render runs queues another pass
        // instead of being dropped.
        renderQueued_ = false;
        render();
    });
}

void AccountDetailScreen::render()
{
    const CashAccount account = live();
    title_->setText(PaymentMethodAccounts::shownName(account, LocalizationService::isSwahili()));
    balance_->setText(AccountDetailLogic::fmtAmt(account.balance()));
    const std::optional<QString> last
        = AccountDetailLogic::lastReconciled(container_.read(accountReconciliationsProvider(opened_.id())));
    reconciled_->setText(last ? tr2("Last reconciled: ", "Mwisho kulinganishwa: ") + *last : QString());
    reconciledRow_->setVisible(last.has_value());

    const std::vector<CashTransaction> txns = container_.read(accountTransactionsProvider(opened_.id()));
    // One label per creator, not per row.
    const bool hasTeam = container_.read(businessHasTeamProvider);
    // A missing entry means the creator was not looked up yet, while an entry holding nullopt
    // means there is no label to show. With 200 rows by three creators, creatorInfoProvider is
    // read three times per render.
    QHash<QString, std::optional<QString>> labels;
    std::vector<AccountRow> rows;
    rows.reserve(txns.size());
    for (const CashTransaction& t : txns) {
        // Trimming makes " u1 " and "u1" share one entry. A blank creator becomes the empty key,
        // which gets no label and no subscription.
        const QString uid = t.createdBy().trimmed();
        auto it = labels.find(uid);
        if (it == labels.end()) {
            // Unlike labels, this set lives as long as the screen. Without it each render would
            // add another subscription for the same creator, and each of those would ask for a
            // render on a change.
            if (!uid.isEmpty() && !creatorsFollowed_.contains(uid)) {
                // A member renamed or a profile loaded changes the label without any new row.
                creatorsFollowed_.insert(uid);
                container_.listen(creatorInfoProvider(uid), this, [this](const auto&, const auto&) { scheduleRender(); });
            }
            it = labels.insert(uid, uid.isEmpty() ? std::nullopt
                                                   : CreatorRules::label(hasTeam, container_.read(creatorInfoProvider(uid))));
        }
        const AccountDetailLogic::Row r = AccountDetailLogic::row(t, *it);
        rows.push_back(AccountRow { r.tone, r.icon, r.description, r.date, r.reference, r.creator, r.amount });
    }
    model_->setRows(std::move(rows));
    // rows has been moved from by now, so the count has to come from the model.
    body_->setCurrentIndex(model_->rowCount() == 0 ? 1 : 0);
}

QCoro::Task<void> AccountDetailScreen::deleteAccount()
{
    // A second click while the first deletion is still pending ends here, so the confirmation is
    // not started twice.
    if (deleting_)
        co_return;
    deleting_ = true;
    // The screen can be destroyed while the coroutine is suspended. The QPointer then turns null,
    // and after the wait no member may be touched before it is checked.
    QPointer<AccountDetailScreen> self(this);
    const bool deleted = co_await confirmAndDeleteCashAccount(this, container_, live());
    if (!self)
        co_return;
    // Reset whether or not the account was deleted, so the button works again after a cancelled
    // confirmation. The page closes only when the account is gone.
    deleting_ = false;
    if (deleted)
        OverlayEntry::closeOf(this);
}

} // namespace kivora
