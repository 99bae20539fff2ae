/*
 * Turns what is typed and picked in the account and transaction forms into messages, picker
 * contents and finished ledger objects. Nothing is remembered between calls except two constant
 * lists, so callers pass in the state, the accounts and the language. A transaction's state first
 * decides which pickers appear; those pickers filter the accounts, and check looks at just the
 * sides they show. build comes after check with the same state and form, and clears the side the
 * type doesn't use. A new account needs no separate check, since its build runs one itself.
 */
#include "features/finance/presentation/widgets/cash_dialogs_logic.h"

#include "core/utils/money.h"

#include <QDateTime>

#include <stdexcept>

namespace kivora {

namespace {

// Takes English first, then Swahili. The literals are decoded as UTF-8, so this source must stay
// saved in that encoding.
QString pick(bool swahili, const char* en, const char* sw)
{
    return QString::fromUtf8(swahili ? sw : en);
}

} // namespace

// ---- delete ----

QString DeleteAccountLogic::noticeTitle(bool swahili)
{
    return pick(swahili, "Empty the account first", "Toa pesa yote kwanza");
}

QString DeleteAccountLogic::noticeText(double balance, bool swahili)
{
    const QString amount = Money::grouped(balance);
    if (swahili)
        return QStringLiteral("Akaunti hii bado ina TZS ") + amount
            + QStringLiteral(". Toa au hamisha kwenda akaunti nyingine kabla ya kufuta.");
    return QStringLiteral("This account still holds TZS ") + amount
        + QStringLiteral(". Withdraw or transfer it to another account before deleting.");
}

QString DeleteAccountLogic::confirmTitle(bool swahili)
{
    return pick(swahili, "Delete Account?", "Futa Akaunti?");
}

QString DeleteAccountLogic::confirmText(const QString& name, bool swahili)
{
    // The name is joined in rather than filled in through arg(), so a name containing "%1" appears
    // unchanged.
    return (swahili ? QStringLiteral("Futa \"") : QStringLiteral("Delete \"")) + name
        + (swahili ? QStringLiteral("\"? Hii haiwezi kutenduliwa.") : QStringLiteral("\"? This cannot be undone."));
}

// ---- add account ----

const QList<AddAccountLogic::TypeChoice>& AddAccountLogic::types()
{
    // Order matters: the first entry is the fallback in choice. The English type is also the
    // lookup key and the stored value, and numberLabel compares against the same spellings, so
    // change them together.
    static const QList<TypeChoice> all {
        { QStringLiteral("Cash"), QStringLiteral("Fedha Taslimu"), QStringLiteral("banknotes"),
            QStringLiteral("e.g. Main Cash Drawer"), QStringLiteral("mfano: Sanduku la Fedha") },
        { QStringLiteral("Mobile Money"), QStringLiteral("Pesa ya Simu"), QStringLiteral("mobile_phone"),
            QStringLiteral("e.g. Business M-Pesa"), QStringLiteral("mfano: M-Pesa ya Biashara") },
        { QStringLiteral("Bank"), QStringLiteral("Benki"), QStringLiteral("bank"),
            QStringLiteral("e.g. CRDB Business Account"), QStringLiteral("mfano: Akaunti CRDB") },
    };
    return all;
}

// An unknown type gives the first entry, "Cash". The reference stays valid because the list is
// static.
const AddAccountLogic::TypeChoice& AddAccountLogic::choice(const QString& type)
{
    for (const TypeChoice& c : types())
        if (c.type == type)
            return c;
    return types().front();
}

std::optional<QString> AddAccountLogic::numberLabel(const QString& type, bool swahili)
{
    if (type == QLatin1String("Cash"))
        return std::nullopt;
    if (type == QLatin1String("Mobile Money"))
        return pick(swahili, "Phone Number (Optional)", "Nambari ya Simu (Hiari)");
    // Unknown types land here too, unlike in choice, where they count as "Cash".
    return pick(swahili, "Account Number (Optional)", "Nambari ya Akaunti (Hiari)");
}

AddAccountLogic::Errors AddAccountLogic::check(const QString& name, const QString& balanceText, bool swahili)
{
    Errors e;
    if (name.trimmed().isEmpty())
        e.name = pick(swahili, "Enter account name", "Weka jina la akaunti");
    const QString balance = balanceText.trimmed();
    // A blank balance is accepted and becomes 0 in build; text that doesn't parse, such as "abc",
    // is refused.
    if (!balance.isEmpty() && !Money::parseFinite(balance))
        e.balance = pick(swahili, "Enter valid amount", "Weka kiasi halali");
    return e;
}

std::optional<CashAccount> AddAccountLogic::build(
    const QString& type, const QString& name, const QString& number, const QString& balanceText)
{
    // The language passed here is irrelevant, as the messages are dropped and just ok() is read.
    if (!check(name, balanceText, false).ok())
        return std::nullopt;
    CashAccount::Fields f;
    f.name = name.trimmed();
    f.type = choice(type).type;
    const QString balance = balanceText.trimmed();
    // check has already parsed this same trimmed text, so the optional holds a value. Adding 0.0
    // turns a negative zero, as from "-0", into plain 0.
    f.balance = balance.isEmpty() ? 0.0 : *Money::parseFinite(balance) + 0.0;
    if (!number.trimmed().isEmpty())
        f.accountNumber = number.trimmed();
    f.currency = QStringLiteral("TZS");
    return CashAccount(f);
}

// ---- add transaction ----

const QList<AddTransactionLogic::Category>& AddTransactionLogic::categories()
{
    static const QList<Category> all {
        { QStringLiteral("operating"), QStringLiteral("Operating"), QStringLiteral("Uendeshaji") },
        { QStringLiteral("investing"), QStringLiteral("Investing"), QStringLiteral("Uwekezaji") },
        { QStringLiteral("financing"), QStringLiteral("Financing"), QStringLiteral("Ufadhili") },
    };
    return all;
}

// In a transfer each picker leaves out the account chosen on the other side. With a start account
// there is no from picker, so the caller must already have put the source in fromId.
std::vector<AddTransactionLogic::Picker> AddTransactionLogic::pickers(const State& state, bool swahili)
{
    const QString account = pick(swahili, "Account", "Akaunti");
    if (state.type == CashTransactionType::deposit)
        return { Picker { Side::to, account, {} } };
    if (state.type == CashTransactionType::withdrawal)
        return { Picker { Side::from, account, {} } };
    const Picker to { Side::to, pick(swahili, "To Account", "Akaunti ya Kupokea"), state.fromId };
    if (state.hasStartAccount)
        return { to };
    return { Picker { Side::from, pick(swahili, "From Account", "Akaunti ya Kutoa"), state.toId }, to };
}

std::vector<CashAccount> AddTransactionLogic::offered(const std::vector<CashAccount>& accounts, const Picker& picker)
{
    std::vector<CashAccount> out;
    out.reserve(accounts.size());
    for (const CashAccount& a : accounts)
        if (picker.leaveOut.isEmpty() || a.id() != picker.leaveOut)
            out.push_back(a);
    return out;
}

// A bound id can stop being listed when the accounts or the other side change. If a transfer
// without a start account has "a" on both sides, each picker leaves out "a", both choices come
// back empty and check reports both.
QString AddTransactionLogic::shownChoice(
    const std::vector<CashAccount>& accounts, const Picker& picker, const State& state)
{
    const QString& bound = picker.side == Side::from ? state.fromId : state.toId;
    if (bound.isEmpty())
        return {};
    for (const CashAccount& a : offered(accounts, picker))
        if (a.id() == bound)
            return bound;
    return {};
}

AddTransactionLogic::Errors AddTransactionLogic::check(
    const State& state, const Form& form, const std::vector<CashAccount>& accounts, bool swahili)
{
    Errors e;
    const QString amount = form.amount.trimmed();
    if (amount.isEmpty()) {
        e.amount = pick(swahili, "Enter amount", "Weka kiasi");
    } else {
        const std::optional<double> value = Money::parseFinite(amount);
        // Zero and negative amounts are refused, so direction comes from the type, not the sign.
        if (!value || *value <= 0)
            e.amount = pick(swahili, "Enter valid amount", "Weka kiasi halali");
    }
    // Going through the pickers means a hidden side is never reported: a deposit ignores whatever
    // fromId still holds.
    for (const Picker& p : pickers(state, swahili))
        if (shownChoice(accounts, p, state).isEmpty())
            (p.side == Side::from ? e.from : e.to) = pick(swahili, "Select account", "Chagua akaunti");
    if (form.description.trimmed().isEmpty())
        e.description = pick(swahili, "Enter description", "Weka maelezo");
    // Only emptiness is tested; the date text is neither trimmed nor parsed.
    if (form.date.isEmpty())
        e.date = pick(swahili, "Select date", "Chagua tarehe");
    return e;
}

CashTransaction AddTransactionLogic::build(const State& state, const Form& form, const QString& uid, bool swahili)
{
    const bool deposit = state.type == CashTransactionType::deposit;
    const bool withdrawal = state.type == CashTransactionType::withdrawal;
    const bool transfer = state.type == CashTransactionType::transfer;
    CashTransaction::Fields f;
    f.type = state.type;
    // Switching type can leave an old id in the state. A deposit with fromId "a" and toId "b" is
    // stored with an empty source and "b" as target.
    f.fromAccountId = deposit ? QString() : state.fromId;
    f.toAccountId = withdrawal ? QString() : state.toId;
    // Backstop for callers that skip check: a transfer that passed it with this state has
    // differing ids. Two empty ids also throw.
    if (transfer && f.fromAccountId == f.toAccountId)
        throw std::runtime_error(("Exception: "
            + pick(swahili, "Transfer accounts must differ", "Akaunti za kuhamisha lazima zitofautiane"))
                                     .toStdString());
    // Text that doesn't parse would become 0; after check the value is above 0.
    f.amount = Money::parseFinite(form.amount.trimmed()).value_or(0.0);
    f.description = form.description.trimmed();
    f.date = form.date;
    f.reference = form.reference.trimmed();
    // A transfer is filed under "operating" whatever category is selected.
    f.activityCategory = transfer ? QStringLiteral("operating") : state.category;
    f.createdBy = uid;
    return CashTransaction(f);
}

QDate AddTransactionLogic::lastPickableDay(const QDateTime& now)
{
    // Adds 24 elapsed hours and keeps the day in the time zone of now: Monday 15:00 gives Tuesday.
    return now.addSecs(24 * 3600).date();
}

} // namespace kivora
