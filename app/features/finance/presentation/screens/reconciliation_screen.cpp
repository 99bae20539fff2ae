/*
 * Works out one account's opening, deposits, withdrawals and closing for a chosen day and lets the
 * user confirm them. The constructor builds the widgets once and listens to the account's
 * transactions, its reconciliations and the account list; changes there go through
 * scheduleRender() into render(). render() recomputes the day from the providers, refills the
 * opening and notes only when the date has changed, and ends in showFigures(), which derives the
 * closing balance. Typing an opening skips render() and calls showFigures() directly. save()
 * stores the figures held in the members, so those must be current before it runs.
 */
#include "features/finance/presentation/screens/reconciliation_screen.h"

#include "core/services/localization_service.h"
#include "core/session/session_providers.h"
#include "core/state/provider_container.h"
#include "core/sync/sync_providers.h"
#include "features/finance/data/cash_flow_providers.h"
#include "features/finance/data/finance_providers.h"
#include "features/finance/data/payment_account_service.h"
#include "features/finance/presentation/screens/account_detail_logic.h"
#include "features/finance/presentation/widgets/account_rows.h"
#include "features/finance/presentation/widgets/finance_form_parts.h"
#include "ledger/payment_method_accounts.h"
#include "shared/theme/app_theme.h"
#include "shared/widgets/kit/date_picker_dialog.h"
#include "shared/widgets/kit/kit_elements.h"
#include "shared/widgets/kit/material_icons.h"
#include "shared/widgets/overlay/overlay_entry.h"
#include "shared/widgets/overlay/overlay_host.h"
#include "shared/widgets/toast/app_notification.h"

#include <QDateTime>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <stdexcept>

