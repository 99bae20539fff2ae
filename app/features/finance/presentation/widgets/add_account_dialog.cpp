/*
 * Collects a type, a name, a number and an opening balance for a custom account and stores it. The
 * constructor builds the fields and ends with setType, which brings the chips, the name hint and
 * the number box in line with type_. submit() shows the field messages, lets
 * AddAccountLogic::build decide whether there is an account to save, locks the form with setBusy
 * and awaits the repository. Success closes with true, which open() returns; an error unlocks the
 * form.
 */
#include "features/finance/presentation/widgets/add_account_dialog.h"

#include "core/services/localization_service.h"
#include "core/state/provider_container.h"
#include "features/finance/data/finance_providers.h"
#include "features/finance/presentation/widgets/cash_dialogs_logic.h"
#include "features/finance/presentation/widgets/cash_flow_rows.h"
#include "features/finance/presentation/widgets/finance_form_parts.h"
#include "shared/theme/app_theme.h"
#include "shared/widgets/kit/kit_elements.h"
#include "shared/widgets/kit/material_icons.h"
#include "shared/widgets/overlay/app_sheet.h"
#include "shared/widgets/overlay/overlay_entry.h"
#include "shared/widgets/overlay/overlay_host.h"
#include "shared/widgets/toast/app_notification.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

#include <stdexcept>

