/*
 * Audits a database file against the application's bookkeeping rules and reports the first record
 * that breaks one. It opens the file read-only and reads rows through one small wrapper, whose SQL
 * errors travel as exceptions up to checkSales. The main pass first loads queue entries, debts,
 * payments and cash entries into hashes, then tests each sale against them, and finally looks for
 * records without a sale and checks expenses, stock and balances. The order matters: customer
 * balances use sums gathered while the sales were checked.
 */
#include "sale_check.h"

#include "core/utils/ordered_json.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QVariant>

#include <sqlite3.h>

#include <cmath>
#include <optional>

namespace kivora::tools {

using namespace Qt::Literals::StringLiterals;

namespace {

// Half of the last decimal that money() prints. Sums of doubles drift by far less, while a
// difference of 0.01 is still reported.
constexpr double kTolerance = 0.005;

// Owns the SQLite handle and closes it on destruction. A copy would close the same handle again,
// so the checks take it by reference.
class ReadOnly {
public:
    ~ReadOnly() { sqlite3_close_v2(db_); }
    bool open(const QString& path)
    {
        // SQLite can leave a handle even when the open fails; error() reads the reason from it and
        // the destructor closes it.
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
        // Values are bound as text, whatever their type was. Parameters count from 1 in SQLite,
        // hence i + 1.
        for (int i = 0; i < binds.size(); ++i) {
            const QByteArray text = binds[i].toString().toUtf8();
            // SQLITE_TRANSIENT makes SQLite copy the bytes; the byte array is gone at the end of
            // this pass, before the statement is stepped.
            sqlite3_bind_text(st, i + 1, text.constData(), int(text.size()), SQLITE_TRANSIENT);
        }
        QList<QVariantList> out;
        int rc = SQLITE_ROW;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            QVariantList row;
            for (int c = 0; c < sqlite3_column_count(st); ++c) {
                // Keeps numbers as numbers and NULL as an invalid QVariant. Callers rely on that:
                // NULL reads as 0 or as an empty text, and openingOf tests it with isNull.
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
        // The message must be taken before the statement is finalized, since later calls on the
        // connection may replace it. Finalizing comes before the throw so the statement is not
        // leaked.
        const QString failure = rc == SQLITE_DONE ? QString() : error();
        sqlite3_finalize(st);
        if (!failure.isEmpty())
            throw std::runtime_error(failure.toStdString());
        return out;
    }

private:
    sqlite3* db_ = nullptr;
};

// Amounts must be compared through this, not with ==, because sums of decimal fractions are rarely
// exact in a double.
bool near(double a, double b)
{
    return std::abs(a - b) <= kTolerance;
}

QString money(double v)
{
    return QString::number(v, 'f', 2);
}

// Every live expense's paid part has its withdrawals (the entries naming it, less what they
// paid back) and its unpaid part its payable (the debt with its id); a deleted one keeps
// neither.
std::optional<QString> expenseViolation(const ReadOnly& db)
{
    for (const QVariantList& e : db.rows("SELECT id, amount, is_deleted FROM expenses")) {
        const QString id = e[0].toString();
        const double amount = e[1].toDouble();
        // A NULL flag also reads as 0 and so counts as live here.
        const bool live = e[2].toLongLong() == 0;
        double paid = 0;
        const auto entries = db.rows("SELECT type, amount FROM cash_transactions WHERE "
                                     "reference = ? AND is_deleted = 0",
            { id });
        // Deposits are money paid back. A withdrawal of 50 and a deposit of 20 leave 30 paid.
        for (const QVariantList& t : entries)
            paid += t[0].toString() == "deposit"_L1 ? -t[1].toDouble() : t[1].toDouble();
        const auto payable = db.rows("SELECT original_amount, paid_amount FROM debts WHERE id = ? "
                                     "AND type = 'payable' AND is_deleted = 0",
            { id });
        // Deletion may leave entries behind as long as they cancel out: a withdrawal of 50 with a
        // deposit of 50 passes, while a withdrawal alone is reported.
        if (!live) {
            if (!near(paid, 0))
                return u"deleted expense "_s + id + u" still has "_s + money(paid) + u" paid"_s;
            if (!payable.isEmpty())
                return u"deleted expense "_s + id + u" still has its payable"_s;
            continue;
        }
        // Tested before the amounts, so even an expense of 0 needs an entry or a payable.
        if (entries.isEmpty() && payable.isEmpty())
            return u"expense "_s + id + u" has no withdrawal and no payable"_s;
        // No payable means nothing is left unpaid, so the withdrawals must cover the whole amount.
        if (payable.isEmpty()) {
            if (!near(paid, amount))
                return u"expense "_s + id + u" of "_s + money(amount) + u" has "_s + money(paid)
                    + u" withdrawn"_s;
            continue;
        }
        // The payable claims the whole expense, not just the rest. An expense of 100 with 30
        // withdrawn needs a payable of 100 with 30 paid.
        if (!near(payable[0][0].toDouble(), amount))
            return u"payable of expense "_s + id + u" is "_s + money(payable[0][0].toDouble())
                + u", expected "_s + money(amount);
        if (!near(payable[0][1].toDouble(), paid))
            return u"payable of expense "_s + id + u" has "_s + money(payable[0][1].toDouble())
                + u" paid, its withdrawals "_s + money(paid);
    }
    return std::nullopt;
}

// Every item created here: the stock of its create entry plus every stock change queued.
std::optional<QString> stockViolation(const ReadOnly& db)
{
    for (const QVariantList& item : db.rows("SELECT id, quantity FROM inventory_items"
                                            " WHERE is_deleted = 0")) {
        const QString id = item[0].toString();
        const auto created = db.rows("SELECT payload FROM sync_queue WHERE entity_type = "
                                     "'inventory_item' AND entity_id = ? AND operation = 'create'",
            { id });
        if (created.isEmpty())
            continue; // not created here
        // An opening of 10 with queued changes of -3 and +5 makes 12 the expected stock. A payload
        // that does not parse as an object counts as 0.
        const auto opening = OrderedJson::parseObject(created[0][0].toString().toUtf8());
        double expected = opening ? opening->value(u"currentStock"_s).toDouble() : 0.0;
        for (const QVariantList& d : db.rows("SELECT payload FROM sync_queue WHERE entity_type = "
                                             "'inventory_item' AND entity_id = ? AND operation = "
                                             "'quantity_delta'",
                 { id })) {
            const auto delta = OrderedJson::parseObject(d[0].toString().toUtf8());
            expected += delta ? delta->value(u"quantityDelta"_s).toDouble() : 0.0;
        }
        if (!near(item[1].toDouble(), expected))
            return u"stock of "_s + id + u" is "_s + money(item[1].toDouble()) + u", expected "_s
                + money(expected);
    }
    return std::nullopt;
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
            // Expects "sale", the id and the number separated by single spaces; lines with any
            // other shape are skipped.
            const QStringList parts = QString::fromUtf8(log.readLine()).trimmed().split(u' ');
            if (parts.size() != 3 || parts[0] != "sale"_L1)
                continue; // a line cut short by the kill
            // The id must still name a live sale, and the number must match too, so a sale stored
            // under another number is caught.
            const auto found = db.rows(
                "SELECT invoice_number FROM invoices WHERE id = ? AND is_deleted = 0", { parts[1] });
            if (found.isEmpty())
                return u"committed sale "_s + parts[1] + u" is missing"_s;
            if (found[0][0].toString() != parts[2])
                return u"sale "_s + parts[1] + u" has number "_s + found[0][0].toString();
        }
    }

