#pragma once

#include "features/onboarding/presentation/widgets/country_picker_logic.h"

#include <QString>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <optional>

class QHBoxLayout;
class QLabel;
class QPushButton;

namespace kivora {

class FlagIcon;
class OnboardingField;

// A member's phone as the sign-up's phone screen takes it: a calling code picked beside the
// number, composed into the one stored form ("+255712345678") that the member's sign-in looks
// up. A number written with "+" or "00" keeps the country it was written with.
struct TeamPhoneInput {
    struct Result {
        QString phone; // the stored form, empty when refused
        std::optional<QString> error;
    };
    static Result compose(const QString& typed, const PhoneCountry& country, bool swahili);
    // The country and the field text a stored number is shown with.
    static std::pair<PhoneCountry, QString> split(const QString& stored);
};

// The country button and the number field of the team sheets; `role` names the field
// ("invitePhone"), the button is `role` + "Country" and the row `role` + "Row".
class TeamPhoneField : public QWidget {
public:
    TeamPhoneField(const QString& role, const QString& label, QWidget* parent = nullptr);

    OnboardingField* field() const { return field_; }
    QPushButton* countryButton() const { return countryButton_; }
    const PhoneCountry& country() const { return country_; }
    void setCountry(const PhoneCountry& country);
    // Shows a stored number: its country picked and the rest in the field.
    void setStored(const QString& stored);
    // The stored form of what is typed, or none with the message shown under the field.
    std::optional<QString> composed();

private:
    QCoro::Task<> pickCountry();

    OnboardingField* field_;
    QPushButton* countryButton_;
    QHBoxLayout* buttonRow_;
    FlagIcon* flag_ = nullptr;
    QLabel* dial_;
    PhoneCountry country_;
};

} // namespace kivora
