#include "core/database/daos/customer_dao.h"

#include "core/database/app_database.h"
#include "core/database/daos/dao_support.h"
#include "core/database/raw_rows.h"
#include "core/database/temp_triggers.h"

#include <QHash>

#include <sqlite3.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <string>
#include <string_view>

namespace kivora {
namespace {

const QString kLiveOfBusiness
    = QStringLiteral("WHERE business_id = ? AND is_deleted = 0 ORDER BY name ASC");
// Two halves, each through its own index (the planner takes one index for an OR, and reads
// every customer of the business through it); a row in both comes once. No ORDER BY: sorting
// whole rows costs SQLite about as much as reading them, so the rows are put in order here.
const QString kLiveVisibleTo = QStringLiteral(
    "WHERE rowid IN (SELECT rowid FROM customers WHERE business_id = ? AND created_by = ? UNION "
    "SELECT rowid FROM customers WHERE business_id = ? AND assigned_to_user_id = ?) "
    "AND is_deleted = 0");
// The rows a write touched since the mark (see changelog), each with whether the member's
// list holds it now.
const QString kChangedVisibleTo = QStringLiteral(
    "SELECT rowid, (business_id = ?1 AND (created_by = ?2 OR assigned_to_user_id = ?2) "
    "AND is_deleted = 0), * FROM \"customers\" "
    "WHERE rowid IN (SELECT row FROM temp.customer_changes WHERE seq > ?3)");

// The connection's log of the customer rows that writes touched, kept by temporary triggers,
// which see every write on the connection: pulled rows and deletes without WHERE included. A
// row a REPLACE removes fires no trigger: the reader drops the row of its list that held a
// changed row's id at another rowid. The log keeps its newest entries only; a reader that fell
// behind them reads everything again, as after a write on another connection or a VACUUM
// (which may renumber rows).
namespace changelog {

constexpr const char* kTriggers[] = {
    "CREATE TEMP TRIGGER customer_log_insert AFTER INSERT ON main.customers BEGIN "
    "INSERT INTO customer_changes (row) VALUES (new.rowid); END",
    "CREATE TEMP TRIGGER customer_log_update AFTER UPDATE ON main.customers BEGIN "
    "INSERT INTO customer_changes (row) VALUES (new.rowid); END",
    "CREATE TEMP TRIGGER customer_log_move AFTER UPDATE ON main.customers "
    "WHEN old.rowid IS NOT new.rowid BEGIN INSERT INTO customer_changes (row) VALUES (old.rowid); END",
    "CREATE TEMP TRIGGER customer_log_delete AFTER DELETE ON main.customers BEGIN "
    "INSERT INTO customer_changes (row) VALUES (old.rowid); END",
    "CREATE TEMP TRIGGER customer_log_prune AFTER INSERT ON customer_changes "
    "WHEN new.seq % 1024 = 0 BEGIN DELETE FROM customer_changes WHERE seq <= new.seq - 4096; END",
};

// More changed rows than this are read with everything else.
constexpr qint64 kMostChangedRows = 2000;

struct Mark {
    qint64 generation = -1; // of the triggers, made anew when one was missing
    qint64 seq = 0; // the newest change read
    temp_triggers::FileMark file;

