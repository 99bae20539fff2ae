#pragma once

#include "ledger/models/debt.h"

#include <QDateTime>
#include <QString>

#include <vector>

namespace kivora {

// What the business still owes one party on its payables: open payables whose party id is the
// customer's (names and phones are not compared), earliest due date first.
class SupplierPayablesLogic {
public:
    struct Row {
        QString debtId;
        QString title;
        QString subtitle;
        QString amountText;
        double outstanding = 0;
        friend bool operator==(const Row&, const Row&) = default;
    };
    struct Card {
        std::vector<Row> rows;
        double total = 0;
        QString totalText;
        std::vector<Debt> debts; // in row order
    };
    static Card card(const std::vector<Debt>& debts, const QString& customerId, const QDateTime& now,
        bool swahili);
};

} // namespace kivora
