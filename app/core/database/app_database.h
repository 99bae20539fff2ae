#pragma once

#include "core/database/connection.h"
#include "core/database/database_core.h"
#include "core/database/database_errors.h"
#include "core/database/schema_catalog.h"
#include "core/database/watch_stream.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <coroutine>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <vector>

namespace kivora {

class InvoiceDao;
class CustomerDao;
class ExpenseDao;
class InventoryDao;
class SyncQueueDao;
class SettingsDao;
class DebtDao;
class TeamDao;
class CashFlowDao;
class MasterCatalogDao;
class NotificationLogDao;

namespace detail {

// Built at its first read, then the same object for the owner's life; safe to read from the
// UI thread and the worker alike.
template <class T> class Lazy {
public:
    template <class Make> T& get(Make&& make) const
    {
        std::call_once(once_, [&] { value_ = make(); });
        return *value_;
    }
    bool isBuilt() const { return value_ != nullptr; }

private:
    mutable std::once_flag once_;
    mutable std::unique_ptr<T> value_;
};

// Awaitable that runs a function on the database worker and resumes on the database
// object's thread with its result or its exception.
template <class R> class WorkerCall {
public:
    WorkerCall(
        std::shared_ptr<DatabaseCore> core, QObject* receiver, std::function<R(Connection&)> fn)
        : core_(std::move(core))
        , receiver_(receiver)
        , fn_(std::move(fn))
    {
    }

    bool await_ready() const noexcept { return false; }

    bool await_suspend(std::coroutine_handle<> handle)
    {
        handle_ = handle;
        QPointer<QObject> receiver = receiver_;
        auto resume = [receiver, handle] {
            if (receiver) {
                QMetaObject::invokeMethod(
                    receiver.data(), [handle] { handle.resume(); }, Qt::QueuedConnection);
            }
        };
        DatabaseCore::Job job;
        job.run = [this, resume](Connection& c) {
            try {
                if constexpr (std::is_void_v<R>) {
                    fn_(c);
                } else {
                    result_.emplace(fn_(c));
                }
            } catch (...) {
                error_ = std::current_exception();
            }
            resume();
        };
        job.fail = [this, resume](std::exception_ptr error) {
            error_ = error;
            resume();
        };
        if (!core_->post(std::move(job))) {
            error_ = std::make_exception_ptr(DatabaseClosedException());
            return false;
        }
        return true;
    }

    R await_resume()
    {
        if (error_) {
            std::rethrow_exception(error_);
        }
        if constexpr (!std::is_void_v<R>) {
            return std::move(*result_);
        }
    }

private:
    std::shared_ptr<DatabaseCore> core_;
    QPointer<QObject> receiver_;
    std::function<R(Connection&)> fn_;
    std::coroutine_handle<> handle_;
    std::conditional_t<std::is_void_v<R>, bool, std::optional<R>> result_ {};
    std::exception_ptr error_;
};

} // namespace detail

// The application's local database: its 17 tables, its data-access objects and the one
// connection, which lives on a worker thread and opens (creating or upgrading the file) before
// the first statement runs.
class AppDatabase : public QObject {
    Q_OBJECT

public:
    static constexpr int kSchemaVersion = 21;

    // Stores the file path; opens nothing until the first statement.
    explicit AppDatabase(QString filePath, QObject* parent = nullptr);
    ~AppDatabase() override;

    int schemaVersion() const { return kSchemaVersion; }
    QString filePath() const { return filePath_; }

    const InvoicesTableTable& invoicesTable() const;
    const InvoiceItemsTableTable& invoiceItemsTable() const;
    const CustomersTableTable& customersTable() const;
    const ExpensesTableTable& expensesTable() const;
    const InventoryTableTable& inventoryTable() const;
    const SyncQueueTableTable& syncQueueTable() const;
    const UserSettingsTableTable& userSettingsTable() const;
    const BusinessSettingsTableTable& businessSettingsTable() const;
    const DebtsTableTable& debtsTable() const;
    const DebtPaymentsTableTable& debtPaymentsTable() const;
    const TeamMembersTableTable& teamMembersTable() const;
    const CashAccountsTableTable& cashAccountsTable() const;
    const CashTransactionsTableTable& cashTransactionsTable() const;
    const DailyReconciliationsTableTable& dailyReconciliationsTable() const;
    const MasterCategoriesTableTable& masterCategoriesTable() const;
    const MasterProductsTableTable& masterProductsTable() const;
    const NotificationLogTableTable& notificationLogTable() const;
    // The 17 table objects in schema order.
    std::vector<const TableBase*> allSchemaEntities() const;

