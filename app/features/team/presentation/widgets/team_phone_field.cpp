/*
 * Turns what a person types into one stored phone number and provides the widget that collects it.
 * Composing strips separators, recognises a "+" or "00" prefix, settles which country applies and
 * then validates the local part, returning either a number or a message. The widget runs the same
 * composing step twice, as its field's validator and again to fetch the result, so the message
 * shown and the value returned follow one set of rules. The selected country is shared state: the
 * flag, the dial code, the hint and validation all follow it, so changes to it go through
 * setCountry.
 */
#include "features/team/presentation/widgets/team_phone_field.h"

#include "core/services/localization_service.h"
#include "features/onboarding/domain/validators/onboarding_validator.h"
#include "features/onboarding/presentation/screens/phone_entry_logic.h"
#include "features/onboarding/presentation/widgets/country_picker_sheet.h"
#include "features/onboarding/presentation/widgets/onboarding_form_pieces.h"
#include "shared/theme/app_theme.h"
#include "shared/widgets/kit/material_icons.h"
#include "shared/widgets/kit/pin_and_flag.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace kivora {

namespace {

QString pick(bool swahili, const char* english, const char* kiswahili)
{
    return QString::fromUtf8(swahili ? kiswahili : english);
}

// Only these characters are dropped from the input. Other punctuation, such as a dot or a slash,
// stays in the text and makes the digit check in compose refuse it.
bool isSeparator(QChar c)
{
    return c.isSpace() || c == u'-' || c == u'(' || c == u')';
}

// The country whose calling code starts `digits` (the longest that does), if any.
std::optional<PhoneCountry> countryOfDigits(const QString& digits)
{
    std::optional<PhoneCountry> best;
    for (const PhoneCountry& c : CountryPickerLogic::phoneCountries()) {
        // Dial codes are held with a leading "+", while the digits come without one, so the first
        // character is cut before comparing.
        const QString code = c.dialCode.mid(1);
        // The "- 1" discounts the "+" in the best match so far, so both lengths count digits only.
        // The comparison is strict, so among countries sharing a code the first in the list wins.
        // An empty code is skipped because every string starts with it.
        if (!code.isEmpty() && digits.startsWith(code)
            && (!best || code.size() > best->dialCode.size() - 1))
            best = c;
    }
    return best;
}

} // namespace

TeamPhoneInput::Result TeamPhoneInput::compose(
    const QString& typed, const PhoneCountry& country, bool swahili)
{
    QString text;
    for (const QChar c : typed.trimmed()) {
        if (!isSeparator(c))
            text.append(c);
    }
    const QString invalid = pick(swahili, "Enter a valid phone number.", "Ingiza namba sahihi ya simu.");
    if (text.isEmpty())
        return { {}, pick(swahili, "Phone number is required.", "Namba ya simu inahitajika.") };
    // Written with its own calling code: that country, whatever is picked.
    PhoneCountry used = country;
    bool international = false;
    // Both international prefixes reduce to bare digits: "+255 712 345 678" and "00255712345678"
    // each become "255712345678" with the flag set. A single leading 0 is left in place for
    // composeNumber.
    if (text.startsWith(u'+')) {
        text = text.mid(1);
        international = true;
    } else if (text.startsWith(QLatin1String("00"))) {
        text = text.mid(2);
        international = true;
    }
    // Compares against ASCII digits, so letters, a second "+" and digits of other scripts are
    // refused.
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return { {}, invalid };
    }
    if (international) {
        // A lone "+" or "00" gets past the digit loop with nothing left to check, and is refused
        // here because no calling code matches empty text.
        const std::optional<PhoneCountry> named = countryOfDigits(text);
        if (!named)
            return { {}, invalid };
        used = *named;
    }
    const QString phone = PhoneEntryLogic::composeNumber(text, used.dialCode);
    // Cuts the calling code back off because the validator takes the local part and the code
    // separately: "+255712345678" with "+255" gives "712345678". The cut counts on the composed
    // number starting with used.dialCode.
    const QString local = phone.mid(used.dialCode.size());
    if (const std::optional<QString> message
        = OnboardingValidator::validateInternationalPhone(local, used.dialCode, swahili))
        return { {}, *message };
    return { phone, std::nullopt };
}

std::pair<PhoneCountry, QString> TeamPhoneInput::split(const QString& stored)
{
    const PhoneEntryLogic::Prefill p
        = PhoneEntryLogic::prefill(stored.trimmed(), CountryPickerLogic::tanzania());
    return { p.country, p.fieldText };
}

