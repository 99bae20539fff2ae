#pragma once

#include "core/platform/cloud_documents.h"

#include <QString>
#include <QVariant>

#include <QCoro/QCoroTask>

#include <optional>

namespace kivora {

struct AuditTeamEntry {
    QString action;
    QString businessId;
    QString performedBy;
    QString performedByName;
    QString targetMemberId;
    QString targetName;
    std::optional<QVariant> previousValue {};
    std::optional<QVariant> newValue {};
};

struct AuditSaleExtras {
    std::optional<double> amount {};
    std::optional<QString> details {};
};

// Records who did what in a business, one document per event in its audit_logs collection,
// written straight to the cloud. Best effort: every call completes normally, and nothing is
// written for an empty or invalid business id.
class AuditLogService {
public:
    explicit AuditLogService(CloudDocuments documents = CloudDocuments::instance())
        : documents_(std::move(documents))
    {
    }

    using TeamEntry = AuditTeamEntry;
    using SaleExtras = AuditSaleExtras;
    QCoro::Task<> log(TeamEntry entry) const;

    QCoro::Task<> logCustomerAction(QString action, QString businessId, QString customerId,
        QString customerName, QString performedBy, std::optional<QVariant> previousValue = {},
        std::optional<QVariant> newValue = {}) const;

    QCoro::Task<> logSaleAction(QString action, QString businessId, QString entityId,
        QString entityName, QString performedByRole, QString performedBy,
        AuditSaleExtras extras = AuditSaleExtras()) const;

    QCoro::Task<> logSignIn(QString businessId, QString displayName, QString uid) const;

private:
    CloudDocuments documents_;
};

} // namespace kivora
