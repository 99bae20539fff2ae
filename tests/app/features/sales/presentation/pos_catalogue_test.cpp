/*
 * Checks how the point of sale turns raw product maps into a category list, a filtered and sorted
 * product list, and stock labels. The products are plain maps built in each test, so neither a
 * database nor a window is needed. The last test builds a catalogue on top of an earlier one and
 * demands the same answers as from a fresh one, for a range of edits. The language is global and
 * is reset after each fixture test.
 */
#include "features/sales/domain/pos_catalogue.h"

#include "core/services/localization_service.h"

#include <gtest/gtest.h>

#include <functional>

using namespace kivora;
using namespace Qt::Literals::StringLiterals;

namespace {

// A category left at its default is a null string and adds no key at all, which is how a product
// without "categoryName" is made. The extra values go in last, so they can replace the ones set
// before.
QVariantMap product(const QString& id, const QString& name, const QVariant& stock,
    const QString& category = {}, QVariantMap extra = {})
{
    QVariantMap m { { u"id"_s, id }, { u"name"_s, name }, { u"currentStock"_s, stock } };
    if (!category.isNull())
        m.insert(u"categoryName"_s, category);
    for (auto it = extra.cbegin(); it != extra.cend(); ++it)
        m.insert(it.key(), it.value());
    return m;
}

// Reduces a result to its names, so that content and order are compared together and a mismatch
// prints readably.
QStringList names(const QList<QVariantMap>& products)
{
    QStringList out;
    for (const QVariantMap& p : products)
        out.append(PosProduct::name(p));
    return out;
}

class PosCatalogueTest : public ::testing::Test {
protected:
    // StockLabelAndTone ends in Swahili, which would otherwise carry over into later tests.
    void TearDown() override { LocalizationService::resetForTesting(); }
};

TEST_F(PosCatalogueTest, CategoriesInCharacterOrderFromActiveProductsOnly)
{
    const QList<QVariantMap> products {
        product(u"1"_s, u"Bread"_s, 3, u"bakery"_s),
        product(u"2"_s, u"Soda"_s, 3, u" Drinks "_s),
        product(u"3"_s, u"Rice"_s, 3, u"Food"_s),
        product(u"4"_s, u"Juice"_s, 3, u"Drinks"_s),
        product(u"5"_s, u"Old"_s, 3, u"Hidden"_s, { { u"isActive"_s, false } }),
        product(u"6"_s, u"Loose"_s, 3, u""_s),
        // "category" only when "categoryName" is missing
        QVariantMap { { u"id"_s, u"7"_s }, { u"name"_s, u"Tea"_s }, { u"category"_s, u"Hot"_s } },
    };
    // Capitals come before small letters in character order, so "bakery" is last. " Drinks " is
    // trimmed and merges with "Drinks", the blank category is left out, and "Hidden" is missing
    // because its one product is inactive.
    EXPECT_EQ(posCategories(products),
        (QStringList { u"Drinks"_s, u"Food"_s, u"Hot"_s, u"bakery"_s }));

    // a chosen category that no longer exists counts as "All"
    const PosCatalogue catalogue(products);
    EXPECT_EQ(catalogue.validCategory(u"Food"_s), u"Food"_s);
    // "Hidden" still stands in the data, but only on an inactive product, so it cannot be chosen.
    EXPECT_EQ(catalogue.validCategory(u"Hidden"_s), std::nullopt);
    EXPECT_EQ(catalogue.validCategory(std::nullopt), std::nullopt);
}

TEST_F(PosCatalogueTest, FilterBySearchCategoryAndActivity)
{
    // The barcode is stored as a number and has to be searched as text. "Shown" has a null
    // "isActive", which counts as active; only a real false hides a product.
    const QList<QVariantMap> products {
        product(u"1"_s, u"Coca-Cola 500ml"_s, 10, u"Drinks"_s),
        product(u"2"_s, u"Widget"_s, 4, u"Food"_s, { { u"sku"_s, u"abc-123"_s } }),
        product(u"3"_s, u"Scanner"_s, 4, u"Food"_s, { { u"barcode"_s, 6200123 } }),
        product(u"4"_s, u"Gone"_s, 4, u"Food"_s, { { u"isActive"_s, false } }),
        product(u"5"_s, u"Shown"_s, 4, u"Food"_s, { { u"isActive"_s, QVariant() } }),
    };
    struct Case {
        std::optional<QString> category;
        QString query;
        QStringList expected;
    };
    // The search looks at name, sku and barcode, ignoring case and outer spaces: "  ABC " finds
    // abc-123, and "0012" is found inside 6200123. Category and search must both match, so
    // "widget" under "Drinks" gives nothing.
    const Case cases[] = {
        { std::nullopt, u"coca"_s, { u"Coca-Cola 500ml"_s } },
        { std::nullopt, u"  ABC "_s, { u"Widget"_s } },
        { std::nullopt, u"0012"_s, { u"Scanner"_s } },
        { std::nullopt, u"gone"_s, {} },
        { u"Food"_s, u""_s, { u"Scanner"_s, u"Shown"_s, u"Widget"_s } },
        { u"food"_s, u""_s, {} }, // a category matches exactly
        { u"Drinks"_s, u"widget"_s, {} },
    };
    for (const Case& c : cases)
        EXPECT_EQ(names(filterPosProducts(products, c.category, c.query)), c.expected)
            << c.query.toStdString();
}

TEST_F(PosCatalogueTest, InStockFirstThenNameInCharacterOrder)
{
    // The service has a stock of 0 but still sorts with the products in stock, since it cannot run
    // out. Apple at 0.9 joins banana at the end.
    const QList<QVariantMap> products {
        product(u"1"_s, u"banana"_s, 0),
        product(u"2"_s, u"Cherry"_s, 5),
        product(u"3"_s, u"apple"_s, 0.9), // a fraction is no unit: out
        product(u"4"_s, u"Zest"_s, 0, {}, { { u"productType"_s, u"service"_s } }),
        product(u"5"_s, u"avocado"_s, 2),
        product(u"6"_s, u"_under"_s, 2),
    };
    // lower-cased names in character order: "_" comes before "a"
    EXPECT_EQ(names(filterPosProducts(products, std::nullopt, {})),
        (QStringList { u"_under"_s, u"avocado"_s, u"Cherry"_s, u"Zest"_s, u"apple"_s,
            u"banana"_s }));
}

TEST_F(PosCatalogueTest, StockLabelAndTone)
{
    const QVariantMap service { { u"productType"_s, u"service"_s }, { u"currentStock"_s, 0 } };
    struct Case {
        QVariantMap product;
        const char* english;
        const char* swahili;
        StockTone tone;
    };
    // Stock equal to the reorder point is already low: 5 at point 5 is low and 6 is healthy. A
    // service is recognised before its stock is looked at, and a negative or fractional stock
    // below 1 counts as out.
    const Case cases[] = {
        { service, "Service", "Huduma", StockTone::service },
        { product(u"a"_s, u"A"_s, 0.9), "Out of stock", "Imeisha", StockTone::out },
        { product(u"a"_s, u"A"_s, -2), "Out of stock", "Imeisha", StockTone::out },
        { product(u"a"_s, u"A"_s, 5, {}, { { u"reorderPoint"_s, 5 } }), "5 in stock", "Zipo 5",
            StockTone::low },
        { product(u"a"_s, u"A"_s, 6, {}, { { u"reorderPoint"_s, 5 } }), "6 in stock", "Zipo 6",
            StockTone::healthy },
        { product(u"a"_s, u"A"_s, 1, {}, { { u"reorderPoint"_s, 0 } }), "1 in stock", "Zipo 1",
            StockTone::healthy },
        // "stock" is read only when "currentStock" is missing
        { QVariantMap { { u"stock"_s, 3 } }, "3 in stock", "Zipo 3", StockTone::healthy },
    };
    // The label is checked in both languages; the tone is checked once per product.
    for (const Case& c : cases) {
        LocalizationService::languageNotifier().setValue(AppLanguage::english);
        EXPECT_EQ(posStockLabel(c.product), QString::fromUtf8(c.english));
        EXPECT_EQ(posStockTone(c.product), c.tone) << c.english;
        LocalizationService::languageNotifier().setValue(AppLanguage::swahili);
        EXPECT_EQ(posStockLabel(c.product), QString::fromUtf8(c.swahili));
    }
}

TEST_F(PosCatalogueTest, ProductReadings)
{
    // Values may arrive in loose forms: a number as id, a price as text with a thousands comma, an
    // image address with spaces around it. A missing name reads as empty.
    const QVariantMap p { { u"id"_s, 42 }, { u"price"_s, u"1,500"_s }, { u"imageUrl"_s, u" x "_s } };
    EXPECT_EQ(PosProduct::id(p), u"42"_s);
    EXPECT_EQ(PosProduct::price(p), 1500.0);
    EXPECT_EQ(PosProduct::imageUrl(p), u"x"_s);
    EXPECT_EQ(PosProduct::name(p), QString());
    // "unitPrice" wins over "price" whenever present
    EXPECT_EQ(PosProduct::price({ { u"unitPrice"_s, 0 }, { u"price"_s, 9 } }), 0.0);
    // The fraction is dropped from the text, and thousands are grouped with commas.
    EXPECT_EQ(posMoney(1234567.4), u"TSh 1,234,567"_s);
}

TEST_F(PosCatalogueTest, ACatalogueBuiltOnTheLastOneAnswersAsAFreshOne)
{
    const QList<QVariantMap> products {
        product(u"1"_s, u"Bread"_s, 3, u"bakery"_s),
        product(u"2"_s, u"Soda"_s, 3, u"Drinks"_s, { { u"sku"_s, u"SD-1"_s } }),
        product(u"3"_s, u"Rice"_s, 0, u"Food"_s),
        product(u"4"_s, u"Juice"_s, 3, u"Drinks"_s),
        product(u"5"_s, u"Old"_s, 3, u"Hidden"_s, { { u"isActive"_s, false } }),
    };
    // The shared starting point: each case below edits its own copy of the list and builds on this
    // catalogue.
    const PosCatalogue first(products);
    // Each edit touches something the catalogue may carry over: stock changes the order, a name or
    // code changes what the search finds, activity changes the categories, and removing or
    // replacing a product shifts what stands at an index.
    const struct {
        const char* label;
        std::function<void(QList<QVariantMap>&)> edit;
    } cases[] = {
        { "unchanged", [](QList<QVariantMap>&) {} },
        { "sold out", [](QList<QVariantMap>& next) { next[0].insert(u"currentStock"_s, 0); } },
        { "restocked", [](QList<QVariantMap>& next) { next[2].insert(u"currentStock"_s, 9); } },
        { "renamed into a new category",
            [](QList<QVariantMap>& next) {
                // Name and category change together, so "juice" must still find the product while
                // the filter on "Drinks" must lose it.
                next[3].insert(u"name"_s, u"Apple Juice"_s);
                next[3].insert(u"categoryName"_s, u"Fruit"_s);
            } },
        { "new code", [](QList<QVariantMap>& next) { next[1].insert(u"sku"_s, u"XY-9"_s); } },
        { "hidden", [](QList<QVariantMap>& next) { next[1].insert(u"isActive"_s, false); } },
        { "shown again", [](QList<QVariantMap>& next) { next[4].insert(u"isActive"_s, true); } },
        { "one gone", [](QList<QVariantMap>& next) { next.removeAt(1); } },
        { "another in its place", [](QList<QVariantMap>& next) { next[2] = product(u"9"_s, u"Salt"_s, 4); } },
    };
    for (const auto& c : cases) {
        // An edit detaches only the map it writes to, so the untouched products still share their
        // data with the ones in the first catalogue.
        QList<QVariantMap> next = products; // shares every map
        c.edit(next);
        const PosCatalogue reused(next, first);
        const PosCatalogue fresh(next);
        EXPECT_EQ(reused.categories(), fresh.categories()) << c.label;
        // "xy" matches only after the sku has changed and "sd" only before, so search text kept
        // from the old catalogue would show up here.
        for (const QString& query : { QString(), u"juice"_s, u"xy"_s, u"sd"_s })
            for (const std::optional<QString>& category : { std::optional<QString>(), std::optional<QString>(u"Drinks"_s) })
                EXPECT_EQ(reused.filter(category, query), fresh.filter(category, query))
                    << c.label << " " << query.toStdString();
        // Positions follow the list passed in, inactive products included, and not the sorted
        // order that filter returns.
        for (qsizetype i = 0; i < next.size(); ++i)
            EXPECT_EQ(reused.idAt(i), PosProduct::id(next.at(i))) << c.label;
    }
}

} // namespace
