#pragma once

#include <QString>
#include <QVariantMap>

#include <optional>

namespace kivora {

// The account details form without widgets: what a load puts in the fields, the checks of
// Save and the four keys it writes. `swahili` picks the text of each pair.
class AccountDetailsLogic {
public:
    AccountDetailsLogic() = delete;

    struct Loaded {
        QString firstName;
        QString lastName;
        QString email;
        QString phone;
    };
    // The fields from the user document (none when it does not exist) and the sign-in phone.
    static Loaded fromProfile(const std::optional<QVariantMap>& profile, const QString& authPhone);

    static std::optional<QString> firstNameError(const QString& firstName, bool swahili);
    // Empty passes; otherwise the trimmed text must look like an address.
    static std::optional<QString> emailError(const QString& email, bool swahili);
    // "firstName", "lastName", "name" (the two joined, an empty one left out) and "email",
    // each trimmed.
    static QVariantMap updateFields(
        const QString& firstName, const QString& lastName, const QString& email);
    // The phone as the read-only row shows it.
    static QString phoneShown(const QString& phone);
    // Every word's first letter upper-cased, the rest as typed.
    static QString capitalizeWords(const QString& text);
};

} // namespace kivora
