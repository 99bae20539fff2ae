#pragma once

#include "core/session/app_permission.h"
#include "features/finance/data/expense_money.h"
#include "features/finance/domain/models/expense.h"
#include "ledger/models/cash_account.h"
#include "ledger/models/debt.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QVariantMap>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

namespace kivora {

class ProviderContainer;
class SyncExpenseRepository;

// What the add-expense form settled once its checks passed.
struct ExpenseSaveInput {
    // The expense being edited; none for a new one.
    std::optional<Expense> edited {};
    QString categoryId {};
    // The category's label in the current language.
    QString categoryLabel {};
    // Trimmed, as typed.
    QString amountText {};
    double amount = 0.0;
    bool onCredit = false;
    // The amount, or on credit the part paid now, limited to 0…amount.
    double paidNow = 0.0;
    // The selected account as found in the local database.
    std::optional<CashAccount> account {};
    QDate date {};
    // Trimmed description.
    QString note {};
    // The paid-to customer, trimmed; empty when none.
    QString recipientName {};
    QString recipientPhone {};
    QString recipientId {};
    bool recurring = false;
    QString recurrenceType {}; // "monthly" or "weekly"
    QString receiptUrl {};
};

// What the screen closes with.
struct ExpenseSaveResult {
    QString expenseId {};
    bool creditRecorded = false;
    // {"saved": true, "creditRecorded": ...}
    QVariantMap toMap() const;
    friend bool operator==(const ExpenseSaveResult&, const ExpenseSaveResult&) = default;
};

// A save refused before anything was written: no signed-in user, or no right to manage
// expenses.
class ExpenseSaveRefused : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The save of one add-expense screen. A new expense, its withdrawal from the account paid
// from and, on credit, the payable of the unpaid part are written in one transaction, so none
// is ever stored without the others. The ids are drawn once, when the saver is made: a retry
// after a failure writes each record once, and a save after a success writes nothing and
// gives the same result. An edit moves the money with the expense (ExpenseMoney::follow):
// the difference withdrawn or paid back, the payable raised or lowered. Once committed, the recurring
// template (for a new recurring expense, or one switched to recurring) is added once to the
// current business; its failure is logged, never reported.
class ExpenseSaver {
public:
    struct Context {
        std::shared_ptr<const SyncExpenseRepository> expenses {};
        // The signed-in user's uid; empty when none.
        QString uid {};
        std::function<bool(AppPermission)> can {};
        std::function<QDateTime()> now {};
        // Adds a template document to the current business's expense_templates.
        std::function<QCoro::Task<void>(QVariantMap)> addTemplate {};
    };

    ExpenseSaver();

    // The context of the current user and business: the expense writer, the signed-in uid, the
    // permission service, the clock, and templates added to the current business's
    // expense_templates through the business-scoped cloud repository.
    static Context contextFrom(ProviderContainer& ref);

    QCoro::Task<ExpenseSaveResult> save(ExpenseSaveInput input, Context context);

    // The records of a save, for the form and its tests.
    static QString paymentMethodFor(const std::optional<CashAccount>& account);
    static Expense expenseOf(const ExpenseSaveInput& input, const QString& uid);
    static Debt payableOf(const ExpenseSaveInput& input, const QString& uid, const QDateTime& now);
    static QVariantMap templateOf(const ExpenseSaveInput& input);
    // How an edit is to be paid: from the account chosen, else the one it was paid from (none
    // for an expense on credit); in full, or on credit the part paid now.
    static ExpensePayment paymentOf(const ExpenseSaveInput& input);
    // Whether this save records a payable: a new expense on credit with something unpaid.
    static bool recordsCredit(const ExpenseSaveInput& input);

private:
    struct State {
        QString expenseId;
        QString withdrawalId;
        std::optional<ExpenseSaveResult> done;
        bool templateSent = false;
    };
    std::shared_ptr<State> state_;
};

} // namespace kivora