    InvoiceDao& invoiceDao();
    CustomerDao& customerDao();
    ExpenseDao& expenseDao();
    InventoryDao& inventoryDao();
    SyncQueueDao& syncQueueDao();
    SettingsDao& settingsDao();
    DebtDao& debtDao();
    TeamDao& teamDao();
    CashFlowDao& cashFlowDao();
    MasterCatalogDao& masterCatalogDao();
    NotificationLogDao& notificationLogDao();

    // Runs fn(connection) on the worker; its writes commit on their own.
    template <class F> auto run(F fn) -> QCoro::Task<std::invoke_result_t<F, Connection&>>
    {
        using R = std::invoke_result_t<F, Connection&>;
        std::function<R(Connection&)> job(std::move(fn));
        return call<R>(core_, this, std::move(job));
    }

    // Runs fn(connection) on the worker inside BEGIN ... COMMIT; any exception rolls back
    // and reaches the caller. A call made inside an open transaction joins it.
    template <class F> auto transaction(F fn) -> QCoro::Task<std::invoke_result_t<F, Connection&>>
    {
        using R = std::invoke_result_t<F, Connection&>;
        std::function<R(Connection&)> job(
            [fn = std::move(fn)](Connection& c) mutable -> R { return c.transaction(fn); });
        return call<R>(core_, this, std::move(job));
    }

    // Runs query(connection) now and again after every committed write that touched one of
    // the tables its statements read (SQLite reports them as the query runs).
    template <class F>
    auto watch(F query) -> WatchStream<std::invoke_result_t<F, Connection&>>
    {
        return watch(QStringList(), std::move(query));
    }
    // As above, but for writes to `tables` (SQL table names); an empty list means the tables
    // the query reads.
    template <class F>
    auto watch(QStringList tables, F query) -> WatchStream<std::invoke_result_t<F, Connection&>>
    {
        using T = std::invoke_result_t<F, Connection&>;
        auto state = std::make_shared<detail::WatchState<T>>(
            std::move(tables), std::function<T(Connection&)>(std::move(query)), this);
        core_->addWatcher(state);
        return WatchStream<T>(state, core_);
    }

    // Deletes every account row (all but the catalog cache) in one transaction.
    QCoro::Task<void> clearAccountData();

    // Closes the connection once the statements already issued have run; later use fails.
    void close();
    bool isClosed() const;

signals:
    // After each commit, on this object's thread: the tables touched, after propagation.
    void tablesChanged(const kivora::TableUpdates& updates);

private:
    // Static, so a task never refers to the AppDatabase object itself, only to its core.
    template <class R>
    static QCoro::Task<R> call(
        std::shared_ptr<DatabaseCore> core, QObject* receiver, std::function<R(Connection&)> fn)
    {
        co_return co_await detail::WorkerCall<R>(std::move(core), receiver, std::move(fn));
    }

    QString filePath_;
    std::shared_ptr<DatabaseCore> core_;

    detail::Lazy<InvoicesTableTable> invoicesTable_;
    detail::Lazy<InvoiceItemsTableTable> invoiceItemsTable_;
    detail::Lazy<CustomersTableTable> customersTable_;
    detail::Lazy<ExpensesTableTable> expensesTable_;
    detail::Lazy<InventoryTableTable> inventoryTable_;
    detail::Lazy<SyncQueueTableTable> syncQueueTable_;
    detail::Lazy<UserSettingsTableTable> userSettingsTable_;
    detail::Lazy<BusinessSettingsTableTable> businessSettingsTable_;
    detail::Lazy<DebtsTableTable> debtsTable_;
    detail::Lazy<DebtPaymentsTableTable> debtPaymentsTable_;
    detail::Lazy<TeamMembersTableTable> teamMembersTable_;
    detail::Lazy<CashAccountsTableTable> cashAccountsTable_;
    detail::Lazy<CashTransactionsTableTable> cashTransactionsTable_;
    detail::Lazy<DailyReconciliationsTableTable> dailyReconciliationsTable_;
    detail::Lazy<MasterCategoriesTableTable> masterCategoriesTable_;
    detail::Lazy<MasterProductsTableTable> masterProductsTable_;
    detail::Lazy<NotificationLogTableTable> notificationLogTable_;

    detail::Lazy<InvoiceDao> invoiceDao_;
    detail::Lazy<CustomerDao> customerDao_;
    detail::Lazy<ExpenseDao> expenseDao_;
    detail::Lazy<InventoryDao> inventoryDao_;
    detail::Lazy<SyncQueueDao> syncQueueDao_;
    detail::Lazy<SettingsDao> settingsDao_;
    detail::Lazy<DebtDao> debtDao_;
    detail::Lazy<TeamDao> teamDao_;
    detail::Lazy<CashFlowDao> cashFlowDao_;
    detail::Lazy<MasterCatalogDao> masterCatalogDao_;
    detail::Lazy<NotificationLogDao> notificationLogDao_;
};

} // namespace kivora
