#pragma once

#include "features/customer/presentation/screens/customer_list_logic.h"
#include "shared/routing/routed_screen.h"

#include <QPointer>
#include <QWidget>

#include <QCoro/QCoroTask>

class QLabel;
class QPushButton;
class QStackedWidget;

namespace kivora {

class CustomerCardDelegate;
class CustomerListModel;
class EmptyState;
class ListScreenHeader;
class ListSwipeCard;
class PosTileDelegate;
class ProviderContainer;
class ResponsiveCardList;
class SmartSkeleton;

// The customers section at "/crm": the customers this user may see, with the header figures, a
// segment, a sort order and a search, as cards or tiles; delete for those who manage customers.
// It follows the customer list and the open payables by itself.
class CustomerListScreen : public QWidget, public RoutedScreen {
    Q_OBJECT
public:
    explicit CustomerListScreen(ProviderContainer& container, QWidget* parent = nullptr);

    void setSearchOpen(bool open);
    bool isSearchOpen() const { return searchOpen_; }
    void setQuery(const QString& query);
    const QString& query() const { return query_; }
    void setFilter(CustomerListLogic::Sort sort, CustomerListLogic::Segment segment);
    CustomerListLogic::Sort sort() const { return sort_; }
    CustomerListLogic::Segment segment() const { return segment_; }
    QCoro::Task<void> openFilterSheet();
    QCoro::Task<void> deleteCustomer(QString id);

    CustomerListModel* model() const { return model_; }
    ResponsiveCardList* listView() const { return list_; }
    const CustomerListLogic& logic() const { return logic_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void reload(); // a new delivery of customers, payables or rights
    void render(); // the shown rows from the prepared keys
    void openCustomer(const QString& id);
    void editCustomer(const QString& id);

    ProviderContainer& container_;
    CustomerListLogic logic_;
    CustomerListLogic::Segment segment_ = CustomerListLogic::Segment::all;
    CustomerListLogic::Sort sort_ = CustomerListLogic::Sort::nameAz;
    bool searchOpen_ = false;
    bool loaded_ = false;
    bool maySeeBalances_ = false;
    bool mayManage_ = false;
    bool rightsApplied_ = false;
    bool tourAsked_ = false;
    QString query_;

    SmartSkeleton* skeleton_;
    ListScreenHeader* header_;
    QWidget* segmentStrip_;
    QLabel* segmentLabel_;
    QStackedWidget* body_;
    ResponsiveCardList* list_;
    ListSwipeCard* swipe_;
    QPushButton* addButton_;
    QWidget* fabCorner_;
    CustomerListModel* model_;
    PosTileDelegate* tiles_;
    QWidget* emptySlot_;
    QPointer<EmptyState> empty_;
    QString emptyKey_;
};

} // namespace kivora
