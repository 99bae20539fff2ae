#pragma once

#include "features/inventory/presentation/screens/inventory_status_logic.h"

#include <QList>
#include <QString>
#include <QVariantMap>

#include <memory>
#include <optional>
#include <vector>

namespace kivora {

// What the stock page makes of one delivery of product maps: each map's derived values once
// (maps unchanged since the last delivery keep theirs), the header figures, the filter dot and
// the alert counts; then filters and sorts over indices for each query.
class InventoryScreenLogic {
public:
    using Argb = InventoryStatus::Argb;

    struct Row {
        QVariantMap map; // shared with the provider's list
        QString id;
        QString name; // display name
        QString sortName; // "name" as stored, for the name orders
        QString nameLower, categoryLower, skuLower; // "name"/"productName", "category", "sku"
        QString unit;
        QString sku;
        ProductType type = ProductType::stock;
        bool manufactured = false;
        int stock = 0;
        double quantity = 0; // as stored, fractions kept
        int reorder = InventoryStatus::defaultReorder;
        double selling = 0;
        double buying = 0;
        double margin = 0;
        int health = 0;
        std::optional<qint64> expiryMs;
    };

    // Rows are shared with the list model; a changed map gets a new row.
    using RowPtr = std::shared_ptr<const Row>;

    struct Filter {
        QString query; // as typed; lower-cased, not trimmed
        ProductTypes types;
        int health = 0;
        int expiry = 0;
        SortOption sort = SortOption::nameAz;
        int activeCount() const;
    };

    struct Figure {
        QString value;
        Argb color;
        friend bool operator==(const Figure&, const Figure&) = default;
    };
    struct Header {
        Figure products; // "Bidhaa"
        Figure value; // "Thamani"
        Figure profit; // "Faida"
        Figure alerts; // "Tahadhari"
        friend bool operator==(const Header&, const Header&) = default;
    };
    struct Counts {
        int outOfStock = 0;
        int low = 0;
        int expiringSoon = 0;
        int expired = 0;
        int sum() const { return outOfStock + low + expiringSoon + expired; }
        friend bool operator==(const Counts&, const Counts&) = default;
    };
    enum class Dot { none, red, amber };

    // One delivery; `nowMs` dates the expiry figures of this delivery.
    void setMaps(const QList<QVariantMap>& maps, qint64 nowMs);
    // The expiry states move with time: the same rows against a later now.
    void setNow(qint64 nowMs);
    const std::vector<RowPtr>& rows() const { return rows_; }
    const Row& row(int index) const { return *rows_[size_t(index)]; }
    int size() const { return int(rows_.size()); }
    int indexOf(const QString& id) const;
    // How many rows the last delivery derived anew (the rest were shared).
    int derivedLastTime() const { return derived_; }

    std::vector<int> shown(const Filter& filter) const;
    Header header() const { return header_; }
    Counts counts() const { return counts_; }
    Dot dot(int activeFilterCount) const;
    int fullLevelOf(int index) const;
    std::optional<qint64> expiryOf(int index) const { return facts_[size_t(index)].expiryMs; }

    static Row derive(const QVariantMap& map);
    // A list of maps filtered and sorted, as one call (the sheet's and tests' form).
    static QList<QVariantMap> applyFiltersAndSort(
        const QList<QVariantMap>& maps, const Filter& filter, qint64 nowMs);

    // Texts of rows and tiles.
    static QString expiryText(int level, int days);
    static QString stockLine(const Row& row);

    // From this many maps a first delivery is derived on several threads.
    static constexpr qsizetype kSplitFrom = 4096;
    static constexpr qsizetype kSplitPart = 1024; // maps a thread takes at a time

private:
    void recount();
    bool updateInPlace(const QList<QVariantMap>& maps);
    void rebuild(const QList<QVariantMap>& maps);
    void sortByName();
    void place(size_t index); // the side copies of one row's values

    // What the counts, filters and levels read of each row, side by side, so a pass over
    // every row reads little memory.
    struct Facts {
        std::optional<qint64> expiryMs;
        double selling = 0;
        double buying = 0;
        int stock = 0;
        double quantity = 0;
        int reorder = 0;
        int health = 0;
        ProductType type = ProductType::stock;
    };
    std::vector<Facts> facts_;

    std::vector<RowPtr> rows_;
    QList<QVariantMap> maps_; // the delivery the rows were derived from
    std::vector<int> nameOrder_; // indices by sortName, ascending
    // The sort keys side by side, so a sort touches little memory.
    std::vector<int> stockKey_;
    std::vector<double> sellingKey_;
    std::vector<double> marginKey_;
    Header header_;
    Counts counts_;
    bool anyAlert_ = false; // some full level ≥ 2
    qint64 nowMs_ = 0;
    int derived_ = 0;
};

// The filter sheet's own copy of the four values until Apply; the alert rows and the status
// chips edit the same health and expiry.
struct FilterSortDraft {
    SortOption sort = SortOption::nameAz;
    ProductTypes types;
    int health = 0;
    int expiry = 0;

    static FilterSortDraft of(const InventoryScreenLogic::Filter& f) { return { f.sort, f.types, f.health, f.expiry }; }
    // An alert row: ticks its value, or back to all when it was ticked.
    void tapHealthAlert(int level) { health = health == level ? 0 : level; }
    void tapExpiryAlert(int level) { expiry = expiry == level ? 0 : level; }
    void toggleType(ProductType type)
    {
        ProductTypes next = types;
        if (!next.erase(type))
            next.insert(type);
        types = std::move(next);
    }
    void reset() { *this = FilterSortDraft {}; }
    friend bool operator==(const FilterSortDraft&, const FilterSortDraft&) = default;
};

} // namespace kivora