namespace kivora {

namespace {

// Points inner at the new card's layout, so after each call the widgets added through inner land
// in the latest card. The object name also goes into the style sheet selector, which keeps the
// border and background from spreading to the widgets inside the card; it must therefore be a
// plain identifier.
QWidget* sectionCard(const QString& name, QVBoxLayout*& inner, QWidget* parent)
{
    auto* card = new QWidget(parent);
    card->setObjectName(name);
    card->setAttribute(Qt::WA_StyledBackground);
    card->setStyleSheet(QStringLiteral("#%1 { background: #F8F9FC; border: 1px solid #F1F5F9; border-radius: 16px; }").arg(name));
    inner = new QVBoxLayout(card);
    inner->setContentsMargins(16, 14, 16, 14);
    inner->setSpacing(8);
    return card;
}

// Adds a caption and value pair in one grid row and returns the value label only. The caption is
// handed to texts for its two languages, while the value starts empty and is filled by
// showFigures().
QLabel* balanceLine(QGridLayout* grid, int row, LanguageTexts& texts, const char* en, const char* sw, QRgb colour, int alpha,
    bool large, QWidget* parent)
{
    QLabel* c = makeTextLabel({}, large ? 16 : 14, large ? QFont::Bold : QFont::Medium, AppColors::withAlpha(colour, alpha), parent);
    QLabel* v = makeTextLabel({}, large ? 20 : 14, large ? QFont::ExtraBold : QFont::DemiBold, AppColors::withAlpha(colour, alpha), parent);
    v->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    texts.text(c, en, sw);
    grid->addWidget(c, row, 0);
    grid->addWidget(v, row, 1);
    return v;
}

} // namespace

ReconciliationScreen::ReconciliationScreen(ProviderContainer& container, CashAccount account, QWidget* parent)
    : QWidget(parent)
    , container_(container)
    , account_(std::move(account))
{
    setObjectName(QStringLiteral("reconciliationScreen"));
    // A QWidget subclass does not paint a style sheet background unless this attribute is set.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#reconciliationScreen { background: white; }"));
    const MicrosClock clock = container_.read(syncClockProvider);
    // The starting day comes from the sync clock, which counts in microseconds and is cut to
    // milliseconds for Qt, then turned into a local date. It must be set before the render() at
    // the end of the constructor, which filters and prefills by it.
    selectedDate_ = cashDateText(QDateTime::fromMSecsSinceEpoch(microsToMillis(clock())).date());

    auto* texts = new LanguageTexts(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("reconciliationTopBar"));
    bar->setAttribute(Qt::WA_StyledBackground);
    bar->setStyleSheet(QStringLiteral("#reconciliationTopBar { background: #0D1B3E; }"));
    auto* barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(8, 8, 16, 8);
    auto* back = new QToolButton(bar);
    back->setObjectName(QStringLiteral("reconciliationBackButton"));
    back->setIcon(MaterialIcons::icon(QStringLiteral("arrow_back"), 22, QColor::fromRgba(AppColors::white)));
    back->setIconSize({ 22, 22 });
    back->setAutoRaise(true);
    texts->keep(back, [back] { back->setAccessibleName(tr2("Back", "Rudi")); });
    back->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; padding: 8px; }"));
    connect(back, &QToolButton::clicked, this, [this] { OverlayEntry::closeOf(this); });
    barRow->addWidget(back);
    barRow->addWidget(texts->text(makeTextLabel({}, 18, QFont::Bold, QColor::fromRgba(AppColors::white), bar),
                          "Daily Reconciliation", "Ulinganisho wa Kila Siku"),
        1);
    column->addWidget(bar);

    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Created without a parent because setWidget() hands ownership to the scroll area.
    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("reconciliationBody"));
    body->setStyleSheet(QStringLiteral("#reconciliationBody { background: white; }"));
    scroll->setWidget(body);
    column->addWidget(scroll, 1);
    auto* content = new QVBoxLayout(body);
    content->setContentsMargins(16, 16, 16, 24);
    content->setSpacing(14);

    QVBoxLayout* inner = nullptr;
    content->addWidget(sectionCard(QStringLiteral("reconAccountCard"), inner, body));
    auto* nameRow = new QHBoxLayout;
    auto* names = new QVBoxLayout;
    names->setSpacing(2);
    QLabel* accountName = makeTextLabel({}, 16, QFont::Bold, QColor::fromRgba(AppColors::navy), body);
    // The lambda holds its own copy of the account and the label pointer, so the name can be
    // rebuilt in the other language without going through the screen.
    texts->keep(accountName, [accountName, account = account_] {
        accountName->setText(PaymentMethodAccounts::shownName(account, LocalizationService::isSwahili()));
    });
    names->addWidget(accountName);
    names->addWidget(makeTextLabel(account_.type(), 12, QFont::Normal, QColor::fromRgba(AppColors::muted), body));
    nameRow->addLayout(names, 1);
    badge_ = texts->text(makeTextLabel({}, 12, QFont::Bold, QColor::fromRgba(AppColors::success), body), "✓ Reconciled",
        "✓ Imelinganishwa");
    badge_->setObjectName(QStringLiteral("reconciledBadgeLabel"));
    badge_->setStyleSheet(QStringLiteral("QLabel { background: #D1FAE5; border-radius: 10px; padding: 4px 10px; }"));
    nameRow->addWidget(badge_, 0, Qt::AlignTop);
    inner->addLayout(nameRow);
    auto* dateRow = new QPushButton(body);
    dateRow->setObjectName(QStringLiteral("reconcileDateButton"));
    dateRow->setCursor(Qt::PointingHandCursor);
    dateRow->setMinimumHeight(44);
    dateRow->setStyleSheet(QStringLiteral("QPushButton { background: white; border: 1px solid #E2E8F0; border-radius: 12px;"
                                          " text-align: left; padding: 0 12px; }"));
    // The button carries its icon, date and chevron as child labels in a layout of its own. Plain
    // labels pass mouse presses up to their parent, so a click on the date still reaches the
    // button.
    auto* dateRowLayout = new QHBoxLayout(dateRow);
    dateRowLayout->setContentsMargins(12, 0, 12, 0);
    auto* calendar = new QLabel(dateRow);
    calendar->setPixmap(MaterialIcons::pixmap(QStringLiteral("calendar_today"), 18, QColor::fromRgba(AppColors::navy), 2));
    dateRowLayout->addWidget(calendar);
    dateLabel_ = makeTextLabel({}, 14, QFont::DemiBold, QColor::fromRgba(AppColors::navy), dateRow);
    dateLabel_->setObjectName(QStringLiteral("reconcileDateLabel"));
    dateRowLayout->addWidget(dateLabel_, 1);
    auto* chevron = new QLabel(dateRow);
    chevron->setPixmap(MaterialIcons::pixmap(QStringLiteral("chevron_right"), 18, QColor::fromRgba(AppColors::muted), 2));
    dateRowLayout->addWidget(chevron);
    // The returned task is dropped on purpose: a QCoro coroutine starts at once and carries on
    // without its task object. The same holds for save() below.
    connect(dateRow, &QPushButton::clicked, this, [this] { pickDate(); });
    inner->addWidget(dateRow);

    content->addWidget(sectionCard(QStringLiteral("reconOpeningCard"), inner, body));
    inner->addWidget(texts->text(makeTextLabel({}, 13, QFont::DemiBold, QColor::fromRgba(AppColors::navy), body),
        "Opening Balance", "Salio la Awali"));
    inner->addWidget(financeform::amountField(QStringLiteral("openingBalanceLineEdit"), openingField_, body));
    // Only the user's own typing sets the opening: the prefill's rounded text must not.
    connect(openingField_, &QLineEdit::textEdited, this, [this](const QString& text) {
        // Text that gives no number leaves the last opening and closing in place, so a half-typed
        // value does not reset the figures. The rows do not depend on the opening, so
        // showFigures() is enough here.
        if (const std::optional<double> v = ReconciliationLogic::typedOpening(text)) {
            opening_ = *v;
            showFigures();
        }
    });

    content->addWidget(sectionCard(QStringLiteral("reconDayCard"), inner, body));
    dayCaption_ = makeTextLabel({}, 13, QFont::DemiBold, QColor::fromRgba(AppColors::navy), body);
    inner->addWidget(dayCaption_);
    dayBody_ = new QStackedWidget(body);
    model_ = new AccountRowsModel(this);
    dayList_ = new QListView(dayBody_);
    dayList_->setObjectName(QStringLiteral("reconTransactionListView"));
    dayList_->setFrameShape(QFrame::NoFrame);
    // render() makes the list as tall as its rows and the outer scroll area does the scrolling; a
    // scroll bar here would be a second one inside it.
    dayList_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    dayList_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    dayList_->setSelectionMode(QAbstractItemView::NoSelection);
    dayList_->setUniformItemSizes(true);
    dayList_->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    dayList_->setModel(model_);
    dayList_->setItemDelegate(new AccountRowDelegate(dayList_));
    // The order of the two pages matters: render() selects them by index, 0 for the list and 1 for
    // the empty state.
    dayBody_->addWidget(dayList_);
    dayBody_->addWidget(texts->emptyState(new EmptyState(QStringLiteral("check_circle_outline"), {}, {}), "All clear for this day",
        "Hakuna shughuli siku hii", "No transactions recorded for this date.", "Hakuna miamala iliyorekodiwa kwa tarehe hii."));
    inner->addWidget(dayBody_);

    auto* summary = new QWidget(body);
    summary->setObjectName(QStringLiteral("reconSummary"));
    summary->setAttribute(Qt::WA_StyledBackground);
    summary->setStyleSheet(QStringLiteral("#reconSummary { background: #0D1B3E; border-radius: 16px; }"));
    auto* grid = new QGridLayout(summary);
    grid->setContentsMargins(18, 16, 18, 16);
    grid->setVerticalSpacing(10);
    // Grid rows 0 to 2 hold the parts, row 3 the divider across both columns and row 4 the result.
    // The alpha of 178 out of 255 shows the opening at about 70 per cent, dimmer than the closing.
    openingLine_ = balanceLine(grid, 0, *texts, "Opening Balance", "Salio la Awali", AppColors::white, 178, false, summary);
    depositsLine_ = balanceLine(grid, 1, *texts, "+ Total Deposits", "+ Jumla ya Amana", 0xFF6EE7B7, 255, false, summary);
    withdrawalsLine_ = balanceLine(grid, 2, *texts, "- Total Withdrawals", "- Jumla ya Kutoa", 0xFFFCA5A5, 255, false, summary);
    auto* divider = new QWidget(summary);
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background: rgba(255,255,255,40);"));
    grid->addWidget(divider, 3, 0, 1, 2);
    closingLine_ = balanceLine(grid, 4, *texts, "Closing Balance", "Salio la Mwisho", AppColors::white, 255, true, summary);
    openingLine_->setObjectName(QStringLiteral("reconOpeningLabel"));
    depositsLine_->setObjectName(QStringLiteral("reconDepositsLabel"));
    withdrawalsLine_->setObjectName(QStringLiteral("reconWithdrawalsLabel"));
    closingLine_->setObjectName(QStringLiteral("reconClosingLabel"));
    content->addWidget(summary);

    content->addWidget(sectionCard(QStringLiteral("reconNotesCard"), inner, body));
    inner->addWidget(texts->text(makeTextLabel({}, 13, QFont::DemiBold, QColor::fromRgba(AppColors::navy), body),
        "Notes (Optional)", "Maelezo (Hiari)"));
    notes_ = new QPlainTextEdit(body);
    notes_->setObjectName(QStringLiteral("reconNotesTextEdit"));
    texts->keep(notes_, [notes = notes_] {
        notes->setPlaceholderText(tr2("Any notes about today's cash position...", "Maelezo yoyote kuhusu fedha za leo..."));
    });
    // Room for three lines of text plus 24 pixels for padding and border; with a line spacing of
    // 17 that is 3 * 17 + 24 = 75.
    notes_->setFixedHeight(QFontMetrics(notes_->font()).lineSpacing() * 3 + 24);
    notes_->setStyleSheet(QStringLiteral("QPlainTextEdit { background: white; border: 1px solid #E2E8F0; border-radius: 12px;"
                                         " padding: 6px; font-size: 14px; color: #0D1B3E; }"));
    inner->addWidget(notes_);

    mark_ = new BusyButton({}, body);
    texts->keep(mark_, [mark = mark_] { mark->setLabel(tr2("Mark as Reconciled", "Thibitisha Ulinganisho")); });
    mark_->setObjectName(QStringLiteral("markReconciledButton"));
    mark_->setIcon(MaterialIcons::icon(QStringLiteral("check_circle_outline"), 20, QColor::fromRgba(AppColors::white)));
    mark_->setStyleSheet(QStringLiteral("QPushButton { background: #059669; color: white; border: none; border-radius: 14px;"
                                        " font-size: 15px; font-weight: 700; }"
                                        "QPushButton:disabled { background: #059669; }"));
    connect(mark_, &QPushButton::clicked, this, [this] { save(); });
    content->addWidget(mark_);
    content->addStretch(1);

    const QString id = account_.id();
    // All three sources feed the same queue, so one save that touches several of them leads to a
    // single render. The account list matters because a day without a saved record takes its
    // opening from the current balance.
    container_.listen(accountTransactionsProvider(id), this, [this](const auto&, const auto&) { scheduleRender(); });
    container_.listen(accountReconciliationsProvider(id), this, [this](const auto&, const auto&) { scheduleRender(); });
    container_.listen(cashAccountListProvider, this, [this](const auto&, const auto&) { scheduleRender(); });
    // The date caption is put together in render() with tr2() and is not registered with texts, so
    // a language change needs a render. The date stays the same, so typed opening and notes
    // survive it.
    texts->afterChange([this] { render(); });
    // Needed once directly, since the listeners only queue a render when something changes. It has
    // to come last because it writes to nearly every widget created above.
    render();
}

