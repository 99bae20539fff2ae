#pragma once

#include "features/finance/domain/models/expense.h"
#include "features/finance/domain/models/expense_category.h"

#include <QDate>
#include <QList>
#include <QString>

#include <optional>
#include <vector>

namespace kivora {

// What the expense list makes of one month's expenses: the header's figures, the category
// filter, the rows' texts and the formats the detail screen shares.
class ExpenseListLogic {
public:
    struct Stats {
        double spent = 0; // leaves out rejected expenses
        int entries = 0; // every expense of the month
        int receipts = 0; // those with a receipt photo
        friend bool operator==(const Stats&, const Stats&) = default;
    };

    // Counted over the whole month, whatever the filter.
    static Stats stats(const std::vector<Expense>& month);
    // The month's expenses of the filter's category in the order given; all without a filter.
    static std::vector<Expense> shown(
        const std::vector<Expense>& month, const std::optional<QString>& filter);
    // The listed category of that id, else the fallback built from the id.
    static ExpenseCategory categoryFor(const QString& id, const QList<ExpenseCategory>& listed);
    // The filter kept only while its category is still listed (the built-ins without a list).
    static std::optional<QString> keptFilter(
        const std::optional<QString>& filter, const QList<ExpenseCategory>& listed);
    // True while the month lies before the current one.
    static bool nextAllowed(QDate month, QDate today);

    // "1,234,568": whole shillings with grouping; "0" for nothing.
    static QString fmtNum(double amount);
    // "2.5M", "13K", "999".
    static QString fmtShort(double amount);
    // "05/03/2026" from a stored date; any other text unchanged.
    static QString fmtDate(const QString& date);
    // "March 2026" in English in both languages.
    static QString monthLabel(QDate month);

    // A row: its note, else its category's label.
    static QString rowTitle(const Expense& expense, const QString& categoryLabel);
    static QString rowSubtitle(const Expense& expense, const QString& categoryLabel);
    static QString amountText(const Expense& expense);

    static QString emptyTitle(const std::optional<QString>& filterLabel, bool swahili);
    static QString emptyText(bool swahili);
};

} // namespace kivora
