#pragma once

#include <QString>

#include <optional>

namespace kivora {

// The owner's names and e-mail address as typed on the new owner details screen.
struct NewUserInfoInput {
    QString firstName;
    QString lastName;
    QString email;
};

// One press of Continue: the message under each field, and what is stored when none shows.
struct NewUserInfoCheck {
    std::optional<QString> firstNameError;
    std::optional<QString> lastNameError;
    std::optional<QString> emailError;
    // Trimmed: what the notifier's setters get.
    NewUserInfoInput stored;
    bool passed() const { return !firstNameError && !lastNameError && !emailError; }
};

class NewUserInfoLogic {
public:
    NewUserInfoLogic() = delete;

    static NewUserInfoCheck check(const NewUserInfoInput& input, bool swahili);
};

} // namespace kivora
