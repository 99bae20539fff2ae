#pragma once

#include "core/state/providers.h"
#include "features/debt/data/ledger_context.h"
#include "features/debt/data/sync_debt_repository.h"

#include <memory>
#include <vector>

namespace kivora {

// The debt writer of the current business; rebuilt with the database, business and offline
// policy. Debt writes start no sync.
extern const Provider<std::shared_ptr<SyncDebtRepository>> debtRepositoryProvider;
// The business's live debts by due date; one empty list without a business.
extern const StreamProvider<std::vector<Debt>> debtListProvider;
// Open receivables, most overdue first; open payables, least overdue first.
extern const Provider<std::vector<Debt>> receivablesProvider;
extern const Provider<std::vector<Debt>> payablesProvider;
// What they still owe, interest included.
extern const Provider<double> totalReceivablesProvider;
extern const Provider<double> totalPayablesProvider;
// A debt's live payments, newest first.
extern const Family<QString, StreamProvider<std::vector<DebtPayment>>> debtPaymentsProvider;
// What the customer and debt operations are given: the two repositories, the rights, the
// signed-in uid, the audit logger and the payment-document writer.
extern const Provider<LedgerContext> ledgerContextProvider;

// The open debts of one type in the order of their list.
std::vector<Debt> openDebtsOfType(
    const std::vector<Debt>& debts, const QString& type, const QDateTime& now);

} // namespace kivora
