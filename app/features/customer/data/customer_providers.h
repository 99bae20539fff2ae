#pragma once

#include "core/state/providers.h"
#include "features/customer/data/customer_audit_logger.h"
#include "features/customer/data/sync_customer_repository.h"
#include "features/debt/data/ledger_context.h"
#include "features/invoice/domain/models/invoice.h"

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
// A customer's invoices as maps, newest first, with the loading and error states of the
// invoice list; an empty list at once for an empty id.
extern const Family<QString, Provider<AsyncValue<QList<QVariantMap>>>> customerInvoicesProvider;
// What the customer and debt operations are given: the two repositories, the rights, the
// signed-in uid, the audit logger and the payment-document writer.
extern const Provider<LedgerContext> ledgerContextProvider;

// The invoices of one customer as the reminders read them, newest first (undated last).
QList<QVariantMap> customerInvoiceMaps(const std::vector<Invoice>& invoices, const QString& customerId);

// The visibility rule of the list.
std::vector<Customer> visibleCustomers(
    const std::vector<Customer>& all, bool canSeeAll, const QString& uid);

} // namespace kivora