    // Every table is read once; the rules below look rows up by key.
    QSet<QString> queued[4]; // invoice, debt, cash_transaction, debt_payment
    // The positions match those of the sets above and the numbers passed to unqueued: 0 for sales,
    // 1 for debts, 2 for cash entries, 3 for payments. A change in order must be made in all of
    // these places.
    const char* kinds[] = { "invoice", "debt", "cash_transaction", "debt_payment" };
    QHash<QString, QString> createPayload; // "type/id" -> payload of its create entry
    for (const QVariantList& e :
        db.rows("SELECT entity_type, entity_id, operation, payload FROM sync_queue")) {
        const QString type = e[0].toString();
        for (int k = 0; k < 4; ++k)
            if (type == QLatin1String(kinds[k]))
                queued[k].insert(e[1].toString());
        // Keys look like "customer/ID" and are looked up again by openingOf. Only create entries
        // are kept, because they carry the opening balance.
        if (e[2].toString() == "create"_L1)
            createPayload.insert(type + u'/' + e[1].toString(), e[3].toString());
    }
    // A row still pending must have its entry; a synced row's entry may have completed and
    // been removed by the engine.
    const auto unqueued = [&queued](int kind, const QString& id, const QString& syncStatus) {
        // An entry of any operation or status is enough; what matters is that the record is known
        // to the queue.
        return syncStatus != "synced"_L1 && syncStatus != "conflict"_L1 && !queued[kind].contains(id);
    };

