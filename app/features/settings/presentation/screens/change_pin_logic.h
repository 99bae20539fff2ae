#pragma once

#include <QString>

#include <optional>

namespace kivora {

// The checks of the change-PIN sheet in their order, and the texts of its failures. A PIN is
// exactly four ASCII digits, as sign-in takes it. `swahili` picks the text of each pair.
class ChangePinLogic {
public:
    ChangePinLogic() = delete;

    static constexpr int pinLength = 4;

    struct FieldErrors {
        std::optional<QString> current;
        std::optional<QString> newPin;
        std::optional<QString> confirm;
        bool any() const { return current || newPin || confirm; }
    };
    // The fields' own checks, all shown at once.
    static FieldErrors fieldErrors(
        const QString& current, const QString& newPin, const QString& confirm, bool swahili);
    // After the fields passed: a mismatch, then the same PIN again, then no account to change.
    static std::optional<QString> formError(const QString& current, const QString& newPin,
        const QString& confirm, bool hasAccount, bool swahili);
    static QString noAccountText(bool swahili);
    // The sheet's text for a failed change by the service's code.
    static QString failureText(const QString& code, bool swahili);
};

} // namespace kivora
