#include "core/sync/sync_pull.h"

#include "core/data/preferences_store.h"
#include "core/database/app_database.h"
#include "core/database/daos/cash_flow_dao.h"
#include "core/database/daos/customer_dao.h"
#include "core/database/daos/debt_dao.h"
#include "core/database/daos/expense_dao.h"
#include "core/database/daos/inventory_dao.h"
#include "core/database/daos/invoice_dao.h"
#include "core/database/daos/settings_dao.h"
#include "core/database/daos/team_dao.h"
#include "core/platform/cloud_exception.h"
#include "core/sync/outbox_contract.h"
#include "features/customer/data/remote_customer_repository.h"
#include "features/customer/domain/customer_mapper.h"
#include "features/debt/data/debt_mapper.h"
#include "features/debt/data/remote_debt_repository.h"
#include "features/finance/data/cash_mappers.h"
#include "features/finance/data/expense_mapper.h"
#include "features/finance/data/remote_cash_repository.h"
#include "features/finance/data/remote_expense_repository.h"
#include "features/inventory/data/inventory_mapper.h"
#include "features/inventory/data/remote_inventory_repository.h"
#include "features/invoice/data/invoice_mapper.h"
#include "features/invoice/data/remote_invoice_repository.h"
#include "features/team/data/remote_team_repository.h"
#include "features/team/data/team_member_mapper.h"

#include "core/utils/document_format_error.h"

#include <QLoggingCategory>

#include <exception>

