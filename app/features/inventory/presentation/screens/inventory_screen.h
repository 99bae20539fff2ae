/*
 * Keeps the state of the stock page: search, filters and sort sit in one Filter, while
 * InventoryScreenLogic turns product maps into rows, header figures and lists of row indices.
 * Those indices point into the rows of the latest setMaps, so they must be asked for again after
 * each delivery. Expiry results hold for the instant last passed to setMaps or setNow.
 */
#pragma once

#include "features/inventory/presentation/screens/inventory_screen_logic.h"
#include "shared/routing/routed_screen.h"

#include <QPointer>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class QHBoxLayout;
class QPushButton;
class QStackedWidget;

namespace kivora {

class EmptyState;
class InventoryListModel;
class ListScreenHeader;
class ListSwipeCard;
class PosTileDelegate;
class ProviderContainer;
class ResponsiveCardList;
class SmartSkeleton;

// The stock page at "/inventory": every product, service, made good and return of the
// business with its header figures, search, filters and sort, as rows or tiles that follow the
// stock list; add, return, detail, edit and delete for those allowed.
class InventoryScreen : public QWidget, public RoutedScreen {
    Q_OBJECT
public:
    using Clock = std::function<qint64()>; // ms since the epoch
    explicit InventoryScreen(ProviderContainer& container, QWidget* parent = nullptr);

    void setSearchOpen(bool open);
    bool isSearchOpen() const { return searchOpen_; }
    void setQuery(const QString& query);
    // Zero in health or expiry filters nothing. Health 2 keeps low stock and 3 out of stock;
    // expiry 1 keeps items expiring soon and 2 expired ones. Two types with health 3 and nameAz
    // give an activeCount of 2 + 1 = 3.
    void setFilter(SortOption sort, ProductTypes types, int health, int expiry);
    const InventoryScreenLogic::Filter& filter() const { return filter_; }

    QCoro::Task<void> openFilterSheet();
    void openAdd();
    void openNewProduct();
    QCoro::Task<void> openReturnPicker();
    void openDetail(const QString& key);
    void editProduct(const QString& key);
    // The key is taken by value: a reference could dangle once the coroutine suspends and the
    // caller's string is gone.
    QCoro::Task<void> deleteProduct(QString key);

    InventoryListModel* model() const { return model_; }
    ResponsiveCardList* listView() const { return list_; }
    const InventoryScreenLogic& logic() const { return logic_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void reload();
    void render();
    void renderChips();
    void focusSearchWhenShown(int tries);
    const QVariantMap* mapOf(const QString& key) const;

    ProviderContainer& container_;
    Clock now_;
    InventoryScreenLogic logic_;
    InventoryScreenLogic::Filter filter_;
    // An empty optional equals no Header, so a first comparison always differs.
    std::optional<InventoryScreenLogic::Header> shownHeader_;
    bool searchOpen_ = false;
    bool loaded_ = false;
    bool failed_ = false;
    bool mayAdd_ = false;
    bool mayEdit_ = false;
    bool mayDelete_ = false;
    bool rightsApplied_ = false;
    bool tourAsked_ = false;

    SmartSkeleton* skeleton_;
    QWidget* page_;
    ListScreenHeader* header_;
    QWidget* chipRow_;
    QHBoxLayout* chipLayout_;
    QStackedWidget* body_;
    ResponsiveCardList* list_;
    ListSwipeCard* swipe_;
    InventoryListModel* model_;
    PosTileDelegate* tiles_;
    QWidget* emptySlot_;
    // Turns null by itself when the widget is destroyed, unlike the raw pointers here.
    QPointer<EmptyState> empty_;
    QString emptyKey_;
    QPushButton* addButton_;
    QWidget* fabCorner_;
};

} // namespace kivora
