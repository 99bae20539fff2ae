#pragma once

#include "core/state/providers.h"
#include "features/customer/data/customer_audit_logger.h"
#include "features/customer/data/sync_customer_repository.h"
#include "ledger/models/invoice.h"

#include <QList>
#include <QVariantMap>

#include <memory>
#include <vector>

namespace kivora {

// The customer writer of the current business (the empty id while none is known); rebuilt
// with the database, tenant owner, business and offline policy. Every write asks for a sync.
extern const Provider<std::shared_ptr<SyncCustomerRepository>> customerRepositoryProvider;
// The business's live customers by name that the signed-in user may see; empty without a
// business.
extern const StreamProvider<std::vector<Customer>> customerListProvider;
// The owner, and members who manage customers or see debts, see every customer.
extern const Provider<bool> canSeeAllCustomersProvider;
extern const Provider<std::shared_ptr<CustomerAuditLogger>> customerAuditLoggerProvider;
// A customer's payment documents, newest first, each with its "id"; empty while signed out
// or without a business.
extern const Family<QString, StreamProvider<QList<QVariantMap>>> customerPaymentsProvider;

// The invoices of one customer as the reminders read them, newest first (undated last).
QList<QVariantMap> customerInvoiceMaps(const std::vector<Invoice>& invoices, const QString& customerId);

// The visibility rule of the list.
std::vector<Customer> visibleCustomers(
    const std::vector<Customer>& all, bool canSeeAll, const QString& uid);

} // namespace kivora
