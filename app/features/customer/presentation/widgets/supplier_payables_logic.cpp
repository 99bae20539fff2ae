/*
 * Picks one party's open payables out of all debts, sorts them and turns them into display rows
 * with a total. The debts are filtered and sorted before any row is built, so debts and rows match
 * index by index.
 */
#include "features/customer/presentation/widgets/supplier_payables_logic.h"

#include "features/customer/data/customer_formats.h"

#include <algorithm>

namespace kivora {

// Openness is judged with interest: 100000 paid on an original 100000 with 5000 interest is still
// listed, as 100000 < 105000. Equal due dates keep their input order.
SupplierPayablesLogic::Card SupplierPayablesLogic::card(
    const std::vector<Debt>& debts, const QString& customerId, const QDateTime& now, bool sw)
{
    Card out;
    for (const Debt& d : debts)
        if (d.isPayable() && d.partyId() == customerId && !d.isWrittenOff()
            && d.paidAmount() < d.totalOwedWithInterest(now))
            out.debts.push_back(d);
    // Compared as text: a debt without a due date comes first.
    std::stable_sort(out.debts.begin(), out.debts.end(),
        [](const Debt& a, const Debt& b) { return a.dueDate() < b.dueDate(); });
    for (const Debt& d : out.debts) {
        Row r;
        r.debtId = d.id();
        r.title = d.note().isEmpty() ? (sw ? QStringLiteral("Deni") : QStringLiteral("Payable")) : d.note();
        r.subtitle = (sw ? QStringLiteral("Kimelipwa TZS ") : QStringLiteral("Paid TZS ")) + formatWholeShillings(d.paidAmount())
            + (sw ? QStringLiteral(" kati ya TZS ") : QStringLiteral(" of TZS ")) + formatWholeShillings(d.originalAmount());
        if (!d.dueDate().isEmpty())
            r.subtitle += (sw ? QStringLiteral(" · mwisho ") : QStringLiteral(" · due ")) + d.dueDate();
        r.outstanding = d.outstandingAmount(now);
        r.amountText = QStringLiteral("TZS ") + formatWholeShillings(r.outstanding);
        // Sums the raw amounts, not the formatted texts.
        out.total += r.outstanding;
        out.rows.push_back(std::move(r));
    }
    out.totalText = QStringLiteral("TZS ") + formatWholeShillings(out.total);
    return out;
}

} // namespace kivora
