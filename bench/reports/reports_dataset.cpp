/*
 * Generates the business data that the report benchmarks read and translates it into a plain-text
 * journal for the ledger command. writeDataset fills a new SQLite file with items, accounts,
 * sales, expenses and debts, drawn from one seeded random generator in a fixed order. writeJournal
 * later reads that file back and writes double-entry transactions, so it must run second. Both use
 * small owning wrappers around a SQLite connection and a prepared statement, which throw when
 * opening, preparing or inserting fails.
 */
#include "reports_dataset.h"

#include <QFile>
#include <QHash>
#include <QTextStream>

#include <sqlite3.h>

#include <cmath>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace kivora::bench {

namespace {

// Owns one connection and closes it at the end of its scope. Copying is ruled out because two
// owners would close the same handle twice.
class Db {
public:
    explicit Db(const QString& path)
    {
        if (sqlite3_open(path.toUtf8().constData(), &db_) != SQLITE_OK) {
            throw std::runtime_error("cannot open " + path.toStdString());
        }
    }
    // SQLite does not close a connection with live statements, so each Statement has to be gone
    // first. The functions below keep them in inner blocks for that reason.
    ~Db() { sqlite3_close(db_); }
    Db(const Db&) = delete;
    Db& operator=(const Db&) = delete;

    // Runs a text that may hold several statements, as kSchema does, and stops at the first one
    // that fails.
    void exec(const char* sql)
    {
        char* error = nullptr;
        if (sqlite3_exec(db_, sql, nullptr, nullptr, &error) != SQLITE_OK) {
            const std::string message = error ? error : "sqlite error";
            sqlite3_free(error);
            throw std::runtime_error(message);
        }
    }
    sqlite3* handle() const { return db_; }

private:
    sqlite3* db_ = nullptr;
};

// Owns one prepared statement, used either for repeated inserts through the binders and run, or
// for reading rows through next and the column methods. It must not outlive its connection.
class Statement {
public:
    Statement(sqlite3* db, const char* sql)
    {
        if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK) {
            throw std::runtime_error(sqlite3_errmsg(db));
        }
    }
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // The binders return the statement so that a row can be written as one chain. Parameter
    // numbers start at 1. SQLite copies the text at once, which the callers rely on, since they
    // mostly pass temporaries such as the result of numbered.
    Statement& text(int i, const std::string& value)
    {
        sqlite3_bind_text(stmt_, i, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Statement& real(int i, double value)
    {
        sqlite3_bind_double(stmt_, i, value);
        return *this;
    }
    Statement& integer(int i, qint64 value)
    {
        sqlite3_bind_int64(stmt_, i, value);
        return *this;
    }
    Statement& null(int i)
    {
        sqlite3_bind_null(stmt_, i);
        return *this;
    }
    // For statements that return no rows. Resetting allows the next row to be bound but keeps the
    // old values, so a parameter that is not bound again would repeat the previous row's value.
    void run()
    {
        if (sqlite3_step(stmt_) != SQLITE_DONE) {
            throw std::runtime_error(sqlite3_errmsg(sqlite3_db_handle(stmt_)));
        }
        sqlite3_reset(stmt_);
    }
    // Moves to the next result row. The column methods may be used only after it has returned
    // true.
    bool next() { return sqlite3_step(stmt_) == SQLITE_ROW; }
    // Result columns count from 0, unlike parameters. The text is copied because SQLite's pointer
    // is valid only until the next step, and NULL becomes an empty string.
    std::string columnText(int i) const
    {
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, i));
        return p ? std::string(p, sqlite3_column_bytes(stmt_, i)) : std::string();
    }
    double columnReal(int i) const { return sqlite3_column_double(stmt_, i); }
    qint64 columnInt(int i) const { return sqlite3_column_int64(stmt_, i); }

private:
    sqlite3_stmt* stmt_ = nullptr;
};

