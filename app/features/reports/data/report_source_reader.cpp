#include "features/reports/data/report_source_reader.h"

#include "core/database/connection.h"
#include "core/database/database_errors.h"
#include "core/platform/cloud_timestamp.h"
#include "features/debt/domain/models/debt.h"
#include "features/finance/domain/models/cash_account.h"
#include "features/inventory/domain/models/inventory_item.h"
#include "features/reports/domain/report_trend.h"

#include <QByteArrayView>
#include <QDate>
#include <QDateTime>
#include <QHash>

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

namespace kivora {

namespace {

// One query over the raw handle: the column texts are read in place, not copied into values.
class Rows {
public:
    Rows(sqlite3* db, const char* sql)
        : db_(db)
    {
        const int rc = sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr);
        if (rc != SQLITE_OK) {
            throw DatabaseException(QString::fromUtf8(sqlite3_errmsg(db)), rc);
        }
    }
    ~Rows() { sqlite3_finalize(stmt_); }
    Rows(const Rows&) = delete;
    Rows& operator=(const Rows&) = delete;

    Rows& bind(int i, const QString& text)
    {
        const QByteArray utf8 = text.toUtf8();
        sqlite3_bind_text(
            stmt_, i, utf8.constData(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT);
        return *this;
    }

    // A failed step is an error, never the end of the rows.
    bool next()
    {
        const int rc = sqlite3_step(stmt_);
        if (rc == SQLITE_ROW) {
            return true;
        }
        if (rc != SQLITE_DONE) {
            throw DatabaseException(QString::fromUtf8(sqlite3_errmsg(db_)), rc);
        }
        return false;
    }

    // Valid until the next step.
    QByteArrayView bytes(int i) const
    {
        const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, i));
        return QByteArrayView(data, sqlite3_column_bytes(stmt_, i));
    }
    QString text(int i) const { return QString::fromUtf8(bytes(i)); }
    double real(int i) const { return sqlite3_column_double(stmt_, i); }
    qint64 integer(int i) const { return sqlite3_column_int64(stmt_, i); }

private:
    sqlite3* db_ = nullptr;
    sqlite3_stmt* stmt_ = nullptr;
};

// Statuses, methods, categories and customer names repeat over thousands of rows: one shared
// copy of each saves an allocation per row. A column holds a handful of codes, looked up by a
// short scan; past that the texts go to a hash.
class TextPool {
public:
    QString get(QByteArrayView bytes)
    {
        if (many_.isEmpty()) {
            for (const auto& [key, text] : few_) {
                if (key.size() == bytes.size()
                    && std::memcmp(key.constData(), bytes.data(), std::size_t(bytes.size())) == 0) {
                    return text;
                }
            }
            if (few_.size() < kFew) {
                few_.emplace_back(bytes.toByteArray(), QString::fromUtf8(bytes));
                return few_.back().second;
            }
            for (auto& [key, text] : few_) {
                many_.insert(std::move(key), std::move(text));
            }
            few_.clear();
        }
        const QByteArray key = QByteArray::fromRawData(bytes.data(), bytes.size());
        const auto it = many_.constFind(key);
        if (it != many_.constEnd()) {
            return *it;
        }
        return *many_.insert(bytes.toByteArray(), QString::fromUtf8(bytes));
    }

private:
    static constexpr std::size_t kFew = 8;
    std::vector<std::pair<QByteArray, QString>> few_;
    QHash<QByteArray, QString> many_;
};

// Ids and numbers differ on every row: each would be an allocation of its own, made and freed
// per row. The ASCII ones are laid end to end, each ended by a 0 as any text is, in blocks the
// texts share; a text that is changed later is copied first, as any shared text is.
class TextBlocks {
public:
    TextBlocks() = default;
    ~TextBlocks() { release(); }
    TextBlocks(const TextBlocks&) = delete;
    TextBlocks& operator=(const TextBlocks&) = delete;

    QString get(QByteArrayView bytes)
    {
        const qsizetype n = bytes.size();
        if (n == 0 || n > kLongest || !isAscii(bytes)) {
            return QString::fromUtf8(bytes);
        }
        if (header_ == nullptr || used_ + n + 1 > kBlockChars) {
            release();
            auto [header, data] = QTypedArrayData<char16_t>::allocate(kBlockChars);
            header_ = header;
            data_ = data;
            used_ = 0;
        }
        char16_t* text = data_ + used_;
        for (qsizetype i = 0; i < n; ++i) {
            text[i] = static_cast<char16_t>(bytes[i]);
        }
        text[n] = u'\0';
        used_ += n + 1;
        header_->ref();
        return QString(QString::DataPointer(header_, text, n));
    }

private:
    static constexpr qsizetype kBlockChars = 32 * 1024;
    static constexpr qsizetype kLongest = 256;

