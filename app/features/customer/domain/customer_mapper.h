#pragma once

#include "core/database/tables/customers_table.h"
#include "features/customer/domain/models/customer.h"

#include <QString>
#include <QVariantMap>

#include <optional>

namespace kivora {

// Conversions between the cloud document, the customer record and the local customers row.
struct CustomerMapper {
    // Every column of the row, so an upsert replaces the whole row. An empty id gets a new
    // UUID; times are epoch milliseconds and the write time is the clock unless given.
    static CustomersTableCompanion toCompanion(const Customer& customer, const QString& businessId,
        qint64 createdAtMs, qint64 localVersion, std::optional<qint64> serverUpdatedAtMs,
        const QString& syncStatus, std::optional<qint64> writeTimeMs = std::nullopt);

    // The balance becomes text with exactly two decimals; a tags column that is not a JSON
    // list of texts reads as no tags.
    static Customer fromRow(const CustomersTableData& row);

    static Customer fromFirestore(const QVariantMap& data, const QString& documentId)
    {
        return Customer::fromFirestore(data, documentId);
    }

    // A JSON array text without blanks, and its reading.
    static QString encodeTags(const QStringList& tags);
    static QStringList decodeTags(const QString& json);
};

} // namespace kivora
