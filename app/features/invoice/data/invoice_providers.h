#pragma once

#include "core/state/providers.h"
#include "features/invoice/data/sync_invoice_repository.h"

#include <QList>
#include <QVariantMap>

#include <memory>
#include <vector>

namespace kivora {

// The invoice writer of the current business (the empty id while none is known), rebuilt with
// the database, the business and the offline policy.
extern const Provider<std::shared_ptr<SyncInvoiceRepository>> invoiceRepositoryProvider;
// The business's live invoices, newest created first, each with its lines; empty without a
// business.
extern const StreamProvider<std::vector<Invoice>> invoicesProvider;
// Its open invoices due before the list was built, by due date.
extern const StreamProvider<std::vector<Invoice>> overdueInvoicesProvider;
// A customer's invoices as maps, newest first, with the loading and error states of the
// invoice list; an empty list at once for an empty id.
extern const Family<QString, Provider<AsyncValue<QList<QVariantMap>>>> customerInvoicesProvider;

} // namespace kivora
