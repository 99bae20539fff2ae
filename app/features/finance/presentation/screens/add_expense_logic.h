#pragma once

#include "features/finance/domain/models/expense.h"

#include <QDate>
#include <QString>

#include <optional>

namespace kivora {

// The add and edit expense form without widgets: its start values, the ordered checks of Save,
// the credit line and the amount format.
class AddExpenseLogic {
public:
    enum class ErrorField { none, amount, payment, paidTo, general };

    struct StartValues {
        QString categoryId = QStringLiteral("other");
        QString amountText {};
        QString description {};
        QString recipient {}; // trimmed
        QDate date {}; // invalid: today
        QString receiptUrl {};
        bool recurring = false;
        QString recurrenceType = QStringLiteral("monthly");
        friend bool operator==(const StartValues&, const StartValues&) = default;
    };
    // A new expense's defaults without one.
    static StartValues startValues(const std::optional<Expense>& editing);

    struct Input {
        QString amountText;
        bool onCredit = false;
        QString paidNowText;
        bool hasPaidTo = false;
        bool hasAccount = false;
        bool editing = false;
    };
    struct Outcome {
        ErrorField field = ErrorField::none; // none: the checks passed so far
        QString message {};
        double amount = 0;
        double paidNow = 0;
    };
    // Checks 2 to 5, in order; the first failure ends them.
    static Outcome check(const Input& input, bool swahili);
    // Check 6, once the selected account was looked up. An edit moves no money, so it never
    // refuses there.
    static Outcome checkAccount(Outcome passed, bool hasAccount, bool accountFound, bool editing, bool swahili);

    // The account a save hands on. A new expense: the found account. An edit: only when the
    // expense had one and the user chose another one that still exists; otherwise the stored
    // method and account stay.
    static std::optional<QString> accountToHand(bool editing, const QString& storedAccountId,
        const std::optional<QString>& selectedAccountId, bool accountFound);

    struct CreditLine {
        QString text;
        bool warning = true; // red with a warning icon; else navy with a check
        friend bool operator==(const CreditLine&, const CreditLine&) = default;
    };
    static CreditLine creditLine(const QString& amountText, const QString& paidNowText, bool swahili);

    // Whole, grouped, without sign: "1,200,000".
    static QString fmtAmount(double amount);
    // The save bar's total: text that does not read counts as 0.
    static QString totalText(const QString& amountText);
};

} // namespace kivora