    static bool isAscii(QByteArrayView bytes)
    {
        unsigned char any = 0;
        for (const char c : bytes) {
            any |= static_cast<unsigned char>(c);
        }
        return any < 0x80;
    }

    void release()
    {
        if (header_ != nullptr && !header_->deref()) {
            QTypedArrayData<char16_t>::deallocate(header_);
        }
        header_ = nullptr;
    }

    QTypedArrayData<char16_t>* header_ = nullptr;
    char16_t* data_ = nullptr;
    qsizetype used_ = 0;
};

// Turns the rows' local date-time texts into instants as the tolerant ISO reader does. The
// fixed forms the database writes ("2026-03-05", "2026-03-05T14:30:00", with ".250") are read
// from the bytes, and the time zone is asked once per local day instead of once per row; any
// other text goes to the tolerant reader.
class LocalClock {
public:
    std::optional<qint64> epochMs(QByteArrayView text)
    {
        int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, ms = 0;
        const qsizetype n = text.size();
        const bool fixedForm = (n == 10 || n == 19 || n == 23) && digits(text, 0, 4, year)
            && text[4] == '-' && digits(text, 5, 2, month) && text[7] == '-'
            && digits(text, 8, 2, day)
            && (n == 10
                || (text[10] == 'T' && digits(text, 11, 2, hour) && text[13] == ':'
                    && digits(text, 14, 2, minute) && text[16] == ':' && digits(text, 17, 2, second)
                    && (n == 19 || (text[19] == '.' && digits(text, 20, 3, ms)))))
            && hour < 24 && minute < 60 && second < 60 && isCalendarDay(year, month, day);
        if (!fixedForm) {
            return tolerant(text);
        }
        // A day whose next midnight is not 24 hours later changes its offset: it is read row
        // by row. Every other day needs only its midnight, which also ends the day before.
        const qint64 epochDay = daysSinceEpoch(year, month, day);
        const qint64 midnight = localMidnight(epochDay);
        if (localMidnight(epochDay + 1) - midnight != 24 * kHourMs) {
            // A time the clocks skip is no time.
            const QDateTime at(
                QDate(year, month, day), QTime(hour, minute, second, ms), Qt::LocalTime);
            if (!at.isValid()) {
                return std::nullopt;
            }
            return at.toMSecsSinceEpoch();
        }
        return midnight + hour * kHourMs + (minute * 60 + second) * 1000 + ms;
    }

private:
    static constexpr qint64 kHourMs = 3'600'000;
    static constexpr qint64 kUnknown = std::numeric_limits<qint64>::min();
    // The days of a business's records lie within a few years: a flat table over them is
    // cheaper than a hash. Dates far outside go to the hash.
    static constexpr qint64 kMaxSpanDays = 40 * 366;
    static constexpr qint64 kSlackDays = 366;

    qint64 localMidnight(qint64 epochDay)
    {
        qint64& midnight = midnightOf(epochDay);
        if (midnight == kUnknown) {
            midnight = QDateTime(QDate(1970, 1, 1).addDays(epochDay), QTime(0, 0), Qt::LocalTime)
                           .toMSecsSinceEpoch();
        }
        return midnight;
    }

    qint64& midnightOf(qint64 epochDay)
    {
        const auto size = static_cast<qint64>(days_.size());
        if (epochDay >= first_ && epochDay < first_ + size) {
            return days_[static_cast<std::size_t>(epochDay - first_)];
        }
        const qint64 low
            = size == 0 ? epochDay - kSlackDays : std::min(first_, epochDay - kSlackDays);
        const qint64 high
            = size == 0 ? epochDay + kSlackDays : std::max(first_ + size, epochDay + kSlackDays);
        if (high - low > kMaxSpanDays) {
            auto it = far_.find(epochDay);
            if (it == far_.end()) {
                it = far_.insert(epochDay, kUnknown);
            }
            return *it;
        }
        std::vector<qint64> grown(static_cast<std::size_t>(high - low), kUnknown);
        std::copy(days_.begin(), days_.end(), grown.begin() + (first_ - low) * (size != 0));
        days_ = std::move(grown);
        first_ = low;
        return days_[static_cast<std::size_t>(epochDay - first_)];
    }

    static bool digits(QByteArrayView text, qsizetype from, qsizetype count, int& value)
    {
        value = 0;
        for (qsizetype i = from; i < from + count; ++i) {
            const char c = text[i];
            if (c < '0' || c > '9') {
                return false;
            }
            value = value * 10 + (c - '0');
        }
        return true;
    }

    // Year 0 does not exist in the calendar the tolerant reader uses.
    static bool isCalendarDay(int year, int month, int day)
    {
        static constexpr int kLengths[] = { 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31 };
        if (year < 1 || month < 1 || month > 12 || day < 1) {
            return false;
        }
        const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
        return day <= kLengths[month - 1] + (month == 2 && leap ? 1 : 0);
    }

