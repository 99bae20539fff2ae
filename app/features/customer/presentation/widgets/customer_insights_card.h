#pragma once

#include "features/customer/presentation/widgets/customer_insights_logic.h"

#include <QWidget>

class QVBoxLayout;

namespace kivora {

class ProviderContainer;

// A few sentences on how the customer buys and pays, from their invoices; no space while they
// load, fail or give nothing to say.
class CustomerInsightsCard : public QWidget {
    Q_OBJECT
public:
    CustomerInsightsCard(ProviderContainer& container, QString customerId, QWidget* parent = nullptr);
    const QList<CustomerInsights::Sentence>& sentences() const { return sentences_; }
    void reload();

private:
    ProviderContainer& container_;
    QString customerId_;
    QList<CustomerInsights::Sentence> sentences_;
    QVBoxLayout* rows_;
};

} // namespace kivora
