#pragma once

#include "features/customer/domain/models/customer.h"
#include "ledger/models/debt.h"

#include <QVariant>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace kivora {

class LinksClient;
class ProviderContainer;

// The debt screens a customer's sheets open. Debts stand above customers, so their screens are
// put in here at start-up (config/screen_links.cpp) instead of being included.
struct CustomerDebtLinks {
    // The detail of one debt over `context`.
    std::function<QCoro::Task<std::optional<QVariant>>(
        QWidget* context, ProviderContainer&, Debt, std::shared_ptr<LinksClient>)>
        openDebt;
    // The pay-debt sheet over `context`; true when a payment was recorded.
    std::function<QCoro::Task<bool>(
        QWidget* context, ProviderContainer&, Customer, double outstanding, std::shared_ptr<LinksClient>)>
        payDebt;

    static CustomerDebtLinks& installed();
};

} // namespace kivora
