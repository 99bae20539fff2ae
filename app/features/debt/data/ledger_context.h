#pragma once

#include "features/customer/data/customer_audit_logger.h"
#include "features/customer/data/sync_customer_repository.h"
#include "features/debt/data/sync_debt_repository.h"
#include "core/session/app_permission.h"

#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>

namespace kivora {

// What the customer and debt operations read of the session, taken when one runs. The two
// repositories share the database, the offline policy and the clock.
struct LedgerContext {
    std::shared_ptr<SyncCustomerRepository> customers {};
    std::shared_ptr<SyncDebtRepository> debts {};
    std::function<bool(AppPermission)> can {};
    QString uid {}; // the signed-in user, "" when nobody is
    // Written after the commit and never failing it; may be null.
    std::shared_ptr<CustomerAuditLogger> audit {};
    // Adds a payment document under the customer in the cloud (started, not awaited); may be
    // empty.
    std::function<void(const QString& customerId, const QVariantMap& document)>
        addPaymentDocument {};

    bool allows(AppPermission permission) const { return can && can(permission); }
};

// Thrown by an operation before anything is written when the user lacks its right.
void requireRight(const LedgerContext& context, AppPermission permission);
// The stored payment-method text of a payment account: the method key of the four method
// accounts, else the account's name.
QString paymentMethodOfAccount(const QString& accountId, const QString& accountName);

} // namespace kivora
