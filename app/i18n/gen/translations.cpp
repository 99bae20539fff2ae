/*
 * Supplies the English texts and the lookup by dotted key that all languages share. Each text is a
 * virtual member of a group object, and a table owns one object per group, so a language is made
 * by passing other group objects to the protected constructor. The flat lookup maps a key to a
 * small function that asks the given table's group for its text. Plain texts are read at lookup
 * time, while texts with arguments come back as functions to be called later.
 */
#include "i18n/gen/translations.h"

#include <QHash>

#include <functional>

namespace kivora {

QString TranslationsApp::name() const
{
    return QStringLiteral("Kivora");
}

QString TranslationsPinResetCode::title() const
{
    return QStringLiteral("Reset your PIN");
}

// The number is inserted in its QVariant text form, with no formatting or check; a null value
// leaves a gap before the full stop. The code length of 6 is written out here, in the two other
// "sent" texts and in `codeError`, so a new length means changing them all.
QString TranslationsPinResetCode::sentTo(const QVariant& phone) const
{
    return QStringLiteral("Enter the 6-digit code we sent by SMS to ") + phone.toString()
        + QStringLiteral(".");
}

// The pieces are joined rather than filled into placeholders, so a percent sign in an address
// stays as typed.
QString TranslationsPinResetCode::sentToBoth(const QVariant& phone, const QVariant& email) const
{
    return QStringLiteral("Enter the 6-digit code we sent by SMS to ") + phone.toString()
        + QStringLiteral(" and by email to ") + email.toString() + QStringLiteral(".");
}

QString TranslationsPinResetCode::sentGeneric() const
{
    return QStringLiteral("Enter the 6-digit reset code we sent you by SMS.");
}

QString TranslationsPinResetCode::codeLabel() const
{
    return QStringLiteral("Reset code");
}

QString TranslationsPinResetCode::codeError() const
{
    return QStringLiteral("Enter the 6-digit code.");
}

QString TranslationsPinResetCode::newPinLabel() const
{
    return QStringLiteral("New PIN");
}

QString TranslationsPinResetCode::confirmPinLabel() const
{
    return QStringLiteral("Confirm new PIN");
}

QString TranslationsPinResetCode::pinMismatch() const
{
    return QStringLiteral("The PINs don't match.");
}

QString TranslationsPinResetCode::submit() const
{
    return QStringLiteral("Reset PIN");
}

QString TranslationsPinResetCode::resend() const
{
    return QStringLiteral("Didn't get it? Send a new code");
}

// The unit follows the number directly: 30 gives "Send a new code in 30s".
QString TranslationsPinResetCode::resendIn(const QVariant& seconds) const
{
    return QStringLiteral("Send a new code in ") + seconds.toString() + QStringLiteral("s");
}

QString TranslationsPinResetCode::resent() const
{
    return QStringLiteral("A new code is on its way.");
}

// The count is what remains, not what was used: 2 gives "That code is incorrect. 2 attempts left."
// `wrongCodeNoCount` is the same message for when no number is at hand.
QString TranslationsPinResetCode::wrongCode(const QVariant& count) const
{
    return QStringLiteral("That code is incorrect. ") + count.toString()
        + QStringLiteral(" attempts left.");
}

QString TranslationsPinResetCode::wrongCodeNoCount() const
{
    return QStringLiteral("That code is incorrect.");
}

QString TranslationsPinResetCode::expired() const
{
    return QStringLiteral("This code has expired. Send a new code.");
}

QString TranslationsPinResetCode::tooManyAttempts() const
{
    return QStringLiteral("Too many wrong codes. Send a new code.");
}

QString TranslationsPinResetCode::failed() const
{
    return QStringLiteral("Could not reset your PIN. Check your connection and try again.");
}

QString TranslationsPinResetCode::sendFailed() const
{
    return QStringLiteral("Could not send a new code. Try again in a few minutes.");
}

QString TranslationsPinResetCode::backToLogin() const
{
    return QStringLiteral("Back to login");
}

// Delegates to the constructor that derived tables use, so the locale and its groups are set in
// one place.
Translations::Translations()
    : Translations(AppLocale::en, std::make_unique<TranslationsApp>(),
        std::make_unique<TranslationsPinResetCode>())
{
}

// Takes ownership of both groups. They must not be null, because the accessors dereference them
// unchecked, and references to a group last only as long as the table.
Translations::Translations(AppLocale locale, std::unique_ptr<TranslationsApp> app,
    std::unique_ptr<TranslationsPinResetCode> pinResetCode)
    : locale_(locale)
    , app_(std::move(app))
    , pinResetCode_(std::move(pinResetCode))
{
}

Translations::~Translations() = default;

namespace {

using Lookup = std::function<TranslationEntry(const Translations&)>;

// Wraps a text explicitly, as the TranslationEntry constructor from a string allows no implicit
// conversion.
TranslationEntry text(QString s)
{
    return TranslationEntry(std::move(s));
}

// The flat lookup goes through the typed members, so a table that overrides a member answers
// with its own text and falls back to the English member otherwise.
const QHash<QString, Lookup>& flatTable()
{
    // Filled on first use and shared by every table. It stores functions and no texts, so one map
    // serves all languages.
    static const QHash<QString, Lookup> table = [] {
        using P = TranslationsPinResetCode;
        QHash<QString, Lookup> m;
        // Registers a member that takes no arguments. The map is captured by reference, which
        // holds because this helper is used only while the map is being built; the member pointer
        // is copied into the stored function, which outlives the helper. Calling a virtual member
        // through the pointer still picks the override of the actual group.
        auto plain = [&m](const char* key, QString (P::*member)() const) {
            m.insert(QString::fromLatin1(key),
                [member](const Translations& t) { return text((t.pinResetCode().*member)()); });
        };
        // Registered by hand because `name` belongs to the app group, and the helper accepts only
        // members of the PIN reset group.
        m.insert(
            QStringLiteral("app.name"), [](const Translations& t) { return text(t.app().name()); });
        plain("pinResetCode.title", &P::title);
        // The text is built only when the entry is called. The entry keeps a pointer to the
        // table's group, so it must not outlive that table. The declared name and the name read
        // from the map have to match: the entry checks the first, and a mismatch in the second
        // would silently insert an empty value.
        m.insert(QStringLiteral("pinResetCode.sentTo"), [](const Translations& t) {
            const P* g = &t.pinResetCode();
            return TranslationEntry({ QStringLiteral("phone") },
                [g](const QVariantMap& a) { return g->sentTo(a.value(QStringLiteral("phone"))); });
        });
        m.insert(QStringLiteral("pinResetCode.sentToBoth"), [](const Translations& t) {
            const P* g = &t.pinResetCode();
            return TranslationEntry(
                { QStringLiteral("phone"), QStringLiteral("email") }, [g](const QVariantMap& a) {
                    // Both arguments are QVariants, so swapping them would compile and put the
                    // address where the phone belongs.
                    return g->sentToBoth(
                        a.value(QStringLiteral("phone")), a.value(QStringLiteral("email")));
                });
        });
        plain("pinResetCode.sentGeneric", &P::sentGeneric);
        plain("pinResetCode.codeLabel", &P::codeLabel);
        plain("pinResetCode.codeError", &P::codeError);
        plain("pinResetCode.newPinLabel", &P::newPinLabel);
        plain("pinResetCode.confirmPinLabel", &P::confirmPinLabel);
        plain("pinResetCode.pinMismatch", &P::pinMismatch);
        plain("pinResetCode.submit", &P::submit);
        plain("pinResetCode.resend", &P::resend);
        m.insert(QStringLiteral("pinResetCode.resendIn"), [](const Translations& t) {
            const P* g = &t.pinResetCode();
            return TranslationEntry({ QStringLiteral("seconds") }, [g](const QVariantMap& a) {
                return g->resendIn(a.value(QStringLiteral("seconds")));
            });
        });
        plain("pinResetCode.resent", &P::resent);
        m.insert(QStringLiteral("pinResetCode.wrongCode"), [](const Translations& t) {
            const P* g = &t.pinResetCode();
            return TranslationEntry({ QStringLiteral("count") }, [g](const QVariantMap& a) {
                return g->wrongCode(a.value(QStringLiteral("count")));
            });
        });
        plain("pinResetCode.wrongCodeNoCount", &P::wrongCodeNoCount);
        plain("pinResetCode.expired", &P::expired);
        plain("pinResetCode.tooManyAttempts", &P::tooManyAttempts);
        plain("pinResetCode.failed", &P::failed);
        plain("pinResetCode.sendFailed", &P::sendFailed);
        plain("pinResetCode.backToLogin", &P::backToLogin);
        return m;
    }();
    return table;
}

} // namespace

TranslationEntry Translations::operator[](const QString& key) const
{
    // Keys must match exactly, including case, and an unknown key gives a null entry rather than
    // the key itself.
    const auto& table = flatTable();
    const auto it = table.constFind(key);
    if (it == table.constEnd())
        return {};
    // Passing this table selects the language: "pinResetCode.title" gives "Reset your PIN" on the
    // English table and "Weka upya PIN yako" on the Swahili one.
    return (*it)(*this);
}

} // namespace kivora