namespace kivora {

AddAccountDialog::AddAccountDialog(ProviderContainer& container, QWidget* parent)
    : QWidget(parent)
    , container_(container)
{
    setObjectName(QStringLiteral("addAccountDialog"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#addAccountDialog { background: white; }"));
    auto* texts = new LanguageTexts(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 0, 20, 24);
    column->setSpacing(0);
    column->addWidget(new SheetHandle(this));
    column->addWidget(texts->text(makeTextLabel({}, 20, QFont::Bold, QColor::fromRgba(AppColors::navy), this), "Add Account",
        "Ongeza Akaunti"));
    column->addWidget(texts->text(financeform::caption({}, this), "Account Type", "Aina ya Akaunti"));
    auto* chips = new QHBoxLayout;
    chips->setSpacing(8);
    for (const AddAccountLogic::TypeChoice& c : AddAccountLogic::types()) {
        auto* chip = new QPushButton(this);
        texts->keep(chip, [chip, c] { chip->setText(c.label(LocalizationService::isSwahili())); });
        // Spaces are taken out of a copy of the key, so a type "Mobile Money" gives the object
        // name "MobileMoneyTypeButton".
        chip->setObjectName(QString(c.type).remove(QLatin1Char(' ')) + QStringLiteral("TypeButton"));
        chip->setCheckable(true);
        chip->setCursor(Qt::PointingHandCursor);
        chip->setFixedHeight(44);
        chip->setIcon(MaterialIcons::icon(accountGlyph(c.icon), 18, QColor::fromRgba(AppColors::muted)));
        // setType finds the chosen chip by this key and not by its label, which changes with the
        // language.
        chip->setProperty("typeKey", c.type);
        chip->setStyleSheet(QStringLiteral("QPushButton { background: #F8F9FC; color: #0D1B3E; border: 1px solid #E2E8F0;"
                                           " border-radius: 12px; padding: 0 8px; min-height: 40px; font-size: 13px; font-weight: 600; }"
                                           "QPushButton:checked { background: #0D1B3E; color: white; border-color: #0D1B3E; }"));
        const QString type = c.type;
        // A click toggles a checkable button by itself. setType then sets the checked state of all
        // the chips, so clicking the chosen one again leaves it chosen.
        connect(chip, &QPushButton::clicked, this, [this, type] { setType(type); });
        chips->addWidget(chip, 1);
        typeChips_ << chip;
    }
    column->addLayout(chips);

    column->addWidget(texts->text(financeform::caption({}, this), "Account Name", "Jina la Akaunti"));
    name_ = financeform::field(QStringLiteral("accountNameLineEdit"), this);
    column->addWidget(name_);
    nameError_ = financeform::errorLabel(QStringLiteral("accountNameErrorLabel"), this);
    column->addWidget(nameError_);

    // The caption and the field share one box, so setType shows or hides both with a single call.
    numberBox_ = new QWidget(this);
    auto* numberColumn = new QVBoxLayout(numberBox_);
    numberColumn->setContentsMargins(0, 0, 0, 0);
    numberColumn->setSpacing(0);
    numberLabel_ = financeform::caption({}, numberBox_);
    numberColumn->addWidget(numberLabel_);
    number_ = financeform::field(QStringLiteral("accountNumberLineEdit"), numberBox_);
    number_->setInputMethodHints(Qt::ImhDigitsOnly);
    numberColumn->addWidget(number_);
    column->addWidget(numberBox_);

    column->addWidget(texts->text(financeform::caption({}, this), "Opening Balance", "Salio la Awali"));
    // amountField fills in balance_, which showErrors and submit() read later.
    column->addWidget(financeform::amountField(QStringLiteral("openingBalanceLineEdit"), balance_, this));
    balanceError_ = financeform::errorLabel(QStringLiteral("openingBalanceErrorLabel"), this);
    column->addWidget(balanceError_);
    column->addSpacing(20);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    cancel_ = texts->text(financeform::outlinedButton({}, QStringLiteral("addAccountCancelButton"), this), "Cancel", "Ghairi");
    connect(cancel_, &QPushButton::clicked, this, [this] {
        if (!busy_)
            OverlayEntry::closeOf(this);
    });
    add_ = new BusyButton({}, this);
    texts->keep(add_, [add = add_] { add->setLabel(tr2("Add", "Ongeza")); });
    add_->setObjectName(QStringLiteral("addAccountSaveButton"));
    add_->setStyleSheet(QStringLiteral("QPushButton { background: #0D1B3E; color: white; border: none; border-radius: 12px;"
                                       " font-size: 15px; font-weight: 700; }"
                                       "QPushButton:disabled { background: #1C3A7A; }"));
    connect(add_, &QPushButton::clicked, this, [this] { submit(); });
    buttons->addWidget(cancel_, 1);
    buttons->addWidget(add_, 1);
    column->addLayout(buttons);
    column->addStretch(1);
    // The name hint and the number caption depend on the type as well as the language, so setType
    // redoes them here. Messages are redone only after a save was tried, so an untouched form
    // shows none.
    texts->afterChange([this] {
        setType(type_);
        if (checked_)
            showErrors();
    });
    // Has to come after the fields are built, because setType uses the chips, name_, numberBox_
    // and numberLabel_.
    setType(type_);
}

// Writes both labels on each call, so a corrected field gets its empty message in place of the old
// one. It does not decide whether to save; submit() leaves that to build().
void AddAccountDialog::showErrors()
{
    const AddAccountLogic::Errors errors
        = AddAccountLogic::check(name_->text(), balance_->text(), LocalizationService::isSwahili());
    financeform::showError(nameError_, errors.name);
    financeform::showError(balanceError_, errors.balance);
}

// The container must outlive the dialog, which keeps a reference to it. A dialog closed without a
// value, as by Cancel, yields false.
QCoro::Task<bool> AddAccountDialog::open(QWidget* context, ProviderContainer& container)
{
    ProviderContainer* c = &container;
    const std::optional<bool> done
        = co_await showAppSheet<bool>(context, [c]() -> QWidget* { return new AddAccountDialog(*c, nullptr); });
    co_return done.value_or(false);
}

// Stores the key of the choice that AddAccountLogic::choice returns, not the argument. Callers may
// pass type_ itself to refresh the texts, which works because the argument is not read after the
// assignment.
void AddAccountDialog::setType(const QString& type)
{
    const bool sw = LocalizationService::isSwahili();
    type_ = AddAccountLogic::choice(type).type;
    for (QPushButton* chip : typeChips_) {
        const bool on = chip->property("typeKey").toString() == type_;
        chip->setChecked(on);
        const AddAccountLogic::TypeChoice& c = AddAccountLogic::choice(chip->property("typeKey").toString());
        // The stylesheet's checked rule recolours the text but not the icon, so the icon is drawn
        // again in white or muted.
        chip->setIcon(MaterialIcons::icon(accountGlyph(c.icon), 18, QColor::fromRgba(on ? AppColors::white : AppColors::muted)));
    }
    name_->setPlaceholderText(AddAccountLogic::choice(type_).hint(sw));
    // Switching never clears a text: a number typed before stays with the account.
    const std::optional<QString> label = AddAccountLogic::numberLabel(type_, sw);
    // Hiding the box leaves the text in number_, and submit() passes that text to build() whatever
    // the type is.
    numberBox_->setVisible(label.has_value());
    numberLabel_->setText(label.value_or(QString()));
}

// Keeps the flag, the Cancel button, the busy look and the dismissibility in step. The entry may
// be null, and then only the dialog's own controls change.
void AddAccountDialog::setBusy(bool busy)
{
    busy_ = busy;
    cancel_->setEnabled(!busy);
    add_->setBusy(busy);
    if (OverlayEntry* entry = OverlayEntry::of(this))
        entry->setDismissible(!busy);
}

QCoro::Task<void> AddAccountDialog::submit()
{
    if (busy_)
        co_return;
    // Set before the check, so a refused try also makes the messages follow later language
    // changes.
    checked_ = true;
    showErrors();
    const std::optional<CashAccount> account
        = AddAccountLogic::build(type_, name_->text(), number_->text(), balance_->text());
    // A refused form stops here, before it is locked, so there is nothing to undo.
    if (!account)
        co_return;
    // From the await on, the dialog may be gone. The rest goes through self and root, which turn
    // null when their object is destroyed.
    QPointer<AddAccountDialog> self(this);
    OverlayHost* host = OverlayHost::root();
    QPointer<OverlayHost> root(host ? host : OverlayHost::of(this));
    ProviderContainer& container = container_;
    setBusy(true);
    QString failure;
    try {
        const std::shared_ptr<const SyncCashRepository> repository = container.read(cashRepositoryProvider);
        // Thrown inside the try, so a missing repository ends like a failed store: the form is
        // unlocked and keeps its input, and the message is shown.
        if (!repository)
            throw std::runtime_error("No business selected");
        co_await repository->saveAccount(*account);
        // The store has finished, but without a dialog there is nothing to unlock or close, and no
        // toast is shown.
        if (!self)
            co_return;
        // Unlocking touches the dialog's widgets, so it comes before closeOf.
        self->setBusy(false);
        OverlayEntry::closeOf(self, QVariant(true));
        if (root) {
            ToastOptions success;
            success.type = AppNotificationType::success;
            AppNotification::showVia(root, tr2("Account added", "Akaunti imeongezwa"), success);
        }
        co_return;
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    if (!self)
        co_return;
    self->setBusy(false);
    AppNotification::error(self, tr2("Error: ", "Kosa: ") + failure);
}

} // namespace kivora