// The account is moved into the screen, but the container is kept by reference and must outlive
// it.
QCoro::Task<void> ReconciliationScreen::open(QWidget* context, ProviderContainer& container, CashAccount account)
{
    co_await showOverlay(context, OverlayKind::fullWindow, new ReconciliationScreen(container, std::move(account)));
}

// Expects the day as ISO text, the form pickDate() parses back. Setting the same day again keeps
// what was typed; going to another day and back prefills afresh, so unsaved typing for the first
// day is lost.
void ReconciliationScreen::setDate(const QString& day)
{
    selectedDate_ = day;
    render();
}

// Folds a burst of changes into one render on the next pass of the event loop: three provider
// updates in a row set one timer. The timer is bound to this, so it does not fire once the screen
// is destroyed.
void ReconciliationScreen::scheduleRender()
{
    if (renderQueued_)
        return;
    renderQueued_ = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before render(), so that a change arriving while it runs can queue another pass.
        renderQueued_ = false;
        render();
    });
}

// Recomputes everything shown for selectedDate_ from the providers. The totals are stored first,
// then the opening is prefilled if the day is new, and showFigures() comes last because the
// closing needs both.
void ReconciliationScreen::render()
{
    const QString& id = account_.id();
    const std::vector<CashTransaction> all = container_.read(accountTransactionsProvider(id));
    const std::vector<CashTransaction> day = ReconciliationLogic::dayTransactions(all, selectedDate_);
    const ReconciliationLogic::Totals totals = ReconciliationLogic::totals(day, id);
    deposits_ = totals.deposits;
    withdrawals_ = totals.withdrawals;
    const std::optional<DailyReconciliation> existing
        = ReconciliationLogic::existing(container_.read(accountReconciliationsProvider(id)), selectedDate_);
    // Once per chosen day, with what is loaded now; a later change does not overwrite typing.
    if (lastPrefill_ != selectedDate_) {
        lastPrefill_ = selectedDate_;
        // A saved record wins over a computed opening, so reopening a reconciled day shows the
        // opening and notes as they were stored. The deposits and withdrawals still come from the
        // current transactions.
        if (existing) {
            opening_ = existing->openingBalance();
            notes_->setPlainText(existing->notes());
        } else {
            // account_ is a copy taken when the screen was opened and its balance may be old, so
            // the balance is looked up through the account list. The opening is then worked out
            // from it with the full transaction list, not only the chosen day's.
            const double stored = AccountDetailLogic::liveAccount(account_, container_.read(cashAccountListProvider)).balance();
            opening_ = ReconciliationLogic::openingFor(stored, all, selectedDate_, id);
            notes_->setPlainText({});
        }
        // setText() does not emit textEdited, so the handler in the constructor stays quiet and
        // opening_ keeps its full precision while the field shows the formatted text.
        openingField_->setText(ReconciliationLogic::openingText(opening_));
    }
    // A stored record alone is not enough for the badge; it must also be flagged as reconciled.
    badge_->setVisible(existing && existing->isReconciled());
    dateLabel_->setText(selectedDate_);
    dayCaption_->setText(tr2("Transactions on ", "Miamala ya ") + selectedDate_);
    std::vector<AccountRow> rows;
    for (const CashTransaction& t : day) {
        const ReconciliationLogic::RowLook look = ReconciliationLogic::rowLook(t, id);
        // Date, reference and creator stay empty because the caption above already names the day.
        // The delegate then draws the description alone, centred in the row.
        rows.push_back(AccountRow { look.tone, look.icon, t.description(), {}, {}, std::nullopt, look.amount });
    }
    model_->setRows(std::move(rows));
    // The list and its stack get explicit heights because the list does not scroll: four rows take
    // 4 * rowHeight. With no rows the list keeps the height of one, and the stack takes 200 pixels
    // to fit the empty state.
    dayList_->setFixedHeight(std::max(1, model_->rowCount()) * AccountRowDelegate::rowHeight);
    dayBody_->setCurrentIndex(model_->rowCount() == 0 ? 1 : 0);
    dayBody_->setFixedHeight(model_->rowCount() == 0 ? 200 : model_->rowCount() * AccountRowDelegate::rowHeight);
    showFigures();
}