// The drops start with invoice_items because it refers to invoices. The benchmark program copies
// seven of these tables into the application's database by the column names found here, so a
// column added here must exist there too.
const char* const kSchema = R"sql(
DROP TABLE IF EXISTS invoice_items;
DROP TABLE IF EXISTS invoices;
DROP TABLE IF EXISTS expenses;
DROP TABLE IF EXISTS inventory_items;
DROP TABLE IF EXISTS cash_accounts;
DROP TABLE IF EXISTS debts;
DROP TABLE IF EXISTS cash_transactions;
CREATE TABLE invoices (id TEXT NOT NULL PRIMARY KEY, business_id TEXT NOT NULL,
  customer_id TEXT NOT NULL, customer_name TEXT NOT NULL, customer_phone TEXT NOT NULL DEFAULT '',
  invoice_number TEXT NOT NULL, date TEXT NOT NULL, due_date TEXT NOT NULL,
  status TEXT NOT NULL DEFAULT 'pending', doc_type TEXT NOT NULL DEFAULT 'invoice',
  subtotal REAL NOT NULL, discount_amount REAL NOT NULL DEFAULT 0.0, tax REAL NOT NULL,
  total REAL NOT NULL, amount_paid REAL NOT NULL DEFAULT 0.0, payment_method TEXT NOT NULL DEFAULT '',
  payment_account_id TEXT NOT NULL DEFAULT '', note TEXT NOT NULL DEFAULT '',
  created_by TEXT NOT NULL DEFAULT '', has_return INTEGER NOT NULL DEFAULT 0,
  returned_amount REAL NOT NULL DEFAULT 0.0, credit_note_number TEXT NOT NULL DEFAULT '',
  created_at INTEGER NOT NULL, updated_at INTEGER NOT NULL, server_updated_at INTEGER,
  sync_status TEXT NOT NULL DEFAULT 'pending_create', local_version INTEGER NOT NULL DEFAULT 1,
  is_deleted INTEGER NOT NULL DEFAULT 0);
CREATE TABLE invoice_items (id TEXT NOT NULL PRIMARY KEY,
  invoice_id TEXT NOT NULL REFERENCES invoices (id) ON DELETE CASCADE, name TEXT NOT NULL,
  description TEXT NOT NULL DEFAULT '', quantity REAL NOT NULL, unit_price REAL NOT NULL,
  total REAL NOT NULL, product_id TEXT NOT NULL DEFAULT '', unit_cost REAL);
CREATE TABLE cash_transactions (id TEXT NOT NULL PRIMARY KEY, business_id TEXT NOT NULL,
  type TEXT NOT NULL, amount REAL NOT NULL, from_account_id TEXT NOT NULL DEFAULT '',
  to_account_id TEXT NOT NULL DEFAULT '', description TEXT NOT NULL DEFAULT '',
  date TEXT NOT NULL, reference TEXT NOT NULL DEFAULT '',
  activity_category TEXT NOT NULL DEFAULT 'operating', created_by TEXT NOT NULL DEFAULT '',
  created_at INTEGER NOT NULL, updated_at INTEGER NOT NULL, server_updated_at INTEGER,
  sync_status TEXT NOT NULL DEFAULT 'pending_create', is_deleted INTEGER NOT NULL DEFAULT 0);
CREATE INDEX idx_invoice_items_invoice_id ON invoice_items (invoice_id);
CREATE TABLE expenses (id TEXT NOT NULL PRIMARY KEY, business_id TEXT NOT NULL,
  category TEXT NOT NULL, amount REAL NOT NULL, date TEXT NOT NULL, note TEXT NOT NULL DEFAULT '',
  recipient TEXT NOT NULL DEFAULT '', is_recurring INTEGER NOT NULL DEFAULT 0,
  payment_method TEXT NOT NULL DEFAULT 'cash', payment_account_id TEXT NOT NULL DEFAULT '',
  status TEXT NOT NULL DEFAULT 'approved', created_by TEXT NOT NULL DEFAULT '',
  created_at INTEGER NOT NULL, updated_at INTEGER NOT NULL,
  is_deleted INTEGER NOT NULL DEFAULT 0);
