/*
 * Holds the form's rules as static functions without state, so the screen can call them in any
 * order. Stored values come in through fromProfile, typed text goes through the two checks, and
 * updateFields builds the map to write. A check answers with the message to show, or nullopt when
 * the text passes.
 */
#include "features/settings/presentation/screens/account_details_logic.h"

#include <QRegularExpression>

namespace kivora {

namespace {

QString pick(bool swahili, const char* english, const char* sw)
{
    return QString::fromUtf8(swahili ? sw : english);
}

// A missing key and a value that is not a string both read as empty, so a number stored under
// "firstName" leaves the field blank instead of showing its digits.
QString textOf(const QVariantMap& map, const char* key)
{
    const QVariant v = map.value(QLatin1String(key));
    return v.typeId() == QMetaType::QString ? v.toString() : QString();
}

} // namespace

AccountDetailsLogic::Loaded AccountDetailsLogic::fromProfile(
    const std::optional<QVariantMap>& profile, const QString& authPhone)
{
    Loaded out;
    const QVariantMap map = profile.value_or(QVariantMap());
    out.firstName = textOf(map, "firstName");
    out.lastName = textOf(map, "lastName");
    out.email = textOf(map, "email");
    // The key's presence decides, not its content: a stored empty phone stays empty, and the
    // sign-in phone is used only when the key is absent.
    out.phone = map.contains(QStringLiteral("phone")) ? textOf(map, "phone") : authPhone;
    return out;
}

std::optional<QString> AccountDetailsLogic::firstNameError(const QString& firstName, bool swahili)
{
    if (firstName.trimmed().isEmpty())
        return pick(swahili, "First name is required", "Jina linahitajika");
    return std::nullopt;
}

std::optional<QString> AccountDetailsLogic::emailError(const QString& email, bool swahili)
{
    static const QRegularExpression pattern(QStringLiteral("^[^@\\s]+@[^@\\s]+\\.[^@\\s]+$"));
    const QString text = email.trimmed();
    if (text.isEmpty() || pattern.match(text).hasMatch())
        return std::nullopt;
    return pick(swahili, "Enter a valid email", "Weka barua pepe sahihi");
}

QVariantMap AccountDetailsLogic::updateFields(
    const QString& firstName, const QString& lastName, const QString& email)
{
    const QString first = firstName.trimmed();
    const QString last = lastName.trimmed();
    // Joining only the filled parts avoids a stray space: "Asha" with an empty last name gives
    // "Asha".
    QStringList parts;
    if (!first.isEmpty())
        parts << first;
    if (!last.isEmpty())
        parts << last;
    return { { QStringLiteral("firstName"), first }, { QStringLiteral("lastName"), last },
        { QStringLiteral("name"), parts.join(u' ') }, { QStringLiteral("email"), email.trimmed() } };
}

QString AccountDetailsLogic::phoneShown(const QString& phone)
{
    return phone.trimmed().isEmpty() ? QStringLiteral("—") : phone;
}

// Only white space starts a new word, so "asha o'neil" becomes "Asha O'neil". Each character is
// replaced by exactly one, so the length never changes and a cursor position in the old text is
// valid in the new one.
QString AccountDetailsLogic::capitalizeWords(const QString& text)
{
    QString out = text;
    bool start = true;
    for (QChar& ch : out) {
        if (ch.isSpace()) {
            start = true;
        } else {
            if (start && ch.isLower())
                ch = ch.toUpper();
            start = false;
        }
    }
    return out;
}

} // namespace kivora
