#include "reports_loader.h"

#include "features/debt/domain/models/debt.h"
#include "features/finance/domain/models/cash_account.h"
#include "features/inventory/domain/models/inventory_item.h"
#include "features/invoice/domain/models/invoice.h"
#include "features/invoice/domain/models/invoice_item.h"
#include "features/sales/domain/sale_map.h"

#include <QDateTime>
#include <QHash>

#include <sqlite3.h>

#include <algorithm>
#include <optional>
#include <vector>
#include <stdexcept>

namespace kivora::bench {

namespace {

class Query {
public:
    Query(sqlite3* db, const char* sql)
    {
        if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK) {
            throw std::runtime_error(sqlite3_errmsg(db));
        }
    }
    ~Query() { sqlite3_finalize(stmt_); }
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;

    bool next() { return sqlite3_step(stmt_) == SQLITE_ROW; }
    QString text(int i) const
    {
        return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt_, i)),
            sqlite3_column_bytes(stmt_, i));
    }
    double real(int i) const { return sqlite3_column_double(stmt_, i); }
    qint64 integer(int i) const { return sqlite3_column_int64(stmt_, i); }
    std::optional<qint64> optionalInteger(int i) const
    {
        if (sqlite3_column_type(stmt_, i) == SQLITE_NULL) {
            return std::nullopt;
        }
        return sqlite3_column_int64(stmt_, i);
    }
    QByteArrayView bytesView(int i) const
    {
        return QByteArrayView(reinterpret_cast<const char*>(sqlite3_column_text(stmt_, i)),
            sqlite3_column_bytes(stmt_, i));
    }
    // The column's bytes without a copy; valid until the next step.
    QByteArray bytes(int i) const { return QByteArray::fromRawData(bytesView(i).data(), bytesView(i).size()); }

private:
    sqlite3_stmt* stmt_ = nullptr;
};

class Connection {
public:
    explicit Connection(const QString& path)
    {
        if (sqlite3_open_v2(path.toUtf8().constData(), &db_, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr)
            != SQLITE_OK) {
            sqlite3_close(db_);
            throw std::runtime_error("cannot open " + path.toStdString());
        }
        // Reading the pages in place saves copying the whole file through read calls.
        sqlite3_exec(db_, "PRAGMA mmap_size = 268435456", nullptr, nullptr, nullptr);
    }
    ~Connection() { sqlite3_close(db_); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    sqlite3* handle() const { return db_; }

private:
    sqlite3* db_ = nullptr;
};

// Turns the local date-time texts of the rows ("2026-03-05T14:30:00", "2026-03-05") into
// instants. Asking the time zone once per row costs more than reading the row, so the offset is
// looked up once per local day, or per hour on a day whose offset changes.
class LocalClock {
public:
    std::optional<qint64> epochMs(QByteArrayView text)
    {
        const auto digits = [&text](qsizetype from, qsizetype count) -> int {
            int value = 0;
            for (qsizetype i = from; i < from + count; ++i) {
                const char c = text[i];
                if (c < '0' || c > '9') {
                    return -1;
                }
                value = value * 10 + (c - '0');
            }
            return value;
        };
        if (text.size() < 10 || text[4] != '-' || text[7] != '-') {
            return std::nullopt;
        }
        const QDate date(digits(0, 4), digits(5, 2), digits(8, 2));
        int hour = 0, minute = 0, second = 0, ms = 0;
        if (text.size() >= 19 && (text[10] == 'T' || text[10] == ' ')) {
            hour = digits(11, 2);
            minute = digits(14, 2);
            second = digits(17, 2);
            if (text.size() >= 23 && text[19] == '.') {
                ms = digits(20, 3);
            }
        }
        if (!date.isValid() || hour < 0 || minute < 0 || second < 0 || ms < 0) {
            return std::nullopt;
        }
        const qint64 day = date.toJulianDay();
        auto it = days_.constFind(day);
        if (it == days_.constEnd()) {
            const qint64 midnight
                = QDateTime(date, QTime(0, 0), Qt::LocalTime).toMSecsSinceEpoch();
            const qint64 lateEvening
                = QDateTime(date, QTime(23, 0), Qt::LocalTime).toMSecsSinceEpoch();
            // -1 marks a day whose offset changes; its hours are looked up one by one.
            it = days_.insert(day, lateEvening - midnight == 23 * 3'600'000 ? midnight : -1);
        }
        const qint64 rest = (minute * 60 + second) * 1000 + ms;
        if (*it != -1) {
            return *it + hour * 3'600'000 + rest;
        }
        const qint64 key = day * 24 + hour;
        auto hourIt = hours_.constFind(key);
        if (hourIt == hours_.constEnd()) {
            hourIt = hours_.insert(
                key, QDateTime(date, QTime(hour, 0), Qt::LocalTime).toMSecsSinceEpoch());
        }
        return *hourIt + rest;
    }

private:
    QHash<qint64, qint64> days_;
    QHash<qint64, qint64> hours_;
};

QString millisText(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms).toString(Qt::ISODateWithMs);
}

} // namespace