    QSet<QString> withLines;
    for (const QVariantList& l : db.rows("SELECT DISTINCT invoice_id FROM invoice_items"))
        withLines.insert(l[0].toString());

    // Filled in two steps: the first members come from the debts query, and the last three sums
    // grow while the payments are read. The order of the members matters, as the initializer below
    // is positional.
    struct DebtRow {
        QString id, party, status, syncStatus;
        double original = 0, paid = 0;
        bool writtenOff = false, receivable = true;
        double payments = 0, returned = 0, unbanked = 0; // live payments; of them by returns, without money
    };
    QHash<QString, DebtRow> debts; // by id
    QMultiHash<QString, QString> debtsOfSale; // invoice_ref -> live debt id
    for (const QVariantList& d : db.rows("SELECT id, invoice_ref, original_amount, paid_amount, "
                                         "party_id, status, is_written_off, type, sync_status "
                                         "FROM debts WHERE is_deleted = 0")) {
        // The columns are picked out of order to fit the struct: party, status and sync status
        // come before the two amounts.
        DebtRow r { d[0].toString(), d[4].toString(), d[5].toString(), d[8].toString(),
            d[2].toDouble(), d[3].toDouble(), d[6].toLongLong() != 0, d[7].toString() != "payable"_L1 };
        // Each live debt is kept by id, but only those naming a sale enter debtsOfSale. The rest
        // are counted later through otherOwed.
        debts.insert(r.id, r);
        if (!d[1].toString().isEmpty())
            debtsOfSale.insert(d[1].toString(), r.id);
    }
    for (const QVariantList& p : db.rows("SELECT debt_id, amount, method, account_id, id, "
                                         "sync_status FROM debt_payments WHERE is_deleted = 0")) {
        // Payments of a debt that is not live are passed over, as there is no row to add them to.
        const auto it = debts.find(p[0].toString());
        if (it == debts.end())
            continue;
        it->payments += p[1].toDouble();
        // Payments of 40 by return, 30 without an account and 30 into an account give payments
        // 100, returned 40 and unbanked 30. The return is tested first, so it is not counted as
        // unbanked as well.
        if (p[2].toString() == "return"_L1)
            it->returned += p[1].toDouble();
        else if (p[3].toString().isEmpty())
            it->unbanked += p[1].toDouble();
        if (unqueued(3, p[4].toString(), p[5].toString()))
            return u"payment "_s + p[4].toString() + u" of receivable "_s + it->id
                + u" has no outbox entry"_s;
    }

