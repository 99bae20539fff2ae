#pragma once

#include "features/reports/domain/report_date_range.h"
#include "features/reports/domain/report_inputs.h"

#include <QList>
#include <QString>

#include <optional>

namespace kivora {

// What an expense's category and note decide; the same for every expense that shares them.
struct ExpenseTextFacts {
    bool taxCategory = false; // the category mentions a tax
    bool vatNote = false;     // the note mentions VAT
    bool paymentNote = false; // the note speaks of paying
    bool noVatNote = false;   // the note says the expense carries no VAT ("no VAT invoice")

    static bool isTaxCategory(const QString& category);
    // vatNote and paymentNote of a note.
    static ExpenseTextFacts ofNote(const QString& note);
};

// What the reports read of one expense, taken once from its record.
struct ReportExpense {
    QString id;
    QString category;
    QString recipient;
    QString note;
    QString paymentMethod;
    QString status;
    double amount = 0.0;  // the amount text read tolerantly: "1,200" is 1200, "abc" 0
    bool counted = false; // every status but exactly "rejected"
    std::optional<qint64> dateMs;
    bool taxLike = false;    // the note mentions VAT or the category is a tax
    bool vatPayment = false; // tax paid over, not a purchase with VAT in its price
    // The VAT it holds (18 % of a VAT-inclusive amount) when counted, tax-like, no VAT payment
    // and not noted as carrying no VAT; else 0.
    double inputVat = 0.0;
    // What the profit and loss counts: the amount less the VAT it holds; 0 for a VAT payment
    // (a settlement of VAT owed) and for an expense not counted.
    double cost() const { return counted && !vatPayment ? amount - inputVat : 0.0; }
    // The VAT paid over to the tax office.
    double vatPaid() const { return counted && vatPayment ? amount : 0.0; }

    static ReportExpense fromExpense(const Expense& expense);
    static ReportExpense fromValues(QString id, QString category, double amount,
        std::optional<qint64> dateMs, QString note, QString recipient, QString paymentMethod,
        QString status);
    // `facts` as ExpenseTextFacts gives them for the category and the note.
    static ReportExpense fromValues(QString id, QString category, double amount,
        std::optional<qint64> dateMs, QString note, QString recipient, QString paymentMethod,
        QString status, const ExpenseTextFacts& facts);

    bool operator==(const ReportExpense&) const = default;
};

using ReportExpenseList = QList<ReportExpense>;

ReportExpenseList reportExpensesFrom(const ExpenseList& expenses);

ReportExpenseList filterExpensesInRange(
    const ReportExpenseList& expenses, const ReportDateRange& range);

} // namespace kivora
