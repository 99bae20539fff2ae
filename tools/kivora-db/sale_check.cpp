#include "sale_check.h"

#include "core/utils/ordered_json.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QVariant>

#include <sqlite3.h>

#include <cmath>
#include <optional>

namespace kivora::tools {

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr double kTolerance = 0.005;

class ReadOnly {
public:
    ~ReadOnly() { sqlite3_close_v2(db_); }
    bool open(const QString& path)
    {
        return sqlite3_open_v2(path.toUtf8().constData(), &db_, SQLITE_OPEN_READONLY, nullptr)
            == SQLITE_OK;
    }
    QString error() const { return QString::fromUtf8(sqlite3_errmsg(db_)); }

    // Every row of the query as its column values; throws on an SQL error.
    QList<QVariantList> rows(const char* sql, const QVariantList& binds = {}) const
    {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db_, sql, -1, &st, nullptr) != SQLITE_OK)
            throw std::runtime_error(error().toStdString());
        for (int i = 0; i < binds.size(); ++i) {
            const QByteArray text = binds[i].toString().toUtf8();
            sqlite3_bind_text(st, i + 1, text.constData(), int(text.size()), SQLITE_TRANSIENT);
        }
        QList<QVariantList> out;
        int rc = SQLITE_ROW;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            QVariantList row;
            for (int c = 0; c < sqlite3_column_count(st); ++c) {
                switch (sqlite3_column_type(st, c)) {
                case SQLITE_INTEGER:
                    row.append(qlonglong(sqlite3_column_int64(st, c)));
                    break;
                case SQLITE_FLOAT:
                    row.append(sqlite3_column_double(st, c));
                    break;
                case SQLITE_NULL:
                    row.append(QVariant());
                    break;
                default:
                    row.append(QString::fromUtf8(
                        reinterpret_cast<const char*>(sqlite3_column_text(st, c))));
                }
            }
            out.append(row);
        }
        const QString failure = rc == SQLITE_DONE ? QString() : error();
        sqlite3_finalize(st);
        if (!failure.isEmpty())
            throw std::runtime_error(failure.toStdString());
        return out;
    }

private:
    sqlite3* db_ = nullptr;
};

bool near(double a, double b)
{
    return std::abs(a - b) <= kTolerance;
}

QString money(double v)
{
    return QString::number(v, 'f', 2);
}

