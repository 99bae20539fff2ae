/*
 * Builds sample customer and sync queue rows in memory from a number and a time given by the
 * caller. Nothing is random, so the same arguments give the same row, and callers must vary the
 * number to get distinct ids.
 */
#include "bench_support.h"

namespace kivora::bench {

CustomersTableCompanion customerRow(int i, const QString& business, qint64 now)
{
    // A whole row, as the customer mapper writes it.
    CustomersTableCompanion c;
    c.id = QStringLiteral("customer-%1").arg(i);
    c.businessId = business;
    // Padding to six digits makes text order match number order up to 999,999: 42 becomes
    // "Customer 000042".
    c.name = QStringLiteral("Customer %1").arg(i, 6, 10, QLatin1Char('0'));
    c.phone = QStringLiteral("+2557%1").arg(i, 8, 10, QLatin1Char('0'));
    c.email = QString();
    // Balances cycle through seven values from 0 to 9000; i = 8 gives 1500.
    c.balance = 1500.0 * (i % 7);
    c.lastTransactionDate = QString();
    c.tags = QStringLiteral("[]");
    c.isOrganisation = qint64(0);
    c.tinNumber = QString();
    c.address = QStringLiteral("Kariakoo, Dar es Salaam");
    c.creditLimit = 0.0;
    c.createdBy = QStringLiteral("user-1");
    c.assignedToUserId = QString();
    c.createdAt = now;
    c.updatedAt = now;
    c.serverUpdatedAt = std::nullopt;
    c.syncStatus = QStringLiteral("pending_update");
    c.localVersion = qint64(2);
    c.isDeleted = qint64(0);
    return c;
}

SyncQueueTableCompanion queueEntry(int i, qint64 now)
{
    SyncQueueTableCompanion e;
    // Unique only per pair of time and number.
    e.operationId = QStringLiteral("op-%1-%2").arg(now).arg(i);
    e.entityType = QStringLiteral("customer");
    e.entityId = QStringLiteral("customer-%1").arg(i);
    e.operation = QStringLiteral("update");
    e.payload
        = QStringLiteral("{\"name\":\"Customer\",\"phone\":\"+255700000000\",\"balance\":1500}");
    e.createdAt = now;
    e.updatedAt = now;
    e.checksum = QStringLiteral("0f343b0931126a20f133d67c2b018a3b5d2b5c4d4f4e0a8f3c6f1c5c2b9f0e1d");
    e.localVersion = qint64(2);
    return e;
}

} // namespace kivora::bench
