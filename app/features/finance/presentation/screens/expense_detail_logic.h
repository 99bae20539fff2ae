#pragma once

#include "features/finance/domain/models/expense.h"

#include <QList>
#include <QString>
#include <QtGlobal>

#include <optional>

namespace kivora {

// What the expense detail sheet shows of one expense: its header, amount and the rows of its
// details card.
class ExpenseDetailLogic {
public:
    struct CategoryLook {
        QString key;
        QString english;
        QString swahili;
        QString icon; // Material name
        quint32 color; // ARGB
        friend bool operator==(const CategoryLook&, const CategoryLook&) = default;
    };
    struct Row {
        QString icon;
        QString caption;
        QString value;
        quint32 color; // ARGB
        friend bool operator==(const Row&, const Row&) = default;
    };

    // One of the seven built-ins by its key in any letter case, else Other.
    static CategoryLook categoryOf(const QString& key);
    // The stored method compared exactly; anything unknown (an account's name too) is Cash.
    static std::pair<QString, QString> payMethodOf(const QString& method, bool swahili);

    static QString title(const Expense& expense, bool swahili);
    static QString amountText(const Expense& expense);
    // Description, Date, Payment Method, Paid to, Frequency, Issued by, each under its condition.
    static QList<Row> rows(
        const Expense& expense, const std::optional<QString>& issuedBy, bool swahili);
};

} // namespace kivora
