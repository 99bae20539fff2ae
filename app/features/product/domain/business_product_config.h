#pragma once

#include <QString>

namespace kivora {

// What the product form asks for in a kind of business.
class BusinessProductConfig {
public:
    bool showExpiryDate = false;
    bool expiryRequired = false;
    bool showBatchNumber = false;
    bool showWarranty = false;
    bool showBrand = false;
    bool showStock = true;
    QString defaultProductType = QStringLiteral("stock");

    // One of seven shared configurations. The text is lower-cased but not trimmed, so a key
    // with blanks around it gets the generic form.
    static const BusinessProductConfig& forBusinessType(const QString& businessType);

    static QString productNameLabel(const QString& businessType, bool isSwahili);
    static QString productNameHint(const QString& businessType, bool isSwahili);

    friend bool operator==(const BusinessProductConfig&, const BusinessProductConfig&) = default;
};

} // namespace kivora
