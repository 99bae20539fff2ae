#pragma once

#include "features/finance/presentation/widgets/cash_dialogs_logic.h"
#include "ledger/models/cash_account.h"

#include <QList>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <optional>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace kivora {

class BusyButton;
class ProviderContainer;

// Records one deposit, withdrawal or transfer by hand. Opened from the cash flow page without
// an account, or from an account's page with it as the starting account. Closes with true once
// stored; field errors and failures keep it open with what was typed.
class AddTransactionDialog : public QWidget {
    Q_OBJECT
public:
    AddTransactionDialog(ProviderContainer& container, std::optional<CashAccount> start, QWidget* parent = nullptr);
    static QCoro::Task<bool> open(QWidget* context, ProviderContainer& container, std::optional<CashAccount> start);

    void setType(const QString& type);
    void setCategory(const QString& category);
    QCoro::Task<void> submit();
    QCoro::Task<void> pickDate();
    const AddTransactionLogic::State& state() const { return state_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refreshPickers();
    void setSaving(bool saving);
    // The field messages for what is typed now, in the current language; true when none.
    bool showErrors();
    QDate today() const;

    ProviderContainer& container_;
    AddTransactionLogic::State state_;
    std::vector<CashAccount> accounts_;
    bool saving_ = false;
    bool checked_ = false; // a save was tried: the messages follow the language
    bool tourOffered_ = false;
    QList<QPushButton*> typeTabs_;
    QLineEdit* amount_;
    QLabel* amountError_;
    QWidget* fromBox_;
    QLabel* fromCaption_;
    QComboBox* from_;
    QLabel* fromError_;
    QWidget* toBox_;
    QLabel* toCaption_;
    QComboBox* to_;
    QLabel* toError_;
    QLineEdit* description_;
    QLabel* descriptionError_;
    QLineEdit* date_;
    QLabel* dateError_;
    QWidget* categoryBox_;
    QList<QPushButton*> categoryButtons_;
    QLineEdit* reference_;
    QPushButton* cancel_;
    BusyButton* save_;
};

} // namespace kivora
