#pragma once

#include "ledger/models/cash_account.h"
#include "ledger/models/cash_transaction.h"

#include <QString>

#include <optional>
#include <stdexcept>

namespace kivora {

class CashFlowDao;
class Connection;
class OutboxWriteScope;

// A cash write refused before anything was written: no business, an amount or balance that is
// not a finite number, or a transaction moving an account that is missing or deleted in the
// business (its push could never succeed, and the money would show nowhere).
class CashWriteRefused : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A deletion refused because the stored account still holds money (or is gone): the balance
// the caller saw may be older than the one a pull brought in meanwhile.
class CashAccountNotEmpty : public CashWriteRefused {
public:
    CashAccountNotEmpty(std::optional<double> storedBalance)
        : CashWriteRefused(storedBalance ? "account still holds money" : "account not found")
        , storedBalance_(storedBalance)
    {
    }
    // None when the account is gone.
    std::optional<double> storedBalance() const { return storedBalance_; }

private:
    std::optional<double> storedBalance_;
};

// Cash records written as steps of a caller's transaction (a product purchase, a production
// run), so the money moves together with the stock or not at all.
struct CashTransactionStep {
    // Stores the transaction as "pending_create", moves the balances it names, and queues its
    // "cash_transaction" create entry. An empty id gets a fresh one; an id already stored is
    // a retry and writes nothing. Returns the id. Throws CashWriteRefused (nothing written).
    static QString add(OutboxWriteScope& scope, const CashFlowDao& dao, const QString& businessId,
        const CashTransaction& transaction);

    // A transaction the cloud already holds, with its accounts' increments: the row as
    // "synced" and the local balances moved by its effects, nothing queued, inside the
    // caller's transaction. A row already stored (pulled meanwhile) stays, and so do the
    // balances. Returns whether it was written. Throws CashWriteRefused as `add` does.
    static bool mirrorCommitted(Connection& c, const CashFlowDao& dao, const QString& businessId,
        const CashTransaction& transaction, qint64 nowMs);

    // The live account, or none.
    static std::optional<CashAccount> accountById(
        Connection& c, const CashFlowDao& dao, const QString& businessId, const QString& id);
};

} // namespace kivora