    bool follows(const Mark& last) const
    {
        return last.generation >= 0 && generation == last.generation && file == last.file;
    }
};

constexpr const char* kSetup[] = {
    "CREATE TEMP TABLE IF NOT EXISTS customer_changes (seq INTEGER PRIMARY KEY, row INTEGER NOT NULL)",
    "CREATE TEMP TABLE IF NOT EXISTS customer_change_marks (generation INTEGER NOT NULL)",
    ("INSERT INTO temp.customer_change_marks (generation) SELECT 0 "
     "WHERE NOT EXISTS (SELECT 1 FROM temp.customer_change_marks)"),
    "UPDATE temp.customer_change_marks SET generation = generation + 1",
};

Mark current(Connection& c)
{
    temp_triggers::ensure(c, "customer_log_", kSetup, kTriggers);
    Mark m;
    RawRows marks(c, "SELECT generation, (SELECT max(seq) FROM temp.customer_changes) "
                     "FROM temp.customer_change_marks");
    if (marks.next()) {
        m.generation = marks.integer(0);
        m.seq = marks.integer(1);
    }
    m.file = temp_triggers::FileMark::of(c);
    return m;
}

// The rows changed since `from`, in rowid order; none when the log no longer holds them all.
std::optional<std::vector<qint64>> changedSince(Connection& c, qint64 from)
{
    RawRows oldest(c, "SELECT min(seq), count(*) FROM temp.customer_changes WHERE seq > ?1");
    oldest.bind(1, from);
    oldest.next();
    // Entries after `from` were pruned: the first one left is not the next.
    if (oldest.integer(1) > kMostChangedRows || (oldest.integer(1) > 0 && oldest.integer(0) != from + 1))
        return std::nullopt;
    std::vector<qint64> rows;
    RawRows changes(c, "SELECT DISTINCT row FROM temp.customer_changes WHERE seq > ?1 ORDER BY row");
    changes.bind(1, from);
    while (changes.next())
        rows.push_back(changes.integer(0));
    return rows;
}

} // namespace changelog

// A row's place in name order.
struct NameKey {
    QStringView name;
    qint64 rowid;
};

// As ORDER BY name, rowid: SQLite's BINARY order of the stored UTF-8 is code point order,
// which UTF-16 code units give except that surrogates (code points past U+FFFF) belong after
// U+E000..U+FFFF; the same name keeps the order the rows were saved in.
bool keyBefore(const NameKey& a, const NameKey& b)
{
    const qsizetype n = std::min(a.name.size(), b.name.size());
    const char16_t* x = a.name.utf16();
    const char16_t* y = b.name.utf16();
    const auto [px, py] = std::mismatch(x, x + n, y);
    if (px != x + n) {
        const auto rank = [](char16_t u) {
            return u < 0xD800 ? u : char16_t(u >= 0xE000 ? u - 0x800 : u + 0x2000);
        };
        return rank(*px) < rank(*py);
    }
    if (a.name.size() != b.name.size())
        return a.name.size() < b.name.size();
    return a.rowid < b.rowid;
}

// Whether UTF-8 decodes to `text`. Plain ASCII, most of what a shop stores, is compared in
// place; a UTF-8 text is never shorter than its UTF-16 form.
bool decodesTo(QByteArrayView utf8, const QString& text)
{
    if (utf8.size() == text.size()) {
        const QChar* units = text.constData();
        for (qsizetype i = 0; i < utf8.size(); ++i) {
            const auto byte = static_cast<unsigned char>(utf8[i]);
            if (byte >= 0x80)
                return QAnyStringView::equal(QUtf8StringView(utf8), text);
            if (byte != units[i].unicode())
                return false;
        }
        return true;
    }
    return utf8.size() > text.size() && QAnyStringView::equal(QUtf8StringView(utf8), text);
}

// Whether the current row's cell holds what `field` was read from, without building a string.
template <class T> bool cellReadsAs(const Statement& st, int position, const T& field)
{
    if (position < 0)
        return false;
    if constexpr (detail::IsOptional<T>::value) {
        if (st.isNull(position))
            return !field.has_value();
        return field.has_value() && cellReadsAs(st, position, *field);
    } else if constexpr (std::is_same_v<T, QString>) {
        // No text (NULL) is decoded again, so that it fails as a plain read does.
        const QByteArrayView bytes = st.textBytes(position);
        return bytes.data() != nullptr && decodesTo(bytes, field);
    } else if constexpr (std::is_same_v<T, double>) {
        return !st.isNull(position)
            && std::bit_cast<quint64>(st.real(position)) == std::bit_cast<quint64>(field);
    } else {
        return !st.isNull(position) && st.integer(position) == field;
    }
}

// One watched list's last read. Every column is compared, so a rowid reused by another row, or
// a row changed in any column, is decoded again.
class SharedRowReader {
public:
    // `byName`: the query does not order its rows, and they are put in name order here.
    SharedCustomerRows read(Connection& c, const CustomersTableTable& table, const QString& tail,
        const SqlValues& binds, bool byName)
    {
        SharedCustomerRows rows;
        std::vector<qint64> rowids;
        rows.reserve(rows_.size());
        rowids.reserve(rows_.size());
        // Where each of the last read's rows is now when its name (so its place) is the same.
        std::vector<size_t> keptAt(rows_.size(), kNone);
        std::vector<size_t> placed;
        index_.clear();
        indexed_ = false;
        // Rows keep their order from one read to the next, so the last read's next row is tried
        // first and the table by rowid is built only when a row was added, removed or moved.
        size_t next = 0;
        const std::vector<int>* positions = nullptr;
        c.query(QStringLiteral("SELECT rowid, * FROM \"customers\" ") + tail, binds,
            [&](const Row& row) {
                const Statement& st = row.statement();
                if (positions == nullptr)
                    positions = &st.columnsFor(table.schema(), {});
                const qint64 rowid = st.integer(0);
                if (next >= rowids_.size() || rowids_[next] != rowid)
                    next = find(rowid);
                const bool known = next < rows_.size();
                const bool same = known && readsAs(st, *positions, *rows_[next]);
                if (same)
                    rows.push_back(rows_[next]);
                else
                    rows.push_back(std::make_shared<const CustomersTableData>(table.map(row)));
                if (same || (known && rows.back()->name == rows_[next]->name))
                    keptAt[next] = rows.size() - 1;
                else
                    placed.push_back(rows.size() - 1);
                rowids.push_back(rowid);
                ++next;
            });
        std::vector<size_t> order;
        if (byName)
            order = nameOrder(rows, rowids, keptAt, placed);
        rows_ = rows;
        rowids_ = std::move(rowids);
        if (!byName)
            return rows;
        order_ = order;
        SharedCustomerRows out;
        out.reserve(order.size());
        for (size_t i : order)
            out.push_back(std::move(rows[i]));
        return out;
    }