    // The live cash entries that share one reference, which can be a sale number, a debt id or a
    // customer id.
    struct Money {
        double in = 0, out = 0;
        int deposits = 0;
    };
    QHash<QString, Money> cashOfReference;
    QHash<QString, double> movedOnAccount;
    QSet<QString> references;
    for (const QVariantList& t : db.rows("SELECT id, type, amount, from_account_id, to_account_id, "
                                         "reference, sync_status FROM cash_transactions "
                                         "WHERE is_deleted = 0")) {
        const QString type = t[1].toString();
        const double amount = t[2].toDouble();
        // Each entry is added up twice: by reference for the sale checks and by account for the
        // balance check at the end.
        Money& m = cashOfReference[t[5].toString()];
        references.insert(t[5].toString());
        if (type == "deposit"_L1) {
            m.in += amount;
            ++m.deposits;
            movedOnAccount[t[4].toString()] += amount;
        } else if (type == "withdrawal"_L1) {
            m.out += amount;
            movedOnAccount[t[3].toString()] -= amount;
        } else if (type == "transfer"_L1) {
            // A transfer moves money between two accounts and leaves their total as it was, so it
            // adds nothing to the sums of its reference.
            movedOnAccount[t[3].toString()] -= amount;
            movedOnAccount[t[4].toString()] += amount;
        }
        if (unqueued(2, t[0].toString(), t[6].toString()))
            return u"cash transaction "_s + t[0].toString() + u" has no outbox entry"_s;
    }

    const auto invoices = db.rows("SELECT id, invoice_number, customer_id, total, amount_paid, "
                                  "returned_amount, status, sync_status, doc_type FROM invoices "
                                  "WHERE is_deleted = 0");
    QSet<QString> saleNumbers;
    QHash<QString, double> owedByCustomer;
    // Needs the debts, their payments and the cash sums complete, which is why those tables are
    // read before this loop.
    for (const QVariantList& inv : invoices) {
        const QString id = inv[0].toString();
        const QString number = inv[1].toString();
        const QString customer = inv[2].toString();
        const double total = inv[3].toDouble();
        const double paid = inv[4].toDouble();
        // What the customer has to pay once returns are taken off, not below 0. A total of 100
        // with 30 returned leaves 70.
        const double due = std::max(total - inv[5].toDouble(), 0.0);
        const QString status = inv[6].toString();
        // Recorded before quotations are skipped, so that a later reference to a quotation's
        // number is not reported as having no sale.
        saleNumbers.insert(number);
        if (inv[8].toString() == "quotation"_L1)
            continue;
        if (!withLines.contains(id))
            return u"sale "_s + id + u" has no lines"_s;
        if (unqueued(0, id, inv[7].toString()))
            return u"sale "_s + id + u" has no outbox entry"_s;
        // With 70 due and 60 paid, a sale marked paid is reported with 10.00 still due.
        if (status == "paid"_L1 && paid < due - kTolerance)
            return u"sale "_s + id + u" is marked paid with "_s + money(due - paid) + u" still due"_s;
        // A sale returned in full has nothing due and would pass the first test with no payment at
        // all, so it is left out here.
        if (paid >= due - kTolerance && due > kTolerance && status == "partial"_L1)
            return u"sale "_s + id + u" is paid in full but still partial"_s;

        const QList<QString> linked = debtsOfSale.values(number);
        const DebtRow* debt = nullptr;
        // Written-off receivables are skipped, so debt stays null when no other is linked. The ids
        // also stand in debts, so the lookup inserts nothing and the pointer stays valid through
        // the checks below.
        for (const QString& d : linked)
            if (!debts[d].writtenOff)
                debt = &debts[d];
        const double owed = due - paid;
        // An open amount owed by a known customer needs exactly one receivable, and a written-off
        // one counts. Cancelled and draft sales are exempt.
        if (!customer.isEmpty() && owed > kTolerance && status != "cancelled"_L1
            && status != "draft"_L1) {
            if (linked.size() != 1)
                return u"sale "_s + id + u" has "_s + QString::number(linked.size()) + u" receivables"_s;
        }
        // For the other sales a receivable is optional, but two would claim the same money twice.
        if (linked.size() > 1)
            return u"sale "_s + id + u" has "_s + QString::number(linked.size()) + u" receivables"_s;
        double unbanked = 0;
        // For a sale of 100 with 60 paid and a return that paid down 20, the receivable must show
        // 100 claimed and 80 paid, and its payments must add up to 80.
        if (debt) {
            // One truth: the receivable claims the sale's total and was paid what the sale was
            // paid, plus what returns paid down; its payments add up to its paid amount.
            if (!near(debt->original, total) || debt->party != customer
                || !near(debt->paid, paid + debt->returned))
                return u"receivable of sale "_s + id + u" does not match it"_s;
            if (!near(debt->payments, debt->paid))
                return u"receivable of sale "_s + id + u" has payments of "_s + money(debt->payments)
                    + u" for "_s + money(debt->paid) + u" paid"_s;
            if (unqueued(1, debt->id, debt->syncStatus))
                return u"receivable of sale "_s + id + u" has no outbox entry"_s;
            // Gathers what the customer still owes on sales for the balance check further down.
            // The rest is held at 0 or more, so an overpaid receivable does not reduce the others.
            if (!customer.isEmpty() && debt->status != "paid"_L1)
                owedByCustomer[customer] += std::max(debt->original - debt->paid, 0.0);
            unbanked = debt->unbanked;
        }
        // The money: what the sale was paid came into the accounts once, as deposits on the
        // sale's number or its receivable, less what a customer payment or a settlement took
        // without money of its own.
        Money m = cashOfReference.value(number);
        // Deposits may name the sale or its receivable, so both are added. m is a copy, which
        // leaves the shared sums unchanged.
        if (debt) {
            const Money viaDebt = cashOfReference.value(debt->id);
            m.in += viaDebt.in;
            m.deposits += viaDebt.deposits;
        }
        // More deposits than the sale was paid means that money was entered twice. With 100 paid
        // and 30 of it unbanked, deposits from 70 to 100 pass this test and the next.
        if (m.in > paid + kTolerance)
            return u"sale "_s + id + u" has "_s + QString::number(m.deposits) + u" deposits of "_s
                + money(m.in) + u" for "_s + money(paid) + u" paid"_s;
        if (m.in < paid - unbanked - kTolerance)
            return u"sale "_s + id + u" has "_s + QString::number(m.deposits) + u" deposits of "_s
                + money(m.in) + u" for "_s + money(paid) + u" paid"_s;
    }

