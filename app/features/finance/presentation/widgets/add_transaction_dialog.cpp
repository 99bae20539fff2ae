/*
 * Records a deposit, a withdrawal or a transfer between cash accounts. state_ holds the type, the
 * category and the chosen account ids, while the other inputs are read from their fields when
 * needed. Tabs, pickers and category buttons write to state_, and refreshPickers rebuilds the
 * account pickers from it and from accounts_, which follows the account list provider. submit()
 * checks the form with showErrors, locks the dialog, builds the transaction for the current user
 * and awaits the repository. Success closes with true, which open() returns; an error unlocks the
 * dialog with its input intact.
 */
#include "features/finance/presentation/widgets/add_transaction_dialog.h"

#include "core/services/localization_service.h"
#include "core/session/session_providers.h"
#include "core/state/provider_container.h"
#include "core/sync/sync_providers.h"
#include "features/finance/data/finance_providers.h"
#include "features/finance/data/payment_account_service.h"
#include "features/finance/presentation/screens/cash_flow_logic.h"
#include "features/finance/presentation/widgets/cash_flow_rows.h"
#include "features/finance/presentation/widgets/finance_form_parts.h"
#include "ledger/payment_method_accounts.h"
#include "shared/theme/app_theme.h"
#include "shared/widgets/kit/date_picker_dialog.h"
#include "shared/widgets/kit/kit_elements.h"
#include "shared/widgets/kit/material_icons.h"
#include "shared/widgets/kit/sheet_scroll_area.h"
#include "shared/widgets/overlay/app_sheet.h"
#include "shared/widgets/overlay/overlay_entry.h"
#include "shared/widgets/overlay/overlay_host.h"
#include "shared/widgets/toast/app_notification.h"
#include "shared/widgets/tour/onboarding_journey.h"
#include "shared/widgets/tour/page_tour.h"

#include <QComboBox>
#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

#include <stdexcept>