SaleMapList loadSaleMaps(const QString& databasePath)
{
    Connection db(databasePath);
    QHash<QString, QList<InvoiceItem>> lines;
    {
        Query q(db.handle(),
            "SELECT invoice_id, product_id, name, description, quantity, unit_price, total "
            "FROM invoice_items");
        while (q.next()) {
            InvoiceItem::Fields f;
            f.id = q.text(1);
            f.name = q.text(2);
            f.description = q.text(3);
            f.quantity = q.real(4);
            f.unitPrice = q.real(5);
            f.total = q.real(6);
            lines[q.text(0)].append(InvoiceItem(std::move(f)));
        }
    }
    SaleMapList sales;
    Query q(db.handle(),
        "SELECT id, customer_id, customer_name, customer_phone, invoice_number, date, "
        "due_date, status, doc_type, subtotal, discount_amount, tax, total, amount_paid, "
        "payment_method, payment_account_id, note, created_by, created_at, updated_at, "
        "has_return, returned_amount, credit_note_number FROM invoices WHERE is_deleted = 0 "
        "ORDER BY created_at DESC");
    while (q.next()) {
        Invoice::Fields f;
        f.id = q.text(0);
        f.customerId = q.text(1);
        f.customerName = q.text(2);
        f.customerPhone = q.text(3);
        f.invoiceNumber = q.text(4);
        f.date = q.text(5);
        f.dueDate = q.text(6);
        f.status = q.text(7);
        f.type = q.text(8);
        f.subtotal = q.real(9);
        f.discountAmount = q.real(10);
        f.tax = q.real(11);
        f.total = q.real(12);
        f.amountPaid = q.real(13);
        f.paymentMethod = q.text(14);
        f.paymentAccountId = q.text(15);
        f.note = q.text(16);
        f.createdBy = q.text(17);
        f.createdAt = millisText(q.integer(18));
        f.updatedAt = millisText(q.integer(19));
        f.hasReturn = q.integer(20) != 0;
        f.returnedAmount = q.real(21);
        f.creditNoteNumber = q.text(22);
        f.items = lines.take(f.id);
        sales.append(SaleMap::fromInvoice(Invoice(std::move(f))).toVariantMap());
    }
    return sales;
}

