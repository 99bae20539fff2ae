/*
 * Turns a customer action into one audit entry and hands it to a sink. The service constructor
 * delegates to the sink constructor with a sink that starts the cloud write and drops its task, so
 * log can return while the write is still under way.
 */
#include "features/customer/data/customer_audit_logger.h"

#include <QDebug>

namespace kivora {

namespace {

// Takes the service and the entry by value: the coroutine can outlive the call that started it,
// and a reference would dangle once it suspends.
QCoro::Task<> writeEntry(AuditLogService service, CustomerAuditEntry e)
{
    try {
        co_await service.logCustomerAction(e.action, e.businessId, e.entityId, e.entityName,
            e.performedBy, e.previousValue, e.newValue);
    } catch (const std::exception& error) {
        qDebug().noquote() << "[Audit] customer entry failed:" << error.what();
    }
}

} // namespace

CustomerAuditLogger::CustomerAuditLogger(
    AuditLogService service, QString tenantOwnerUid, QString businessId, QString uid)
    : CustomerAuditLogger(
        Sink([service](const CustomerAuditEntry& e) { writeEntry(service, e); }),
        std::move(tenantOwnerUid), std::move(businessId), std::move(uid))
{
}

CustomerAuditLogger::CustomerAuditLogger(
    Sink sink, QString tenantOwnerUid, QString businessId, QString uid)
    : sink_(std::move(sink))
    , tenantOwnerUid_(std::move(tenantOwnerUid))
    , businessId_(std::move(businessId))
    , uid_(std::move(uid))
{
}

void CustomerAuditLogger::log(const QString& action, const QString& entityId,
    const QString& entityName, std::optional<QVariant> previousValue,
    std::optional<QVariant> newValue) const
{
    // An empty uid doesn't stop an entry; it goes out with an empty performedBy.
    if (tenantOwnerUid_.isEmpty() || businessId_.isEmpty() || !sink_)
        return;
    sink_({ action, businessId_, entityId, entityName, uid_, std::move(previousValue),
        std::move(newValue) });
}

} // namespace kivora
