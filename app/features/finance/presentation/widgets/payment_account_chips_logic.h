#pragma once

#include "ledger/models/cash_account.h"
#include "ledger/payment_method_spec.h"

#include <QString>

#include <optional>
#include <vector>

namespace kivora {

// What the account chips of a money form show and do, without widgets: the chips in their
// order and states, what a tap asks of the form, and the one automatic choice of a sole
// account.
class PaymentAccountChipsLogic {
public:
    enum class Kind { method, custom, credit };

    struct Chip {
        Kind kind = Kind::method;
        QString icon; // "banknotes", "mobile_phone", "bank", "credit_card", "lock", "receipt"
        QString label;
        bool selected = false;
        bool active = true; // false only for a method whose account does not exist
        std::optional<PaymentMethodSpec> spec; // method chips
        std::optional<CashAccount> account; // active method chips and custom chips
        bool offersActivation = false; // a locked method with the form's activate action
        friend bool operator==(const Chip&, const Chip&) = default;
    };

    struct Input {
        std::vector<CashAccount> accounts; // the loaded list by name; empty while loading
        std::optional<QString> selectedAccountId;
        bool selectedIsCredit = false;
        bool allowCredit = false;
        bool canActivate = false; // the form gave an activate action
        bool swahili = false;
    };

    // The four methods in their fixed order, then the custom accounts in list order, then the
    // credit chip when allowed.
    static std::vector<Chip> chips(const Input& input);

    // What a tap on a chip asks for.
    struct Tap {
        enum class Action { select, selectCredit, activationRequired };
        Action action = Action::select;
        std::optional<CashAccount> account; // select
        QString message; // activationRequired, in the current language
    };
    static Tap tap(const Chip& chip, bool lockUnactivated);

    // The sole-account choice. Remembers the id it chose last, so a form that clears its
    // selection with the same single account gets no second choice.
    class AutoChoice {
    public:
        std::optional<CashAccount> update(const std::vector<CashAccount>& accounts,
            const std::optional<QString>& selectedAccountId, bool selectedIsCredit);

    private:
        std::optional<QString> last_;
    };
    // The form still holds neither an account nor credit.
    static bool nothingChosen(const std::optional<QString>& selectedAccountId, bool selectedIsCredit);
};

} // namespace kivora
