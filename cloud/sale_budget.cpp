/*
 * Keeps the changes a commit makes to the pools in memory and merges them into the sale_budgets
 * table in save(). A draw sees the stored amount plus the pending change, so what a commit adds
 * can be spent in that same commit. Commit-only pools are spent first and are not written to the
 * table. prepare() has to create the table before stored() or save() uses it.
 */
#include "sale_budget.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <algorithm>

namespace kivora::cloud {

namespace {

// Amounts are money and quantities with at most cents: a rounding below this is no difference.
constexpr double kSlack = 0.005;

} // namespace

SaleBudget::SaleBudget(SQLite::Database& db)
    : db_(db)
{
}

void SaleBudget::prepare(SQLite::Database& db)
{
    db.exec("CREATE TABLE IF NOT EXISTS sale_budgets(key TEXT PRIMARY KEY, "
            "remaining REAL NOT NULL) WITHOUT ROWID");
}

QString SaleBudget::keyOf(const QString& business, const QString& uid, const QString& pool)
{
    return business + QLatin1Char('\n') + uid + QLatin1Char('\n') + pool;
}

double SaleBudget::stored(const QString& key) const
{
    SQLite::Statement st(db_, "SELECT remaining FROM sale_budgets WHERE key = ?");
    st.bind(1, key.toStdString());
    return st.executeStep() ? st.getColumn(0).getDouble() : 0.0;
}

void SaleBudget::add(const QString& business, const QString& uid, const QString& pool, double amount)
{
    if (amount > 0)
        delta_[keyOf(business, uid, pool)] += amount;
}

void SaleBudget::addForCommit(
    const QString& business, const QString& uid, const QString& pool, double amount)
{
    if (amount > 0)
        commitOnly_[keyOf(business, uid, pool)] += amount;
}

bool SaleBudget::draw(const QString& business, const QString& uid, const QString& pool, double amount)
{
    // Negated so that NaN is refused along with negative amounts.
    if (!(amount >= 0))
        return false;
    const QString key = keyOf(business, uid, pool);
    double& own = commitOnly_[key];
    const double fromCommit = std::min(own, amount);
    const double rest = amount - fromCommit;
    // With 3 in the commit's own pool, 4 stored and a pending change of -1, drawing 6 takes 3 from
    // the commit and needs 3 more: 4 - 1 covers it, and the change becomes -4. The check comes
    // before either pool is touched, so a refusal takes nothing.
    if (rest > kSlack && stored(key) + delta_.value(key) + kSlack < rest)
        return false;
    own -= fromCommit;
    if (rest > 0)
        delta_[key] -= rest;
    return true;
}

bool SaleBudget::scanned(const QString& business, const QString& uid)
{
    const QString key = business + QLatin1Char('\n') + uid;
    if (scanned_.contains(key))
        return true;
    // The first question also marks the pair, so a caller that gets false has to add the sales
    // then: the next call answers true.
    scanned_.insert(key);
    return false;
}

void SaleBudget::save()
{
    for (auto it = delta_.cbegin(); it != delta_.cend(); ++it) {
        if (it.value() == 0)
            continue;
        // draw() lets a pool be overdrawn by up to the slack, so the sum can fall just below zero.
        const double left = std::max(0.0, stored(it.key()) + it.value());
        // A spent pool needs no row, since stored() reads a missing one as 0.
        if (left <= kSlack) {
            SQLite::Statement st(db_, "DELETE FROM sale_budgets WHERE key = ?");
            st.bind(1, it.key().toStdString());
            st.exec();
            continue;
        }
        SQLite::Statement st(
            db_, "INSERT OR REPLACE INTO sale_budgets(key, remaining) VALUES(?, ?)");
        st.bind(1, it.key().toStdString());
        st.bind(2, left);
        st.exec();
    }
    // Already merged into the table: kept, these changes would count twice at another save.
    delta_.clear();
}

} // namespace kivora::cloud
