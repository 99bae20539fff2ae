#pragma once

#include "core/utils/ordered_json.h"
#include "features/sales/presentation/screens/sales_screen_logic.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

class QLabel;
class QToolButton;
class QStackedWidget;

namespace kivora {

class DarkHeaderShell;
class EmptyState;
class HeaderIconButton;
class HeaderSearchField;
class HeaderStatsPill;
class ProviderContainer;
class ResponsiveCardList;
class Router;
class SalesHistoryModel;
class SmartSkeleton;

// The page of "/sales": the history of every sale and quotation with its header figures,
// search and status filter.
class SalesScreen : public QWidget {
    Q_OBJECT
public:
    SalesScreen(ProviderContainer& container, Router& router, QWidget* parent = nullptr);
    ~SalesScreen() override;

    SalesScreenLogic& logic() { return logic_; }
    SalesHistoryModel* historyModel() const { return model_; }
    ResponsiveCardList* historyList() const;

    // The present moment the history judges against; tests fix it.
    void setClock(std::function<QDateTime()> clock);

    void openSale(const QModelIndex& index);
    void shareSale(const QModelIndex& index);
    void editSale(const QString& key);
    void deleteSale(const QString& key);

private:
    void buildHeader();
    QWidget* buildHistoryBody();
    void onSales();
    void refreshQuery();
    void updateSales(const QList<OrderedMap>& sales);
    void renderHeader();
    void toggleSearch();
    QCoro::Task<> openFilterSheet();
    QCoro::Task<> showSaleInfo(QVariantMap sale);
    QCoro::Task<> confirmDelete(QString key);
    QDateTime now() const;

    ProviderContainer& container_;
    QPointer<Router> router_;
    SalesScreenLogic logic_;
    std::function<QDateTime()> clock_;

    DarkHeaderShell* header_ = nullptr;
    HeaderStatsPill* pill_ = nullptr;
    HeaderSearchField* search_ = nullptr;
    HeaderIconButton* searchButton_ = nullptr;
    HeaderIconButton* filterButton_ = nullptr;
    QWidget* chipRow_ = nullptr;
    QToolButton* chipButton_ = nullptr;
    SmartSkeleton* body_ = nullptr;
    SalesHistoryModel* model_ = nullptr;
    QPointer<QStackedWidget> historyStack_;
    QPointer<ResponsiveCardList> list_;
    QPointer<EmptyState> empty_;
    QPoint pressAt_;
    bool filterSheetOpen_ = false;
    bool deleting_ = false;
};

} // namespace kivora
