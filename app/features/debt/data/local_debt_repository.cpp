/*
 * Each debt read or write runs as a job on the attached database, where the DAO does the lookup or
 * change and the mappers turn rows into records and back. The coroutine methods copy the DAO
 * pointer, the business id and the arguments into that job, so it does not reach back into the
 * repository. The two watch methods return streams tied to a table name. The debt list passes
 * through a row cache that lives with its stream, while payments are mapped afresh on each read.
 */
#include "features/debt/data/local_debt_repository.h"

#include "core/database/app_database.h"
#include "core/database/daos/debt_dao.h"
#include "ledger/debt_mapper.h"

#include <QHash>
#include <QStringList>

#include <future>

namespace kivora {

namespace {

// Fewer distinct due dates are read with their rows.
constexpr qsizetype kDatesReadApart = 64;

// The records of a re-read list: a row unchanged since the last read keeps its record, so the
// lists after a write share every record but the changed ones (and what each has read in
// local time). Used on the database thread only.
class DebtRowCache {
public:
    // Opens a pass, and must run before the adds of each read. The raised number is what tells
    // rows seen now from older ones, and the clear is needed because finish() moved the last list
    // out.
    void begin()
    {
        ++pass_;
        out_.clear();
        out_.reserve(size_t(entries_.size()));
    }
    void add(Debt::Fields fields)
    {
        Entry& e = entries_[fields.id];
        // A pass of 0 means the lookup has just created the entry, since begin() makes the first
        // pass 1. Otherwise the record is replaced only when some field differs.
        if (e.pass == 0 || !(e.debt.fields() == fields))
            e.debt = Debt(std::move(fields));
        e.pass = pass_;
        out_.push_back(e.debt);
    }
    bool isEmpty() const { return entries_.isEmpty(); }
    std::vector<Debt> finish(const Debt::DueTimes& dues)
    {
        // Each id has one entry, so more entries than rows means that some debts have left the
        // list. With 10 entries and 9 rows read, the one still carrying an older pass number is
        // dropped; with equal counts there is nothing to look for.
        if (size_t(entries_.size()) > out_.size())
            entries_.removeIf([this](const auto& it) { return it.value().pass != pass_; });
        Debt::readLocalTimes(out_, dues);
        return std::move(out_);
    }

private:
    struct Entry {
        Debt debt;
        // The pass that last held this row, 0 until its first add.
        quint64 pass = 0;
    };
    QHash<QString, Entry> entries_;
    std::vector<Debt> out_;
    quint64 pass_ = 0;
};

} // namespace

LocalDebtRepository::LocalDebtRepository(DebtDao& dao, QString businessId)
    : dao_(&dao)
    , businessId_(std::move(businessId))
{
}

QCoro::Task<void> LocalDebtRepository::upsert(Debt debt, qint64 createdAtMs, qint64 localVersion,
    std::optional<qint64> serverUpdatedAtMs, QString syncStatus) const
{
    // Copied to locals because naming dao_ or businessId_ inside the [=] lambda would capture
    // this, tying the job to the repository's lifetime.
    const DebtDao* dao = dao_;
    const QString businessId = businessId_;
    co_await dao_->attachedDatabase().run([=](Connection& c) {
        dao->upsert(c,
            DebtMapper::toCompanion(
                debt, businessId, createdAtMs, localVersion, serverUpdatedAtMs, syncStatus));
    });
}

QCoro::Task<std::optional<DebtsTableData>> LocalDebtRepository::getRawById(QString id) const
{
    const DebtDao* dao = dao_;
    co_return co_await dao_->attachedDatabase().run(
        [dao, id](Connection& c) { return dao->getById(c, id); });
}

// Uses the same DAO lookup as getRawById and adds no test of its own on the deletion flag; the
// difference is the mapping to a record.
QCoro::Task<std::optional<Debt>> LocalDebtRepository::getById(QString id) const
{
    const DebtDao* dao = dao_;
    co_return co_await dao_->attachedDatabase().run(
        [dao, id](Connection& c) -> std::optional<Debt> {
            const auto row = dao->getById(c, id);
            if (!row)
                return std::nullopt;
            return DebtMapper::fromRow(*row);
        });
}

QCoro::Task<std::optional<Debt>> LocalDebtRepository::getByInvoiceRef(QString invoiceRef) const
{
    // An empty reference names no invoice, so it is answered without a database job.
    if (invoiceRef.isEmpty())
        co_return std::nullopt;
    const DebtDao* dao = dao_;
    const QString businessId = businessId_;
    co_return co_await dao_->attachedDatabase().run(
        [dao, businessId, invoiceRef](Connection& c) -> std::optional<Debt> {
            const auto row = dao->getByInvoiceRef(c, businessId, invoiceRef);
            if (!row)
                return std::nullopt;
            return DebtMapper::fromRow(*row);
        });
}

QCoro::Task<void> LocalDebtRepository::softDelete(QString id) const
{
    const DebtDao* dao = dao_;
    co_await dao_->attachedDatabase().run([dao, id](Connection& c) { dao->softDelete(c, id); });
}

QCoro::Task<void> LocalDebtRepository::upsertPayment(
    DebtPayment payment, qint64 createdAtMs, QString debtId) const
{
    const DebtDao* dao = dao_;
    const QString businessId = businessId_;
    co_await dao_->attachedDatabase().run([=](Connection& c) {
        dao->upsertPayment(
            c, DebtPaymentMapper::toCompanion(payment, businessId, createdAtMs, debtId));
    });
}

QCoro::Task<void> LocalDebtRepository::markSynced(QString id, qint64 serverTimeMs) const
{
    const DebtDao* dao = dao_;
    co_await dao_->attachedDatabase().run(
        [dao, id, serverTimeMs](Connection& c) { dao->markSynced(c, id, serverTimeMs); });
}

QCoro::Task<void> LocalDebtRepository::markPaymentSynced(
    QString paymentId, qint64 serverTimeMs) const
{
    const DebtDao* dao = dao_;
    co_await dao_->attachedDatabase().run([dao, paymentId, serverTimeMs](Connection& c) {
        dao->markPaymentSynced(c, paymentId, serverTimeMs);
    });
}

WatchStream<std::vector<Debt>> LocalDebtRepository::watchAll() const
{
    const DebtsTableTable* table = &dao_->debtsTable();
    const QString businessId = businessId_;
    // The query lambda holds the cache, so later reads of this stream find the records of the
    // previous one. Another call to watchAll starts with an empty cache of its own.
    auto cache = std::make_shared<DebtRowCache>();
    // Only the record's columns, straight into its fields.
    const QString sql = QStringLiteral("SELECT ") + DebtMapper::recordColumns() + QStringLiteral(" FROM \"")
        + table->entityName()
        + QStringLiteral("\" WHERE business_id = ? AND is_deleted = 0 ORDER BY due_date ASC, created_at ASC, id ASC");
    // Unlike the list query, this one does not filter on is_deleted, so the dates of deleted debts
    // count too.
    const QString dueSql = QStringLiteral("SELECT DISTINCT due_date FROM \"") + table->entityName()
        + QStringLiteral("\" WHERE business_id = ?");
    return dao_->attachedDatabase().watch(
        { table->entityName() }, [sql, dueSql, businessId, cache](Connection& c) {
            // On the first read every due date is new, and reading one in local time is slow:
            // the dates are read beside the rows, on a thread of their own.
            std::future<Debt::DueTimes> dues;
            // Also true after a read that returned no rows, as finish() then removes every entry;
            // the next read is treated as a first one again.
            if (cache->isEmpty()) {
                QStringList dates;
                c.query(dueSql, { businessId }, [&dates](const Row& row) { dates.append(row.statement().text(0)); });
                // With 63 distinct dates the future stays invalid, with 64 the thread starts. The
                // async policy forces a real thread instead of a deferred call, and the lambda
                // works on its own copy of the list.
                if (dates.size() >= kDatesReadApart)
                    dues = std::async(std::launch::async, [dates] { return Debt::readDueTimes(dates); });
            }
            cache->begin();
            c.query(sql, { businessId }, [&cache](const Row& row) { cache->add(DebtMapper::fieldsOf(row)); });
            // Calling get() waits for the thread and is allowed only on a valid future, hence the
            // test. Without a thread, finish() receives an empty set of due times.
            return cache->finish(dues.valid() ? dues.get() : Debt::DueTimes());
        });
}

WatchStream<std::vector<DebtPayment>> LocalDebtRepository::watchPayments(
    const QString& debtId) const
{
    const DebtDao* dao = dao_;
    // Only the payments table is named here, so a change to the debt's own row is not what
    // refreshes this list.
    return dao_->attachedDatabase().watch(
        { dao_->debtPaymentsTable().entityName() }, [dao, debtId](Connection& c) {
            std::vector<DebtPayment> payments;
            for (const DebtPaymentsTableData& row : dao->livePayments(c, debtId))
                payments.push_back(DebtPaymentMapper::fromRow(row));
            return payments;
        });
}

} // namespace kivora
