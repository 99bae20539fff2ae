#pragma once

#include <QString>

namespace kivora {

class AppDatabase;
class OutboxWriteScope;

// The customer's side of a credit sale inside the sale's transaction.
struct SaleCustomerStep {
    // The customer's balance rises by what the sale leaves owed, with its outbox delta.
    static void addOwed(OutboxWriteScope& scope, AppDatabase& db, const QString& businessId,
        const QString& customerId, double owed);
};

} // namespace kivora