// The one place where closing_ is set, so each change to the opening or the totals must end here
// before save() reads it. An opening of 1000 with deposits of 300 and withdrawals of 120 closes at
// 1180.
void ReconciliationScreen::showFigures()
{
    closing_ = opening_ + deposits_ - withdrawals_;
    openingLine_->setText(ReconciliationLogic::fmtAmt(opening_));
    depositsLine_->setText(ReconciliationLogic::fmtAmt(deposits_));
    withdrawalsLine_->setText(ReconciliationLogic::fmtAmt(withdrawals_));
    closingLine_->setText(ReconciliationLogic::fmtAmt(closing_));
}

// Lets the user choose a day from 1 January 2020 up to today by the sync clock, and starts on the
// selected day, or on today if that text does not parse.
QCoro::Task<void> ReconciliationScreen::pickDate()
{
    QPointer<ReconciliationScreen> self(this);
    const MicrosClock clock = container_.read(syncClockProvider);
    const QDate today = QDateTime::fromMSecsSinceEpoch(microsToMillis(clock())).date();
    QDate current = QDate::fromString(selectedDate_, Qt::ISODate);
    if (!current.isValid())
        current = today;
    const std::optional<QDate> day = co_await DatePickerDialog::pick(this, current, QDate(2020, 1, 1), today);
    // The screen may be destroyed while the picker is open, so self is tested before any member is
    // touched. No chosen day leaves the date and the typed values alone.
    if (!self || !day)
        co_return;
    setDate(cashDateText(*day));
}

