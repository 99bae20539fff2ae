/*
 * Checks how free text about a business becomes one of a fixed set of type keys, and how a key
 * selects the product form. The text comes from a business document, passes through the table of
 * known texts and ends as a key, or as an empty one when nothing fits. That key then picks the
 * configuration, name label and hint. The functions keep no state between calls, so the order of
 * the tests does not matter.
 */
#include "core/utils/document_format_error.h"
#include "features/product/domain/business_product_config.h"
#include "features/product/domain/business_type.h"

#include <QSet>

#include <gtest/gtest.h>

using namespace kivora;

TEST(BusinessType, TableHoldsEveryTextOnce)
{
    const auto& table = BusinessType::table();
    // The exact counts here and below make a lost or added entry show up; a deliberate change to
    // the table has to update them.
    EXPECT_EQ(table.size(), 105);
    QSet<QString> seen;
    for (const auto& [text, key] : table) {
        // Entries must be stored trimmed and in lower case, the form in which a text is looked up.
        // An entry in any other form might not be found.
        EXPECT_EQ(text, text.trimmed().toLower()) << text.toStdString();
        EXPECT_FALSE(seen.contains(text)) << text.toStdString();
        seen.insert(text);
        EXPECT_EQ(BusinessType::fromText(text), key);
        EXPECT_TRUE(BusinessType::keys().contains(key));
    }
    EXPECT_EQ(BusinessType::keys().size(), 12);
}

TEST(BusinessType, StoredTextsToKeys)
{
    // Surrounding spaces and case do not matter, both spellings of the accented letter match, and
    // unknown texts such as "bakery" give the empty key.
    const std::pair<QString, QString> cases[] = {
        { "  Pharmacy & Healthcare ", "pharmacy" },
        { "Supermarket", "wholesale" },
        { QStringLiteral("Restaurant / Caf\u00e9"), "restaurant" },
        // The accent as a separate combining mark, as some keyboards send it.
        { QStringLiteral("Restaurant / Cafe\u0301"), "restaurant" },
        { "Manufacturing", "service" },
        { "bakery", "" },
        { "", "" },
        { "retail shop", "retail" },
    };
    for (const auto& [text, key] : cases)
        EXPECT_EQ(BusinessType::fromText(text), key) << text.toStdString();
}

TEST(BusinessType, FirstPresentFieldOfTheDocument)
{
    EXPECT_EQ(BusinessType::fromBusinessDoc(std::nullopt), "");
    EXPECT_EQ(BusinessType::fromBusinessDoc(QVariantMap {
                  { "businessCategory", "Salon & Barber" }, { "businessType", "retail" } }),
        "salon");
    // The first field present decides, even with an unknown text: there is no fall back to
    // businessType.
    EXPECT_EQ(BusinessType::fromBusinessDoc(QVariantMap {
                  { "businessCategory", "Space travel" }, { "businessType", "retail" } }),
        "");
    // A null value counts as absent, so the search goes on to the next field.
    EXPECT_EQ(BusinessType::fromBusinessDoc(
                  QVariantMap { { "businessCategory", QVariant() }, { "category", "fuel" } }),
        "transport");
    // A value that is not text is an error in the document and throws, unlike an unknown text.
    EXPECT_THROW(
        BusinessType::fromBusinessDoc(QVariantMap { { "businessType", 12 } }), DocumentFormatError);
}

TEST(BusinessProductConfig, SevenConfigurations)
{
    const auto& pharmacy = BusinessProductConfig::forBusinessType("PHARMACY");
    EXPECT_TRUE(pharmacy.expiryRequired);
    EXPECT_TRUE(pharmacy.showBatchNumber);
    // Case is ignored here but spaces are not, so the key should come from
    // BusinessType::fromText(), which trims.
    EXPECT_FALSE(BusinessProductConfig::forBusinessType(" pharmacy").expiryRequired);
    const auto& health = BusinessProductConfig::forBusinessType("health");
    EXPECT_TRUE(health.showExpiryDate);
    // Showing the expiry date and requiring it are separate settings; "health" only shows it.
    EXPECT_FALSE(health.expiryRequired);
    const auto& restaurant = BusinessProductConfig::forBusinessType("food_beverages");
    EXPECT_FALSE(restaurant.showStock);
    EXPECT_FALSE(restaurant.expiryRequired);
    const auto& salon = BusinessProductConfig::forBusinessType("salon");
    EXPECT_EQ(salon.defaultProductType, "service");
    EXPECT_TRUE(salon.showStock);
    EXPECT_TRUE(BusinessProductConfig::forBusinessType("electronics").showWarranty);
    EXPECT_EQ(BusinessProductConfig::forBusinessType(""), BusinessProductConfig());
}

// The flag chooses Swahili when true and English when false. A type may have its own hint and
// still use the general label, as electronics does.
TEST(BusinessProductConfig, NameLabelsAndHints)
{
    EXPECT_EQ(
        BusinessProductConfig::productNameHint("electronics", true), "k.m. Simu ya Samsung A14");
    EXPECT_EQ(BusinessProductConfig::productNameLabel("electronics", false), "Product Name");
    EXPECT_EQ(BusinessProductConfig::productNameLabel("Health", false), "Medicine Name");
    EXPECT_EQ(BusinessProductConfig::productNameLabel("restaurant", true), "Jina la Chakula");
    EXPECT_EQ(BusinessProductConfig::productNameHint("", false), "e.g. Maize Flour 2kg");
}
