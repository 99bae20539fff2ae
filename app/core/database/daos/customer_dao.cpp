#include "core/database/daos/customer_dao.h"

#include "core/database/app_database.h"
#include "core/database/daos/dao_support.h"

#include <QHash>

#include <algorithm>
#include <bit>
#include <cmath>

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

private:
    static constexpr size_t kNone = size_t(-1);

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
        return reader->read(c, *table, kLiveVisibleTo, { businessId, uid, businessId, uid }, true);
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
