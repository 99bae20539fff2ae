#pragma once

#include "ledger/payment_method_spec.h"

#include <QWidget>

#include <QCoro/QCoroTask>

class QLabel;
class QLineEdit;
class QPushButton;

namespace kivora {

class BusyButton;
class ProviderContainer;

// Activates a payment method's account with the money counted in it now (and, except for
// cash, an optional phone or account number). Closes with true once stored; a failure keeps
// it open with what was typed.
class ActivateAccountSheet : public QWidget {
    Q_OBJECT
public:
    ActivateAccountSheet(ProviderContainer& container, PaymentMethodSpec spec, QWidget* parent = nullptr);

    // Opens the sheet over `context`; true after a successful activation, false when it was
    // cancelled or dismissed.
    static QCoro::Task<bool> open(QWidget* context, ProviderContainer& container, PaymentMethodSpec spec);

    QCoro::Task<void> submit();
    bool isSaving() const { return saving_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void setSaving(bool saving);

    ProviderContainer& container_;
    PaymentMethodSpec spec_;
    bool saving_ = false;
    bool tourOffered_ = false;
    QLineEdit* amount_;
    QLabel* amountError_;
    QLineEdit* number_ = nullptr;
    QPushButton* cancel_;
    BusyButton* activate_;
};

} // namespace kivora
