#pragma once

#include "ledger/models/debt.h"

#include <QDate>
#include <QHash>
#include <QString>

#include <optional>
#include <stdexcept>

namespace kivora {

class AppDatabase;
class Connection;
class OutboxWriteScope;

// A change to an expense's money refused before anything was written; the message is for the
// user.
class ExpenseMoneyRefused : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// How an expense is to be paid: what it costs, the account its paid part left (empty: none)
// and that part; the rest is owed to the supplier.
struct ExpensePayment {
    double amount = 0.0;
    QString accountId {};
    double paid = 0.0;
    double owed() const { return amount - paid; }
};

// The money booked for an expense. Its withdrawals, and the entries that correct them, carry
// the expense's id as their reference; its payable has the expense's id as its own id, so
// payments on it (their money referenced by the debt's id) count here too.
struct ExpenseMoneyBooked {
    // What left each account, less what came back.
    QHash<QString, double> paidFrom {};
    std::optional<Debt> payable {};
    // Payments recorded on the payable after it was raised.
    int payments = 0;
    // Whether anything is booked under the expense's id: an expense saved before its money
    // was linked to it has nothing, and its money is left as it was.
    bool linked() const { return !paidFrom.isEmpty() || payable.has_value(); }
    double paid() const;
};

// The steps that keep an expense's money with it, inside the caller's transaction.
struct ExpenseMoney {
    // What one correcting entry says: who made it and its text, dated `date`.
    struct Entry {
        QString createdBy {};
        QString description {};
        QDate date {};
    };

    static ExpenseMoneyBooked booked(
        Connection& c, AppDatabase& db, const QString& businessId, const QString& expenseId);

    // Moves the booked money to `target`: each account's difference is withdrawn or paid
    // back by a new entry, and the payable raised, lowered or settled (made, from
    // `payableTerms`, when there is none and something is owed). While the payable has payments
    // on it, an edit that changes what it costs or what was paid is refused and any other
    // leaves the money as it is; refused too when its payable was deleted elsewhere and
    // something is owed again.
    // Does nothing for an expense with nothing linked.
    static void follow(OutboxWriteScope& scope, AppDatabase& db, const QString& businessId,
        const QString& expenseId, const ExpensePayment& target, const Debt& payableTerms,
        const Entry& entry);

    // For a deletion: every booked withdrawal paid back and the payable removed. Refused
    // while the payable has payments on it (that money was paid to the supplier).
    static void reverse(OutboxWriteScope& scope, AppDatabase& db, const QString& businessId,
        const QString& expenseId, const Entry& entry);

    // Below this an amount is nothing (amounts are shillings with cents at most).
    static constexpr double cent = 0.005;
};

} // namespace kivora