namespace kivora {

namespace {

// The look of one type tab. The constructor reads the labels to build the tabs, and setType reads
// the icon and colour each time it repaints them.
struct TabLook {
    QString type;
    const char* en;
    const char* sw;
    QString icon;
    QRgb colour;
};

// The order here is the order of the tabs on screen. The type of each row is also the key by which
// setType finds it again.
const TabLook kTabs[] = {
    { CashTransactionType::deposit, "Deposit", "Amana", QStringLiteral("add_circle_outline"), AppColors::success },
    { CashTransactionType::withdrawal, "Withdrawal", "Kutoa", QStringLiteral("remove_circle_outline"), AppColors::error },
    { CashTransactionType::transfer, "Transfer", "Hamisha", QStringLiteral("swap_horiz"), AppColors::tertiary },
};

// Returns an empty box. refreshPickers puts in the accounts, the selection and the placeholder.
QComboBox* accountCombo(const QString& objectName, QWidget* parent)
{
    auto* combo = new QComboBox(parent);
    combo->setObjectName(objectName);
    combo->setMinimumHeight(44);
    combo->setCursor(Qt::PointingHandCursor);
    combo->setStyleSheet(QStringLiteral("QComboBox { background: #F8F9FC; border: 1px solid #E2E8F0; border-radius: 12px;"
                                        " padding: 8px 12px; font-size: 14px; color: #0D1B3E; }"));
    return combo;
}

} // namespace

AddTransactionDialog::AddTransactionDialog(ProviderContainer& container, std::optional<CashAccount> start, QWidget* parent)
    : QWidget(parent)
    , container_(container)
{
    setObjectName(QStringLiteral("addTransactionDialog"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#addTransactionDialog { background: white; }"));
    // The account goes on both sides because the type, which decides the sides shown, can still
    // change while the dialog is open. hasStartAccount lets the picker logic tell this case from
    // an ordinary choice.
    if (start) {
        state_.fromId = start->id();
        state_.toId = start->id();
        state_.hasStartAccount = true;
    }
    auto* texts = new LanguageTexts(this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("addTransactionBody"));
    body->setStyleSheet(QStringLiteral("#addTransactionBody { background: white; }"));
    // Asks for the whole form's height, so a sheet or panel gives it room before it scrolls.
    outer->addWidget(new SheetScrollArea(body, this));
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(20, 0, 20, 24);
    column->setSpacing(0);
    column->addWidget(new SheetHandle(body));
    column->addWidget(texts->text(makeTextLabel({}, 20, QFont::Bold, QColor::fromRgba(AppColors::navy), body),
        "Record Transaction", "Rekodi Muamala"));
    column->addSpacing(12);

    auto* tabs = new QWidget(body);
    tabs->setObjectName(QStringLiteral("transactionTypeTabs"));
    tabs->setAttribute(Qt::WA_StyledBackground);
    tabs->setStyleSheet(QStringLiteral("#transactionTypeTabs { background: #F8F9FC; border: 1px solid #E2E8F0; border-radius: 12px; }"));
    auto* tabRow = new QHBoxLayout(tabs);
    tabRow->setContentsMargins(4, 4, 4, 4);
    tabRow->setSpacing(4);
    for (const TabLook& t : kTabs) {
        auto* tab = texts->text(new QPushButton(tabs), t.en, t.sw);
        tab->setObjectName(t.type + QStringLiteral("TabButton"));
        tab->setCheckable(true);
        tab->setCursor(Qt::PointingHandCursor);
        tab->setFixedHeight(40);
        // setType compares this key with the chosen type and uses it to look up the tab's row in
        // kTabs, so it must stay equal to the row's type.
        tab->setProperty("typeKey", t.type);
        const QString type = t.type;
        connect(tab, &QPushButton::clicked, this, [this, type] { setType(type); });
        tabRow->addWidget(tab, 1);
        typeTabs_ << tab;
    }
    column->addWidget(tabs);

    column->addWidget(texts->text(financeform::caption({}, body), "Amount", "Kiasi"));
    column->addWidget(financeform::amountField(QStringLiteral("transactionAmountLineEdit"), amount_, body));
    amountError_ = financeform::errorLabel(QStringLiteral("transactionAmountErrorLabel"), body);
    column->addWidget(amountError_);
    PageTour::setTarget(amount_, QStringLiteral("add_transaction_tour_amount"));

    // Builds one account picker and hands its caption, combo box and error label back through the
    // reference parameters, which are members here. The name is the stem of the object names:
    // "fromAccount" gives "fromAccountComboBox" and "fromAccountErrorLabel". The caption stays
    // empty until refreshPickers sets it.
    const auto pickerBox = [body](QLabel*& caption, QComboBox*& combo, QLabel*& error, const QString& name) {
        auto* box = new QWidget(body);
        auto* col = new QVBoxLayout(box);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(0);
        caption = financeform::caption({}, box);
        col->addWidget(caption);
        combo = accountCombo(name + QStringLiteral("ComboBox"), box);
        col->addWidget(combo);
        error = financeform::errorLabel(name + QStringLiteral("ErrorLabel"), box);
        col->addWidget(error);
        return box;
    };
    // The caption and the message sit inside the box with the combo, so hiding the box takes the
    // whole picker away.
    fromBox_ = pickerBox(fromCaption_, from_, fromError_, QStringLiteral("fromAccount"));
    toBox_ = pickerBox(toCaption_, to_, toError_, QStringLiteral("toAccount"));
    column->addWidget(fromBox_);
    column->addWidget(toBox_);
    PageTour::setTarget(from_, QStringLiteral("add_transaction_tour_from_account"));
    PageTour::setTarget(to_, QStringLiteral("add_transaction_tour_to_account"));
    // Qt sends activated for a user's choice and not for setCurrentIndex, so refreshPickers cannot
    // trigger this handler. The account id is stored instead of the index, because the list is
    // rebuilt and an index could then mean another account. The rebuild covers both sides, as the
    // pickers are worked out from the whole state.
    connect(from_, &QComboBox::activated, this, [this](int i) {
        state_.fromId = from_->itemData(i).toString();
        refreshPickers();
    });
    connect(to_, &QComboBox::activated, this, [this](int i) {
        state_.toId = to_->itemData(i).toString();
        refreshPickers();
    });

    column->addWidget(texts->text(financeform::caption({}, body), "Description", "Maelezo"));
    description_ = financeform::field(QStringLiteral("transactionDescriptionLineEdit"), body);
    texts->keep(description_, [d = description_] { d->setPlaceholderText(tr2("e.g. Cash sale proceeds", "mfano: Mapato ya mauzo")); });
    column->addWidget(description_);
    descriptionError_ = financeform::errorLabel(QStringLiteral("transactionDescriptionErrorLabel"), body);
    column->addWidget(descriptionError_);
    PageTour::setTarget(description_, QStringLiteral("add_transaction_tour_description"));

    column->addWidget(texts->text(financeform::caption({}, body), "Date", "Tarehe"));
    auto* dateRow = new QHBoxLayout;
    date_ = financeform::field(QStringLiteral("transactionDateLineEdit"), body);
    // The field cannot be typed in, so its text comes from cashDateText: today at first, then the
    // day chosen in pickDate(). The form check gets the date as this text.
    date_->setReadOnly(true);
    date_->setText(cashDateText(today()));
    dateRow->addWidget(date_, 1);
    auto* calendar = new QToolButton(body);
    calendar->setObjectName(QStringLiteral("transactionDateButton"));
    calendar->setIcon(MaterialIcons::icon(QStringLiteral("calendar_today"), 20, QColor::fromRgba(AppColors::navy)));
    calendar->setIconSize({ 20, 20 });
    calendar->setFixedSize(44, 44);
    calendar->setCursor(Qt::PointingHandCursor);
    texts->keep(calendar, [calendar] { calendar->setAccessibleName(tr2("Date", "Tarehe")); });
    connect(calendar, &QToolButton::clicked, this, [this] { pickDate(); });
    dateRow->addWidget(calendar);
    column->addLayout(dateRow);
    dateError_ = financeform::errorLabel(QStringLiteral("transactionDateErrorLabel"), body);
    column->addWidget(dateError_);

    categoryBox_ = new QWidget(body);
    auto* categoryColumn = new QVBoxLayout(categoryBox_);
    categoryColumn->setContentsMargins(0, 0, 0, 0);
    categoryColumn->setSpacing(0);
    categoryColumn->addWidget(texts->text(financeform::caption({}, categoryBox_), "Activity Category", "Kundi la Shughuli"));
    auto* segments = new QHBoxLayout;
    segments->setSpacing(0);
    for (const AddTransactionLogic::Category& c : AddTransactionLogic::categories()) {
        auto* b = new QPushButton(categoryBox_);
        // The lambda keeps its own copy of the category, so it can run again at a later language
        // change.
        texts->keep(b, [b, c] { b->setText(LocalizationService::isSwahili() ? c.sw : c.en); });
        b->setObjectName(c.key + QStringLiteral("CategoryButton"));
        b->setCheckable(true);
        b->setCursor(Qt::PointingHandCursor);
        b->setFixedHeight(40);
        // setCategory matches on this key, so the label is free to change with the language.
        b->setProperty("categoryKey", c.key);
        b->setStyleSheet(QStringLiteral("QPushButton { background: white; color: #374151; border: 1px solid #E2E8F0; border-radius: 0;"
                                        " min-height: 40px; padding: 0 6px; font-size: 13px; font-weight: 600; }"
                                        "QPushButton:checked { background: #1A6E8A; color: white; border-color: #1A6E8A; }"));
        const QString key = c.key;
        connect(b, &QPushButton::clicked, this, [this, key] { setCategory(key); });
        segments->addWidget(b, 1);
        categoryButtons_ << b;
    }
    categoryColumn->addLayout(segments);
    column->addWidget(categoryBox_);

    column->addWidget(texts->text(financeform::caption({}, body), "Reference (Optional)", "Kumbukumbu (Hiari)"));
    reference_ = financeform::field(QStringLiteral("transactionReferenceLineEdit"), body);
    texts->keep(reference_, [r = reference_] { r->setPlaceholderText(tr2("e.g. Receipt #001", "mfano: Risiti #001")); });
    column->addWidget(reference_);
    column->addSpacing(20);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    cancel_ = texts->text(financeform::outlinedButton({}, QStringLiteral("transactionCancelButton"), body), "Cancel", "Ghairi");
    connect(cancel_, &QPushButton::clicked, this, [this] {
        if (!saving_)
            OverlayEntry::closeOf(this);
    });
    save_ = new BusyButton({}, body);
    texts->keep(save_, [save = save_] { save->setLabel(tr2("Save", "Hifadhi")); });
    save_->setObjectName(QStringLiteral("transactionSaveButton"));
    save_->setStyleSheet(QStringLiteral("QPushButton { background: #0D1B3E; color: white; border: none; border-radius: 12px;"
                                        " font-size: 15px; font-weight: 700; }"
                                        "QPushButton:disabled { background: #1C3A7A; }"));
    PageTour::setTarget(save_, QStringLiteral("add_transaction_tour_save"));
    connect(save_, &QPushButton::clicked, this, [this] { submit(); });
    buttons->addWidget(cancel_, 1);
    buttons->addWidget(save_, 1);
    column->addLayout(buttons);
    column->addStretch(1);

    // Takes the list that is there now; the listener below handles later changes. A value without
    // data gives an empty list, so the dialog opens with empty pickers instead of failing.
    const auto value = container_.read(cashAccountListProvider);
    accounts_ = value.isData() && value.valueOrNull() ? *value.valueOrNull() : std::vector<CashAccount>();
    // A new list replaces the old one completely, and a state without data empties it. The chosen
    // ids in state_ are left alone, so a choice can show again when its account returns.
    container_.listen(cashAccountListProvider, this, [this](const auto&, const auto& next) {
        accounts_ = next.isData() && next.valueOrNull() ? *next.valueOrNull() : std::vector<CashAccount>();
        refreshPickers();
    });
    texts->afterChange([this] {
        // Captions and account names of the pickers, and any message already shown.
        refreshPickers();
        if (checked_)
            showErrors();
    });
    // These two calls bring the widgets in line with the starting state_. They come last because
    // setType uses the tabs and categoryBox_ and, through refreshPickers, both pickers and
    // accounts_.
    setType(state_.type);
    setCategory(state_.category);
}

// The start account is copied into the factory, while the container is passed on by pointer and
// must outlive the dialog. Closing without a value gives false.
QCoro::Task<bool> AddTransactionDialog::open(QWidget* context, ProviderContainer& container, std::optional<CashAccount> start)
{
    ProviderContainer* c = &container;
    const std::optional<bool> done = co_await showAppSheet<bool>(
        context, [c, start]() -> QWidget* { return new AddTransactionDialog(*c, start, nullptr); });
    co_return done.value_or(false);
}

// Uses the clock from the container and not the system date, so the default day agrees with the
// one pickDate() works from. The clock's microseconds become milliseconds, for example
// 86,400,000,000 become 86,400,000, one day after the epoch. The result is the day in the local
// time zone.
QDate AddTransactionDialog::today() const
{
    const MicrosClock clock = container_.read(syncClockProvider);
    return QDateTime::fromMSecsSinceEpoch(microsToMillis(clock())).date();
}

// Stores the type, repaints the tabs and then rebuilds the pickers, which depend on state_.type;
// that is why the assignment comes first. Setting the checked state of each tab also undoes the
// toggle Qt makes when the chosen tab is clicked again.
void AddTransactionDialog::setType(const QString& type)
{
    state_.type = type;
    for (QPushButton* tab : typeTabs_) {
        const QString key = tab->property("typeKey").toString();
        const bool on = key == type;
        tab->setChecked(on);
        for (const TabLook& t : kTabs)
            if (t.type == key) {
                const QColor ink = QColor::fromRgba(on ? t.colour : AppColors::muted);
                tab->setIcon(MaterialIcons::icon(t.icon, 18, ink));
                // The chosen tab gets its own colour for the text, the same colour at 0.12 opacity
                // behind it and weight 700; the others are muted on transparent with weight 500.
                // All three values go in with one arg call, so text put in for one marker is not
                // searched for the next.
                tab->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 10px;"
                                                  " min-height: 40px; padding: 0 6px; font-size: 13px; font-weight: %3; }")
                                       .arg(on ? AppColors::cssOpacity(t.colour, 0.12) : QStringLiteral("transparent"),
                                           ink.name(), on ? QStringLiteral("700") : QStringLiteral("500")));
            }
    }
    // A transfer shows no category buttons, but state_.category keeps its value, so going back to
    // a deposit brings up the earlier choice.
    categoryBox_->setVisible(type != CashTransactionType::transfer);
    refreshPickers();
}

// Sets each button from the key, so one category is chosen at a time and a click on the chosen one
// does not clear it.
void AddTransactionDialog::setCategory(const QString& category)
{
    state_.category = category;
    for (QPushButton* b : categoryButtons_)
        b->setChecked(b->property("categoryKey").toString() == category);
}

// Rebuilds the pickers from state_, accounts_ and the language, and has to run after a change to
// one of these. It reads state_ without writing to it, so a choice survives a rebuild.
void AddTransactionDialog::refreshPickers()
{
    const bool sw = LocalizationService::isSwahili();
    // Both boxes are hidden first, and the loop shows the sides that pickers() returns for the
    // current state. A side missing from that result stays hidden.
    fromBox_->hide();
    toBox_->hide();
    for (const AddTransactionLogic::Picker& p : AddTransactionLogic::pickers(state_, sw)) {
        const bool from = p.side == AddTransactionLogic::Side::from;
        QComboBox* combo = from ? from_ : to_;
        (from ? fromCaption_ : toCaption_)->setText(p.caption);
        (from ? fromBox_ : toBox_)->show();
        // Clearing, filling and selecting would each send index signals for states that are only
        // passing. The block lasts to the end of this turn of the loop.
        const QSignalBlocker block(combo);
        combo->clear();
        // Each item carries the account id as its data. The activated handlers read it, and
        // findData below searches it; the visible name depends on the language and is not used as
        // a key.
        for (const CashAccount& a : AddTransactionLogic::offered(accounts_, p))
            combo->addItem(MaterialIcons::icon(accountGlyph(CashFlowLogic::typeIcon(a.type())), 18,
                               QColor::fromRgba(AppColors::tertiary)),
                PaymentMethodAccounts::shownName(a, sw), a.id());
        // The logic decides which id to show, which need not be the one stored in state_. An empty
        // answer selects index -1, and so does an id that is not among the items, since findData
        // returns -1 for it; the placeholder then appears.
        const QString shown = AddTransactionLogic::shownChoice(accounts_, p, state_);
        combo->setCurrentIndex(shown.isEmpty() ? -1 : combo->findData(shown));
        combo->setPlaceholderText(p.caption);
    }
}

// Focus and tour belong to the first show. Later shows return early and leave the focus where it
// was.
void AddTransactionDialog::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (tourOffered_)
        return;
    tourOffered_ = true;
    amount_->setFocus();
    struct StepText {
        QString target;
        const char* titleEn;
        const char* titleSw;
        const char* textEn;
        const char* textSw;
        QLineEdit* input;
        QWidget* widget;
    };
    // One entry for each possible step, in tour order. The widget decides whether the step is
    // used, and input is the line edit handed to the step, null where there is nothing to type.
    const StepText texts[] = {
        { QStringLiteral("add_transaction_tour_amount"), "Enter the Amount", "Weka Kiasi", "Type how much moved here.",
            "Andika kiasi kilichohamishwa hapa.", amount_, amount_ },
        { QStringLiteral("add_transaction_tour_from_account"), "Which Account", "Akaunti Gani",
            "Tap to choose the account it left.", "Bonyeza kuchagua akaunti iliyotoka.", nullptr, from_ },
        { QStringLiteral("add_transaction_tour_to_account"), "Which Account", "Akaunti Gani",
            "Tap to choose the account it went into.", "Bonyeza kuchagua akaunti iliyoingia.", nullptr, to_ },
        { QStringLiteral("add_transaction_tour_description"), "Describe It", "Eleza",
            "A short note on what this transaction was for.", "Maelezo mafupi ya muamala huu ulikuwa wa nini.",
            description_, description_ },
        { QStringLiteral("add_transaction_tour_save"), "Save It", "Hifadhi",
            "Once everything looks right, tap here to save.", "Ukiona kila kitu ni sahihi, bonyeza hapa kuhifadhi.",
            nullptr, save_ },
    };
    QList<TourStep> steps;
    // isHidden tells whether a widget itself was hidden, not whether a parent was. refreshPickers
    // hides the box around a combo, so the parent is tested too. With one picker hidden, four of
    // the five steps remain.
    for (const StepText& t : texts) {
        // A picker not shown now (the paying one of a deposit) is left out.
        if (t.widget->isHidden() || (t.widget->parentWidget() && t.widget->parentWidget()->isHidden()))
            continue;
        TourStep step;
        step.target = t.target;
        step.title = tr2(t.titleEn, t.titleSw);
        step.description = tr2(t.textEn, t.textSw);
        step.inputController = t.input;
        steps << step;
    }
    // The tour can end after the dialog is gone, so the callback checks self before it advances
    // the journey.
    QPointer<AddTransactionDialog> self(this);
    const OnboardingJourney::Go go = financeform::journeyGo(this);
    PageTour::maybeAutoStart(this, TourKeys::addTransaction, steps, [self, go] {
        if (self)
            OnboardingJourney::advanceFrom(self, QStringLiteral("/cashflow"), QStringLiteral("/inventory"), go);
    });
}