    // In name order, as read(..., true), but after a write only the rows it touched are read
    // (with `changedSql`: rowid, whether the list holds the row, its columns; the log's mark is
    // the value after `changedBinds`) and merged into the last list.
    SharedCustomerRows readLogged(Connection& c, const CustomersTableTable& table,
        const QString& tail, const SqlValues& binds, const QString& changedSql,
        const SqlValues& changedBinds)
    {
        const changelog::Mark last = mark_;
        mark_ = {};
        const changelog::Mark mark = changelog::current(c);
        // Inside an open transaction the log holds writes that may yet be rolled back.
        const bool settled = sqlite3_get_autocommit(c.handle()) != 0;
        std::optional<std::vector<qint64>> changed;
        if (settled && mark.follows(last))
            changed = changelog::changedSince(c, last.seq);
        SharedCustomerRows out;
        if (!changed) {
            out = read(c, table, tail, binds, true);
            // Held in name order from now on, as the merge keeps it.
            std::vector<qint64> named;
            named.reserve(order_.size());
            for (size_t i : order_)
                named.push_back(rowids_[i]);
            rows_ = out;
            rowids_ = std::move(named);
        } else if (!changed->empty()) {
            SqlValues values = changedBinds;
            values.emplace_back(last.seq);
            out = merge(c, table, *changed, changedSql, values);
        } else {
            out = rows_;
        }
        order_.resize(rows_.size());
        for (size_t i = 0; i < order_.size(); ++i)
            order_[i] = i;
        if (settled)
            mark_ = mark;
        return out;
    }

private:
    static constexpr size_t kNone = size_t(-1);

    // The last list (in name order) less the changed rows, merged with those of them the
    // member's list holds now; a row that reads as before keeps its object. A changed row
    // that took the id of a row of the list at another rowid took that row's place by REPLACE.
    SharedCustomerRows merge(Connection& c, const CustomersTableTable& table,
        const std::vector<qint64>& changed, const QString& changedSql, const SqlValues& binds)
    {
        std::vector<bool> dropped(rows_.size(), false);
        std::vector<std::pair<qint64, size_t>> held; // changed rows of the last list
        for (size_t i = 0; i < rows_.size(); ++i) {
            if (std::binary_search(changed.begin(), changed.end(), rowids_[i])) {
                held.emplace_back(rowids_[i], i);
                dropped[i] = true;
            }
        }
        std::sort(held.begin(), held.end());
        QHash<QString, size_t> byId;
        const auto dropHolderOf = [&](QByteArrayView id) {
            if (byId.isEmpty()) {
                byId.reserve(qsizetype(rows_.size()));
                for (size_t i = 0; i < rows_.size(); ++i)
                    byId.insert(rows_[i]->id, i);
            }
            const auto it = byId.constFind(QString::fromUtf8(id));
            if (it != byId.cend())
                dropped[*it] = true;
        };
        SharedCustomerRows fresh;
        std::vector<qint64> freshRowids;
        const std::vector<int>* positions = nullptr;
        int idAt = -1;
        c.query(changedSql, binds, [&](const Row& row) {
            const Statement& st = row.statement();
            if (positions == nullptr) {
                positions = &st.columnsFor(table.schema(), {});
                idAt = (*positions)[0]; // the schema's first column
            }
            const qint64 rowid = st.integer(0);
            const auto at = std::lower_bound(held.begin(), held.end(), std::pair(rowid, size_t(0)));
            const bool wasHeld = at != held.end() && at->first == rowid;
            // An unchanged id at a rowid of the list is that row's own: no other row of the
            // list can hold it.
            if (!wasHeld || !cellReadsAs(st, idAt, rows_[at->second]->id))
                dropHolderOf(st.textBytes(idAt));
            if (st.integer(1) == 0)
                return;
            if (wasHeld && readsAs(st, *positions, *rows_[at->second]))
                fresh.push_back(rows_[at->second]);
            else
                fresh.push_back(std::make_shared<const CustomersTableData>(table.map(row)));
            freshRowids.push_back(rowid);
        });
        std::vector<size_t> placed(fresh.size());
        for (size_t i = 0; i < placed.size(); ++i)
            placed[i] = i;
        std::sort(placed.begin(), placed.end(), [&](size_t a, size_t b) {
            return keyBefore({ fresh[a]->name, freshRowids[a] }, { fresh[b]->name, freshRowids[b] });
        });
        SharedCustomerRows rows;
        std::vector<qint64> rowids;
        rows.reserve(rows_.size() + fresh.size());
        rowids.reserve(rows_.size() + fresh.size());
        auto next = placed.begin();
        for (size_t i = 0; i < rows_.size(); ++i) {
            if (dropped[i])
                continue;
            const NameKey key { rows_[i]->name, rowids_[i] };
            for (; next != placed.end() && keyBefore({ fresh[*next]->name, freshRowids[*next] }, key); ++next) {
                rows.push_back(std::move(fresh[*next]));
                rowids.push_back(freshRowids[*next]);
            }
            rows.push_back(std::move(rows_[i]));
            rowids.push_back(rowids_[i]);
        }
        for (; next != placed.end(); ++next) {
            rows.push_back(std::move(fresh[*next]));
            rowids.push_back(freshRowids[*next]);
        }
        rows_ = std::move(rows);
        rowids_ = std::move(rowids);
        return rows_;
    }

