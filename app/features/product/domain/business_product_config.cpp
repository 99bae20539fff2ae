/*
 * Chooses what the product form shows, and how its name field is worded, from a business type
 * text. forBusinessType picks a shared configuration, while productNameLabel and productNameHint
 * pick Swahili or English wording. Each of the three lower-cases the text itself, compares it
 * whole and ends in a general answer, so "" works too. Their groupings differ, so a new type has
 * to be weighed in each.
 */
#include "features/product/domain/business_product_config.h"

namespace kivora {

namespace {

// Six positional flags of one type: two swapped ones still compile, so check a call against this
// order. For the restaurant, true and then five false show an optional expiry date and hide the
// stock.
BusinessProductConfig make(
    bool expiry, bool required, bool batch, bool warranty, bool brand, bool stock, const char* type)
{
    BusinessProductConfig c;
    c.showExpiryDate = expiry;
    c.expiryRequired = required;
    c.showBatchNumber = batch;
    c.showWarranty = warranty;
    c.showBrand = brand;
    c.showStock = stock;
    c.defaultProductType = QLatin1String(type);
    return c;
}

bool isOneOf(const QString& text, const char* a, const char* b = nullptr)
{
    // Without the test of b, a null b would compare as an empty string and match an empty text.
    return text == QLatin1String(a) || (b && text == QLatin1String(b));
}

} // namespace

const BusinessProductConfig& BusinessProductConfig::forBusinessType(const QString& businessType)
{
    // Built once, on the first call, and kept until the program ends, so the returned references
    // stay valid.
    static const BusinessProductConfig pharmacy
        = make(true, true, true, false, true, true, "stock");
    static const BusinessProductConfig restaurant
        = make(true, false, false, false, false, false, "stock");
    static const BusinessProductConfig electronics
        = make(false, false, false, true, true, true, "stock");
    static const BusinessProductConfig health = make(true, false, true, false, true, true, "stock");
    static const BusinessProductConfig agriculture
        = make(true, false, false, false, false, true, "stock");
    static const BusinessProductConfig service
        = make(false, false, false, false, false, true, "service");
    static const BusinessProductConfig generic
        = make(false, false, false, false, false, true, "stock");

    const QString type = businessType.toLower();
    if (type == QLatin1String("pharmacy"))
        return pharmacy;
    if (isOneOf(type, "restaurant", "food_beverages"))
        return restaurant;
    if (type == QLatin1String("electronics"))
        return electronics;
    if (type == QLatin1String("health"))
        return health;
    if (type == QLatin1String("agriculture"))
        return agriculture;
    // Differs from the generic form only in the default product type; stock is still shown.
    if (isOneOf(type, "salon", "service"))
        return service;
    // Also reached by "" and by keys such as retail, hardware and transport.
    return generic;
}

QString BusinessProductConfig::productNameLabel(const QString& businessType, bool isSwahili)
{
    const QString type = businessType.toLower();
    // Both share the wording here, though forBusinessType requires an expiry date for pharmacy
    // only.
    if (isOneOf(type, "pharmacy", "health"))
        return isSwahili ? QStringLiteral("Jina la Dawa") : QStringLiteral("Medicine Name");
    if (isOneOf(type, "restaurant", "food_beverages"))
        return isSwahili ? QStringLiteral("Jina la Chakula") : QStringLiteral("Food Name");
    return isSwahili ? QStringLiteral("Jina la Bidhaa") : QStringLiteral("Product Name");
}

QString BusinessProductConfig::productNameHint(const QString& businessType, bool isSwahili)
{
    const QString type = businessType.toLower();
    if (isOneOf(type, "pharmacy", "health"))
        return isSwahili ? QStringLiteral("k.m. Panadol 500mg")
                         : QStringLiteral("e.g. Panadol 500mg");
    if (isOneOf(type, "restaurant", "food_beverages"))
        return isSwahili ? QStringLiteral("k.m. Chipsi Kuku")
                         : QStringLiteral("e.g. Chicken and Chips");
    // Electronics and agriculture get an example of their own under the general label.
    if (type == QLatin1String("electronics"))
        return isSwahili ? QStringLiteral("k.m. Simu ya Samsung A14")
                         : QStringLiteral("e.g. Samsung A14 Phone");
    if (type == QLatin1String("agriculture"))
        return isSwahili ? QStringLiteral("k.m. Mbolea ya NPK 50kg")
                         : QStringLiteral("e.g. NPK Fertilizer 50kg");
    return isSwahili ? QStringLiteral("k.m. Unga wa mahindi 2kg")
                     : QStringLiteral("e.g. Maize Flour 2kg");
}

} // namespace kivora
