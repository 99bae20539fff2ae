#pragma once

#include "core/utils/ordered_json.h"
#include "features/sales/domain/pos_catalogue.h"
#include "features/sales/domain/sales_history.h"
#include "features/sales/presentation/screens/sales_screen_logic.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

class QLabel;
class QPushButton;
class QToolButton;
class QStackedWidget;

namespace kivora {

class DarkHeaderShell;
class NewSaleSheet;
class PosCartBar;
class PosCatalogueModel;
class PosCategoryBar;
class PosModeToggle;
class EmptyState;
class HeaderIconButton;
class HeaderSearchField;
class HeaderStatsPill;
class ProviderContainer;
class ResponsiveCardList;
class Router;
class SalesHistoryModel;
class SmartSkeleton;

// The page of "/sales": the point of sale (a catalogue with a cart on a narrow window, the
// catalogue beside the embedded new-sale sheet on a wide one) and the history of every sale
// and quotation with its header figures, search and status filter.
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

    PosCatalogueModel* catalogueModel() const { return posModel_; }
    ResponsiveCardList* catalogueList() const;
    NewSaleSheet* embeddedSheet() const;
    void setHistoryShown(bool shown);
    // A tap on a product: the embedded sheet's ticket on a wide window, else the cart.
    void tapProduct(const QModelIndex& index, bool minus = false);
    QCoro::Task<> showNewSaleSheet(QList<PosCartLine> lines = {});
    QCoro::Task<> presentSaleReceipt(QVariantMap receipt);

    void openSale(const QModelIndex& index);
    void shareSale(const QModelIndex& index);
    void editSale(const QString& key);
    void deleteSale(const QString& key);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void buildHeader();
    QWidget* buildSellView();
    void onProducts();
    void refreshCatalogue();
    void renderCart();
    void renderMode();
    void placeFloating();
    bool isWide() const;
    QWidget* buildHistoryBody();
    void onSales();
    void refreshQuery();
    void updateSales(const SalesHistoryList& sales);
    void holdHistoryPlace();
    void restoreHistoryPlace();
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
    QString anchorId_; // the first visible sale while a new list goes in
    int anchorTop_ = 0;
    PosModeToggle* toggle_ = nullptr;
    QStackedWidget* modeStack_ = nullptr;
    QWidget* sellView_ = nullptr;
    PosCategoryBar* categoryBar_ = nullptr;
    QStackedWidget* posStack_ = nullptr;
    QPointer<ResponsiveCardList> posList_;
    PosCatalogueModel* posModel_ = nullptr;
    std::shared_ptr<const PosCatalogue> catalogue_ = std::make_shared<const PosCatalogue>();
    bool catalogueStale_ = false; // a product list came while History showed
    QWidget* sheetColumn_ = nullptr;
    QPointer<NewSaleSheet> embedded_;
    bool embedQueued_ = false;
    PosCartBar* cartBar_ = nullptr;
    QPushButton* addSale_ = nullptr;
    QPoint posPressAt_;
    std::optional<bool> wide_;
    QPointer<QObject> liftSource_;
    bool sheetOpen_ = false;
    bool tourAsked_ = false;
    bool filterSheetOpen_ = false;
    bool deleting_ = false;
};

} // namespace kivora
