#pragma once

#include "core/database/watch_stream.h"
#include "core/sync/offline_first_writer.h"
#include "core/sync/sync_clock.h"
#include "features/customer/data/local_customer_repository.h"
#include "features/customer/domain/models/customer.h"
#include "core/session/app_permission.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

namespace kivora {

class AppDatabase;
class OfflinePolicyNotifier;
class OutboxWriteScope;

// The one writer of customers. Each write asks the offline policy, writes the row and its
// outbox entry in one transaction and then asks for a sync. The *Step functions are the same
// writes as steps of a caller's transaction (a sale, a payment): they ask nothing and start
// no sync; the caller does both once for the whole operation.
//
// Rules every write keeps: a write needs a business; a balance moves only by a finite delta
// on a live customer of that business (an increment for a missing one would recreate a blank
// customer in the cloud); an update rewrites the profile only, never the balance; a credit
// limit is set or changed only by a user who may grant credit; a customer who still owes on
// an open receivable cannot be deleted. A refusal is a WriteRefusedException before anything
// is written.
class SyncCustomerRepository {
public:
    using ChangeCallback = std::function<void()>;
    // The signed-in user's rights, asked when a write needs one; none grants nothing.
    using PermissionCheck = std::function<bool(AppPermission)>;

    SyncCustomerRepository(QString businessId, AppDatabase& db, ChangeCallback onChange,
        const OfflinePolicyNotifier& policy, PermissionCheck can = {},
        MicrosClock clock = systemMicros);

    const QString& businessId() const { return local_.businessId(); }
    const LocalCustomerRepository& local() const { return local_; }
    AppDatabase& database() const { return *db_; }
    const OfflinePolicyNotifier& policy() const { return *policy_; }
    const MicrosClock& clock() const { return clock_; }
    // Asks the sync engine to run; what every completed write does.
    void notifyChanged() const;

    // Returns the customer as stored (its id and user ids filled in). A new customer's id is
    // `newId` when given (drawn once by the caller, so that a retry finds what it wrote), else
    // a fresh one.
    QCoro::Task<Customer> save(Customer customer, QString newId = {});
    QCoro::Task<void> adjustBalance(QString id, double delta);
    QCoro::Task<void> remove(QString id);
    // Reads only: no policy check, no sync.
    QCoro::Task<std::optional<Customer>> findByPhone(QString phone) const;
    QCoro::Task<std::optional<Customer>> getById(QString id) const;
    WatchStream<std::vector<CustomersTableData>> watchAll() const { return local_.watchAll(); }

    // Steps of a caller's transaction.
    Customer saveStep(OutboxWriteScope& scope, const Customer& customer,
        const QString& newId = {}) const;
    void adjustBalanceStep(OutboxWriteScope& scope, const QString& id, double delta) const;
    void removeStep(OutboxWriteScope& scope, const QString& id) const;

private:
    void requireBusiness() const;
    bool can(AppPermission permission) const { return can_ && can_(permission); }

    AppDatabase* db_;
    const OfflinePolicyNotifier* policy_;
    LocalCustomerRepository local_;
    ChangeCallback onChange_;
    PermissionCheck can_;
    MicrosClock clock_;
};

} // namespace kivora
