/*
 * Supplies the Swahili texts as overrides of the English group members and builds a table from
 * them. The table adds no lookup of its own: the inherited accessors and dotted keys reach these
 * texts through virtual calls. Arguments are inserted in their QVariant text form, as in English.
 */
#include "i18n/gen/translations_sw.h"

namespace kivora {

// The name reads the same in both languages.
QString TranslationsAppSw::name() const
{
    return QStringLiteral("Kivora");
}

QString TranslationsPinResetCodeSw::title() const
{
    return QStringLiteral("Weka upya PIN yako");
}

// The length of 6 digits is spelled out here, in `sentToBoth` and in `codeError`, and has to
// change together with the English texts.
QString TranslationsPinResetCodeSw::sentTo(const QVariant& phone) const
{
    return QStringLiteral("Weka namba ya siri ya tarakimu 6 tuliyotuma kwa SMS kwenda ")
        + phone.toString() + QStringLiteral(".");
}

// Phone comes first and email second, as in the English member, since the shared lookup passes
// them in that order.
QString TranslationsPinResetCodeSw::sentToBoth(const QVariant& phone, const QVariant& email) const
{
    return QStringLiteral("Weka namba ya siri ya tarakimu 6 tuliyotuma kwa SMS kwenda ")
        + phone.toString() + QStringLiteral(" na kwa barua pepe kwenda ") + email.toString()
        + QStringLiteral(".");
}

// Unlike the English text, this one gives no digit count.
QString TranslationsPinResetCodeSw::sentGeneric() const
{
    return QStringLiteral("Weka namba ya siri ya kuweka upya PIN tuliyokutumia kwa SMS.");
}

QString TranslationsPinResetCodeSw::codeLabel() const
{
    return QStringLiteral("Namba ya siri");
}

QString TranslationsPinResetCodeSw::codeError() const
{
    return QStringLiteral("Weka namba ya siri ya tarakimu 6.");
}

QString TranslationsPinResetCodeSw::newPinLabel() const
{
    return QStringLiteral("PIN mpya");
}

QString TranslationsPinResetCodeSw::confirmPinLabel() const
{
    return QStringLiteral("Thibitisha PIN mpya");
}

QString TranslationsPinResetCodeSw::pinMismatch() const
{
    return QStringLiteral("PIN hazifanani.");
}

QString TranslationsPinResetCodeSw::submit() const
{
    return QStringLiteral("Weka upya PIN");
}

QString TranslationsPinResetCodeSw::resend() const
{
    return QStringLiteral("Hukuipata? Tuma namba mpya");
}

// The unit word stands before the number, so nothing follows it: 30 gives "Tuma namba mpya baada
// ya sekunde 30".
QString TranslationsPinResetCodeSw::resendIn(const QVariant& seconds) const
{
    return QStringLiteral("Tuma namba mpya baada ya sekunde ") + seconds.toString();
}

QString TranslationsPinResetCodeSw::resent() const
{
    return QStringLiteral("Namba mpya inatumwa.");
}

// The remaining count closes the sentence, so only the full stop comes after it: 2 gives "Namba si
// sahihi. Umebakiza majaribio 2."
QString TranslationsPinResetCodeSw::wrongCode(const QVariant& count) const
{
    return QStringLiteral("Namba si sahihi. Umebakiza majaribio ") + count.toString()
        + QStringLiteral(".");
}

QString TranslationsPinResetCodeSw::wrongCodeNoCount() const
{
    return QStringLiteral("Namba si sahihi.");
}

QString TranslationsPinResetCodeSw::expired() const
{
    return QStringLiteral("Namba hii imekwisha muda. Tuma namba mpya.");
}

QString TranslationsPinResetCodeSw::tooManyAttempts() const
{
    return QStringLiteral("Umekosea mara nyingi sana. Tuma namba mpya.");
}

QString TranslationsPinResetCodeSw::failed() const
{
    return QStringLiteral("Imeshindikana kuweka upya PIN. Angalia mtandao na ujaribu tena.");
}

QString TranslationsPinResetCodeSw::sendFailed() const
{
    return QStringLiteral("Imeshindikana kutuma namba mpya. Jaribu tena baada ya dakika chache.");
}

QString TranslationsPinResetCodeSw::backToLogin() const
{
    return QStringLiteral("Rudi kuingia");
}

// The locale and the groups are passed together so that `locale()` agrees with the texts shown.
// The base owns the groups through base-class pointers, and their virtual destructors make that
// deletion correct. A new group needs its Swahili object added here as well.
TranslationsSw::TranslationsSw()
    : Translations(AppLocale::sw, std::make_unique<TranslationsAppSw>(),
        std::make_unique<TranslationsPinResetCodeSw>())
{
}

} // namespace kivora