    // The new rows' positions in name order: the last order, less the rows gone or renamed,
    // merged with the rows new or renamed, so one changed row costs no sort of them all.
    std::vector<size_t> nameOrder(const SharedCustomerRows& rows, const std::vector<qint64>& rowids,
        const std::vector<size_t>& keptAt, std::vector<size_t>& placed) const
    {
        const auto keyOf = [&](size_t i) { return NameKey { rows[i]->name, rowids[i] }; };
        const auto before = [&](size_t a, size_t b) { return keyBefore(keyOf(a), keyOf(b)); };
        std::vector<size_t> kept;
        kept.reserve(rows.size());
        for (size_t last : order_)
            if (keptAt[last] != kNone)
                kept.push_back(keptAt[last]);
        if (placed.empty())
            return kept;
        std::sort(placed.begin(), placed.end(), before);
        std::vector<size_t> merged;
        merged.reserve(rows.size());
        std::merge(kept.begin(), kept.end(), placed.begin(), placed.end(),
            std::back_inserter(merged), before);
        return merged;
    }

    size_t find(qint64 rowid)
    {
        if (!indexed_) {
            index_.reserve(qsizetype(rowids_.size()));
            for (size_t i = 0; i < rowids_.size(); ++i)
                index_.insert(rowids_[i], i);
            indexed_ = true;
        }
        return index_.value(rowid, rowids_.size());
    }

    static bool readsAs(
        const Statement& st, const std::vector<int>& positions, const CustomersTableData& data)
    {
        bool same = true;
        CustomersTableData::visit(data, [&](int i, const auto& field) {
            same = same && cellReadsAs(st, positions[static_cast<size_t>(i)], field);
        });
        return same;
    }

