#pragma once

#include "features/customer/domain/models/customer.h"
#include "ledger/models/debt.h"

#include <QDate>
#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

namespace kivora {

// The add and edit debt form without widgets: start values, the checks of Save, the credit
// limit, the debt a save builds and the interest preview.
class AddDebtLogic {
public:
    struct Party {
        QString id;
        QString name;
        QString phone;
        friend bool operator==(const Party&, const Party&) = default;
    };

    struct Form {
        bool receivable = true;
        std::optional<Party> party;
        QString amount;
        QString reference;
        QString note;
        QDate dueDate;
        bool interest = false;
        QString rate;
        QString period = QStringLiteral("monthly");
        QString type = QStringLiteral("simple");
        QDate loanDate;
    };

    // A new entry of the preset type, or the edited debt's values; its party is the customer of
    // the list with the debt's party id (none when the list does not hold it).
    static Form start(bool presetReceivable, const std::optional<Debt>& edited,
        const std::vector<Customer>& customers, const QDateTime& now);

    struct Problems {
        QString amount;
        QString rate;
        bool any() const { return !amount.isEmpty() || !rate.isEmpty(); }
    };
    // The amount and (with interest on) the rate, both at once.
    static Problems check(const Form& form, bool swahili);
    static QString partyError(bool receivable, bool swahili);

    // The credit-limit refusal of a new receivable, "" when it passes. `current` is the
    // customer's record as the list holds it now (its balance may have risen since it was
    // picked), else the picked one.
    static QString creditProblem(const Customer& current, double amount, bool swahili);
    // The customer of `customers` with that id, else `picked`.
    static std::optional<Customer> currentCustomer(const std::vector<Customer>& customers,
        const QString& id, const std::optional<Customer>& picked);

    // The debt a save writes.
    static Debt build(const Form& form, const std::optional<Debt>& edited, const QString& uid,
        const QDateTime& now);
    // The interest accrued so far on the typed terms; 0 without an amount or rate.
    static double previewAccrued(const Form& form, const QDateTime& now);

    static QString trimZeros(double value); // 5 → "5", 2.5 → "2.5"
    static QString fmtDate(const QDate& date); // 2025-03-07
    static QString periodLabel(const QString& period, bool swahili);
    static QString typeLabel(const QString& type, bool swahili);
    static QString explanation(const QString& type, bool swahili);
    // "TZS 30,000".
    static QString fmtAmt(double amount);

    // Picker limits from the moment the form opened.
    static QDate dueEarliest(const QDateTime& now) { return now.addSecs(-94'608'000).date(); }
    static QDate dueLatest(const QDateTime& now) { return now.addSecs(157'680'000).date(); }
    static QDate loanEarliest(const QDateTime& now) { return now.addSecs(-157'680'000).date(); }
    static QDate loanLatest(const QDateTime& now) { return now.date(); }
};

} // namespace kivora