// Opens the calendar on the current day, even when the field already holds another one.
QCoro::Task<void> AddTransactionDialog::pickDate()
{
    QPointer<AddTransactionDialog> self(this);
    // The clock is read once, so the day the calendar opens on and the last day it allows come
    // from the same moment.
    const MicrosClock clock = container_.read(syncClockProvider);
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(microsToMillis(clock()));
    const std::optional<QDate> day = co_await DatePickerDialog::pick(
        this, now.date(), QDate(2020, 1, 1), AddTransactionLogic::lastPickableDay(now));
    // The dialog may have been destroyed while the calendar was open. If no day comes back, the
    // field keeps its date.
    if (!self || !day)
        co_return;
    date_->setText(cashDateText(*day));
}

// Locks or unlocks the dialog: the flag stops a second submit(), and the entry cannot be dismissed
// while the store is awaited. Paths that keep the dialog alive must unlock it again.
void AddTransactionDialog::setSaving(bool saving)
{
    saving_ = saving;
    cancel_->setEnabled(!saving);
    save_->setBusy(saving);
    if (OverlayEntry* entry = OverlayEntry::of(this))
        entry->setDismissible(!saving);
}

// Checks the current input against the state and the accounts and writes all five labels, so a
// corrected field loses its old message. The result tells submit() whether to go on; the call
// after a language change ignores it.
bool AddTransactionDialog::showErrors()
{
    const AddTransactionLogic::Form form { amount_->text(), description_->text(), date_->text(), reference_->text() };
    const AddTransactionLogic::Errors errors
        = AddTransactionLogic::check(state_, form, accounts_, LocalizationService::isSwahili());
    financeform::showError(amountError_, errors.amount);
    financeform::showError(fromError_, errors.from);
    financeform::showError(toError_, errors.to);
    financeform::showError(descriptionError_, errors.description);
    financeform::showError(dateError_, errors.date);
    return errors.ok();
}

