#pragma once

#include "features/inventory/presentation/screens/inventory_status_logic.h"

#include <QList>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace kivora {

// The figures of one product's detail, worked out from its product map.
struct ProductDetailFigures {
    using Argb = InventoryStatus::Argb;
    struct Ingredient {
        QString name;
        double qty = 0;
        QString unit;
        std::optional<double> lineCost; // only when the cost per unit is above 0
    };
    struct Overhead {
        QString desc;
        double amount = 0;
    };

    QString id;
    QString name, category, unit, sku, batch, supplier, expiryText, assignee;
    ProductType type = ProductType::stock;
    double buying = 0;
    double selling = 0;
    int stock = 0;
    double quantity = 0; // as stored, fractions kept: shown and valued
    int reorder = InventoryStatus::defaultReorder;
    double profit = 0;
    double margin = 0;
    int level = 0;
    int days = -1;
    double barFill = 0;
    std::optional<double> stockValue;
    QList<Ingredient> ingredients;
    QList<Overhead> overheads;
    double materialCost = 0;
    double otherCosts = 0;
    double yield = 1;
    double costPerUnit = 0;

    static ProductDetailFigures of(const QVariantMap& product, qint64 nowMs);
    // stock ÷ max(4 × reorder, stock + 1), the scale capped at 9,999, within 0..1.
    static double stockBarFill(int stock, int reorder);
    static Argb marginColor(double margin);
    // "Expires today!", "3 days left"; empty without a date or once past.
    static QString expiryNote(const QString& expiryText, int days);
    bool hasDetails() const { return !sku.isEmpty() || !batch.isEmpty() || !supplier.isEmpty() || !expiryText.isEmpty(); }
};

} // namespace kivora