CREATE TABLE inventory_items (id TEXT NOT NULL PRIMARY KEY, business_id TEXT NOT NULL,
  name TEXT NOT NULL, sku TEXT NOT NULL DEFAULT '', category TEXT NOT NULL DEFAULT '',
  unit TEXT NOT NULL DEFAULT 'pcs', quantity REAL NOT NULL DEFAULT 0.0,
  low_stock_threshold REAL NOT NULL DEFAULT 0.0, unit_price REAL NOT NULL DEFAULT 0.0,
  cost_price REAL NOT NULL DEFAULT 0.0, is_active INTEGER NOT NULL DEFAULT 1,
  metadata TEXT NOT NULL DEFAULT '{}', created_at INTEGER NOT NULL, updated_at INTEGER NOT NULL,
  is_deleted INTEGER NOT NULL DEFAULT 0);
CREATE TABLE cash_accounts (id TEXT NOT NULL PRIMARY KEY, business_id TEXT NOT NULL,
  name TEXT NOT NULL, type TEXT NOT NULL, balance REAL NOT NULL DEFAULT 0.0,
  created_at INTEGER NOT NULL, updated_at INTEGER NOT NULL, is_deleted INTEGER NOT NULL DEFAULT 0);
CREATE TABLE debts (id TEXT NOT NULL PRIMARY KEY, business_id TEXT NOT NULL,
  party_name TEXT NOT NULL, type TEXT NOT NULL, original_amount REAL NOT NULL,
  paid_amount REAL NOT NULL DEFAULT 0.0, due_date TEXT NOT NULL, status TEXT NOT NULL,
  invoice_ref TEXT NOT NULL DEFAULT '', debt_created_at TEXT NOT NULL DEFAULT '',
  is_written_off INTEGER NOT NULL DEFAULT 0, created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL, is_deleted INTEGER NOT NULL DEFAULT 0);
CREATE INDEX idx_invoices_business_status ON invoices (business_id, status);
CREATE INDEX idx_invoices_business_date ON invoices (business_id, date);
CREATE INDEX idx_invoices_customer ON invoices (business_id, customer_id);
CREATE INDEX idx_expenses_business_date ON expenses (business_id, date);
CREATE INDEX idx_inventory_business ON inventory_items (business_id);
CREATE INDEX idx_debts_business ON debts (business_id);
CREATE INDEX idx_cash_accounts_business ON cash_accounts (business_id);
)sql";

// This array and the next two belong together by index: entry 1 is pm_mpesa, M-Pesa and mpesa. The
// account loop and the draws with pick(4) rely on there being four entries.
const char* const kAccounts[] = { "pm_cash", "pm_mpesa", "pm_bank", "pm_card" };
const char* const kAccountNames[] = { "Cash", "M-Pesa", "Bank", "Card" };
const char* const kMethods[] = { "cash", "mpesa", "bank", "card" };
// Expenses draw from these with pick(8) and recognise taxes by its position 7, so the order and
// the length both matter.
const char* const kCategories[]
    = { "rent", "utilities", "salaries", "transport", "marketing", "supplies", "other", "taxes" };
// Items go through these in turn with i % 8.
const char* const kItemCategories[]
    = { "Drinks", "Food", "Household", "Stationery", "Hardware", "Clothing", "Beauty", "Phones" };

// Writes local time without an offset, for example 2025-03-04T09:05:00. Text in this form sorts by
// time, and its first ten characters are the date, which writeJournal cuts out.
std::string isoLocal(const QDateTime& dt)
{
    return dt.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")).toStdString();
}

// Pads the number with zeros, so numbered("sale-", 42, 6) gives sale-000042. A number longer than
// the width is kept whole, not cut.
std::string numbered(const char* prefix, qint64 n, int width)
{
    return prefix + QStringLiteral("%1").arg(n, width, 10, QLatin1Char('0')).toStdString();
}

} // namespace

