#pragma once

#include "core/data/resolved_finance_context.h"
#include "core/state/providers.h"
#include "core/utils/ordered_json.h"
#include "features/invoice/data/invoice_payment_settlement.h"
#include "features/sales/data/sale_recorder.h"
#include "features/sales/domain/pos_catalogue.h"
#include "features/sales/domain/sales_history.h"

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace kivora {

// Whom a sale write belongs to: the tenant owner, the signed-in user and the business.
struct SalesScope {
    QString ownerUid;
    QString uid;
    ResolvedFinanceContext context;
    friend bool operator==(const SalesScope&, const SalesScope&) = default;
};

// The sale maps of the business's live invoices, newest created first, as invoicesProvider
// lists them; read and converted on the database worker, an unchanged invoice keeping its map.
extern const StreamProvider<QList<OrderedMap>> saleMapStreamProvider;
// saleMapStreamProvider's list; loading and errors pass through.
extern const Provider<AsyncValue<QList<OrderedMap>>> salesInvoiceListProvider;
// salesInvoiceListProvider's list with its history index. A long list is indexed off the
// interface thread, from the index of the list before, and shown once done; a list overtaken
// by a newer one meanwhile is not shown.
extern const StreamProvider<SalesHistoryList> salesHistoryProvider;
// The point of sale's catalogue of inventoryItemListProvider's products, digested the same way.
extern const StreamProvider<std::shared_ptr<const PosCatalogue>> posCatalogueProvider;
// "owner", else the member's role name, else "member" while no record is loaded.
extern const Provider<QString> currentUserRoleProvider;
// What the sale recorder is given: the database, offline policy, business, user, rights and
// the sync request. Its clock is syncClockProvider's.
extern const Provider<SaleRecordContext> saleRecordContextProvider;

// What the online invoice operations (payment, return, edit) are given, from the same
// providers; the business is the current one. The audit entry is written under the business
// the user resolves to, not awaited.
extern const Provider<InvoiceOperationContext> invoiceOperationContextProvider;

// The billing periods of a recurring service the customer owes now, from the service's last
// line on one of the customer's invoices of the current business: 1 to 24, and 1 without a
// business or an earlier billing. A failing query is thrown to the caller.
QCoro::Task<int> unpaidServicePeriods(
    ProviderContainer& container, QString customerId, QString productId, QString cycle);

// The scope of the signed-in user, or none while signed out. The business comes from the
// user document, else from the loaded profile's "businessId".
QCoro::Task<std::optional<SalesScope>> resolveSalesScope(ProviderContainer& container);

} // namespace kivora