namespace kivora {

namespace {

Q_LOGGING_CATEGORY(lcPull, "kivora.sync.pull")

namespace status = outbox::rowStatus;

enum class KindId {
    invoices,
    customers,
    expenses,
    inventory,
    debts,
    team,
    cashAccounts,
    cashTransactions,
    reconciliations
};

// Whether a stored row may take the cloud's copy: only rows without a change of their own.
bool mayReplace(const QString& syncStatus)
{
    return syncStatus == status::synced || syncStatus == status::conflict;
}

} // namespace

struct SyncPull::Kind {
    KindId id;
    QString name; // also the since-mark's key part
    QString table;
    QString entityType; // of its outbox entries
    bool wholeOnFirstPull = false; // since 0 reads the whole collection
};

SyncPull::SyncPull(AppDatabase& db, CloudDocuments cloud, PreferencesStore& preferences,
    const EngineQueue& queue, SyncPullOptions options, MicrosClock clock)
    : db_(db)
    , cloud_(std::move(cloud))
    , preferences_(preferences)
    , queue_(queue)
    , options_(std::move(options))
    , clock_(std::move(clock))
{
}

QString SyncPull::sinceKey(const QString& kind, const QString& businessId)
{
    return QStringLiteral("sync_pull_since_") + kind + QLatin1Char('_') + businessId;
}

QString SyncPull::inventoryScopeKey(const QString& businessId)
{
    return QStringLiteral("sync_inventory_scope_") + businessId;
}

QCoro::Task<void> SyncPull::run()
{
    pulled_ = 0;
    const SyncPullScope& s = options_.scope;
    namespace e = outbox::entity;
    std::vector<Kind> kinds;
    if (s.invoices)
        kinds.push_back({ KindId::invoices, QStringLiteral("invoices"),
            QStringLiteral("invoices"), e::invoice });
    if (s.customers)
        kinds.push_back({ KindId::customers, QStringLiteral("customers"),
            QStringLiteral("customers"), e::customer });
    if (s.expenses)
        kinds.push_back({ KindId::expenses, QStringLiteral("expenses"),
            QStringLiteral("expenses"), e::expense });
    if (s.inventory)
        kinds.push_back({ KindId::inventory, QStringLiteral("inventory"),
            QStringLiteral("inventory_items"), e::inventoryItem });
    if (s.debts)
        kinds.push_back(
            { KindId::debts, QStringLiteral("debts"), QStringLiteral("debts"), e::debt });
    if (s.teamMembers)
        kinds.push_back({ KindId::team, QStringLiteral("team"), QStringLiteral("team_members"),
            e::teamMember, true });
    if (s.cashAccounts)
        kinds.push_back({ KindId::cashAccounts, QStringLiteral("cash_accounts"),
            QStringLiteral("cash_accounts"), e::cashAccount, true });
    if (s.cashTransactions) {
        kinds.push_back({ KindId::cashTransactions, QStringLiteral("cash_transactions"),
            QStringLiteral("cash_transactions"), e::cashTransaction, true });
        kinds.push_back({ KindId::reconciliations, QStringLiteral("reconciliations"),
            QStringLiteral("daily_reconciliations"), e::reconciliation, true });
    }

    // Every kind starts at once; they interleave at their waits.
    std::vector<QCoro::Task<std::optional<qint64>>> running;
    running.reserve(kinds.size());
    for (const Kind& kind : kinds) {
        running.push_back(guarded(kind));
    }
    std::exception_ptr firstError;
    bool skipped = false;
    qint64 newest = 0;
    for (auto& task : running) {
        try {
            const std::optional<qint64> result = co_await task;
            if (!result) {
                skipped = true;
            } else {
                newest = std::max(newest, *result);
            }
        } catch (...) {
            if (!firstError) {
                firstError = std::current_exception();
            }
        }
    }
    if (firstError) {
        std::rethrow_exception(firstError);
    }
    if (!skipped && newest > 0) {
        const SettingsDao* settings = &db_.settingsDao();
        auto store = [settings, newest](Connection& c) {
            const auto row = settings->getUserSettings(c);
            if (!row || row->lastSyncAt.value_or(0) < newest) {
                settings->updateLastSyncAt(c, newest);
            }
        };
        co_await db_.run(std::move(store));
    }
}

QCoro::Task<std::optional<qint64>> SyncPull::guarded(const Kind& kind)
{
    // The kind is copied in: the caller's list may not outlive the first wait.
    const Kind k = kind;
    try {
        co_return co_await pullKind(k);
    } catch (const CloudException& e) {
        if (e.code() == QLatin1String("permission-denied")) {
            co_return 0;
        }
        throw;
    }
}

QCoro::Task<qint64> SyncPull::sinceFor(const Kind& kind, bool restart)
{
    const QString key = sinceKey(kind.name, options_.businessId);
    std::optional<qint64> stored;
    try {
        stored = preferences_.getInt(key);
    } catch (const std::exception&) {
        stored.reset();
    }
    if (!stored || restart) {
        co_return 0;
    }
    // A mark without rows of the business (a wiped or new database) is not trusted.
    const QString table = kind.table;
    const QString businessId = options_.businessId;
    auto hasRows = [table, businessId](Connection& c) {
        return !c.scalar(QStringLiteral("SELECT 1 FROM \"") + table
                       + QStringLiteral("\" WHERE business_id = ? LIMIT 1"),
                    { businessId })
                    .isNull();
    };
    const bool trusted = co_await db_.run(std::move(hasRows));
    co_return trusted ? *stored : 0;
}

QCoro::Task<std::optional<qint64>> SyncPull::pullKind(const Kind& kind)
{
    bool restart = false;
    QString scopeText;
    if (kind.id == KindId::inventory) {
        scopeText = options_.scopedMemberId && !options_.scopedMemberId->isEmpty()
            ? QStringLiteral("member:") + *options_.scopedMemberId
            : QStringLiteral("all");
        try {
            restart = preferences_.getString(inventoryScopeKey(options_.businessId))
                != std::optional<QString>(scopeText);
        } catch (const std::exception&) {
            restart = false;
        }
    }
    const qint64 since = co_await sinceFor(kind, restart);
    std::vector<RemoteDocument> documents = co_await fetch(kind, since);
    pulled_ += static_cast<int>(documents.size());
    qint64 newest = 0;
    for (const RemoteDocument& d : documents) {
        newest = std::max(newest, remote::timestampMs(d.data.value(QStringLiteral("updatedAt"))));
    }
    co_await write(kind, std::move(documents));
    try {
        if (kind.id == KindId::inventory) {
            preferences_.setString(inventoryScopeKey(options_.businessId), scopeText);
        }
        if (newest > since) {
            preferences_.setInt(sinceKey(kind.name, options_.businessId), newest);
        } else if (!preferences_.contains(sinceKey(kind.name, options_.businessId))) {
            preferences_.setInt(sinceKey(kind.name, options_.businessId), since);
        }
    } catch (const std::exception&) {
        // The next pull reads the same window again; rewriting unchanged rows is harmless.
    }
    co_return newest;
}

QCoro::Task<std::vector<RemoteDocument>> SyncPull::fetch(const Kind& kind, qint64 since)
{
    const QString& b = options_.businessId;
    const bool whole = since == 0 && kind.wholeOnFirstPull;
    switch (kind.id) {
    case KindId::invoices:
        co_return co_await RemoteInvoiceRepository(cloud_, b).fetchUpdatedSince(
            since, options_.ownUid);
    case KindId::customers:
        co_return co_await RemoteCustomerRepository(cloud_, b).fetchUpdatedSince(since);
    case KindId::expenses:
        co_return co_await RemoteExpenseRepository(cloud_, b).fetchUpdatedSince(
            since, options_.ownUid);
    case KindId::debts:
        co_return co_await RemoteDebtRepository(cloud_, b).fetchUpdatedSince(since);
    case KindId::team: {
        const RemoteTeamRepository repo(cloud_, b);
        // Not ordered: an order would leave out documents without "invitedAt".
        if (whole)
            co_return co_await repo.fetchEvery();
        co_return co_await repo.fetchUpdatedSince(since);
    }
    case KindId::cashAccounts: {
        const RemoteCashRepository repo(cloud_, b);
        if (whole)
            co_return co_await repo.fetchAllAccounts();
        co_return co_await repo.fetchAccountsUpdatedSince(since);
    }
    case KindId::cashTransactions: {
        const RemoteCashRepository repo(cloud_, b);
        if (whole)
            co_return co_await repo.fetchAllTransactions();
        co_return co_await repo.fetchTransactionsUpdatedSince(since);
    }
    case KindId::reconciliations: {
        const RemoteCashRepository repo(cloud_, b);
        if (whole)
            co_return co_await repo.fetchAllReconciliations();
        co_return co_await repo.fetchReconciliationsUpdatedSince(since);
    }
    case KindId::inventory: {
        const RemoteInventoryRepository repo(cloud_, b);
        const auto& member = options_.scopedMemberId;
        if (!member || member->isEmpty()) {
            co_return co_await repo.fetchUpdatedSince(since);
        }
        std::vector<RemoteDocument> docs = co_await repo.fetchUpdatedSince(since, *member);
        if (options_.ownUid && !options_.ownUid->isEmpty() && *options_.ownUid != *member) {
            QSet<QString> seen;
            for (const auto& d : docs) {
                seen.insert(d.id);
            }
            std::vector<RemoteDocument> own
                = co_await repo.fetchUpdatedSince(since, *options_.ownUid);
            for (RemoteDocument& d : own) {
                if (!seen.contains(d.id)) {
                    seen.insert(d.id);
                    docs.push_back(std::move(d));
                }
            }
        }
        co_return docs;
    }
    }
    co_return {};
}

QCoro::Task<void> SyncPull::write(const Kind& kind, std::vector<RemoteDocument> documents)
{
    if (documents.empty()) {
        co_return;
    }
    const QString businessId = options_.businessId;
    const qint64 now = microsToMillis(clock_());
    const EngineQueue* queue = &queue_;
    AppDatabase* db = &db_;
    const KindId id = kind.id;
    const QString kindName = kind.name;
    const QString entityType = kind.entityType;
    auto work = [db, queue, id, kindName, entityType, businessId, now,
                    documents = std::move(documents)](Connection& c) {
        const QSet<QString> open = queue->openRecords(c, entityType);
        const QSet<QString> movedAccounts = id == KindId::cashAccounts
            ? queue->accountsOfOpenCashTransactions(c)
            : QSet<QString>();
        for (const RemoteDocument& d : documents) {
            if (open.contains(d.id)) {
                continue;
            }
            const qint64 remoteMs = remote::timestampMs(d.data.value(QStringLiteral("updatedAt")));
            try {
                switch (id) {
                case KindId::invoices: {
                    const InvoiceDao& dao = db->invoiceDao();
                    const auto row = dao.getById(c, d.id);
                    if (row && !mayReplace(row->syncStatus))
                        break;
                    const Invoice invoice = InvoiceMapper::fromFirestore(d.data, d.id);
                    dao.upsert(c,
                        InvoiceMapper::toCompanion(invoice, businessId, row ? row->createdAt : now,
                            row ? row->localVersion : 1, remoteMs, status::synced, now));
                    dao.replaceItems(c, d.id, InvoiceMapper::itemCompanions(invoice));
                    break;
                }
                case KindId::customers: {
                    const CustomerDao& dao = db->customerDao();
                    const auto row = dao.getById(c, d.id);
                    if (row && !mayReplace(row->syncStatus))
                        break;
                    dao.upsert(c,
                        CustomerMapper::toCompanion(CustomerMapper::fromFirestore(d.data, d.id),
                            businessId, row ? row->createdAt : now, row ? row->localVersion : 1,
                            remoteMs, status::synced, now));
                    break;
                }
                case KindId::expenses: {
                    const ExpenseDao& dao = db->expenseDao();
                    const auto row = dao.getById(c, d.id);
                    if (row && !mayReplace(row->syncStatus))
                        break;
                    dao.upsert(c,
                        ExpenseMapper::toCompanion(ExpenseMapper::fromFirestore(d.data, d.id),
                            businessId, row ? row->createdAt : now, row ? row->localVersion : 1,
                            remoteMs, status::synced, now));
                    break;
                }
                case KindId::inventory: {
                    const InventoryDao& dao = db->inventoryDao();
                    const auto row = dao.getById(c, d.id);
                    if (row && (!mayReplace(row->syncStatus) || row->quantityDelta != 0))
                        break;
                    dao.upsert(c,
                        InventoryMapper::toCompanion(InventoryMapper::fromFirestore(d.data, d.id),
                            businessId, row ? row->createdAt : now, row ? row->localVersion : 1,
                            remoteMs, status::synced));
                    break;
                }
                case KindId::debts: {
                    const DebtDao& dao = db->debtDao();
                    const auto row = dao.getById(c, d.id);
                    if (row && !mayReplace(row->syncStatus))
                        break;
                    dao.upsert(c,
                        DebtMapper::toCompanion(DebtMapper::fromFirestore(d.data, d.id),
                            businessId, row ? row->createdAt : now, row ? row->localVersion : 1,
                            remoteMs, status::synced, now));
                    break;
                }
                case KindId::team: {
                    // A member's sign-in pointer (named by the worker's uid) is no member.
                    if (d.data.value(QStringLiteral("workerUid")).toString() == d.id)
                        break;
                    const TeamDao& dao = db->teamDao();
                    const auto row = dao.getById(c, d.id);
                    if (row && !mayReplace(row->syncStatus))
                        break;
                    dao.upsert(c,
                        TeamMemberMapper::toCompanion(TeamMemberMapper::fromFirestore(d.data, d.id),
                            businessId, row ? row->createdAt : now, remoteMs, now));
                    break;
                }
                case KindId::cashAccounts: {
                    if (movedAccounts.contains(d.id))
                        break;
                    const CashFlowDao& dao = db->cashFlowDao();
                    const auto row = dao.getAccountById(c, businessId, d.id);
                    if (row && !mayReplace(row->syncStatus))
                        break;
                    if (d.data.value(QStringLiteral("isDeleted")).toBool()) {
                        if (row)
                            dao.applyRemoteAccountDeletion(c, businessId, d.id, remoteMs);
                        break;
                    }
                    dao.upsertAccount(c,
                        CashAccountMapper::toCompanion(
                            CashAccountMapper::fromFirestore(d.data, d.id), businessId,
                            row ? row->createdAt : now, row ? row->localVersion : 1, remoteMs,
                            status::synced, now));
                    break;
                }
                case KindId::cashTransactions: {
                    const CashFlowDao& dao = db->cashFlowDao();
                    const auto row = dao.getTransactionById(c, d.id);
                    if (row && !mayReplace(row->syncStatus))
                        break;
                    dao.upsertTransaction(c,
                        CashTransactionMapper::toCompanion(
                            CashTransactionMapper::fromFirestore(d.data, d.id), businessId,
                            row ? row->createdAt : now, remoteMs, status::synced, now));
                    break;
                }
                case KindId::reconciliations: {
                    const CashFlowDao& dao = db->cashFlowDao();
                    const auto row = dao.getReconciliationById(c, businessId, d.id);
                    if (row && !mayReplace(row->syncStatus))
                        break;
                    dao.upsertReconciliation(c,
                        ReconciliationMapper::toCompanion(
                            ReconciliationMapper::fromFirestore(d.data, d.id), businessId,
                            row ? row->createdAt : now, remoteMs, status::synced, now));
                    break;
                }
                }
            } catch (const DocumentFormatError&) {
                qCWarning(lcPull, "Skipped a %s document that does not decode: %s",
                    qPrintable(kindName), qPrintable(d.id));
            }
        }
    };
    co_await db_.transaction(std::move(work));
}

} // namespace kivora