    // Nothing without its sale.
    QSet<QString> deletedNumbers;
    // Numbers of deleted sales are collected too, because receivables and cash entries that name
    // them are accepted below.
    for (const QVariantList& d : db.rows("SELECT invoice_number FROM invoices WHERE is_deleted = 1"))
        deletedNumbers.insert(d[0].toString());
    for (auto it = debtsOfSale.constBegin(); it != debtsOfSale.constEnd(); ++it)
        if (!saleNumbers.contains(it.key()) && !deletedNumbers.contains(it.key()))
            return u"receivable "_s + it.value() + u" has no sale"_s;
    // A deposit naming a sale number names a sale (a deleted one keeps its met deposits).
    for (const QString& reference : references)
        if ((reference.startsWith("INV-"_L1) || reference.startsWith("QUO-"_L1))
            && !saleNumbers.contains(reference) && !deletedNumbers.contains(reference))
            return u"cash transaction of "_s + reference + u" has no sale"_s;
    // The join ignores is_deleted, so lines of a deleted sale still have their sale. One row is
    // enough, since only the first violation is reported.
    for (const QVariantList& l : db.rows(
             "SELECT l.id FROM invoice_items l LEFT JOIN invoices i ON i.id = l.invoice_id "
             "WHERE i.id IS NULL LIMIT 1"))
        return u"line "_s + l[0].toString() + u" has no sale"_s;

