#pragma once

#include "features/finance/data/expense_save.h"
#include "features/finance/domain/models/expense_category.h"
#include "features/finance/presentation/screens/add_expense_logic.h"
#include "shared/widgets/kit/customer_picker_field.h"

#include <QDate>
#include <QImage>
#include <QPointer>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class QCheckBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;

namespace kivora {

class PaymentAccountChips;
class ProviderContainer;
class ValidationBanner;

// The form that records a new expense or corrects one: amount, category, date, the account
// paid from, description, who was paid, bought on credit, a receipt photo and recurrence. One
// saver per opening: Save after a failure writes each record once, and success shows only after
// the commit. Closes with {"saved": true, "creditRecorded": ...}.
class AddExpenseScreen : public QWidget {
    Q_OBJECT
public:
    // Uploads a prepared receipt file and gives its address; tests replace it.
    using Uploader = std::function<QCoro::Task<QString>(QString filePath)>;
    static Uploader& uploader();

    AddExpenseScreen(ProviderContainer& container, std::optional<Expense> editing, QWidget* parent = nullptr);
    ~AddExpenseScreen() override;

    // The result map of a save, or none when closed without one.
    static QCoro::Task<std::optional<QVariantMap>> open(
        QWidget* context, ProviderContainer& container, std::optional<Expense> editing);

    QCoro::Task<void> save();
    QCoro::Task<void> pickDate();
    // An edited expense's credit part as booked: on credit, with what was paid now.
    QCoro::Task<void> loadBookedPayment();
    QCoro::Task<void> showReceiptOptions();
    // A picture file chosen by the user: re-encoded into a private copy, or the picker's toast.
    bool usePicture(const QString& path);
    void removeReceipt();
    void selectCategory(const QString& id);
    // The expense-type manager; when it closes, a selected type that went gives way to the
    // first listed one.
    QCoro::Task<void> openCategoryManager();
    void selectPaidTo(const std::optional<PickerCustomer>& customer);
    void setOnCredit(bool on);

    bool isSaving() const { return saving_; }
    const QString& categoryId() const { return categoryId_; }
    const std::optional<QString>& accountId() const { return accountId_; }
    const QString& photoPath() const { return photoPath_; }
    const QString& receiptUrl() const { return receiptUrl_; }
    QString errorText() const { return errorText_; }
    AddExpenseLogic::ErrorField errorField() const { return errorField_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void showValidation(const QString& message, AddExpenseLogic::ErrorField field);
    void clearError(std::initializer_list<AddExpenseLogic::ErrorField> fields);
    void renderCategories();
    void renderCredit();
    void renderReceipt();
    void renderRecurring();
    void setSaving(bool saving);
    QList<ExpenseCategory> categories() const;
    ExpenseCategory selectedCategory() const;
    bool managing_ = false;

    ProviderContainer& container_;
    std::optional<Expense> editing_;
    ExpenseSaver saver_;
    QString categoryId_ = QStringLiteral("other");
    std::optional<QString> accountId_;
    QDate date_;
    QString receiptUrl_;
    QString photoPath_;
    QImage photo_;
    bool recurring_ = false;
    QString recurrenceType_ = QStringLiteral("monthly");
    bool saving_ = false;
    bool uploading_ = false;
    bool onCredit_ = false;
    std::optional<PickerCustomer> paidTo_;
    QString errorText_;
    AddExpenseLogic::ErrorField errorField_ = AddExpenseLogic::ErrorField::general;
    bool tourAsked_ = false;

    QPushButton* close_;
    QLineEdit* amount_;
    ValidationBanner* amountBanner_;
    QWidget* categoryGrid_;
    QGridLayout* categoryLayout_;
    QPushButton* dateButton_;
    PaymentAccountChips* chips_;
    ValidationBanner* paymentBanner_;
    QLineEdit* description_;
    CustomerPickerField* paidToField_;
    ValidationBanner* paidToBanner_;
    QCheckBox* credit_;
    QWidget* creditBody_;
    QLineEdit* paidNow_;
    QLabel* creditIcon_;
    QLabel* creditLine_;
    QPushButton* receiptButton_;
    QCheckBox* recurringBox_;
    QWidget* frequencyRow_;
    QPushButton* monthly_;
    QPushButton* weekly_;
    ValidationBanner* generalBanner_;
    QLabel* total_;
    QPushButton* saveButton_;
};

} // namespace kivora
