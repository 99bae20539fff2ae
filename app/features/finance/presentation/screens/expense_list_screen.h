#pragma once

#include "features/finance/domain/models/expense.h"
#include "features/finance/domain/models/expense_category.h"
#include "features/finance/presentation/screens/expense_list_logic.h"
#include "shared/routing/routed_screen.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <optional>
#include <vector>

class QLabel;
class QListView;
class QStackedWidget;
class QToolButton;

namespace kivora {

class CategoryPillModel;
class EmptyState;
class ExpenseListModel;
class HeaderStatsPill;
class ProviderContainer;
class ResponsiveCardList;
class SmartSkeleton;

// The expenses section at "/expenses": one month of the current business's expenses with the
// month's spending, entries and receipts, a category filter, and delete. It follows the local
// expenses by itself.
class ExpenseListScreen : public QWidget, public RoutedScreen {
    Q_OBJECT
public:
    explicit ExpenseListScreen(ProviderContainer& container, QWidget* parent = nullptr);

    void prevMonth();
    void nextMonth();
    // None clears the filter; the id of the selected pill clears it too.
    void tapCategory(const std::optional<QString>& id);
    QCoro::Task<void> deleteExpense(QString id);
    // The detail sheet of a listed expense; its result is not used.
    QCoro::Task<void> openDetail(QString id);
    // The add screen, or the edit screen of a listed expense; a credit save shows the payables
    // toast.
    QCoro::Task<void> openAdd(std::optional<QString> id = std::nullopt);
    // The expense-type manager; a filter whose type it removed is cleared when it closes.
    QCoro::Task<void> openCategoryManager();

    const std::optional<QString>& filter() const { return filter_; }
    ExpenseListModel* model() const { return model_; }
    CategoryPillModel* pillModel() const { return pills_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void render();
    void afterSave(const std::optional<QVariantMap>& result);
    QList<ExpenseCategory> listedCategories() const;

    ProviderContainer& container_;
    SmartSkeleton* skeleton_;
    HeaderStatsPill* stats_;
    QLabel* monthLabel_;
    QToolButton* prev_;
    QToolButton* next_;
    QListView* pillView_;
    CategoryPillModel* pills_;
    QStackedWidget* body_;
    ResponsiveCardList* list_;
    ExpenseListModel* model_;
    QWidget* emptySlot_;
    QPointer<EmptyState> empty_;
    QString emptyKey_;
    std::optional<QString> filter_;
    bool loaded_ = false;
    // What the figures and rows were last made from: a month delivered again unchanged (its
    // window and its list both tell) is not counted and listed twice.
    std::optional<std::vector<Expense>> renderedMonth_;
    std::optional<QString> renderedFilter_;
    ExpenseListLogic::Stats renderedStats_;
    bool deleting_ = false;
    bool managing_ = false;
    bool tourAsked_ = false;
};

} // namespace kivora