ReportInputs loadReportInputs(const QString& databasePath, bool withSaleLines)
{
    Connection db(databasePath);
    ReportInputs inputs;
    LocalClock clock;
    // Few distinct texts repeat over thousands of rows; share one copy of each.
    QHash<QByteArray, QString> shared;
    auto sharedText = [&shared](const Query& q, int i) -> QString {
        const QByteArray key = q.bytes(i);
        auto it = shared.find(key);
        if (it == shared.end()) {
            // The key must own its bytes once stored.
            it = shared.insert(QByteArray(key.constData(), key.size()), QString::fromUtf8(key));
        }
        return *it;
    };

    {
        // The rows hold local date-time texts; the clock turns them into instants.
        Query q(db.handle(),
            "SELECT id, invoice_number, status, doc_type, total, tax, amount_paid, "
            "returned_amount, payment_method, customer_name, date, due_date, created_at "
            "FROM invoices WHERE is_deleted = 0");
        std::vector<SaleValues> rows;
        std::vector<std::pair<qint64, std::size_t>> order; // created at, row
        {
            Query count(db.handle(), "SELECT count(*) FROM invoices WHERE is_deleted = 0");
            const auto n = static_cast<std::size_t>(count.next() ? count.integer(0) : 0);
            rows.reserve(n);
            order.reserve(n);
        }
        QHash<QByteArray, std::size_t> rowOfId;
        while (q.next()) {
            SaleValues& v = rows.emplace_back();
            v.id = q.text(0);
            v.invoiceNumber = q.text(1);
            v.status = sharedText(q, 2);
            v.type = sharedText(q, 3);
            v.total = q.real(4);
            v.tax = q.real(5);
            v.amountPaid = q.real(6);
            v.returnedAmount = q.real(7);
            v.paymentMethod = sharedText(q, 8);
            v.customerName = sharedText(q, 9);
            v.dateMs = clock.epochMs(q.bytesView(10));
            v.dueDateMs = clock.epochMs(q.bytesView(11));
            order.emplace_back(q.integer(12), rows.size() - 1);
            if (withSaleLines) {
                rowOfId.insert(QByteArray(q.bytesView(0).data(), q.bytesView(0).size()),
                    rows.size() - 1);
            }
        }
        if (withSaleLines) {
            Query lines(db.handle(), "SELECT invoice_id, name, total FROM invoice_items");
            while (lines.next()) {
                const auto it = rowOfId.constFind(lines.bytes(0));
                if (it != rowOfId.constEnd()) {
                    rows[*it].lines.append({ sharedText(lines, 1), lines.real(2) });
                }
            }
        }
        // The list's order: newest created first.
        std::stable_sort(order.begin(), order.end(),
            [](const auto& a, const auto& b) { return a.first > b.first; });
        inputs.sales.reserve(static_cast<qsizetype>(rows.size()));
        for (const auto& [createdAt, row] : order) {
            inputs.sales.append(ReportSale::fromValues(std::move(rows[row])));
        }
    }
    {
        Query q(db.handle(),
            "SELECT id, category, amount, date, note, recipient, payment_method, "
            "status FROM expenses WHERE is_deleted = 0 ORDER BY created_at DESC");
        while (q.next()) {
            inputs.expenses.append(ReportExpense::fromValues(q.text(0), sharedText(q, 1),
                q.real(2), clock.epochMs(q.bytesView(3)), sharedText(q, 4), sharedText(q, 5),
                sharedText(q, 6), sharedText(q, 7)));
        }
    }
    {
        Query q(db.handle(),
            "SELECT id, name, sku, category, unit, quantity, low_stock_threshold, unit_price, "
            "cost_price, is_active FROM inventory_items WHERE is_deleted = 0 AND is_active = 1 "
            "ORDER BY name");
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
            QVariantMap map = InventoryItem(std::move(f)).toFirestore().toVariantMap();
            map.insert(QStringLiteral("id"), q.text(0));
            inputs.items.append(std::move(map));
        }
    }
    {
        Query q(db.handle(),
            "SELECT id, name, type, balance FROM cash_accounts WHERE is_deleted = 0 ORDER BY name");
        while (q.next()) {
            CashAccount::Fields f;
            f.id = q.text(0);
            f.name = q.text(1);
            f.type = q.text(2);
            f.balance = q.real(3);
            inputs.accounts.append(CashAccount(std::move(f)));
        }
    }
    {
        Query q(db.handle(),
            "SELECT id, party_name, type, original_amount, paid_amount, due_date, status, "
            "invoice_ref, debt_created_at, is_written_off FROM debts WHERE is_deleted = 0");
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
            inputs.debts.append(Debt(std::move(f)));
        }
    }
    return inputs;
}

} // namespace kivora::bench