// Saves the shown figures as a reconciled record, then closes the screen and shows a toast. On
// failure the screen stays open with its input, so the user can try again.
QCoro::Task<void> ReconciliationScreen::save()
{
    // Stops a second call while the first is waiting, however it was started; the busy button
    // alone would only cover clicks.
    if (saving_)
        co_return;
    QPointer<ReconciliationScreen> self(this);
    OverlayHost* host = OverlayHost::root();
    // The toast host is found up front because the success toast appears after this screen has
    // been told to close. It is held by a QPointer since it too may go during the wait.
    QPointer<OverlayHost> root(host ? host : OverlayHost::of(this));
    ProviderContainer& container = container_;
    // The figures are copied before the wait, so typing or a render that happens meanwhile does
    // not alter the record being saved.
    DailyReconciliation::Fields f;
    f.accountId = account_.id();
    f.date = selectedDate_;
    f.openingBalance = opening_;
    f.closingBalance = closing_;
    f.totalDeposits = deposits_;
    f.totalWithdrawals = withdrawals_;
    f.notes = notes_->toPlainText().trimmed();
    f.isReconciled = true;
    saving_ = true;
    mark_->setBusy(true);
    QString failure;
    try {
        const std::optional<QString> uid = container.read(currentUserIdProvider);
        // Thrown inside the try so that a missing user or business takes the same route as a
        // failed save: the busy state is cleared and the text is shown in the error toast.
        if (!uid || uid->isEmpty())
            throw std::runtime_error("Exception: Not logged in");
        f.reconciledBy = *uid;
        // The local shared pointer keeps the repository alive across the wait, even if the
        // provider moves on to another one.
        const std::shared_ptr<const SyncCashRepository> repository = container.read(cashRepositoryProvider);
        if (!repository)
            throw std::runtime_error("No business selected");
        co_await repository->saveReconciliation(DailyReconciliation(f));
        // With the screen gone there is nothing left to reset or close, and the coroutine ends
        // without a toast.
        if (!self)
            co_return;
        self->saving_ = false;
        self->mark_->setBusy(false);
        OverlayEntry::closeOf(self);
        if (root) {
            ToastOptions success;
            success.type = AppNotificationType::success;
            AppNotification::showVia(root, tr2("Reconciliation saved", "Ulinganisho umehifadhiwa"), success);
        }
        co_return;
    } catch (const std::exception& e) {
        // The text is copied out because the exception ends with this handler, and the failure is
        // reported below it.
        failure = QString::fromUtf8(e.what());
    }
    if (!self)
        co_return;
    saving_ = false;
    mark_->setBusy(false);
    AppNotification::error(self, tr2("Error: ", "Kosa: ") + failure);
}

} // namespace kivora
