#pragma once

#include "core/platform/cloud_documents.h"
#include "core/session/permission_service.h"
#include "core/sync/sync_clock.h"

#include <QDateTime>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace kivora {

class AppDatabase;
class OfflinePolicyNotifier;

// The business a sale written straight to the cloud belongs to, and its writer's role.
struct SaleCloudScope {
    QString businessId {};
    QString role {};
};

struct SaleRecordContext {
    AppDatabase* database = nullptr;
    const OfflinePolicyNotifier* policy = nullptr;
    QString businessId {}; // empty: the sale is written to the cloud in one batch
    // The online path: the cloud, and the business the signed-in user resolves to (none while
    // signed out). The audit entry (action, id, name, amount, details) is not awaited.
    CloudDocuments cloud {};
    std::function<QCoro::Task<std::optional<SaleCloudScope>>()> resolveScope {};
    std::function<void(QString, QString, QString, std::optional<double>, QString)> audit {};
    QString uid {}; // the signed-in user; empty when nobody is
    PermissionService permissions {};
    std::function<void()> syncNow {}; // started once after the commit, not awaited
    std::function<QDateTime()> now {}; // local time; the clock when not given
    MicrosClock clock = systemMicros;
};

} // namespace kivora
