/*
 * Writes audit entries about team members, customers, sales and sign-ins to the audit_logs
 * collection of a business. Each public method gathers its fields and hands them to addEntry,
 * which checks the business id, adds the time and does the write. An invalid id or a write that
 * fails with a standard exception ends quietly, so a finished task does not tell the caller that
 * the entry was stored.
 */
#include "core/services/audit_log_service.h"

#include "core/platform/cloud_field_value.h"
#include "core/utils/path_segment.h"

namespace kivora {

namespace {

using Fields = QList<std::pair<QString, QVariant>>;

// Takes its arguments by value because the public methods return its task without awaiting it;
// their own parameters and locals are gone while the write is still pending.
QCoro::Task<> addEntry(CloudDocuments documents, QString businessId, Fields fields)
{
    // The id becomes part of the collection path, so it is checked before the path is built.
    if (!PathSegment::isValid(businessId))
        co_return;
    QVariantMap data;
    for (const auto& [key, value] : fields)
        data.insert(key, value);
    // Inserted after the fields, so it would replace one named "timestamp". The server fills in
    // the time, which keeps entries independent of this device's clock.
    data.insert(QStringLiteral("timestamp"), CloudFieldValue::serverTimestamp());
    try {
        co_await documents.collection(QStringLiteral("businesses/%1/audit_logs").arg(businessId))
            .add(data);
    } catch (const std::exception&) {
        // The action it records has happened either way; a lost entry is not retried.
    }
}

void addOptional(Fields& fields, const char* key, const std::optional<QVariant>& value)
{
    // An absent value leaves the key out of the entry altogether instead of storing a null for it.
    if (value)
        fields.append({ QLatin1String(key), *value });
}

} // namespace

QCoro::Task<> AuditLogService::log(TeamEntry e) const
{
    Fields fields { { QStringLiteral("action"), e.action },
        { QStringLiteral("performedBy"), e.performedBy },
        { QStringLiteral("performedByName"), e.performedByName },
        { QStringLiteral("targetMemberId"), e.targetMemberId },
        { QStringLiteral("targetName"), e.targetName } };
    addOptional(fields, "previousValue", e.previousValue);
    addOptional(fields, "newValue", e.newValue);
    return addEntry(documents_, e.businessId, std::move(fields));
}

QCoro::Task<> AuditLogService::logCustomerAction(QString action, QString businessId,
    QString customerId, QString customerName, QString performedBy,
    std::optional<QVariant> previousValue, std::optional<QVariant> newValue) const
{
    Fields fields { { QStringLiteral("action"), action },
        { QStringLiteral("entityType"), QStringLiteral("customer") },
        { QStringLiteral("entityId"), customerId }, { QStringLiteral("entityName"), customerName },
        { QStringLiteral("performedBy"), performedBy } };
    addOptional(fields, "previousValue", previousValue);
    addOptional(fields, "newValue", newValue);
    return addEntry(documents_, businessId, std::move(fields));
}

// The role comes before the user in the parameters, and both are strings, so swapped arguments
// would still compile.
QCoro::Task<> AuditLogService::logSaleAction(QString action, QString businessId, QString entityId,
    QString entityName, QString performedByRole, QString performedBy, SaleExtras extras) const
{
    Fields fields { { QStringLiteral("action"), action },
        { QStringLiteral("entityType"), QStringLiteral("sale") },
        { QStringLiteral("entityId"), entityId }, { QStringLiteral("entityName"), entityName },
        { QStringLiteral("performedBy"), performedBy },
        { QStringLiteral("performedByRole"), performedByRole } };
    // Tests whether an amount was given, not its value, so an amount of 0 is recorded.
    if (extras.amount)
        fields.append({ QStringLiteral("amount"), *extras.amount });
    if (extras.details)
        fields.append({ QStringLiteral("details"), *extras.details });
    return addEntry(documents_, businessId, std::move(fields));
}

QCoro::Task<> AuditLogService::logSignIn(QString businessId, QString displayName, QString uid) const
{
    return addEntry(documents_, businessId,
        { { QStringLiteral("action"), QStringLiteral("user_signed_in") },
            { QStringLiteral("entityType"), QStringLiteral("session") },
            { QStringLiteral("performedBy"), uid },
            { QStringLiteral("performedByName"), displayName } });
}

} // namespace kivora
