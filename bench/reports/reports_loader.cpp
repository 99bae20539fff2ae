/*
 * Reads invoices and their lines out of a SQLite file and turns them into sale maps. loadSaleMaps
 * first gathers the lines into a hash keyed by invoice id, then walks the invoices and moves each
 * one's lines into its record, which avoids a query per sale. Two small classes tie the database
 * handle and the statement to a scope, and a statement has to be gone before its connection
 * closes.
 */
#include "reports_loader.h"

#include "features/inventory/domain/models/inventory_item.h"
#include "ledger/documents/sale_map.h"
#include "ledger/models/cash_account.h"
#include "ledger/models/debt.h"
#include "ledger/models/invoice.h"
#include "ledger/models/invoice_item.h"

#include <QDateTime>
#include <QHash>

#include <sqlite3.h>

#include <algorithm>
#include <optional>
#include <vector>
#include <stdexcept>

namespace kivora::bench {

namespace {

// Owns one prepared statement. Column indexes count from 0 in SELECT order, and a column may be
// read only after next() has returned true.
class Query {
public:
    Query(sqlite3* db, const char* sql)
    {
        // A failed prepare leaves stmt_ null, so throwing here leaks no statement although the
        // destructor will not run.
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
        // A NULL column yields a null pointer and a length of 0, which becomes a null QString.
        return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt_, i)),
            sqlite3_column_bytes(stmt_, i));
    }
    double real(int i) const { return sqlite3_column_double(stmt_, i); }
    qint64 integer(int i) const { return sqlite3_column_int64(stmt_, i); }
private:
    sqlite3_stmt* stmt_ = nullptr;
};

class Connection {
public:
    explicit Connection(const QString& path)
    {
        if (sqlite3_open_v2(path.toUtf8().constData(), &db_, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr)
            != SQLITE_OK) {
            // SQLite usually hands back a handle even when opening fails, and a throwing
            // constructor skips the destructor, so it is closed here.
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
            // The line's id is the product's id, not a key of the invoice_items row.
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
        // take() removes the lines from the hash and gives an empty list for an invoice without
        // any. It reads f.id, so it must come before f is moved.
        f.items = lines.take(f.id);
        sales.append(SaleMap::fromInvoice(Invoice(std::move(f))).toVariantMap());
    }
    return sales;
}

} // namespace kivora::bench
