#pragma once

#include "features/inventory/data/product_save.h"

#include <QString>
#include <QVariantMap>

#include <qcoro/qcorotask.h>

namespace kivora {

// What the quick add-product sheet of a sale holds when its button is pressed.
struct QuickProductInput {
    QString name {};
    QString priceText {};
    QString stockText = QStringLiteral("1");
    QString category {};
    QString sku {};
    QString unit = QStringLiteral("pcs");
    bool isService = false;
};

struct QuickProductOutcome {
    enum class Kind { Saved, Invalid, Refused, Failed };
    Kind kind = Kind::Saved;
    QString message {};
    // The product as the sale binds it: id, name, unitPrice, category, currentStock,
    // productType, unit.
    QVariantMap product {};
};

// A minimal product or service created while a sale is written. One object per open sheet:
// its item id and operation id are drawn once, so pressing the button again after an answer
// was lost finds the item and writes nothing twice. The item carries its id, so it is never
// merged into a product of the same name, code or SKU.
class QuickProductSave {
public:
    QuickProductSave();

    static QString validate(const QuickProductInput& input);
    static InventoryItem buildItem(const QuickProductInput& input, const QString& id, const QDateTime& now);

    // Creating stock needs addStock, checked here where the write is.
    QCoro::Task<QuickProductOutcome> save(QuickProductInput input, ProductSaveContext context);

    const QString& itemId() const { return itemId_; }

private:
    QString itemId_;
    QString operationId_;
};

} // namespace kivora