TeamPhoneField::TeamPhoneField(const QString& role, const QString& label, QWidget* parent)
    : QWidget(parent)
    , country_(CountryPickerLogic::tanzania())
{
    setObjectName(role + QStringLiteral("Row"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    countryButton_ = new QPushButton(this);
    countryButton_->setObjectName(role + QStringLiteral("Country"));
    countryButton_->setCursor(Qt::PointingHandCursor);
    countryButton_->setMinimumHeight(48);
    countryButton_->setMinimumWidth(104);
    countryButton_->setStyleSheet(
        QStringLiteral("QPushButton { background: #F8F9FC; border: 1px solid #E2E8F0;"
                       " border-radius: 12px; padding: 0 6px; }"
                       "QPushButton:focus { background: %1; }")
            .arg(AppColors::css(AppColors::primaryContainer)));
    buttonRow_ = new QHBoxLayout(countryButton_);
    buttonRow_->setContentsMargins(8, 0, 4, 0);
    buttonRow_->setSpacing(6);
    // The labels lie on top of the button, so they let mouse events through; otherwise a click on
    // the code or arrow would not reach it.
    dial_ = new QLabel(countryButton_);
    dial_->setTextFormat(Qt::PlainText);
    dial_->setStyleSheet(QStringLiteral("color: %1; font-size: 14px; font-weight: 700;")
                             .arg(AppColors::css(AppColors::navy)));
    dial_->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* arrow = new QLabel(countryButton_);
    arrow->setPixmap(MaterialIcons::pixmap(
        QStringLiteral("keyboard_arrow_down"), 18, QColor(AppColors::muted), devicePixelRatioF()));
    arrow->setAttribute(Qt::WA_TransparentForMouseEvents);
    buttonRow_->addWidget(dial_);
    buttonRow_->addWidget(arrow);
    field_ = new OnboardingField(role, label, PhoneEntryLogic::hintFor(country_.dialCode), this);
    field_->setPrefixIcon(QStringLiteral("phone"));
    field_->lineEdit()->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    // Country and language are read when the validator runs, not when it is installed, so a later
    // change of either applies to the next check.
    field_->setValidator([this](const QString& text) {
        return TeamPhoneInput::compose(text, country_, LocalizationService::isSwahili()).error;
    });
    // The button sits level with the box, below the field's label.
    auto* buttonColumn = new QVBoxLayout;
    buttonColumn->addStretch(1);
    buttonColumn->addWidget(countryButton_);
    row->addLayout(buttonColumn);
    row->addWidget(field_, 1);
    connect(countryButton_, &QPushButton::clicked, this, [this] { pickCountry(); });
    // Comes last because setCountry needs the button's row, the dial label and the field to exist.
    // It also creates the first flag.
    setCountry(country_);
}

void TeamPhoneField::setCountry(const PhoneCountry& country)
{
    country_ = country;
    // Deleting the old flag also takes it out of the row, so the new one can go in at index 0,
    // before the dial code. On the first call the pointer is null and the delete does nothing.
    delete flag_;
    flag_ = new FlagIcon(country.isoCode, 16, countryButton_);
    flag_->setAttribute(Qt::WA_TransparentForMouseEvents);
    buttonRow_->insertWidget(0, flag_);
    dial_->setText(country.dialCode);
    field_->setHint(PhoneEntryLogic::hintFor(country.dialCode));
}

void TeamPhoneField::setStored(const QString& stored)
{
    const auto [country, text] = TeamPhoneInput::split(stored);
    setCountry(country);
    field_->lineEdit()->setText(text);
}

std::optional<QString> TeamPhoneField::composed()
{
    // A truthy result from validate means the field has an error, so no number is returned.
    if (field_->validate())
        return std::nullopt;
    return TeamPhoneInput::compose(field_->text(), country_, LocalizationService::isSwahili()).phone;
}

QCoro::Task<> TeamPhoneField::pickCountry()
{
    // The widget may be destroyed while the picker is open, so the guard is tested before any
    // member is touched after the wait.
    QPointer<TeamPhoneField> self(this);
    const std::optional<PhoneCountry> picked = co_await CountryPickerSheet::pickPhoneCountry(
        this, CountryPickerLogic::phoneCountries(), LocalizationService::isSwahili());
    if (!self || !picked)
        co_return;
    setCountry(*picked);
    // A number that suited the previous country may not suit the new one, so it is checked again.
    // An empty field is left alone, so choosing a country first does not bring up the "required"
    // message.
    if (!field_->text().trimmed().isEmpty())
        field_->validate();
    field_->lineEdit()->setFocus(Qt::OtherFocusReason);
}

} // namespace kivora
