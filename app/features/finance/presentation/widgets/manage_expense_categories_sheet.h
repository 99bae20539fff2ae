#pragma once

#include "features/finance/domain/models/expense_category.h"

#include <QList>
#include <QWidget>

#include <QCoro/QCoroTask>

class QLineEdit;
class QVBoxLayout;

namespace kivora {

class BusyButton;
class ProviderContainer;

// Shapes the current business's expense types: adds a custom type, hides a built-in or
// deletes a custom one, and brings the built-ins back. Writes go to the cloud only; the list
// shown follows the category provider, so a change shows once the cloud reports it.
class ManageExpenseCategoriesSheet : public QWidget {
    Q_OBJECT
public:
    explicit ManageExpenseCategoriesSheet(ProviderContainer& container, QWidget* parent = nullptr);

    // Opens the sheet over `context` and returns when it closes.
    static QCoro::Task<void> open(QWidget* context, ProviderContainer& container);

    QCoro::Task<void> add();
    QCoro::Task<void> remove(ExpenseCategory category);
    QCoro::Task<void> restoreDefaults();

    bool isBusy() const { return busy_; }
    const QList<ExpenseCategory>& shown() const { return shown_; }

private:
    void renderRows();
    void setBusy(bool busy);
    void showMessage(const QString& text);

    ProviderContainer& container_;
    QList<ExpenseCategory> shown_;
    QWidget* rows_;
    QVBoxLayout* rowsLayout_;
    QLineEdit* name_;
    BusyButton* addButton_;
    bool busy_ = false;
};

} // namespace kivora
