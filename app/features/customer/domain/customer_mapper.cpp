/*
 * Converts between Customer records and rows of the local customers table, including the JSON text
 * that holds the tags. The two directions mirror each other: balance text becomes a number and
 * back, a missing user id becomes empty text and back, and tags are encoded and decoded by the
 * matching pair. Unreadable tags are dropped rather than reported.
 */
#include "features/customer/domain/customer_mapper.h"

#include "core/utils/cloud_value.h"
#include "core/utils/money.h"
#include "core/utils/ordered_json.h"

#include <QDateTime>
#include <QUuid>

namespace kivora {

QString CustomerMapper::encodeTags(const QStringList& tags)
{
    return OrderedJson::text(QVariant(tags));
}

QStringList CustomerMapper::decodeTags(const QString& json)
{
    const QVariant parsed = OrderedJson::parse(json.toUtf8());
    if (!CloudValue::isList(parsed))
        return {};
    QStringList tags;
    for (const QVariant& entry : CloudValue::toList(parsed)) {
        // One entry that is not text discards the whole list: ["vip", 3] reads as no tags, not as
        // "vip" alone.
        if (!CloudValue::isText(entry))
            return {};
        tags.append(entry.toString());
    }
    return tags;
}

CustomersTableCompanion CustomerMapper::toCompanion(const Customer& customer,
    const QString& businessId, qint64 createdAtMs, qint64 localVersion,
    std::optional<qint64> serverUpdatedAtMs, const QString& syncStatus,
    std::optional<qint64> writeTimeMs)
{
    CustomersTableCompanion c;
    // An id made here exists only in the companion and the Customer stays without it, so a caller
    // that needs the id must set it beforehand, as saveStep does.
    c.id = customer.id().isEmpty() ? QUuid::createUuid().toString(QUuid::WithoutBraces)
                                   : customer.id();
    c.businessId = businessId;
    c.name = customer.name();
    c.phone = customer.phone();
    c.email = customer.email();
    c.balance = customer.balanceAmount();
    c.lastTransactionDate = customer.lastTransactionDate();
    c.tags = encodeTags(customer.tags());
    c.isOrganisation = qint64(customer.isOrganisation() ? 1 : 0);
    c.tinNumber = customer.tinNumber();
    c.address = customer.address();
    c.creditLimit = Money::finiteOr(customer.creditLimit());
    c.createdBy = customer.createdByUserId().value_or(QString());
    c.assignedToUserId = customer.assignedToUserId().value_or(QString());
    c.createdAt = createdAtMs;
    // A caller inside a transaction passes its own time so that the row agrees with the rest of
    // the operation.
    c.updatedAt = writeTimeMs.value_or(QDateTime::currentMSecsSinceEpoch());
    c.serverUpdatedAt = serverUpdatedAtMs;
    c.syncStatus = syncStatus;
    c.localVersion = localVersion;
    // The companion describes a live row, so writing it whole over a deleted one brings that
    // customer back.
    c.isDeleted = qint64(0);
    return c;
}

Customer CustomerMapper::fromRow(const CustomersTableData& row)
{
    const auto orNone = [](const QString& text) {
        return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
    };
    Customer::Fields f;
    f.id = row.id;
    f.name = row.name;
    f.phone = row.phone;
    f.email = row.email;
    // A stored 1250.5 becomes "1250.50".
    f.balance = Money::fixed(row.balance, 2);
    f.lastTransactionDate = row.lastTransactionDate;
    f.tags = decodeTags(row.tags);
    f.isOrganisation = row.isOrganisation == 1;
    f.tinNumber = row.tinNumber;
    f.address = row.address;
    f.creditLimit = Money::finiteOr(row.creditLimit);
    f.createdByUserId = orNone(row.createdBy);
    f.assignedToUserId = orNone(row.assignedToUserId);
    f.createdAt = QDateTime::fromMSecsSinceEpoch(row.createdAt, Qt::LocalTime);
    f.updatedAt = QDateTime::fromMSecsSinceEpoch(row.updatedAt, Qt::LocalTime);
    return Customer(std::move(f));
}

} // namespace kivora