    // Come after the sale rules, so when several things are wrong the sale's problem is the one
    // reported.
    if (const auto found = expenseViolation(db))
        return found;
    if (const auto found = stockViolation(db))
        return found;

    // Balances, where the queue still holds the record's create entry (its opening): a
    // customer owes what their receivables still claim (less credit a payment of theirs left);
    // an account holds its opening plus the money moved on it.
    // The opening balance: the create entry's, else 0 for a record the cloud never answered
    // for (its whole history is here); none when the queue can no longer prove it.
    const auto openingOf = [&createPayload](const QString& key, const QVariant& serverTime)
        -> std::optional<double> {
        // The create entry decides even when the server has already answered for the record. A
        // payload that does not parse gives an opening of 0.
        const auto created = createPayload.constFind(key);
        if (created != createPayload.constEnd()) {
            const auto opening = OrderedJson::parseObject(created->toUtf8());
            return opening ? opening->value(u"balance"_s).toDouble() : 0.0;
        }
        if (serverTime.isNull())
            return 0.0;
        return std::nullopt;
    };
    QHash<QString, double> otherOwed; // receivables of no live sale
    QSet<QString> ofSales;
    // Marks the receivables that belong to a live sale, so their rest is not counted a second time
    // in otherOwed.
    for (auto it = debtsOfSale.constBegin(); it != debtsOfSale.constEnd(); ++it)
        if (saleNumbers.contains(it.key()))
            ofSales.insert(it.value());
    // Skips payables, written-off debts, paid ones and those without a party, none of which is
    // part of a customer's balance.
    for (const DebtRow& d : debts)
        if (d.receivable && !d.writtenOff && d.status != "paid"_L1 && !d.party.isEmpty()
            && !ofSales.contains(d.id))
            otherOwed[d.party] += std::max(d.original - d.paid, 0.0);
    for (const QVariantList& c :
        db.rows("SELECT id, balance, server_updated_at FROM customers WHERE is_deleted = 0")) {
        const QString id = c[0].toString();
        const auto opening = openingOf(u"customer/"_s + id, c[2]);
        // Without a provable opening the expected balance is unknown, so the customer is passed
        // over rather than reported.
        if (!opening)
            continue;
        // An opening of 50, a sale's receivable of 100 with 40 paid and another debt with 20 left
        // give 50 + 60 + 20 = 130.
        const double expected = *opening
            + owedByCustomer.value(id) + otherOwed.value(id);
        const double balance = c[1].toDouble();
        // A balance below the expected one is accepted when a live cash entry names the customer,
        // since such a payment can leave credit. A balance above it is still reported.
        const bool credit = balance < expected && cashOfReference.contains(id);
        if (!near(balance, expected) && !credit)
            return u"balance of customer "_s + id + u" is "_s + money(balance) + u", expected "_s
                + money(expected);
    }
    for (const QVariantList& a :
        db.rows("SELECT id, balance, server_updated_at FROM cash_accounts WHERE is_deleted = 0")) {
        const QString id = a[0].toString();
        const auto opening = openingOf(u"cash_account/"_s + id, a[2]);
        if (!opening)
            continue;
        // An opening of 500 with a deposit of 100 and a withdrawal of 30 must show 570. Transfers
        // count on both of their accounts.
        const double expected = *opening
            + movedOnAccount.value(id);
        if (!near(a[1].toDouble(), expected))
            return u"balance of account "_s + id + u" is "_s + money(a[1].toDouble())
                + u", expected "_s + money(expected);
    }
    return std::nullopt;
}

} // namespace

// Returns 0 only after printing "ok". A violation is the command's answer and goes to the output
// stream, while a missing or unopenable file is reported on the error stream; both return 1.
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
        // An SQL error during the checks, such as a missing table, takes the place of the verdict,
        // so it goes to the output stream as well.
        out << "cannot read " << path << ": " << QString::fromUtf8(e.what()) << Qt::endl;
        return 1;
    }
    out << "ok" << Qt::endl;
    return 0;
}

} // namespace kivora::tools
