#pragma once

#include "core/utils/ordered_json.h"
#include "features/sales/domain/pos_catalogue.h"
#include "features/sales/domain/sales_history.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace kivora {

enum class SaleChip { overdue, paid, partial, draft, cancelled, quotation, unpaid };
enum class SaleThirdRow { none, dueWas, balance };

// What one history card shows, in the current language.
struct SaleCardText {
    QString title;
    bool quotationTag = false;
    bool returnedTag = false;
    QString amount;
    QString second; // date, then "· n items" when the sale has lines
    SaleChip chip = SaleChip::unpaid;
    QString chipLabel;
    SaleThirdRow third = SaleThirdRow::none;
    QString thirdText;
    // The exact figures behind the compact ones ("TSh 9,720 · Balance due: TSh 4,720").
    QString exactText;
};

enum class FilterDot { none, overdue, active };

// The sales screen's state and rules without widgets: the mode, the search, the status filter,
// the point-of-sale category and cart.
class SalesScreenLogic {
public:
    explicit SalesScreenLogic(bool canCreateSale = true);

    // A user who may not create sales sees the history only and no toggle.
    void setCanCreateSale(bool can) { canCreateSale_ = can; }
    bool canCreateSale() const { return canCreateSale_; }
    bool sellMode() const { return canCreateSale_ && !historyShown_; }
    bool historyShown() const { return historyShown_; }
    bool showsModeToggle() const { return canCreateSale_; }
    // Returns whether the mode changed; a change closes the search and empties it.
    bool setHistoryShown(bool shown);
    // The floating "Add Sale": in History, or on a narrow window while the cart is empty.
    bool showsAddSale(bool wide) const;
    // Labels at 600 wide or when wider than high; icons with tooltips otherwise.
    static bool toggleShowsLabels(int width, int height);

    bool searchOpen() const { return searchOpen_; }
    // Closing empties the search.
    void setSearchOpen(bool open);
    const QString& searchText() const { return searchText_; }
    void setSearchText(const QString& text) { searchText_ = text.trimmed(); }
    QString searchHint() const;

    SalesFilter filter() const { return filter_; }
    void setFilter(SalesFilter filter) { filter_ = filter; }
    bool showsFilterButton() const { return !sellMode(); }
    FilterDot filterDot(int overdueCount) const;
    // The chip under the header: the filter's label in History while a filter is set.
    std::optional<QString> activeFilterChip() const;
    struct EmptyText {
        QString title;
        QString message;
    };
    // Chosen by the filter alone, whatever the search.
    EmptyText emptyText() const;

    const std::optional<QString>& selectedCategory() const { return category_; }
    void setSelectedCategory(const std::optional<QString>& category) { category_ = category; }

    enum class CartAdd { ignored, added, raised, atLimit };
    // An out-of-stock product is ignored; a product at its stock is refused with the toast of
    // stockLimitText. Services have no limit.
    CartAdd cartAdd(const QVariantMap& product);
    void cartRemove(const QVariantMap& product);
    void clearCart() { cart_.clear(); }
    const QList<PosCartLine>& cart() const { return cart_; }
    int cartCount() const;
    double cartTotal() const;
    int cartQuantity(const QString& productId) const;
    static QString stockLimitText(const QVariantMap& product);

    static SaleCardText saleCard(const OrderedMap& sale, const QDateTime& now);
    static QString cardTitle(const OrderedMap& sale);

private:
    bool canCreateSale_ = true;
    bool historyShown_ = false;
    bool searchOpen_ = false;
    QString searchText_;
    SalesFilter filter_ = SalesFilter::all;
    std::optional<QString> category_;
    QList<PosCartLine> cart_;
};

} // namespace kivora