// Replaces the file at the given path with a new dataset whose dates all lie before now, apart
// from due dates. Items must be written before sales, because the sale lines take their names,
// prices and costs from them.
void writeDataset(const QString& databasePath, const DatasetSize& size, const QDateTime& now)
{
    QFile::remove(databasePath);
    Db db(databasePath);
    // Without synchronous writes the file could be damaged by a power cut, which matters little
    // for data that can be generated again. The journal mode has to be set before the transaction
    // begins.
    db.exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=OFF;");
    db.exec(kSchema);
    // One transaction covers all inserts; a commit for each row would make the set-up far slower.
    // If something throws, closing the connection rolls everything back.
    db.exec("BEGIN");
    // The fixed seed repeats the same draws on each run with the same standard library. Every
    // value depends on the draws before it, so adding, removing or moving a single call to uniform
    // or pick changes all later rows.
    std::mt19937_64 rng(20261218);
    auto uniform = [&rng](double lo, double hi) {
        return std::uniform_real_distribution<double>(lo, hi)(rng);
    };
    // Gives a whole number from 0 to n - 1, so n must be at least 1.
    auto pick = [&rng](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
    const qint64 nowMs = now.toMSecsSinceEpoch();
    // Three years of 365 days, 94,608,000,000 ms. This is beyond a 32-bit int, so the product
    // starts with a qint64.
    const qint64 spanMs = qint64(3) * 365 * 86'400'000;

    struct Item {
        std::string id;
        std::string name;
        double price;
        double cost;
    };
    // Kept in memory so that sale lines can use an item's data without querying for it.
    std::vector<Item> items;
    {
        Statement insert(db.handle(),
            "INSERT INTO inventory_items (id, business_id, name, sku, category, unit, quantity, "
            "low_stock_threshold, unit_price, cost_price, is_active, created_at, updated_at) "
            "VALUES (?, 'biz', ?, ?, ?, 'pcs', ?, 5, ?, ?, ?, ?, ?)");
        for (int i = 0; i < size.items; ++i) {
            // Rounds to a multiple of 50: 1,234 / 50 is 24.68, which rounds to 25 and gives 1,250.
            const double price = std::round(uniform(500, 200'000) / 50) * 50;
            // A few items were entered without a cost price.
            const double cost = i % 25 == 0 ? 0.0 : std::round(price * uniform(0.55, 0.85));
            Item item { numbered("item-", i, 4), numbered("Product ", i, 3), price, cost };
            // The numbers count placeholders, not columns, since 'biz', 'pcs' and the threshold 5
            // are written into the statement. Every fortieth item, starting with number 39, is
            // inactive but can still appear in sales.
            insert.text(1, item.id)
                .text(2, item.name)
                .text(3, numbered("SKU", i, 5))
                .text(4, kItemCategories[i % 8])
                .real(5, std::floor(uniform(0, 400)))
                .real(6, price)
                .real(7, cost)
                .integer(8, i % 40 == 39 ? 0 : 1)
                .integer(9, nowMs)
                .integer(10, nowMs)
                .run();
            items.push_back(std::move(item));
        }
    }
    {
        Statement insert(db.handle(),
            "INSERT INTO cash_accounts (id, business_id, name, type, balance, created_at, "
            "updated_at) VALUES (?, 'biz', ?, ?, ?, ?, ?)");
        // The balances drawn here, between 1 and 50 million, become the opening balances of the
        // journal.
        for (int i = 0; i < 4; ++i) {
            insert.text(1, kAccounts[i])
                .text(2, kAccountNames[i])
                .text(3, kMethods[i])
                .real(4, std::round(uniform(1e6, 5e7)))
                .integer(5, nowMs)
                .integer(6, nowMs)
                .run();
        }
    }
    {
        Statement sale(db.handle(),
            "INSERT INTO invoices (id, business_id, customer_id, customer_name, invoice_number, "
            "date, due_date, status, doc_type, subtotal, tax, total, amount_paid, payment_method, "
            "payment_account_id, has_return, returned_amount, created_at, updated_at) VALUES "
            "(?, 'biz', ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        Statement line(db.handle(),
            "INSERT INTO invoice_items (id, invoice_id, name, quantity, unit_price, total, "
            "product_id, unit_cost) VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
        // The money of each sale and expense in the cash ledger, as the write paths book it.
        Statement money(db.handle(),
            "INSERT INTO cash_transactions (id, business_id, type, amount, from_account_id, "
            "to_account_id, description, date, reference, created_at, updated_at) VALUES "
            "(?, 'biz', ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        qint64 moveNo = 0;
        qint64 lineNo = 0;
        for (int i = 0; i < size.sales; ++i) {
            const std::string id = numbered("sale-", i, 6);
            // Spreads the sales evenly over the three years up to now, so their numbers do not
            // follow their dates.
            const qint64 atMs = nowMs - static_cast<qint64>(uniform(0, 1) * spanMs);
            const QDateTime at = QDateTime::fromMSecsSinceEpoch(atMs);
            const int lines = 1 + pick(5);
            double subtotal = 0;
            for (int l = 0; l < lines; ++l) {
                // Needs at least one item, or the draw has no valid range.
                const Item& item = items[pick(static_cast<int>(items.size()))];
                const double qty = 1 + pick(10);
                const double lineTotal = qty * item.price;
                subtotal += lineTotal;
                // lineNo is raised here, before the test below uses it. The first line has the id
                // line-0000000 and is tested as 1, so line-0000004 is the first without a cost.
                // That NULL has to be bound explicitly, as the previous line's cost would
                // otherwise remain.
                line.text(1, numbered("line-", lineNo++, 7))
                    .text(2, id)
                    .text(3, item.name)
                    .real(4, qty)
                    .real(5, item.price)
                    .real(6, lineTotal)
                    .text(7, item.id);
                // Lines written before unit costs were kept have none.
                if (lineNo % 5 == 0)
                    line.null(8);
                else
                    line.real(8, item.cost);
                line.run();
            }
            // About seven sales in ten carry 18 percent tax, rounded to whole units. A subtotal of
            // 10,000 gives 1,800 tax and a total of 11,800.
            const double tax = pick(10) < 7 ? std::round(subtotal * 0.18) : 0.0;
            const double total = subtotal + tax;
            const int roll = pick(100);
            // The limits are cumulative: 80 percent paid, 7 partial, 8 pending, 2 cancelled and 3
            // draft. A roll of 84 is partial.
            const char* status = roll < 80 ? "paid"
                : roll < 87                ? "partial"
                : roll < 95                ? "pending"
                : roll < 97                ? "cancelled"
                                           : "draft";
            // About one document in fifty. It is stored as pending with nothing paid, whatever
            // status was drawn, and books no cash.
            const bool quotation = pick(50) == 0;
            // A partial sale has 20 to 80 percent of its total paid. The other statuses except
            // paid have received nothing.
            const double paid = std::string(status) == "paid" ? total
                : std::string(status) == "partial"          ? std::round(total * uniform(0.2, 0.8))
                                                            : 0.0;
            // The second draw happens only for paid sales because of the short circuit, so returns
            // occur on about one percent of those. The amount returned is a quarter of the total.
            const bool hasReturn = std::string(status) == "paid" && pick(100) == 0;
            const int method = pick(4);
            const int customer = pick(2'000);
            sale.text(1, id)
                .text(2, numbered("cust-", customer, 4))
                .text(3, numbered("Customer ", customer, 4))
                .text(4, numbered(quotation ? "QUO-" : "INV-", i, 6))
                .text(5, isoLocal(at))
                .text(6, isoLocal(at.addDays(30)))
                .text(7, quotation ? "pending" : status)
                .text(8, quotation ? "quotation" : "invoice")
                .real(9, subtotal)
                .real(10, tax)
                .real(11, total)
                .real(12, quotation ? 0.0 : paid)
                .text(13, kMethods[method])
                .text(14, kAccounts[method])
                .integer(15, hasReturn ? 1 : 0)
                .real(16, hasReturn ? std::round(total * 0.25) : 0.0)
                .integer(17, atMs)
                .integer(18, atMs)
                .run();
            // Only money received makes a cash movement. It goes to the account stored on the sale
            // and carries just the date, while the invoice keeps date and time.
            if (!quotation && paid > 0) {
                const std::string number = numbered("INV-", i, 6);
                money.text(1, numbered("move-", moveNo++, 7))
                    .text(2, "deposit")
                    .real(3, paid)
                    .text(4, "")
                    .text(5, kAccounts[method])
                    .text(6, "Sale " + number)
                    .text(7, at.date().toString(Qt::ISODate).toStdString())
                    .text(8, number)
                    .integer(9, atMs)
                    .integer(10, atMs)
                    .run();
            }
        }
    }
    {
        Statement insert(db.handle(),
            "INSERT INTO expenses (id, business_id, category, amount, date, note, recipient, "
            "payment_method, payment_account_id, status, created_at, updated_at) VALUES "
            "(?, 'biz', ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        Statement money(db.handle(),
            "INSERT INTO cash_transactions (id, business_id, type, amount, from_account_id, "
            "to_account_id, description, date, created_at, updated_at) VALUES "
            "(?, 'biz', 'withdrawal', ?, ?, '', ?, ?, ?, ?)");
        for (int i = 0; i < size.expenses; ++i) {
            const qint64 atMs = nowMs - static_cast<qint64>(uniform(0, 1) * spanMs);
            const int category = pick(8);
            const int method = pick(4);
            const int roll = pick(100);
            const double amount = std::round(uniform(1'000, 2'000'000) / 100) * 100;
            // The status further down uses the same roll, so a withdrawal is written for approved
            // expenses only. Rolls 95 to 97 are pending, 98 and 99 rejected.
            if (roll < 95) {
                money.text(1, numbered("out-", i, 6))
                    .real(2, amount)
                    .text(3, kAccounts[method])
                    .text(4, kCategories[category])
                    .text(5, QDateTime::fromMSecsSinceEpoch(atMs).date().toString(Qt::ISODate).toStdString())
                    .integer(6, atMs)
                    .integer(7, atMs)
                    .run();
            }
            // The note mentions VAT for every expense in taxes and for every ninth of the others.
            // The rest get an empty note.
            insert.text(1, numbered("exp-", i, 6))
                .text(2, kCategories[category])
                .real(3, amount)
                .text(4, QDateTime::fromMSecsSinceEpoch(atMs).date().toString(Qt::ISODate)
                             .toStdString())
                .text(5, category == 7 ? "Paid VAT" : (i % 9 == 0 ? "Stock incl. VAT" : ""))
                .text(6, numbered("Vendor ", pick(300), 3))
                .text(7, kMethods[method])
                .text(8, kAccounts[method])
                .text(9, roll < 95 ? "approved" : roll < 98 ? "pending" : "rejected")
                .integer(10, atMs)
                .integer(11, atMs)
                .run();
        }
    }
    {
        Statement insert(db.handle(),
            "INSERT INTO debts (id, business_id, party_name, type, original_amount, paid_amount, "
            "due_date, status, invoice_ref, debt_created_at, created_at, updated_at) VALUES "
            "(?, 'biz', ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        for (int i = 0; i < size.payableDebts; ++i) {
            // Debts fall within the last 365 days, a third of the span. With 45 days added below,
            // due dates run from about 320 days ago to 45 days ahead, so there are both overdue
            // and open ones.
            const qint64 atMs = nowMs - static_cast<qint64>(uniform(0, 1) * spanMs / 3);
            const QDateTime at = QDateTime::fromMSecsSinceEpoch(atMs);
            const double original = std::round(uniform(10'000, 5'000'000) / 100) * 100;
            // A quarter of the debts are paid in full, the rest up to 60 percent. Every fifth is a
            // receivable, although the count is called payableDebts.
            const bool settled = pick(4) == 0;
            insert.text(1, numbered("debt-", i, 5))
                .text(2, numbered("Supplier ", pick(80), 2))
                .text(3, i % 5 == 0 ? "receivable" : "payable")
                .real(4, original)
                .real(5, settled ? original : std::round(original * uniform(0, 0.6)))
                .text(6, at.addDays(45).date().toString(Qt::ISODate).toStdString())
                .text(7, settled ? "paid" : "current")
                .text(8, numbered("BILL-", i, 5))
                .text(9, isoLocal(at))
                .integer(10, atMs)
                .integer(11, atMs)
                .run();
        }
    }
    db.exec("COMMIT");
}

} // namespace kivora::bench

namespace kivora::bench {

namespace {

// Formats with two decimals and never with an exponent, which large amounts could otherwise get.
// Negative amounts carry the sign after the currency, as in TZS -1500.00.
QString money(double amount)
{
    return QStringLiteral("TZS ") + QString::number(amount, 'f', 2);
}

} // namespace

// Reads the finished dataset and overwrites the journal. The amounts in each transaction add up to
// zero, either because they are written that way or because one line is left without an amount.
void writeJournal(const QString& databasePath, const QString& journalPath)
{
    Db db(databasePath);
    QFile file(journalPath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
        throw std::runtime_error("cannot write " + journalPath.toStdString());
    }
    // Declared after the file, so it is destroyed first and writes out its buffer while the file
    // is still open.
    QTextStream out(&file);
    // Filled while the opening balances are written and used by both blocks that follow, so the
    // accounts have to be read first.
    QHash<QString, QString> accountNames;
    {
        Statement accounts(db.handle(), "SELECT id, name, balance FROM cash_accounts ORDER BY id");
        out << "2020-01-01 * Opening balances\n";
        while (accounts.next()) {
            const QString name = QString::fromStdString(accounts.columnText(1));
            accountNames.insert(QString::fromStdString(accounts.columnText(0)), name);
            out << "    Assets:Cash:" << name << "    " << money(accounts.columnReal(2)) << '\n';
        }
        // With no amount given, ledger assigns this account whatever balances the transaction,
        // here the negative sum of all opening balances.
        out << "    Equity:Opening Balances\n\n";
    }
    {
        // Quotations, drafts and cancelled invoices are left out, as they are not booked as sales.
        Statement sales(db.handle(),
            "SELECT invoice_number, customer_name, substr(date, 1, 10), subtotal, tax, total, "
            "amount_paid, payment_account_id, returned_amount FROM invoices "
            "WHERE doc_type = 'invoice' AND status NOT IN ('draft', 'cancelled') ORDER BY date");
        while (sales.next()) {
            const QString account = QStringLiteral("Assets:Cash:")
                + accountNames.value(QString::fromStdString(sales.columnText(7)));
            const double subtotal = sales.columnReal(3);
            const double tax = sales.columnReal(4);
            const double total = sales.columnReal(5);
            const double paid = sales.columnReal(6);
            const double returned = sales.columnReal(8);
            out << QString::fromStdString(sales.columnText(2)) << " * "
                << QString::fromStdString(sales.columnText(0)) << ' '
                << QString::fromStdString(sales.columnText(1)) << '\n';
            // The parts cancel out because total is subtotal plus tax. For a paid sale of 10,000
            // plus 1,800 tax with 2,950 returned, cash gets 8,850 and returns 2,950, against
            // -10,000 income and -1,800 VAT. The tests only skip lines that would be zero.
            if (paid > 0) {
                out << "    " << account << "    " << money(paid - returned) << '\n';
            }
            if (total - paid > 0) {
                out << "    Assets:Receivables    " << money(total - paid) << '\n';
            }
            if (returned > 0) {
                out << "    Income:Sales Returns    " << money(returned) << '\n';
            }
            // Income and the VAT owed are credits, which a ledger journal writes as negative
            // amounts.
            out << "    Income:Sales    " << money(-subtotal) << '\n';
            if (tax > 0) {
                out << "    Liabilities:VAT    " << money(-tax) << '\n';
            }
            out << '\n';
        }
    }
    {
        Statement expenses(db.handle(),
            "SELECT date, category, recipient, amount, payment_account_id FROM expenses "
            "WHERE status <> 'rejected' ORDER BY date");
        while (expenses.next()) {
            const QString category = QString::fromStdString(expenses.columnText(1));
            // Tax payments reduce the VAT liability that the sales build up instead of counting as
            // a cost. The word must match the entry in kCategories.
            QString target = category == u"taxes" ? QStringLiteral("Liabilities:VAT")
                                                  : QStringLiteral("Expenses:") + category;
            // The cash line has no amount, so ledger takes the expense out of that account by
            // itself.
            out << QString::fromStdString(expenses.columnText(0)) << " * "
                << QString::fromStdString(expenses.columnText(2)) << '\n'
                << "    " << target << "    " << money(expenses.columnReal(3)) << '\n'
                << "    Assets:Cash:"
                << accountNames.value(QString::fromStdString(expenses.columnText(4))) << "\n\n";
        }
    }
}

} // namespace kivora::bench