    // Days from 1970-01-01 in the proleptic Gregorian calendar.
    static qint64 daysSinceEpoch(int year, int month, int day)
    {
        const qint64 y = month <= 2 ? year - 1 : year;
        const qint64 era = (y >= 0 ? y : y - 399) / 400;
        const qint64 yearOfEra = y - era * 400;
        const qint64 dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
        const qint64 dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
        return era * 146097 + dayOfEra - 719468;
    }

    static std::optional<qint64> tolerant(QByteArrayView text)
    {
        const std::optional<QDateTime> date = CloudTime::parseIsoText(QString::fromUtf8(text));
        if (!date || !date->isValid()) {
            return std::nullopt;
        }
        return date->toMSecsSinceEpoch();
    }

    std::vector<qint64> days_; // local midnight of day first_ + i
    qint64 first_ = 0;
    QHash<qint64, qint64> far_;
};

// Local midnight of `from`, or none for every row.
std::optional<qint64> fromMs(const QDate& from)
{
    if (!from.isValid()) {
        return std::nullopt;
    }
    return QDateTime(from, QTime(0, 0), Qt::LocalTime).toMSecsSinceEpoch();
}

bool before(const std::optional<qint64>& dateMs, const std::optional<qint64>& from)
{
    return from && (!dateMs || *dateMs < *from);
}

