#pragma once

#include "features/debt/data/debt_operations.h"

#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace kivora {

class PaymentAccountChips;
class ProviderContainer;
class ValidationBanner;

// Records one payment on one debt from a chosen account: a deposit for a receivable, a
// withdrawal for a payable. One payment per opening: a failure keeps the inputs and a second
// press records once.
class RecordPaymentSheet : public QWidget {
    Q_OBJECT
public:
    RecordPaymentSheet(ProviderContainer& container, Debt debt, std::function<void()> onSaved,
        QWidget* parent = nullptr);

    // True after a payment was recorded.
    static QCoro::Task<bool> open(QWidget* context, ProviderContainer& container, Debt debt,
        std::function<void()> onSaved);

    QCoro::Task<void> save();
    bool isSaving() const { return saving_; }
    double remaining() const;
    PaymentAccountChips* chips() const { return chips_; }

private:
    void setSaving(bool saving);
    void selectAccount(const QString& id, const QString& name);

    ProviderContainer& container_;
    Debt debt_;
    std::function<void()> onSaved_;
    DebtPaymentOperation op_;
    bool saving_ = false;
    std::optional<QString> accountId_;
    QString accountName_;

    QLabel* remainingLabel_;
    QLineEdit* amount_;
    QLabel* amountError_;
    PaymentAccountChips* chips_;
    ValidationBanner* accountBanner_;
    QLineEdit* note_;
    ValidationBanner* saveBanner_;
    QPushButton* confirm_;
};

} // namespace kivora