// The first violation, or none.
std::optional<QString> violation(const ReadOnly& db, const QString& committedLog)
{
    // Sales the load reported as committed.
    if (!committedLog.isEmpty()) {
        QFile log(committedLog);
        if (!log.open(QIODevice::ReadOnly | QIODevice::Text))
            return u"cannot read "_s + committedLog;
        while (!log.atEnd()) {
            const QStringList parts = QString::fromUtf8(log.readLine()).trimmed().split(u' ');
            if (parts.size() != 3 || parts[0] != "sale"_L1)
                continue; // a line cut short by the kill
            const auto found = db.rows(
                "SELECT invoice_number FROM invoices WHERE id = ? AND is_deleted = 0", { parts[1] });
            if (found.isEmpty())
                return u"committed sale "_s + parts[1] + u" is missing"_s;
            if (found[0][0].toString() != parts[2])
                return u"sale "_s + parts[1] + u" has number "_s + found[0][0].toString();
        }
    }

    const auto invoices = db.rows("SELECT id, invoice_number, customer_id, total, amount_paid, "
                                  "payment_account_id, business_id FROM invoices WHERE is_deleted = 0");
    QHash<QString, QString> saleOfNumber;
    QHash<QString, double> owedByCustomer;
    QHash<QString, double> paidIntoAccount;
    for (const QVariantList& inv : invoices) {
        const QString id = inv[0].toString();
        const QString number = inv[1].toString();
        const QString customer = inv[2].toString();
        const double total = inv[3].toDouble();
        const double paid = inv[4].toDouble();
        const QString account = inv[5].toString();
        saleOfNumber.insert(number, id);
        if (db.rows("SELECT 1 FROM invoice_items WHERE invoice_id = ?", { id }).isEmpty())
            return u"sale "_s + id + u" has no lines"_s;
        if (db.rows("SELECT 1 FROM sync_queue WHERE entity_type = 'invoice' AND entity_id = ?",
                  { id })
                .isEmpty())
            return u"sale "_s + id + u" has no outbox entry"_s;
        const double owed = total - paid;
        const auto debts = db.rows(
            "SELECT id, original_amount, paid_amount, party_id FROM debts WHERE invoice_ref = ?",
            { number });
        if (!customer.isEmpty() && owed > kTolerance) {
            owedByCustomer[customer] += owed;
            if (debts.size() != 1)
                return u"sale "_s + id + u" has "_s + QString::number(debts.size())
                    + u" receivables"_s;
            if (!near(debts[0][1].toDouble(), total) || !near(debts[0][2].toDouble(), paid)
                || debts[0][3].toString() != customer)
                return u"receivable of sale "_s + id + u" does not match it"_s;
            if (db.rows("SELECT 1 FROM sync_queue WHERE entity_type = 'debt' AND entity_id = ?",
                      { debts[0][0] })
                    .isEmpty())
                return u"receivable of sale "_s + id + u" has no outbox entry"_s;
        } else if (!debts.isEmpty()) {
            return u"sale "_s + id + u" owes nothing but has a receivable"_s;
        }
        const auto deposits = db.rows("SELECT id, amount, to_account_id FROM cash_transactions "
                                      "WHERE reference = ? AND type = 'deposit'",
            { number });
        if (paid > kTolerance) {
            paidIntoAccount[account] += paid;
            if (deposits.size() != 1)
                return u"sale "_s + id + u" has "_s + QString::number(deposits.size())
                    + u" deposits"_s;
            if (!near(deposits[0][1].toDouble(), paid) || deposits[0][2].toString() != account)
                return u"deposit of sale "_s + id + u" does not match it"_s;
            if (db.rows("SELECT 1 FROM sync_queue WHERE entity_type = 'cash_transaction' "
                        "AND entity_id = ?",
                      { deposits[0][0] })
                    .isEmpty())
                return u"deposit of sale "_s + id + u" has no outbox entry"_s;
        } else if (!deposits.isEmpty()) {
            return u"sale "_s + id + u" took no money but has a deposit"_s;
        }
    }

    // Nothing without its sale.
    for (const QVariantList& d : db.rows("SELECT id, invoice_ref FROM debts"))
        if (!saleOfNumber.contains(d[1].toString()))
            return u"receivable "_s + d[0].toString() + u" has no sale"_s;
    for (const QVariantList& t : db.rows("SELECT id, reference FROM cash_transactions"))
        if (!saleOfNumber.contains(t[1].toString()))
            return u"cash transaction "_s + t[0].toString() + u" has no sale"_s;
    for (const QVariantList& l : db.rows(
             "SELECT l.id FROM invoice_items l LEFT JOIN invoices i ON i.id = l.invoice_id "
             "WHERE i.id IS NULL"))
        return u"line "_s + l[0].toString() + u" has no sale"_s;

    // Stock: the opening stock of the item's create entry less every sold line.
    for (const QVariantList& item : db.rows("SELECT id, quantity FROM inventory_items"
                                            " WHERE is_deleted = 0")) {
        const QString id = item[0].toString();
        const auto created = db.rows("SELECT payload FROM sync_queue WHERE entity_type = "
                                     "'inventory_item' AND entity_id = ? AND operation = 'create'",
            { id });
        if (created.isEmpty())
            continue; // not seeded here
        const auto opening = OrderedJson::parseObject(created[0][0].toString().toUtf8());
        const double start = opening ? opening->value(u"currentStock"_s).toDouble() : 0.0;
        const auto sold = db.rows(
            "SELECT COALESCE(SUM(l.quantity), 0), COUNT(*) FROM invoice_items l JOIN invoices i "
            "ON i.id = l.invoice_id WHERE i.is_deleted = 0 AND l.product_id = ?",
            { id });
        const double soldQuantity = sold[0][0].toDouble();
        if (!near(item[1].toDouble(), start - soldQuantity))
            return u"stock of "_s + id + u" is "_s + money(item[1].toDouble()) + u", expected "_s
                + money(start - soldQuantity);
        const auto deltas = db.rows("SELECT COUNT(*) FROM sync_queue WHERE entity_type = "
                                    "'inventory_item' AND entity_id = ? AND operation = "
                                    "'quantity_delta'",
            { id });
        if (deltas[0][0].toLongLong() != sold[0][1].toLongLong())
            return u"stock of "_s + id + u" has "_s + deltas[0][0].toString()
                + u" outbox changes for "_s + sold[0][1].toString() + u" sold lines"_s;
    }

    // Balances: the opening (0 for the seeded records) plus their sales.
    for (const QVariantList& c : db.rows("SELECT id, balance FROM customers"))
        if (!near(c[1].toDouble(), owedByCustomer.value(c[0].toString())))
            return u"balance of customer "_s + c[0].toString() + u" is "_s + money(c[1].toDouble())
                + u", expected "_s + money(owedByCustomer.value(c[0].toString()));
    for (const QVariantList& a : db.rows("SELECT id, balance FROM cash_accounts"))
        if (!near(a[1].toDouble(), paidIntoAccount.value(a[0].toString())))
            return u"balance of account "_s + a[0].toString() + u" is "_s + money(a[1].toDouble())
                + u", expected "_s + money(paidIntoAccount.value(a[0].toString()));
    return std::nullopt;
}

} // namespace

int checkSales(const QString& path, const QString& committedLog, QTextStream& out, QTextStream& err)
{
    if (!QFileInfo(path).isFile()) {
        err << "No such file: " << path << Qt::endl;
        return 1;
    }
    ReadOnly db;
    if (!db.open(path)) {
        err << "Cannot open " << path << ": " << db.error() << Qt::endl;
        return 1;
    }
    try {
        if (const auto found = violation(db, committedLog)) {
            out << *found << Qt::endl;
            return 1;
        }
    } catch (const std::exception& e) {
        out << "cannot read " << path << ": " << QString::fromUtf8(e.what()) << Qt::endl;
        return 1;
    }
    out << "ok" << Qt::endl;
    return 0;
}

} // namespace kivora::tools
