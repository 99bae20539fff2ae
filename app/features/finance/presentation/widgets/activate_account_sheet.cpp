/*
 * Asks how much money an account holds now, checks the answer and stores the activated account
 * through the cash repository. The constructor lays out the fields and hands their texts to a
 * LanguageTexts helper. The Activate button and Return in the amount field both lead to submit(),
 * which validates, locks the sheet with setSaving(true) and awaits the store. Success closes the
 * sheet with true, which open() passes on, and an error unlocks it again. saving_ is the state
 * that ties these steps together.
 */
#include "features/finance/presentation/widgets/activate_account_sheet.h"

#include "core/services/localization_service.h"
#include "core/state/provider_container.h"
#include "features/finance/data/finance_providers.h"
#include "features/finance/presentation/widgets/activate_account_sheet_logic.h"
#include "features/finance/presentation/widgets/cash_flow_rows.h"
#include "features/finance/presentation/widgets/finance_form_parts.h"
#include "shared/theme/app_theme.h"
#include "shared/widgets/kit/kit_elements.h"
#include "shared/widgets/kit/material_icons.h"
#include "shared/widgets/overlay/app_sheet.h"
#include "shared/widgets/overlay/overlay_entry.h"
#include "shared/widgets/overlay/overlay_host.h"
#include "shared/widgets/toast/app_notification.h"
#include "shared/widgets/tour/onboarding_journey.h"
#include "shared/widgets/tour/page_tour.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include <stdexcept>

