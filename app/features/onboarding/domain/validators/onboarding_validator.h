#pragma once

#include <QString>

#include <optional>

namespace kivora {

// Input checks of the onboarding forms. Each gives the text to show under the field, or none
// when the input is acceptable; `swahili` picks the text of the pair (the screen decides).
// Digits are the ASCII digits 0-9 only.
class OnboardingValidator {
public:
    OnboardingValidator() = delete;

    // The number as typed beside the chosen country's dial code ("+255", "+254", ...).
    static std::optional<QString> validateInternationalPhone(
        const QString& number, const QString& dialCode, bool swahili);
    static std::optional<QString> validatePin(const QString& pin, bool swahili);
    static std::optional<QString> validateEmail(const QString& email, bool swahili);
    static std::optional<QString> validateName(const QString& name, bool swahili);
    static std::optional<QString> validateBusinessName(const QString& name, bool swahili);

    // Team invitation sheets, English only: 8 to 15 digits.
    static std::optional<QString> validatePhone(const QString& phone);
    // International form with "+" for the invitation sheets ("0712..." gives "+255712...").
    static QString normalisePhone(const QString& phone);

private:
    // Without white space, hyphens and parentheses.
    static QString strip(const QString& text);
};

} // namespace kivora