// The lists' order: newest created first, rows created together in storage order.
template <class T>
QList<T> inCreationOrder(std::vector<T> rows, std::vector<std::pair<qint64, std::size_t>> order)
{
    std::stable_sort(
        order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    QList<T> list;
    list.reserve(static_cast<qsizetype>(rows.size()));
    for (const auto& [createdAt, row] : order) {
        list.append(std::move(rows[row]));
    }
    return list;
}

ReportSaleList readSales(sqlite3* db, const QString& businessId, bool withSaleLines,
    const std::optional<qint64>& from, LocalClock& clock, TextBlocks& keys)
{
    TextPool statuses;
    TextPool types;
    TextPool methods;
    TextPool names;
    std::vector<ReportSale> rows;
    std::vector<std::pair<qint64, std::size_t>> order; // created at, row
    QHash<QByteArray, std::size_t> rowOfId;

    // Nearly every row is read: one pass over the table beats an index look-up per row, which
    // the planner would otherwise pick for the business filter. Rows are left out here, not in
    // the query: the date and the amounts decide, read as the row reader reads them, and a row
    // left out costs no more columns.
    Rows q(db,
        "SELECT date, total, amount_paid, id, invoice_number, status, doc_type, tax, "
        "returned_amount, payment_method, customer_name, due_date, created_at "
        "FROM invoices NOT INDEXED WHERE business_id = ?1 AND is_deleted = 0");
    q.bind(1, businessId);
    while (q.next()) {
        SaleValues v;
        v.dateMs = clock.epochMs(q.bytes(0));
        v.total = q.real(1);
        v.amountPaid = q.real(2);
        // What a sale still owes is at most its total (not below 0) less what was paid; one
        // that may owe counts as of now, whatever its date.
        if (before(v.dateMs, from) && !(std::max(v.total, 0.0) > v.amountPaid)) {
            continue;
        }
        v.id = keys.get(q.bytes(3));
        v.invoiceNumber = keys.get(q.bytes(4));
        v.status = statuses.get(q.bytes(5));
        v.type = types.get(q.bytes(6));
        v.tax = q.real(7);
        v.returnedAmount = q.real(8);
        v.paymentMethod = methods.get(q.bytes(9));
        v.customerName = names.get(q.bytes(10));
        // The due date stands in only for a sale without a readable date.
        if (!v.dateMs) {
            v.dueDateMs = clock.epochMs(q.bytes(11));
        }
        order.emplace_back(q.integer(12), rows.size());
        if (withSaleLines) {
            rowOfId.insert(q.bytes(3).toByteArray(), rows.size());
        }
        rows.push_back(ReportSale::fromValues(std::move(v)));
    }
    if (withSaleLines) {
        Rows lines(db, "SELECT invoice_id, name, total FROM invoice_items ORDER BY rowid");
        while (lines.next()) {
            const QByteArrayView id = lines.bytes(0);
            const auto it = rowOfId.constFind(QByteArray::fromRawData(id.data(), id.size()));
            if (it != rowOfId.constEnd()) {
                rows[*it].lines.append({ names.get(lines.bytes(1)), lines.real(2) });
            }
        }
    }
    return inCreationOrder(std::move(rows), std::move(order));
}

ReportExpenseList readExpenses(sqlite3* db, const QString& businessId,
    const std::optional<qint64>& from, LocalClock& clock, TextBlocks& keys)
{
    TextPool categories;
    TextPool notes;
    TextPool recipients;
    TextPool methods;
    TextPool statuses;
    std::vector<ReportExpense> rows;
    std::vector<std::pair<qint64, std::size_t>> order; // created at, row
    Rows q(db,
        "SELECT date, id, category, amount, note, recipient, payment_method, status, created_at "
        "FROM expenses NOT INDEXED WHERE business_id = ?1 AND is_deleted = 0");
    q.bind(1, businessId);
    while (q.next()) {
        const std::optional<qint64> dateMs = clock.epochMs(q.bytes(0));
        if (before(dateMs, from)) {
            continue;
        }
        order.emplace_back(q.integer(8), rows.size());
        rows.push_back(ReportExpense::fromValues(keys.get(q.bytes(1)), categories.get(q.bytes(2)), q.real(3),
            dateMs, notes.get(q.bytes(4)), recipients.get(q.bytes(5)), methods.get(q.bytes(6)),
            statuses.get(q.bytes(7))));
    }
    return inCreationOrder(std::move(rows), std::move(order));
}

ItemMapList readItems(sqlite3* db, const QString& businessId)
{
    ItemMapList items;
    Rows q(db,
        "SELECT id, name, sku, category, unit, quantity, low_stock_threshold, unit_price, "
        "cost_price, is_active FROM inventory_items "
        "WHERE business_id = ?1 AND is_deleted = 0 AND is_active = 1 ORDER BY name");
    q.bind(1, businessId);
    while (q.next()) {
        InventoryItem::Fields f;
        f.id = q.text(0);
        f.name = q.text(1);
        f.sku = q.text(2);
        f.category = q.text(3);
        f.categoryName = f.category;
        f.unit = q.text(4);
        f.currentStock = q.real(5);
        f.reorderPoint = q.real(6);
        f.unitPrice = q.real(7);
        f.costPrice = q.real(8);
        f.isActive = q.integer(9) != 0;
        const QString id = f.id;
        QVariantMap map = InventoryItem(std::move(f)).toFirestore().toVariantMap();
        map.insert(QStringLiteral("id"), id);
        items.append(std::move(map));
    }
    return items;
}

CashAccountList readAccounts(sqlite3* db, const QString& businessId)
{
    CashAccountList accounts;
    Rows q(db,
        "SELECT id, name, type, balance FROM cash_accounts "
        "WHERE business_id = ?1 AND is_deleted = 0 ORDER BY name");
    q.bind(1, businessId);
    while (q.next()) {
        CashAccount::Fields f;
        f.id = q.text(0);
        f.name = q.text(1);
        f.type = q.text(2);
        f.balance = q.real(3);
        accounts.append(CashAccount(std::move(f)));
    }
    return accounts;
}

DebtList readDebts(sqlite3* db, const QString& businessId)
{
    DebtList debts;
    Rows q(db,
        "SELECT id, party_name, type, original_amount, paid_amount, due_date, status, "
        "invoice_ref, debt_created_at, is_written_off FROM debts "
        "WHERE business_id = ?1 AND is_deleted = 0");
    q.bind(1, businessId);
    while (q.next()) {
        Debt::Fields f;
        f.id = q.text(0);
        f.partyName = q.text(1);
        f.type = q.text(2);
        f.originalAmount = q.real(3);
        f.paidAmount = q.real(4);
        f.dueDate = q.text(5);
        f.status = q.text(6);
        f.invoiceRef = q.text(7);
        f.createdAt = q.text(8);
        f.isWrittenOff = q.integer(9) != 0;
        debts.append(Debt(std::move(f)));
    }
    return debts;
}

} // namespace

ReportSources readReportSources(
    Connection& c, const QString& businessId, bool withSaleLines, const QDate& from)
{
    sqlite3* db = c.handle();
    const std::optional<qint64> fromDay = fromMs(from);
    LocalClock clock;
    TextBlocks keys;
    ReportSources sources;
    // One read transaction, so every list sees the same state of the file.
    c.transaction([&](Connection&) {
        sources.sales = readSales(db, businessId, withSaleLines, fromDay, clock, keys);
        sources.expenses = readExpenses(db, businessId, fromDay, clock, keys);
        sources.items = readItems(db, businessId);
        sources.accounts = readAccounts(db, businessId);
        sources.debts = readDebts(db, businessId);
    });
    return sources;
}

QDate reportSourcesFrom(const ReportDateRange& range, const QDateTime& now)
{
    if (!range.start().isValid() || !range.end().isValid()) {
        return {};
    }
    const TrendMonth oldest = SixMonthTrend(now).months().front();
    return std::min(range.start().toLocalTime().date(), QDate(oldest.year, oldest.month, 1));
}

} // namespace kivora
