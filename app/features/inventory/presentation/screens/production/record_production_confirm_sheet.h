#pragma once

#include "features/inventory/data/production_run.h"

#include <QWidget>

#include <optional>

class QLabel;

namespace kivora {

class PaymentAccountChips;
class ProviderContainer;

// What one batch takes and gives, the cost with the account that pays it, and a warning when
// materials are short (it never blocks). Closes with the chosen account ("" when nothing is
// paid), none when cancelled.
class RecordProductionConfirmSheet : public QWidget {
    Q_OBJECT
public:
    RecordProductionConfirmSheet(ProviderContainer& container, ProductionPlan plan, QWidget* parent = nullptr);
    static QCoro::Task<std::optional<QString>> confirm(QWidget* context, ProviderContainer& container, ProductionPlan plan);
    void setAccountError(const QString& message);

private:
    ProductionPlan plan_;
    std::optional<QString> accountId_;
    PaymentAccountChips* chips_ = nullptr;
    QLabel* error_ = nullptr;
};

} // namespace kivora
