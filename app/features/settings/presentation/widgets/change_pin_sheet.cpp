/*
 * Takes the current PIN and the new one twice, checks them and has PinChangeService make the
 * change. submit() runs the whole path: errors per field, then one check of the form, then the
 * awaited service call, with saving_ turning away a second run meanwhile. Success closes the
 * overlay and shows a toast through its host; any other outcome puts a message in the sheet and
 * frees the button. The sheet can be destroyed during the await, so what follows depends on a
 * QPointer.
 */
#include "features/settings/presentation/widgets/change_pin_sheet.h"

#include "core/services/localization_service.h"
#include "features/settings/data/pin_change_service.h"
#include "features/settings/presentation/screens/change_pin_logic.h"
#include "features/settings/presentation/widgets/settings_widgets.h"
#include "shared/theme/app_theme.h"
#include "shared/widgets/kit/kit_elements.h"
#include "shared/widgets/overlay/overlay_entry.h"
#include "shared/widgets/overlay/overlay_host.h"
#include "shared/widgets/toast/app_notification.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace kivora {

ChangePinSheet::ChangePinSheet(std::shared_ptr<PinChangeService> service, QString phone, QWidget* parent)
    : QWidget(parent)
    , service_(std::move(service))
    , phone_(std::move(phone))
{
    setObjectName(QStringLiteral("changePinSheet"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#changePinSheet { background: white; }"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 8, 20, 20);
    column->setSpacing(0);
    column->addWidget(new SheetHandle(this));
    column->addSpacing(12);
    column->addWidget(makeTextLabel(tr2("Change Login PIN", "Badili PIN ya Kuingia"), 18, QFont::ExtraBold,
        QColor::fromRgba(AppColors::navy), this));
    column->addSpacing(4);
    QLabel* hint = makeTextLabel(tr2("Enter your current PIN, then choose a new one.", "Weka PIN yako ya sasa, kisha chagua mpya."),
        13, QFont::Normal, QColor::fromRgba(AppColors::muted), this);
    hint->setWordWrap(true);
    column->addWidget(hint);
    column->addSpacing(16);
    // pinField() returns the edit, but its parent widget is what goes into the column, since the
    // edit is only one part of the form field.
    current_ = pinField(QStringLiteral("currentPinLineEdit"), tr2("Current PIN", "PIN ya Sasa"), currentError_);
    column->addWidget(current_->parentWidget());
    column->addSpacing(12);
    newPin_ = pinField(QStringLiteral("newPinLineEdit"), tr2("New PIN (4 digits)", "PIN Mpya (tarakimu 4)"), newError_);
    column->addWidget(newPin_->parentWidget());
    column->addSpacing(12);
    confirm_ = pinField(QStringLiteral("confirmPinLineEdit"), tr2("Confirm New PIN", "Thibitisha PIN Mpya"), confirmError_);
    column->addWidget(confirm_->parentWidget());
    error_ = makeTextLabel(QString(), 13, QFont::DemiBold, QColor::fromRgba(AppColors::error), this);
    error_->setObjectName(QStringLiteral("changePinErrorLabel"));
    error_->setWordWrap(true);
    error_->hide();
    column->addSpacing(10);
    column->addWidget(error_);
    column->addSpacing(20);
    button_ = makePrimaryButton(tr2("Update PIN", "Sasisha PIN"), QStringLiteral("updatePinButton"), this);
    QPointer<ChangePinSheet> self(this);
    connect(button_, &QPushButton::clicked, this, [self] {
        if (self)
            self->submit();
    });
    column->addWidget(button_);
}

ChangePinSheet::~ChangePinSheet()
{
    // No PIN outlives the sheet in a widget's memory longer than needed.
    for (QLineEdit* e : { current_, newPin_, confirm_ })
        e->clear();
}

// Returns the edit and hands the field's error label back through `error`, which the constructor
// binds to the matching member.
QLineEdit* ChangePinSheet::pinField(const QString& objectName, const QString& label, QLabel*& error)
{
    FormField f = makeFormField(label, QString(), objectName, this);
    f.edit->setEchoMode(QLineEdit::Password);
    // Length limit and validator only restrict typing. The pattern also accepts fewer digits, so
    // that 12 can stand on the way to 1234; whether a PIN is complete is left to the checks in
    // submit().
    f.edit->setMaxLength(ChangePinLogic::pinLength);
    // ASCII digits only: \d would also take other scripts' digits, which sign-in refuses.
    f.edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,4}")), f.edit));
    // Requests to an on-screen keyboard, which it may ignore; the validator is what enforces
    // digits.
    f.edit->setInputMethodHints(Qt::ImhDigitsOnly | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
    error = f.error;
    return f.edit;
}

QString ChangePinSheet::errorText() const
{
    // isVisibleTo() asks whether the label was hidden within the sheet, not whether the sheet is
    // on screen, so the text can be read before the sheet is shown.
    return error_->isVisibleTo(this) ? error_->text() : QString();
}

// The flag does the guarding, not the disabled button: submit() is public and can be called
// without a click.
void ChangePinSheet::setSaving(bool saving)
{
    saving_ = saving;
    button_->setEnabled(!saving);
    button_->setText(saving ? QStringLiteral("…") : tr2("Update PIN", "Sasisha PIN"));
}

QCoro::Task<void> ChangePinSheet::submit()
{
    if (saving_)
        co_return;
    error_->hide();
    const bool sw = LocalizationService::isSwahili();
    const QString current = current_->text();
    const QString newPin = newPin_->text();
    const QString confirm = confirm_->text();
    const ChangePinLogic::FieldErrors fields = ChangePinLogic::fieldErrors(current, newPin, confirm, sw);
    // Set for all three fields on every try, so a corrected field does not keep the result of the
    // try before.
    setFieldError(FormField { nullptr, current_, currentError_ }, fields.current);
    setFieldError(FormField { nullptr, newPin_, newError_ }, fields.newPin);
    setFieldError(FormField { nullptr, confirm_, confirmError_ }, fields.confirm);
    if (fields.any())
        co_return;
    // Reached only when no field has an error of its own; the message concerns the form as a whole
    // and goes to the shared label.
    if (const std::optional<QString> form
        = ChangePinLogic::formError(current, newPin, confirm, service_->hasAccount(), sw)) {
        error_->setText(*form);
        error_->show();
        co_return;
    }
    QPointer<ChangePinSheet> self(this);
    setSaving(true);
    // The copy in the coroutine's frame keeps the service alive until change() ends, even if the
    // sheet and its service_ are destroyed meanwhile.
    const std::shared_ptr<PinChangeService> service = service_;
    const PinChangeService::Result result = co_await service->change(phone_, current.trimmed(), newPin.trimmed());
    if (!self)
        co_return;
    if (result.outcome == PinChangeService::Outcome::changed) {
        // Host and entry are looked up through the sheet before close(), which may take the sheet
        // away. After it only `host` is used.
        OverlayHost* host = OverlayHost::of(self);
        if (OverlayEntry* entry = OverlayEntry::of(self))
            entry->close();
        if (host) {
            ToastOptions options;
            options.type = AppNotificationType::success;
            AppNotification::showVia(host, tr2("Login PIN updated.", "PIN ya kuingia imesasishwa."), options);
        }
        // saving_ stays set, so the closing sheet accepts no further submit().
        co_return;
    }
    // The fields keep their input, so the user can correct it and try again.
    self->setSaving(false);
    self->error_->setText(result.outcome == PinChangeService::Outcome::noAccount
            ? ChangePinLogic::noAccountText(sw)
            : ChangePinLogic::failureText(result.code, sw));
    self->error_->show();
}

} // namespace kivora
