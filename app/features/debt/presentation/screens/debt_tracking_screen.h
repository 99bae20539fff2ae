#pragma once

#include "features/debt/presentation/screens/debt_tracking_logic.h"
#include "shared/routing/routed_screen.h"

#include <QPointer>
#include <QWidget>

#include <QCoro/QCoroTask>

class QLabel;
class QPushButton;
class QStackedWidget;
class QTabBar;

namespace kivora {

class DebtListModel;
class EmptyState;
class ListScreenHeader;
class ListSwipeCard;
class PosTileDelegate;
class ProviderContainer;
class ResponsiveCardList;
class SmartSkeleton;

// The debt section at "/debt": the open receivables and payables in two tabs under the totals,
// with search, sort, an aging filter for receivables, pull to sync, the detail sheet of a debt
// and, for those who manage debts, adding and deleting. It follows the local debts by itself.
class DebtTrackingScreen : public QWidget, public RoutedScreen {
    Q_OBJECT
public:
    using Logic = DebtTrackingLogic;

    explicit DebtTrackingScreen(ProviderContainer& container, QWidget* parent = nullptr);

    void setTab(Logic::Tab tab);
    Logic::Tab tab() const { return tab_; }
    void setSearchOpen(bool open);
    void setQuery(const QString& query);
    void setFilter(Logic::Sort sort, const QString& bucket);
    Logic::Sort sort() const { return sort_; }
    const QString& bucket() const { return bucket_; }

    QCoro::Task<void> openFilterSheet();
    QCoro::Task<void> openAdd();
    QCoro::Task<void> openDetail(QString id);
    QCoro::Task<void> deleteDebt(QString id);

    DebtListModel* model(Logic::Tab tab) const;
    ResponsiveCardList* listView(Logic::Tab tab) const;
    const Logic& logic() const { return logic_; }

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Pane {
        QStackedWidget* stack = nullptr;
        ResponsiveCardList* list = nullptr;
        ListSwipeCard* swipe = nullptr;
        PosTileDelegate* tiles = nullptr;
        DebtListModel* model = nullptr;
        QWidget* emptySlot = nullptr;
        QPointer<EmptyState> empty;
        QString emptyKey;
    };
    Pane buildPane(Logic::Tab tab, QWidget* parent);
    void reload(); // a new delivery of debts or rights
    // The shown rows from the prepared keys; `reordered` when only the sort changed.
    void render(bool reordered = false);
    void renderPane(Logic::Tab tab, bool reordered);
    void applyRights();

    ProviderContainer& container_;
    Logic logic_;
    Logic::Tab tab_ = Logic::Tab::receivables;
    Logic::Sort sort_ = Logic::Sort::nameAz;
    QString bucket_;
    QString query_;
    bool searchOpen_ = false;
    bool loaded_ = false;
    bool mayManage_ = false;
    bool rightsApplied_ = false;
    bool tourAsked_ = false;
    bool deleting_ = false;

    SmartSkeleton* skeleton_;
    ListScreenHeader* header_;
    QTabBar* tabs_;
    QPushButton* tabButtons_[2] {};
    QWidget* chipStrip_;
    QLabel* chipLabel_;
    QStackedWidget* panes_;
    Pane rec_;
    Pane pay_;
    QPushButton* addButton_;
    QWidget* fabCorner_;
};

} // namespace kivora
