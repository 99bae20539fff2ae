#pragma once

#include "features/customer/data/customer_formats.h"
#include "features/debt/data/ledger_context.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace kivora {

// A customer pays against their balance (the pay-debt sheet). One transaction spreads the
// amount over their open receivables (earliest due date first), lowers their balance by what
// those debts stop counting plus the part no debt took, and deposits the whole amount on the
// chosen account. After the commit, a payment document under the customer and the audit
// entry follow; neither can fail the payment. The sheet keeps one object while it is open.
class CustomerPayment {
public:
    struct Input {
        Customer customer {};
        double outstanding = 0.0; // the balance the sheet opened with
        double amount = 0.0; // whole shillings
        QString accountId {};
        QString accountName {};
        QString note {};
    };
    struct Result {
        double applied = 0.0;
        double unapplied = 0.0;
        double balanceFall = 0.0;
        friend bool operator==(const Result&, const Result&) = default;
    };

    CustomerPayment();
    QCoro::Task<Result> record(Input input, LedgerContext context);

    const QString& cashTransactionId() const { return cashId_; }

private:
    QString key_;
    QString cashId_;
    std::optional<Result> done_ {};
};

// A credit limit set or changed from the balance card, audited as "credit_limit_changed".
class CreditLimitChange {
public:
    // Returns the customer as stored.
    QCoro::Task<Customer> apply(Customer customer, double newLimit, LedgerContext context);

private:
    std::optional<Customer> done_ {};
};

} // namespace kivora
