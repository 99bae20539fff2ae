#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>
#include <vector>

namespace kivora {

// One line of the point-of-sale cart: the product as listed and a whole quantity.
struct PosCartLine {
    QVariantMap product;
    int quantity = 1;
};

// Readings of one product map of the stock list, as the point of sale sells it. A key read
// "A, else B" falls back to B only when A is missing.
struct PosProduct {
    static QString id(const QVariantMap& product);
    static QString name(const QVariantMap& product);
    // Whole units of "currentStock", else "stock"; a fraction is cut toward zero.
    static int stock(const QVariantMap& product);
    static bool isService(const QVariantMap& product);
    static bool isOutOfStock(const QVariantMap& product);
    static QString category(const QVariantMap& product);
    // Only an explicit false hides a product.
    static bool isActive(const QVariantMap& product);
    static QString imageUrl(const QVariantMap& product);
    static double price(const QVariantMap& product);
};

enum class StockTone { service, out, low, healthy };

QString posStockLabel(const QVariantMap& product);
// Low while the stock is at or under a reorder point of at least 1.
StockTone posStockTone(const QVariantMap& product);
// "TSh 1,234": whole shillings.
QString posMoney(double amount);

// The catalogue of one emission of the product list, digested once: the active products in
// sale order (in stock first, then by lower-cased name in character order), their search texts
// lower-cased and the category names, so each keystroke only compares texts.
class PosCatalogue {
public:
    PosCatalogue() = default;
    explicit PosCatalogue(const QList<QVariantMap>& products);
    // The same catalogue, digesting again only the products whose maps are not shared with
    // `previous`'s at the same place: a list re-read after a sale changes a few maps. A list of
    // another shape is digested whole.
    PosCatalogue(const QList<QVariantMap>& products, const PosCatalogue& previous);

    // Sorted in character order, so capitalised names come first.
    const QStringList& categories() const { return categories_; }
    // The category, when it is still one of the catalogue's; none otherwise.
    std::optional<QString> validCategory(const std::optional<QString>& selected) const;
    // Places in `products` of what to show, in sale order.
    QList<qsizetype> filter(const std::optional<QString>& category, const QString& query) const;
    const QList<QVariantMap>& products() const { return products_; }
    // PosProduct::id of the product at `place` of products().
    const QString& idAt(qsizetype place) const { return ids_[size_t(place)]; }

private:
    struct Entry {
        qsizetype place = 0;
        QString category;
        QString name; // lower-cased, also the sort key
        QString sku;
        QString barcode;
        bool out = false;
    };
    static Entry digest(const QVariantMap& product, qsizetype place);
    void sortEntries();
    void collectCategories();

    QList<QVariantMap> products_;
    std::vector<QString> ids_; // per place
    std::vector<qsizetype> entryOf_; // per place: its entry, -1 for an inactive product
    std::vector<Entry> entries_;
    QStringList categories_;
};

QList<QVariantMap> filterPosProducts(const QList<QVariantMap>& products,
    const std::optional<QString>& category, const QString& query);
QStringList posCategories(const QList<QVariantMap>& products);

} // namespace kivora
