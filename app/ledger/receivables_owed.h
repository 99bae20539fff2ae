#pragma once

#include "ledger/models/debt.h"

#include <QHash>
#include <QHashFunctions>
#include <QList>
#include <QString>

#include <cstddef>
#include <vector>

namespace kivora {

// What customers owe, one rule for every figure that shows it: each confirmed sale's unpaid
// remainder, and besides those the open receivable debts that are no owing sale's own (added
// by hand, or kept after their sale was settled another way).
struct ReceivablesOwed {
    // What is left of a debt of either kind: original less paid, never below 0; 0 once it is
    // paid or written off.
    static double openOf(const Debt& debt);
    // What a receivable debt is owed besides the sales: its open amount unless it carries the
    // number of a sale whose remainder is counted already (`ofACountedSale`); a debt without a
    // reference is no sale's. 0 for a payable.
    static double besides(const Debt& debt, bool ofACountedSale);
};

// Which receivable debts are a still-owing sale's own, by the sale's number in their reference:
// those are counted with the sale, the others besides it. The sales are seen one by one, in the
// caller's own pass over them; the debts are far fewer, so only their references are kept.
class OwingSaleRefs {
public:
    explicit OwingSaleRefs(const QList<Debt>& debts);
    // A sale numbered `number` with `owed` still owed. `numberHash`, where the caller keeps
    // hashOf(number) (0: not kept), rules out most numbers before their characters are read.
    void see(const QString& number, double owed, std::size_t numberHash = 0);
    // What `debt` is owed besides the sales seen, as ReceivablesOwed::besides counts it.
    double besides(const Debt& debt) const;

    static std::size_t hashOf(const QString& number) { return qHash(number) | 1; }

private:
    QHash<QString, bool> refs_; // a receivable's reference: whether an owing sale carries it
    std::vector<std::size_t> hashes_; // of the references, as hashOf, sorted
};

} // namespace kivora
