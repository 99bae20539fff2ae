#pragma once

#include <QHash>
#include <QSet>
#include <QString>

namespace SQLite {
class Database;
}

namespace kivora::cloud {

// What a member's own sales let them move without the rights over money and stock: each sale
// adds to its seller's pools (the sold quantity of each product, what it leaves a customer
// owing, one receivable and what was paid, by invoice number), and each move the sale makes
// takes from them, in the sale's own commit or in a later one (a till that pushes its sale's
// entries one by one). Pools are per business and member, kept in the server's database.
// Some pools last only for one commit (what a commit's own deposits and payments bring).
class SaleBudget {
public:
    explicit SaleBudget(SQLite::Database& db);
    static void prepare(SQLite::Database& db);

    // `business` is the business document's full name.
    void add(const QString& business, const QString& uid, const QString& pool, double amount);
    void addForCommit(
        const QString& business, const QString& uid, const QString& pool, double amount);
    // Takes `amount` from the pool (the commit's own first); false, taking nothing, when the
    // pools do not hold that much.
    bool draw(const QString& business, const QString& uid, const QString& pool, double amount);
    // Whether the commit's sales of this member were already added.
    bool scanned(const QString& business, const QString& uid);
    // Writes what the commit added and took; inside the commit's transaction.
    void save();

private:
    static QString keyOf(const QString& business, const QString& uid, const QString& pool);
    double stored(const QString& key) const;

    SQLite::Database& db_;
    QHash<QString, double> delta_; // by key, against the stored pool
    QHash<QString, double> commitOnly_;
    QSet<QString> scanned_;
};

} // namespace kivora::cloud
