#pragma once

#include "ledger/models/cash_account.h"
#include "ledger/models/cash_transaction.h"

#include <QDate>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace kivora {

class CashFlowDao;
class OutboxWriteScope;
class ProviderContainer;
class SyncCashRepository;

// One deposit into or withdrawal from a single account, recorded after (or with) another
// feature's own save: a sale, a payment, a production run, an expense.
struct MoneyMove {
    QString accountId {};
    QString createdBy {};
    QString description {};
    bool isDeposit = true;
    double amount = 0.0;
    QString reference {};
    // Drawn once by a caller that may retry, so a second attempt finds the first; empty: fresh.
    QString id {};
    // The day it is dated; invalid: today on the device's clock.
    QDate date {};
};

// "2026-03-07": the year as its number, month and day with two digits.
QString cashDateText(const QDate& date);

// The day of a stored date text: "2026-03-31", also followed by a time; none otherwise.
std::optional<QDate> parseRecordDate(const QString& text);

// The transaction of a move; none when there is nothing to record (an amount not above 0, an
// empty account id).
std::optional<CashTransaction> moneyMoveTransaction(const MoneyMove& move);

// The move as a step of the caller's transaction: a refusal (a missing or deleted account, a
// number that is not finite, no business) throws and so fails the caller's whole write.
// Returns the transaction id, or the empty text when there was nothing to record.
QString moveMoneyForAccountStep(OutboxWriteScope& scope, const CashFlowDao& dao,
    const QString& businessId, const MoneyMove& move);

// The move on its own, after the caller's save: never throws. True when the money was
// recorded (or had been by an earlier attempt with the same id); false when there was nothing
// to record or it failed, a failure also logged with the tag "moveMoneyForAccount".
QCoro::Task<bool> moveMoneyForAccount(const SyncCashRepository& repository, MoneyMove move);
// The same through the current business's cash repository (none: nothing recorded).
QCoro::Task<bool> moveMoneyForAccount(ProviderContainer& ref, QString accountId, QString createdBy,
    QString description, bool isDeposit, double amount, QString reference = {});

// The live account of a payment method ("cash", "mpesa", ...), or none: the text names no
// method, or its account was never activated or is deleted. Database errors reach the caller.
QCoro::Task<std::optional<CashAccount>> activatedAccountForMethod(
    ProviderContainer& ref, QString method);

// "Activate M-Pesa in Cash Flow first — enter the money currently in it." in the current
// language; a text that names no method is its own label.
QString activationRequiredMessage(const QString& method);

} // namespace kivora
