#pragma once

#include "features/reports/domain/ordered_amounts.h"
#include "features/reports/domain/report_inputs.h"

#include <QList>
#include <QString>

namespace kivora {

struct InventoryValuationItem {
    QString id;
    QString name;
    QString category;
    QString sku;
    double stock = 0.0;
    double unitPrice = 0.0;  // selling price
    double totalValue = 0.0; // stock x unitCost
    QString unit;
    // The price the stock is valued at: the cost price, or the selling price when the item
    // has none (then valuedAtSellingPrice is set).
    double unitCost = 0.0;
    bool valuedAtSellingPrice = false;
};

struct InventoryValuationReport {
    QList<InventoryValuationItem> items; // highest value first
    double totalValue = 0.0;
    OrderedAmounts valueByCategory;
    int itemCount = 0;
    double totalUnits = 0.0;
    int itemsAtSellingPrice = 0;
};

InventoryValuationReport computeInventoryValuation(const ItemMapList& items);

} // namespace kivora
