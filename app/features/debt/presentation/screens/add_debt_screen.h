#pragma once

#include "features/customer/domain/models/customer.h"
#include "features/debt/data/debt_operations.h"
#include "features/debt/presentation/screens/add_debt_logic.h"

#include <QDateTime>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;

namespace kivora {

class CustomerPickerField;
class ProviderContainer;
struct PickerCustomer;

// The sheet that records a new receivable or payable, or edits one, with optional interest.
// One save per opening: a failure keeps everything typed and Save again writes once.
class AddDebtScreen : public QWidget {
    Q_OBJECT
public:
    AddDebtScreen(ProviderContainer& container, bool presetReceivable, std::optional<Debt> edited,
        QWidget* parent = nullptr);

    // Opens the sheet; true after a save.
    static QCoro::Task<bool> open(QWidget* context, ProviderContainer& container, bool presetReceivable,
        std::optional<Debt> edited);

    QCoro::Task<void> save();
    QCoro::Task<void> pickDueDate();
    QCoro::Task<void> pickLoanDate();
    void setReceivable(bool receivable);
    void selectCustomer(const std::optional<PickerCustomer>& customer);
    const AddDebtLogic::Form& form() const { return form_; }
    bool isSaving() const { return saving_; }
    double preview() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void buildInterest();
    void refresh(); // captions, labels, preview and button after any change
    void maybeContinueTourToSave();

    ProviderContainer& container_;
    std::optional<Debt> edited_;
    QDateTime now_;
    AddDebtLogic::Form form_;
    std::optional<Customer> picked_;
    DebtSaveOperation op_;
    bool saving_ = false;
    bool tourAsked_ = false;

    QLabel* title_;
    QLabel* subtitle_;
    QPushButton* receivableToggle_ = nullptr;
    QPushButton* payableToggle_ = nullptr;
    QLabel* amountCaption_;
    QLineEdit* amount_;
    QLabel* amountError_;
    QLabel* partyCaption_;
    CustomerPickerField* picker_;
    QLabel* partyError_;
    QPushButton* dueDate_;
    QLineEdit* reference_;
    QLabel* noteLabel_;
    QPlainTextEdit* note_;
    QCheckBox* interestSwitch_;
    QWidget* interestBody_;
    QLineEdit* rate_;
    QLabel* rateSuffix_;
    QLabel* rateError_;
    QList<QPushButton*> periodButtons_;
    QList<QPushButton*> typeButtons_;
    QLabel* explanation_;
    QPushButton* loanDate_;
    QWidget* previewRow_;
    QLabel* previewValue_;
    QPushButton* saveButton_;
};

} // namespace kivora
