/*
 * Turns the loaded accounts and the form's choice into an ordered list of chips, and a tapped chip
 * into the action the form should take. The functions keep no state, so the same input gives the
 * same chips; AutoChoice alone remembers something, the id it last offered. Credit wins over an
 * account id: while it is selected, no account chip is marked.
 */
#include "features/finance/presentation/widgets/payment_account_chips_logic.h"

#include "features/finance/data/payment_account_service.h"
#include "features/finance/presentation/screens/cash_flow_logic.h"
#include "ledger/payment_method_accounts.h"

namespace kivora {

std::vector<PaymentAccountChipsLogic::Chip> PaymentAccountChipsLogic::chips(const Input& input)
{
    const auto isSelected = [&input](const QString& id) {
        return !input.selectedIsCredit && input.selectedAccountId && *input.selectedAccountId == id;
    };
    std::vector<Chip> out;
    out.reserve(input.accounts.size() + 5);
    for (const PaymentMethodSpec& spec : PaymentMethodAccounts::all()) {
        Chip chip;
        chip.kind = Kind::method;
        chip.spec = spec;
        for (const CashAccount& a : input.accounts)
            if (a.id() == spec.methodAccountId) {
                chip.account = a;
                break;
            }
        chip.active = chip.account.has_value();
        chip.icon = chip.active ? spec.icon : QStringLiteral("lock");
        chip.label = spec.label(input.swahili);
        chip.selected = isSelected(spec.methodAccountId);
        chip.offersActivation = !chip.active && input.canActivate;
        out.push_back(std::move(chip));
    }
    // Accounts that belong to a method already have their chip from the loop above; without this
    // test they would appear twice.
    for (const CashAccount& a : input.accounts) {
        if (PaymentMethodAccounts::isMethodAccountId(a.id()))
            continue;
        Chip chip;
        chip.kind = Kind::custom;
        chip.icon = CashFlowLogic::typeIcon(a.type());
        chip.label = a.name();
        chip.selected = isSelected(a.id());
        chip.account = a;
        out.push_back(std::move(chip));
    }
    if (input.allowCredit) {
        Chip chip;
        chip.kind = Kind::credit;
        chip.icon = QStringLiteral("receipt");
        chip.label = input.swahili ? QStringLiteral("Kwa Mkopo") : QStringLiteral("On Account");
        chip.selected = input.selectedIsCredit;
        out.push_back(std::move(chip));
    }
    return out;
}

// Credit is tested first because its chip has no account and would otherwise count as locked. With
// locking off, a method without an account still gives a selection, using an account built from
// its spec.
PaymentAccountChipsLogic::Tap PaymentAccountChipsLogic::tap(const Chip& chip, bool lockUnactivated)
{
    Tap tap;
    if (chip.kind == Kind::credit) {
        tap.action = Tap::Action::selectCredit;
        return tap;
    }
    if (chip.account) {
        tap.account = chip.account;
        return tap;
    }
    // A locked method.
    if (lockUnactivated) {
        tap.action = Tap::Action::activationRequired;
        tap.message = activationRequiredMessage(chip.spec ? chip.spec->methodKey : chip.label);
        return tap;
    }
    if (chip.spec)
        tap.account = chip.spec->toAccount(0);
    return tap;
}

bool PaymentAccountChipsLogic::nothingChosen(
    const std::optional<QString>& selectedAccountId, bool selectedIsCredit)
{
    return !selectedIsCredit && (!selectedAccountId || selectedAccountId->isEmpty());
}

// Offers a single account once. With A alone it returns A, then nothing while A stays, even if the
// form clears its choice; if B later stands alone, B is returned. A list of two leaves last_ as it
// was, so going back to A alone gives no new offer.
std::optional<CashAccount> PaymentAccountChipsLogic::AutoChoice::update(
    const std::vector<CashAccount>& accounts, const std::optional<QString>& selectedAccountId,
    bool selectedIsCredit)
{
    if (!nothingChosen(selectedAccountId, selectedIsCredit) || accounts.size() != 1)
        return std::nullopt;
    if (last_ && *last_ == accounts.front().id())
        return std::nullopt;
    last_ = accounts.front().id();
    return accounts.front();
}

} // namespace kivora