    // The last read in query order, and (name order only) its rows' order by name.
    SharedCustomerRows rows_;
    std::vector<qint64> rowids_;
    std::vector<size_t> order_;
    QHash<qint64, size_t> index_;
    bool indexed_ = false;
    // The change log's mark at the last read (readLogged only); none after a failed read.
    changelog::Mark mark_;
};

} // namespace

CustomerDao::CustomerDao(AppDatabase& db)
    : db_(db)
    , customers_(db.customersTable())
{
}

void CustomerDao::upsert(Connection& c, const CustomersTableCompanion& row) const
{
    c.upsert(customers_, row);
}

std::optional<CustomersTableData> CustomerDao::getById(Connection& c, const QString& id) const
{
    return dao::selectById(c, customers_, id);
}

std::optional<CustomersTableData> CustomerDao::findByPhone(
    Connection& c, const QString& businessId, const QString& phone) const
{
    return c.selectOne(customers_,
        QStringLiteral("WHERE business_id = ? AND phone = ? AND is_deleted = 0 "
                       "ORDER BY created_at ASC, id ASC LIMIT 1"),
        { businessId, phone });
}

void CustomerDao::updateBalance(Connection& c, const QString& id, double balance) const
{
    CustomersTableCompanion changes;
    changes.balance = balance;
    changes.updatedAt = dao::nowMillis();
    c.update(customers_, changes, QStringLiteral("id = ?"), { id });
}

bool CustomerDao::isLive(Connection& c, const QString& id, const QString& businessId) const
{
    return !c.scalar(QStringLiteral("SELECT 1 FROM customers WHERE id = ? AND business_id = ? "
                                    "AND is_deleted = 0"),
                 { id, businessId })
                .isNull();
}

void CustomerDao::adjustBalance(Connection& c, const QString& id, double delta) const
{
    if (!std::isfinite(delta))
        throw InvalidDataException(QStringLiteral("A balance change must be a finite number"));
    const int changed = c.execute(QStringLiteral("UPDATE customers SET balance = balance + ?, "
                                                 "updated_at = ? WHERE id = ? AND is_deleted = 0"),
        { delta, dao::nowMillis(), id });
    if (changed == 0)
        throw CustomerUnavailableException(QStringLiteral("No such customer: ") + id);
}

void CustomerDao::upsertProfile(Connection& c, const CustomersTableCompanion& row) const
{
    CustomersTableCompanion onConflict;
    onConflict.name = row.name;
    onConflict.phone = row.phone;
    onConflict.email = row.email;
    onConflict.tags = row.tags;
    onConflict.isOrganisation = row.isOrganisation;
    onConflict.tinNumber = row.tinNumber;
    onConflict.address = row.address;
    onConflict.creditLimit = row.creditLimit;
    onConflict.createdBy = row.createdBy;
    onConflict.assignedToUserId = row.assignedToUserId;
    onConflict.updatedAt = row.updatedAt;
    onConflict.syncStatus = row.syncStatus;
    onConflict.localVersion = row.localVersion;
    onConflict.isDeleted = row.isDeleted;
    c.upsert(customers_, row, onConflict);
}

bool CustomerDao::markSynced(
    Connection& c, const QString& id, qint64 serverTime, std::optional<qint64> pushedVersion) const
{
    return dao::markSyncedWhere(
        c, customers_, serverTime, QStringLiteral("id = ?"), { id }, pushedVersion);
}

void CustomerDao::softDelete(Connection& c, const QString& id) const
{
    dao::softDeleteWhere(c, customers_, QStringLiteral("id = ?"), { id });
}

WatchStream<std::vector<CustomersTableData>> CustomerDao::watchAll(const QString& businessId) const
{
    const CustomersTableTable* table = &customers_;
    return db_.watch([table, businessId](Connection& c) {
        return c.select(*table, kLiveOfBusiness, { businessId });
    });
}

WatchStream<SharedCustomerRows> CustomerDao::watchAllShared(const QString& businessId) const
{
    const CustomersTableTable* table = &customers_;
    auto reader = std::make_shared<SharedRowReader>();
    return db_.watch([table, reader, businessId](Connection& c) {
        return reader->read(c, *table, kLiveOfBusiness, { businessId }, false);
    });
}

WatchStream<SharedCustomerRows> CustomerDao::watchVisibleToShared(
    const QString& businessId, const QString& uid) const
{
    const CustomersTableTable* table = &customers_;
    auto reader = std::make_shared<SharedRowReader>();
    return db_.watch([table, reader, businessId, uid](Connection& c) {
        return reader->readLogged(c, *table, kLiveVisibleTo, { businessId, uid, businessId, uid },
            kChangedVisibleTo, { businessId, uid });
    });
}

std::vector<CustomersTableData> CustomerDao::visibleTo(
    Connection& c, const QString& businessId, const QString& uid) const
{
    std::vector<qint64> rowids;
    std::vector<CustomersTableData> read;
    c.query(QStringLiteral("SELECT rowid, * FROM \"customers\" ") + kLiveVisibleTo,
        { businessId, uid, businessId, uid }, [&](const Row& row) {
            rowids.push_back(row.statement().integer(0));
            read.push_back(customers_.map(row));
        });
    std::vector<size_t> order(read.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        return keyBefore({ read[a].name, rowids[a] }, { read[b].name, rowids[b] });
    });
    std::vector<CustomersTableData> rows;
    rows.reserve(read.size());
    for (size_t i : order)
        rows.push_back(std::move(read[i]));
    return rows;
}

} // namespace kivora
