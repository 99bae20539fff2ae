#pragma once

#include "ledger/models/cash_account.h"

#include <QCoro/QCoroTask>

class QWidget;

namespace kivora {

class ProviderContainer;

// The one way an account is deleted: refused with a notice while it holds money, else asked,
// then soft-deleted through the cash repository. True only when it was deleted. The stored
// balance decides, not the caller's copy: a pull may have moved it while the question was open.
QCoro::Task<bool> confirmAndDeleteCashAccount(QWidget* context, ProviderContainer& container, CashAccount account);

} // namespace kivora
