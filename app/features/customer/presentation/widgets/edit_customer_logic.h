#pragma once

#include "features/customer/domain/models/customer.h"

#include <optional>

namespace kivora {

// The rules both edit sheets share: what the fields start with, their messages, and the copy of
// the customer a save writes. Only a user who may grant credit changes the limit; for anyone
// else the stored limit is kept whatever the field says.
class EditCustomerLogic {
public:
    enum class Variant { list, full };
    struct Form {
        QString name, phone, email, tin, address, limit;
        bool isOrganisation = false;
    };
    struct Outcome {
        QString nameError, phoneError, limitError;
        std::optional<Customer> customer; // set when nothing stops the save
    };

    static Form start(const Customer& customer);
    // The limit as a whole number when above 0, else empty.
    static QString limitText(double limit);
    // Empty gives 0; "," and blanks are dropped; anything but digits and one "." is refused.
    static std::optional<double> parseLimit(const QString& text);
    static Outcome build(const Customer& original, const Form& form, bool mayGrantCredit, Variant variant, bool swahili);
};

} // namespace kivora
