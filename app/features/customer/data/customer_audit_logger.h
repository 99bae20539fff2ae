#pragma once

#include "core/services/audit_log_service.h"

#include <QString>
#include <QVariant>

#include <functional>
#include <optional>

namespace kivora {

// The customer actions of the audit log.
struct CustomerAuditAction {
    static inline const QString created = QStringLiteral("customer_created");
    static inline const QString updated = QStringLiteral("customer_updated");
    static inline const QString deleted = QStringLiteral("customer_deleted");
    static inline const QString tagAdded = QStringLiteral("tag_added");
    static inline const QString tagRemoved = QStringLiteral("tag_removed");
    static inline const QString creditLimitChanged = QStringLiteral("credit_limit_changed");
    static inline const QString reminderSent = QStringLiteral("reminder_sent");
};

// One customer audit entry as the logger hands it on.
struct CustomerAuditEntry {
    QString action;
    QString businessId;
    QString entityId;
    QString entityName;
    QString performedBy;
    std::optional<QVariant> previousValue {};
    std::optional<QVariant> newValue {};
    friend bool operator==(const CustomerAuditEntry&, const CustomerAuditEntry&) = default;
};

// Writes the customer audit entries of one business. Never fails: without a tenant owner or a
// business it writes nothing, and the cloud write is started, not awaited, and swallows its
// own errors.
class CustomerAuditLogger {
public:
    using Sink = std::function<void(const CustomerAuditEntry&)>;

    CustomerAuditLogger(AuditLogService service, QString tenantOwnerUid, QString businessId,
        QString uid);
    // A logger that hands its entries to `sink` (tests, and callers with their own writer).
    CustomerAuditLogger(Sink sink, QString tenantOwnerUid, QString businessId, QString uid);

    void log(const QString& action, const QString& entityId, const QString& entityName,
        std::optional<QVariant> previousValue = std::nullopt,
        std::optional<QVariant> newValue = std::nullopt) const;

    const QString& businessId() const { return businessId_; }

private:
    Sink sink_;
    QString tenantOwnerUid_;
    QString businessId_;
    QString uid_;
};

} // namespace kivora
