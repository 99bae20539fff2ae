#include "ledger/receivables_owed.h"

namespace kivora {

double ReceivablesOwed::openOf(const Debt& debt)
{
    if (debt.isWrittenOff() || debt.status() == DebtStatus::paid || debt.status() == DebtStatus::writtenOff)
        return 0.0;
    const double open = debt.originalAmount() - debt.paidAmount();
    return open > 0.0 ? open : 0.0;
}

double ReceivablesOwed::besides(const Debt& debt, bool ofACountedSale)
{
    if (!debt.isReceivable() || (ofACountedSale && !debt.invoiceRef().isEmpty()))
        return 0.0;
    return openOf(debt);
}

} // namespace kivora
