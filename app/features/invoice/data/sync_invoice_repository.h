#pragma once

#include "core/sync/offline_first_writer.h"
#include "features/invoice/data/local_invoice_repository.h"

#include <qcoro/qcorotask.h>

namespace kivora {

class OfflinePolicyNotifier;
class OutboxWriteScope;

// The offline-first writer of one business's invoices: each write asks the offline policy,
// then writes the row, its lines and the outbox entry in one transaction. It starts no sync:
// callers ask for one once their whole operation has committed. The *Step members are the
// same writes as steps of a caller's transaction (a sale with its stock, balance and money).
class SyncInvoiceRepository {
public:
    SyncInvoiceRepository(QString businessId, AppDatabase& db, const OfflinePolicyNotifier& policy,
        MicrosClock clock = systemMicros);

    const QString& businessId() const { return local_.businessId(); }
    const LocalInvoiceRepository& local() const { return local_; }
    AppDatabase& database() const { return local_.database(); }
    const OfflinePolicyNotifier& policy() const { return *policy_; }

    // An empty id is a create under a fresh id; returns the id written.
    QCoro::Task<QString> save(Invoice invoice);
    QCoro::Task<void> remove(QString id);

    QString saveStep(OutboxWriteScope& scope, const Invoice& invoice) const;
    void removeStep(OutboxWriteScope& scope, const QString& id) const;

    WatchStream<std::vector<Invoice>> watchAll() const { return local_.watchAll(); }
    WatchStream<std::vector<Invoice>> watchOverdue() const { return local_.watchOverdue(); }

private:
    LocalInvoiceRepository local_;
    const OfflinePolicyNotifier* policy_;
    MicrosClock clock_;
};

} // namespace kivora
