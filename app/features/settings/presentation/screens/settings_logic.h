#pragma once

#include "core/platform/cloud_user.h"
#include "core/services/app_language.h"

#include <QString>
#include <QVariantMap>

#include <optional>

namespace kivora {

// Texts of the settings page: who the profile card shows, and the page's messages. `swahili`
// picks the text of each pair.
class SettingsLogic {
public:
    SettingsLogic() = delete;

    // "name", else first and last name, else the sign-in display name, else "Kivora User".
    static QString displayName(const std::optional<QVariantMap>& profile,
        const std::optional<CloudUser>& user, bool swahili);
    // "phone", else the sign-in phone number, else "No contact details".
    static QString contactLine(const std::optional<QVariantMap>& profile,
        const std::optional<CloudUser>& user, bool swahili);
    // The first grapheme of `name`, upper-cased ("?" for an empty name).
    static QString avatarText(const QString& name);

    // The language's own name, the same in both interface languages.
    static QString languageName(AppLanguage language);
    // Spoken in the language just chosen.
    static QString languageChangedMessage(AppLanguage chosen);
    static QString motionMessage(bool enabled, bool swahili);

    // The warning shown before signing out while `count` changes have not reached the cloud.
    static QString unsentWarning(qint64 count, bool swahili);
};

} // namespace kivora
