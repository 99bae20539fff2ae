#pragma once

#include "core/state/async_value.h"
#include "ledger/models/cash_account.h"
#include "ledger/models/cash_transaction.h"
#include "ledger/payment_method_spec.h"

#include <QDate>
#include <QHash>
#include <QString>

#include <optional>
#include <vector>

namespace kivora {

// What the cash flow screen makes of the accounts and the month's transactions: the compact
// money text, the month header, the account slots, the transaction rows and their texts.
class CashFlowLogic {
public:
    // Money in, money out, money held or moved between own accounts, method not activated.
    enum class Tone { inflow, outflow, held, locked };
    enum class TxnKind { deposit, withdrawal, transfer };

    // One position of the account strip (and one row of the accounts sheet): the four payment
    // methods in their fixed order, then the custom accounts.
    struct Slot {
        std::optional<PaymentMethodSpec> spec; // none for a custom account
        std::optional<CashAccount> account; // none for a method not yet activated
        bool activated() const { return account.has_value(); }
        friend bool operator==(const Slot&, const Slot&) = default;
    };

    struct TxnRow {
        TxnKind kind = TxnKind::deposit;
        Tone tone = Tone::inflow;
        QString icon;
        QString description;
        QString detail; // account part, " • ", the stored date
        QString amount; // sign and compact amount
    };

    // The shown names of the loaded accounts by id, in either language; "—" for any id while
    // the list is not available and for an id it does not hold.
    class AccountNames {
    public:
        AccountNames() = default; // not available
        explicit AccountNames(const std::vector<CashAccount>& accounts);
        static AccountNames from(const AsyncValue<std::vector<CashAccount>>& value);
        QString of(const QString& accountId, bool swahili) const;

    private:
        QHash<QString, std::pair<QString, QString>> names_; // English, Swahili
    };

    // "TZS 2.5M", "-TZS 1K", "TZS 1,000", "TZS 0"; the thresholds compare the unscaled value.
    static QString fmtCompact(double amount);

    // "Dec 2026" from the English month abbreviations, whatever the language.
    static QString monthLabel(const QDate& month);
    // The next-month button works only away from today's month.
    static bool canGoNext(const QDate& month, const QDate& today);

    static std::vector<Slot> accountSlots(const std::vector<CashAccount>& accounts);
    // The icon of an account by its stored type: "Cash", "Bank", "Card", anything else a phone.
    static QString typeIcon(const QString& type);
    // Strip card: the account's type icon; sheet row: the method's own icon for method slots.
    static QString cardIcon(const Slot& slot);
    static QString sheetIcon(const Slot& slot);
    // The method's label in the current language, for an activated method as well unless its
    // account carries a name of its own.
    static QString slotTitle(const Slot& slot, bool swahili);
    // The stored type as it is, untranslated; "Tap to activate" for a locked method.
    static QString slotSubtitle(const Slot& slot, bool swahili);

    static TxnKind kindOf(const CashTransaction& t);
    static TxnRow txnRow(const CashTransaction& t, const AccountNames& names, bool swahili);

    // Whether the accounts are loaded and hold at least one; none while loading or failed.
    static std::optional<bool> accountPresence(const AsyncValue<std::vector<CashAccount>>& value);

    // Remembers the last known presence; gives the presence to start a tour for when it
    // becomes known or changes.
    class TourTrigger {
    public:
        std::optional<bool> update(std::optional<bool> presence);

    private:
        std::optional<bool> last_;
    };
};

} // namespace kivora
