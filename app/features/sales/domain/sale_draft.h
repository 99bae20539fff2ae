#pragma once

#include <QDate>
#include <QList>
#include <QString>

#include <optional>

namespace kivora {

// One ticket line as the new-sale sheet holds it when the sale is saved.
struct SaleLine {
    QString productId {}; // empty for a free-text line
    QString name {};
    double quantity = 1.0;
    QString priceText {}; // read as a typed amount
    std::optional<double> basePrice {}; // the catalogue price; the unit price when none
    QString productType {}; // "service" never moves stock
    double stock = 0.0; // the product's stock as the sheet knows it

    bool hasProduct() const { return !productId.trimmed().isEmpty(); }
    bool isService() const { return productType == QLatin1String("service"); }
    bool isStocked() const { return hasProduct() && !isService(); }
    double unitPrice() const;
};

struct SaleCustomer {
    QString id {};
    QString name {};
    QString phone {};
    QString email {};
    QString balance = QStringLiteral("0"); // the sheet's copy
    double creditLimit = 0.0; // 0: no limit
    bool isOrganisation = false;
    QString tinNumber {};
};

struct SaleAccount {
    QString id {};
    QString name {};
};

enum class SalePayStatus { paid, partial, unpaid };

// Everything the save reads of the sheet.
struct SaleDraft {
    QList<SaleLine> lines {};
    std::optional<SaleCustomer> customer {};
    QString customerSearchText {};
    SalePayStatus payStatus = SalePayStatus::paid;
    QString amountPaidText {};
    std::optional<SaleAccount> payAccount {};
    QString discountText {};
    bool vatEnabled = false;
    std::optional<QDate> dueDate {};
    QString mpesaRef {};
};

} // namespace kivora
