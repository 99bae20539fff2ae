#pragma once

#include "features/customer/domain/models/customer.h"

#include <QPointer>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <memory>

class QVBoxLayout;

namespace kivora {

class LinksClient;
class ProviderContainer;

// The quick view of one customer: who they are, their tags, the balance position against open
// payables, call / WhatsApp / message, and contact details that copy on a tap. It follows the
// customer list by id, so a change saved meanwhile shows at once; a customer gone from the list
// stays as last seen.
class CustomerInfoSheet : public QWidget {
    Q_OBJECT
public:
    CustomerInfoSheet(ProviderContainer& container, Customer customer, bool maySeeBalances,
        bool mayManage, std::shared_ptr<LinksClient> links = {}, QWidget* parent = nullptr);

    static QCoro::Task<void> open(QWidget* context, ProviderContainer& container, Customer customer,
        bool maySeeBalances, bool mayManage, std::shared_ptr<LinksClient> links = {});

    const Customer& current() const { return current_; }

private:
    void rebuild();
    QCoro::Task<void> launch(QUrl url);
    void copy(const QString& label, const QString& value);
    void openFullProfile();

    ProviderContainer& container_;
    Customer current_;
    bool maySeeBalances_;
    bool mayManage_;
    std::shared_ptr<LinksClient> links_;
    QVBoxLayout* column_;
};

} // namespace kivora