QCoro::Task<void> AddTransactionDialog::submit()
{
    if (saving_)
        co_return;
    const bool sw = LocalizationService::isSwahili();
    // showErrors reads the fields again for itself. There is no await between the two reads, so
    // the form that was checked is the form that gets built.
    const AddTransactionLogic::Form form { amount_->text(), description_->text(), date_->text(), reference_->text() };
    // Set before the check, so the messages of a refused try are redone when the language changes.
    checked_ = true;
    if (!showErrors())
        co_return;
    // Code after the await must not touch members, because the dialog may be gone by then. self
    // and root turn null when their object is destroyed.
    QPointer<AddTransactionDialog> self(this);
    OverlayHost* host = OverlayHost::root();
    // The success toast is shown after the dialog is told to close, so it needs the root host, or
    // failing that the host found from the dialog now.
    QPointer<OverlayHost> root(host ? host : OverlayHost::of(this));
    ProviderContainer& container = container_;
    const AddTransactionLogic::State state = state_;
    setSaving(true);
    QString failure;
    try {
        const std::optional<QString> uid = container.read(currentUserIdProvider);
        // build() needs the user's id, so a missing or empty one stops the save here. The catch
        // below picks up the text, and the user sees "Error: Exception: Not logged in" in English.
        if (!uid || uid->isEmpty())
            throw std::runtime_error("Exception: Not logged in");
        const CashTransaction transaction = AddTransactionLogic::build(state, form, *uid, sw);
        const std::shared_ptr<const SyncCashRepository> repository = container.read(cashRepositoryProvider);
        if (!repository)
            throw std::runtime_error("No business selected");
        co_await repository->addTransaction(transaction);
        // The transaction is stored at this point. If the dialog is gone, there is nothing to
        // unlock or close, and the toast is skipped.
        if (!self)
            co_return;
        // Unlocking comes before closeOf because it works on the dialog's own widgets and entry.
        self->setSaving(false);
        OverlayEntry::closeOf(self, QVariant(true));
        if (root) {
            ToastOptions success;
            success.type = AppNotificationType::success;
            AppNotification::showVia(root, tr2("Transaction saved", "Muamala umehifadhiwa"), success);
        }
        co_return;
    } catch (const std::exception& e) {
        // The exception does not outlive this block, so its text is copied for the message below.
        failure = QString::fromUtf8(e.what());
    }
    if (!self)
        co_return;
    // The dialog stays open and is unlocked with the fields as typed, so the user can try again.
    self->setSaving(false);
    AppNotification::error(self, tr2("Error: ", "Kosa: ") + failure);
}

} // namespace kivora
