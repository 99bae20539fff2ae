#pragma once

#include "features/reports/domain/report_date_range.h"
#include "features/reports/domain/report_inputs.h"

#include <QList>
#include <QString>

#include <optional>
#include <utility>

namespace kivora {

struct CashFlowLine {
    CashFlowLine() = default;
    CashFlowLine(double amount_, bool isInflow_, QString label_, QString labelSw_ = {})
        : amount(amount_)
        , isInflow(isInflow_)
        , label(std::move(label_))
        , labelSw(std::move(labelSw_))
    {
    }

    double amount = 0.0;
    bool isInflow = false;
    QString label;   // as the ledger reads, or an account's opening balance in English
    QString labelSw; // an account's opening balance in Swahili; empty: the label in both

    bool operator==(const CashFlowLine&) const = default;
};

// One movement of the cash ledger: money into an account, out of one, or between two of them.
struct ReportCashMove {
    enum class Kind { in, out, transfer };
    Kind kind = Kind::in;
    double amount = 0.0;
    QString fromAccount;
    QString toAccount;
    std::optional<qint64> dateMs; // local midnight of its day
    QString label;                // its description with its full reference
    bool ownerMoney = false;      // financing: the owner's money put in or taken out

    // How much it moves `account`'s balance.
    double effectOn(const QString& account) const;
    // Calls `book(account, effect)` once for each account it names, with effectOn(account),
    // comparing the two accounts once instead of against each account asked about.
    template <class Book> void bookOn(Book&& book) const
    {
        if (fromAccount == toAccount) {
            if (!fromAccount.isEmpty()) {
                book(fromAccount, (kind != Kind::in ? -amount : 0.0) + (kind != Kind::out ? amount : 0.0));
            }
            return;
        }
        if (!fromAccount.isEmpty()) {
            book(fromAccount, kind != Kind::in ? -amount : 0.0);
        }
        if (!toAccount.isEmpty()) {
            book(toAccount, kind != Kind::out ? amount : 0.0);
        }
    }
    bool operator==(const ReportCashMove&) const = default;
};

// When an account was activated: its balance before any movement is its opening balance, there
// from that day.
struct ReportAccountStart {
    QString id;
    QString name;
    std::optional<qint64> activatedMs;

    bool operator==(const ReportAccountStart&) const = default;
};

// The cash ledger as the statement reads it, oldest first.
struct ReportCashLedger {
    QList<ReportCashMove> moves;
    QList<ReportAccountStart> starts;
};

struct CashFlowReport {
    double totalInflows = 0.0;
    double totalOutflows = 0.0;
    double netCashFlow = 0.0;
    double openingBalance = 0.0; // money in the accounts at the start of the range
    double closingBalance = 0.0; // money in the accounts at its end
    QList<CashFlowLine> lines;   // the range's movements in and out, oldest first
};

// The opening balance of an account is its balance today less every movement it recorded.
double accountOpeningBalance(
    const QString& accountId, double balanceToday, const ReportCashLedger& ledger);

// From the cash ledger only: the range's money in and out, transfers between the business's own
// accounts netting to nothing; an account activated within the range brings its opening
// balance in on that day.
CashFlowReport computeCashFlowReport(
    const ReportCashLedger& ledger, const CashAccountList& accounts, const ReportDateRange& range);

} // namespace kivora