namespace kivora {

namespace {

// Each key is used twice, in the constructor to mark a widget and in showEvent to point a tour
// step at it, so both must share the constant.
const QString kAmountTarget = QStringLiteral("activate_account_tour_amount");
const QString kActivateTarget = QStringLiteral("activate_account_tour_activate");

} // namespace

ActivateAccountSheet::ActivateAccountSheet(ProviderContainer& container, PaymentMethodSpec spec, QWidget* parent)
    : QWidget(parent)
    , container_(container)
    , spec_(std::move(spec))
{
    setObjectName(QStringLiteral("activateAccountSheet"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#activateAccountSheet { background: white; }"));
    auto* texts = new LanguageTexts(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 0, 20, 24);
    column->setSpacing(0);
    column->addWidget(new SheetHandle(this));

    auto* head = new QHBoxLayout;
    head->setSpacing(10);
    auto* icon = new QLabel(this);
    icon->setPixmap(MaterialIcons::pixmap(accountGlyph(spec_.icon), 26, QColor::fromRgba(AppColors::tertiary), 2));
    icon->setFixedSize(28, 28);
    head->addWidget(icon);
    QLabel* title = makeTextLabel({}, 20, QFont::Bold, QColor::fromRgba(AppColors::navy), this);
    // The capture copies spec_ and not the parameter spec, which was moved from in the initialiser
    // list.
    texts->keep(title, [title, spec = spec_] {
        title->setText(ActivateAccountSheetLogic::title(spec, LocalizationService::isSwahili()));
    });
    title->setObjectName(QStringLiteral("activateAccountTitleLabel"));
    head->addWidget(title, 1);
    column->addLayout(head);
    column->addSpacing(8);
    QLabel* explain = makeTextLabel({}, 13, QFont::Normal, QColor::fromRgba(AppColors::muted), this);
    texts->keep(explain, [explain, spec = spec_] {
        explain->setText(ActivateAccountSheetLogic::explanation(spec, LocalizationService::isSwahili()));
    });
    explain->setWordWrap(true);
    column->addWidget(explain);

    column->addWidget(texts->text(financeform::caption({}, this), "Money present now", "Pesa iliyopo sasa"));
    // amountField fills in amount_, so this call has to come before the tour target and the Return
    // connection use the pointer.
    column->addWidget(financeform::amountField(QStringLiteral("activateAmountLineEdit"), amount_, this));
    amountError_ = financeform::errorLabel(QStringLiteral("activateAmountErrorLabel"), this);
    column->addWidget(amountError_);
    PageTour::setTarget(amount_, kAmountTarget);
    connect(amount_, &QLineEdit::returnPressed, this, [this] { submit(); });

    // Cash has no number label, so its caption and field are not built and number_ stays null,
    // which submit() checks for. The language passed here makes no difference, as only the
    // presence of a label is tested.
    if (ActivateAccountSheetLogic::numberLabel(spec_, false)) {
        QLabel* caption = financeform::caption({}, this);
        texts->keep(caption, [caption, spec = spec_] {
            caption->setText(ActivateAccountSheetLogic::numberLabel(spec, LocalizationService::isSwahili()).value_or(QString()));
        });
        column->addWidget(caption);
        number_ = financeform::field(QStringLiteral("activateNumberLineEdit"), this);
        number_->setInputMethodHints(Qt::ImhDigitsOnly);
        column->addWidget(number_);
    }
    column->addSpacing(20);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    cancel_ = texts->text(financeform::outlinedButton({}, QStringLiteral("activateCancelButton"), this), "Cancel", "Ghairi");
    connect(cancel_, &QPushButton::clicked, this, [this] {
        if (!saving_)
            OverlayEntry::closeOf(this);
    });
    activate_ = new BusyButton({}, this);
    texts->keep(activate_, [activate = activate_] { activate->setLabel(tr2("Activate", "Washa")); });
    activate_->setObjectName(QStringLiteral("activateAccountButton"));
    PageTour::setTarget(activate_, kActivateTarget);
    connect(activate_, &QPushButton::clicked, this, [this] { submit(); });
    buttons->addWidget(cancel_, 1);
    buttons->addWidget(activate_, 1);
    column->addLayout(buttons);
    column->addStretch(1);
    // A message already on screen is worked out again from the current text in the new language. A
    // hidden one stays hidden, so switching language does not complain about an amount that was
    // not submitted yet.
    texts->afterChange([this] {
        if (!amountError_->isHidden())
            financeform::showError(amountError_,
                ActivateAccountSheetLogic::amountError(amount_->text(), LocalizationService::isSwahili()));
    });
}

// The sheet keeps a reference to the container, so the container must outlive it. Closing without
// a value leaves the result empty, which value_or turns into false.
QCoro::Task<bool> ActivateAccountSheet::open(QWidget* context, ProviderContainer& container, PaymentMethodSpec spec)
{
    ProviderContainer* c = &container;
    const std::optional<bool> done = co_await showAppSheet<bool>(
        context, [c, spec]() -> QWidget* { return new ActivateAccountSheet(*c, spec, nullptr); });
    co_return done.value_or(false);
}

void ActivateAccountSheet::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    amount_->setFocus();
    if (tourOffered_)
        return;
    // Set before the tour starts, so a later show event sets the focus again but does not offer
    // the tour twice.
    tourOffered_ = true;
    TourStep amount;
    amount.target = kAmountTarget;
    amount.title = tr2("Enter the Amount", "Weka Kiasi");
    amount.description = tr2("Required — the money actually there right now.", "Inahitajika — pesa iliyopo sasa hivi.");
    amount.inputController = amount_;
    TourStep activate;
    activate.target = kActivateTarget;
    activate.title = tr2("Activate", "Washa");
    activate.description = tr2("Tap here to activate this account.", "Bonyeza hapa kuwasha akaunti hii.");
    // The tour can end after the sheet is gone, so its callback checks a QPointer before it
    // advances the journey.
    QPointer<ActivateAccountSheet> self(this);
    const OnboardingJourney::Go go = financeform::journeyGo(this);
    PageTour::maybeAutoStart(this, TourKeys::activateAccount, { amount, activate }, [self, go] {
        if (self)
            OnboardingJourney::advanceFrom(self, QStringLiteral("/cashflow"), QStringLiteral("/inventory"), go);
    });
}

// Changes the flag, the Cancel button, the busy look and the dismissibility together. After
// setSaving(true), a path on which the sheet lives on must call setSaving(false), or the user can
// neither retry nor close it.
void ActivateAccountSheet::setSaving(bool saving)
{
    saving_ = saving;
    cancel_->setEnabled(!saving);
    activate_->setBusy(saving);
    if (OverlayEntry* entry = OverlayEntry::of(this))
        entry->setDismissible(!saving);
}

QCoro::Task<void> ActivateAccountSheet::submit()
{
    // The amount field stays enabled during a save and Return calls submit() directly, so this
    // check and not the busy button stops a second store.
    if (saving_)
        co_return;
    const bool sw = LocalizationService::isSwahili();
    financeform::showError(amountError_, ActivateAccountSheetLogic::amountError(amount_->text(), sw));
    const std::optional<ActivateAccountSheetLogic::Entry> entry
        = ActivateAccountSheetLogic::read(spec_, amount_->text(), number_ ? number_->text() : QString());
    if (!entry)
        co_return;
    // The sheet may be destroyed during the await, so the code after it uses self, root and local
    // copies instead of members.
    QPointer<ActivateAccountSheet> self(this);
    // The host is looked up while the sheet still exists. The success toast goes through it
    // because the sheet has been told to close by then.
    OverlayHost* host = OverlayHost::root();
    QPointer<OverlayHost> root(host ? host : OverlayHost::of(this));
    const PaymentMethodSpec spec = spec_;
    ProviderContainer& container = container_;
    setSaving(true);
    QString failure;
    try {
        const std::shared_ptr<const SyncCashRepository> repository = container.read(cashRepositoryProvider);
        if (!repository)
            throw std::runtime_error("No business selected");
        co_await repository->activateMethodAccount(spec.toAccount(entry->amount, entry->number));
        if (!self)
            co_return;
        // setSaving reaches the sheet's own widgets and entry, so it runs before closeOf.
        self->setSaving(false);
        OverlayEntry::closeOf(self, QVariant(true));
        if (root) {
            ToastOptions success;
            success.type = AppNotificationType::success;
            AppNotification::showVia(root, ActivateAccountSheetLogic::successText(spec, LocalizationService::isSwahili()), success);
        }
        co_return;
    } catch (const std::exception& e) {
        // The exception ends with this block, so its text is copied out for the message below.
        failure = QString::fromUtf8(e.what());
    }
    if (!self)
        co_return;
    self->setSaving(false);
    AppNotification::error(self, tr2("Error: ", "Kosa: ") + failure);
}

} // namespace kivora
