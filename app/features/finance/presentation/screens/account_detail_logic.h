#pragma once

#include "core/state/async_value.h"
#include "features/finance/presentation/screens/cash_flow_logic.h"
#include "ledger/models/cash_account.h"
#include "ledger/models/cash_transaction.h"
#include "ledger/models/daily_reconciliation.h"

#include <QString>

#include <optional>
#include <vector>

namespace kivora {

// What an account's page shows: the live account, the last reconciliation and its rows.
class AccountDetailLogic {
public:
    // "TZS 1,250,000", "TZS -3,000".
    static QString fmtAmt(double amount);
    // The listed account with the page's id; the one the page was opened with while the list
    // is not loaded or no longer holds it.
    static CashAccount liveAccount(const CashAccount& opened, const AsyncValue<std::vector<CashAccount>>& accounts);
    // The date of the newest reconciliation record, none when there is none (or it is empty).
    static std::optional<QString> lastReconciled(const std::vector<DailyReconciliation>& newestFirst);

    struct Row {
        CashFlowLogic::TxnKind kind = CashFlowLogic::TxnKind::deposit;
        CashFlowLogic::Tone tone = CashFlowLogic::Tone::inflow;
        QString icon;
        QString description;
        QString date;
        QString reference;
        std::optional<QString> creator;
        QString amount; // sign and full amount
    };
    static Row row(const CashTransaction& t, std::optional<QString> creator);
};

// The daily reconciliation of one account: the day's rows and totals and the opening balance.
class ReconciliationLogic {
public:
    static QString fmtAmt(double amount) { return AccountDetailLogic::fmtAmt(amount); }

    // Money into the account: a deposit, or a transfer whose receiving account it is.
    static bool isIncoming(const CashTransaction& t, const QString& accountId);
    static std::vector<CashTransaction> dayTransactions(const std::vector<CashTransaction>& all, const QString& day);
    struct Totals {
        double deposits = 0;
        double withdrawals = 0;
    };
    // A transfer from the account to itself counts on both sides.
    static Totals totals(const std::vector<CashTransaction>& day, const QString& accountId);
    static std::optional<DailyReconciliation> existing(
        const std::vector<DailyReconciliation>& records, const QString& day);
    // The balance at the start of `day`: the stored balance less what every transaction dated
    // on or after it (later days included, tomorrow's as well) did to it.
    static double openingFor(double storedBalance, const std::vector<CashTransaction>& all,
        const QString& day, const QString& accountId);
    // The opening field's text: no decimals, no grouping ("150000").
    static QString openingText(double opening);
    // A typed opening in force: a finite number only; anything else keeps the last one.
    static std::optional<double> typedOpening(const QString& text);

    struct RowLook {
        CashFlowLogic::Tone tone = CashFlowLogic::Tone::inflow;
        QString icon;
        QString amount;
    };
    static RowLook rowLook(const CashTransaction& t, const QString& accountId);
};

} // namespace kivora
