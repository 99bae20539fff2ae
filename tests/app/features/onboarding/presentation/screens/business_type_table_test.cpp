/*
 * Checks the fixed table of business types and the ways a stored value or a typed query is
 * resolved against it. Lookups differ in strictness: labelFor forgives case and outer blanks, find
 * wants the exact value, and shownFor falls back to the last entry. Search works on the labels of
 * both languages and returns entries that the tests reduce to their stored values for comparison.
 */
#include "features/onboarding/presentation/screens/business_type_table.h"

#include <QSet>

#include <gtest/gtest.h>

namespace kivora {
namespace {

// Keeps the order of the entries, so comparisons also check the order of search results.
QStringList values(const QList<BizType>& types)
{
    QStringList out;
    for (const BizType& t : types) {
        out << t.value;
    }
    return out;
}

TEST(BusinessTypeTable, AStoredValueReadsAsItsLabelInTheLanguage)
{
    const struct {
        const char* stored;
        bool swahili;
        const char* shown;
    } cases[] = {
        { "retail", false, "Retail Shop" },
        { "retail", true, "Duka la Rejareja" },
        { "Retail", true, "Duka la Rejareja" },
        { " pharmacy ", false, "Pharmacy" },
        { "Mini market", false, "Mini market" }, // not in the table: shown as stored
        { "", true, "" },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(BusinessTypeTable::labelFor(QString::fromUtf8(c.stored), c.swahili),
            QString::fromUtf8(c.shown))
            << c.stored;
    }
}

TEST(BusinessTypeTable, HoldsThirtyDistinctValuesEndingWithOther)
{
    const QList<BizType>& all = BusinessTypeTable::all();
    ASSERT_EQ(all.size(), 30);
    EXPECT_EQ(all.first().value, QStringLiteral("retail"));
    EXPECT_EQ(all.last().value, QStringLiteral("other"));
    QSet<QString> seen;
    for (const BizType& t : all) {
        // Checked before the insert, so the second of two equal values is the one reported.
        EXPECT_TRUE(!seen.contains(t.value)) << t.value.toStdString();
        seen.insert(t.value);
        EXPECT_FALSE(t.english.isEmpty() || t.swahili.isEmpty() || t.icon.isEmpty());
    }
}

TEST(BusinessTypeTable, SearchMatchesEitherLabelByPlainContainment)
{
    struct Case {
        const char* query;
        QStringList expected;
    };
    // The query is trimmed and compared without regard to case, as "  SERVICES " shows.
    const QList<Case> cases {
        // English mode still finds Swahili labels.
        { "duka", { "retail", "pharmacy" } },
        { "  SERVICES ", { "cleaning", "tech_services", "legal", "security_guard" } },
        // No accent folding.
        { "cafe", {} },
        { "café", { "restaurant" } },
        // Values are not searched.
        { "food_beverages", {} },
        { "zzz", {} },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(values(BusinessTypeTable::search(QString::fromUtf8(c.query))), c.expected)
            << c.query;
    }
    // A blank query and a null one both count as no filter and give the whole table.
    EXPECT_EQ(BusinessTypeTable::search(QStringLiteral("   ")).size(), 30);
    EXPECT_EQ(BusinessTypeTable::search(QString()).size(), 30);
}

TEST(BusinessTypeTable, UnknownStoredValueShowsAsOther)
{
    // The fallback belongs to shownFor alone; find reports the same value as absent with a null
    // pointer.
    EXPECT_EQ(BusinessTypeTable::shownFor(QStringLiteral("bakery")).value, QStringLiteral("other"));
    EXPECT_EQ(BusinessTypeTable::find(QStringLiteral("bakery")), nullptr);
    EXPECT_EQ(BusinessTypeTable::shownFor(QStringLiteral("salon")).english,
        QStringLiteral("Salon & Beauty"));
    // Exact match only.
    EXPECT_EQ(BusinessTypeTable::find(QStringLiteral("Retail")), nullptr);
}

} // namespace
} // namespace kivora
