/*
 * Picks the texts of the settings page by falling back from the best source to a fixed one.
 * Profile values go through textOf, which turns whatever cannot be used into an empty string, so
 * the fallbacks only have to test for empty. The functions keep no state and depend on their
 * arguments alone.
 */
#include "features/settings/presentation/screens/settings_logic.h"

#include <QTextBoundaryFinder>

namespace kivora {

namespace {

QString pick(bool swahili, const char* english, const char* sw)
{
    return QString::fromUtf8(swahili ? sw : english);
}

// No profile, a missing key, a value that is not a string and a string of blanks give the same
// empty result. A phone stored as a number therefore counts as absent.
QString textOf(const std::optional<QVariantMap>& profile, const char* key)
{
    if (!profile)
        return {};
    const QVariant v = profile->value(QLatin1String(key));
    return v.typeId() == QMetaType::QString ? v.toString().trimmed() : QString();
}

} // namespace

QString SettingsLogic::displayName(const std::optional<QVariantMap>& profile,
    const std::optional<CloudUser>& user, bool swahili)
{
    const QString name = textOf(profile, "name");
    if (!name.isEmpty())
        return name;
    // Either part may be missing: with only "lastName" set, the result is that name alone, without
    // a leading space.
    QStringList parts;
    for (const char* key : { "firstName", "lastName" }) {
        const QString part = textOf(profile, key);
        if (!part.isEmpty())
            parts << part;
    }
    if (!parts.isEmpty())
        return parts.join(u' ');
    if (user && !user->displayName.trimmed().isEmpty())
        return user->displayName.trimmed();
    return pick(swahili, "Kivora User", "Mtumiaji wa Kivora");
}

QString SettingsLogic::contactLine(const std::optional<QVariantMap>& profile,
    const std::optional<CloudUser>& user, bool swahili)
{
    const QString phone = textOf(profile, "phone");
    if (!phone.isEmpty())
        return phone;
    if (user && !user->phoneNumber.trimmed().isEmpty())
        return user->phoneNumber.trimmed();
    return pick(swahili, "No contact details", "Hakuna mawasiliano");
}

QString SettingsLogic::avatarText(const QString& name)
{
    const QString text = name.trimmed();
    if (text.isEmpty())
        return QStringLiteral("?");
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    // An "e" followed by a combining accent is two code units but one grapheme, so the boundary is
    // 2 and the accent stays on its letter.
    const qsizetype end = finder.toNextBoundary();
    return text.left(end > 0 ? end : 1).toUpper();
}

QString SettingsLogic::languageName(AppLanguage language)
{
    return language == AppLanguage::swahili ? QStringLiteral("Kiswahili") : QStringLiteral("English");
}

QString SettingsLogic::languageChangedMessage(AppLanguage chosen)
{
    return chosen == AppLanguage::swahili
        ? QStringLiteral("Lugha imebadilishwa kuwa ") + languageName(chosen)
        : QStringLiteral("Language changed to ") + languageName(chosen);
}

QString SettingsLogic::motionMessage(bool enabled, bool swahili)
{
    return enabled ? pick(swahili, "Reduced motion enabled", "Mwendo uliopunguzwa umewashwa")
                   : pick(swahili, "Reduced motion disabled", "Mwendo uliopunguzwa umezimwa");
}

QString SettingsLogic::unsentWarning(qint64 count, bool swahili)
{
    if (swahili) {
        return QStringLiteral("Mabadiliko %1 bado hayajafika kwenye wingu. Yatatumwa akaunti hii "
                              "itakapoingia tena kwenye kifaa hiki.")
            .arg(count);
    }
    // Only the plural text has a placeholder, so only it gets the count: 3 gives "3 changes have",
    // while 1 takes the fixed sentence. The outer brackets let the second sentence follow both.
    return (count == 1 ? QStringLiteral("1 change has not reached the cloud yet.")
                       : QStringLiteral("%1 changes have not reached the cloud yet.").arg(count))
        + QStringLiteral(" They will be sent when this account signs in again on this device.");
}

} // namespace kivora
