/*
 * Checks the functions of BusinessEntries on hand-built profile maps, without a server, a
 * container or widgets. The two helpers below build the input, and the tests then cover how the
 * list readers parse entries, how names are shortened, how context strings such as "business:B"
 * are read and chosen, and which fields a selection writes.
 */
#include "features/business/domain/business_entries.h"

#include <QVariantList>

#include <gtest/gtest.h>

namespace kivora {
namespace {

// The list is inserted last, so it replaces a "businesses" entry that fields may already hold.
QVariantMap profileWith(const QVariantList& businesses, const QVariantMap& fields = {})
{
    QVariantMap p = fields;
    p.insert(QStringLiteral("businesses"), businesses);
    return p;
}

QVariantMap business(const QString& id, const QString& name)
{
    return { { QStringLiteral("id"), id }, { QStringLiteral("businessName"), name } };
}

TEST(BusinessEntriesTest, TheTwoReadersDifferOnABlankCity)
{
    // The id and the name carry spaces to be trimmed, and the blank businessName makes both
    // readers fall back to "name". The empty city is where they part: forShell passes over it and
    // takes Moshi from placeOfBusiness, while forManaging keeps the place empty.
    const QVariantMap m { { QStringLiteral("id"), QStringLiteral(" b1 ") },
        { QStringLiteral("businessName"), QStringLiteral("  ") },
        { QStringLiteral("name"), QStringLiteral(" Duka la Mama ") },
        { QStringLiteral("city"), QStringLiteral("") },
        { QStringLiteral("placeOfBusiness"), QStringLiteral("Moshi") } };
    // A string in the list and a map without an id must both be dropped, which is why each reader
    // returns one entry out of three.
    const QVariantMap p = profileWith({ m, QStringLiteral("not a map"),
        QVariantMap { { QStringLiteral("businessName"), QStringLiteral("no id") } } });
    const auto shell = BusinessEntries::forShell(p);
    ASSERT_EQ(shell.size(), 1u);
    EXPECT_EQ(shell[0].id, QStringLiteral("b1"));
    EXPECT_EQ(shell[0].name, QStringLiteral("Duka la Mama"));
    EXPECT_EQ(shell[0].placeOfBusiness, QStringLiteral("Moshi"));
    const auto managed = BusinessEntries::forManaging(p);
    ASSERT_EQ(managed.size(), 1u);
    EXPECT_EQ(managed[0].name, QStringLiteral("Duka la Mama"));
    EXPECT_EQ(managed[0].placeOfBusiness, QString());
    EXPECT_TRUE(BusinessEntries::forShell(std::nullopt).empty());
}

TEST(BusinessEntriesTest, ShortNames)
{
    // In these rows a first word of four letters or more stands alone, while one of two or three
    // letters takes the next word along, as in "Mto wa". A name of spaces only comes back
    // unchanged.
    const struct {
        const char* name;
        const char* shortName;
    } cases[] = {
        { "Mama Lishe Restaurant", "Mama" },
        { "Mto wa Mbu Lodge", "Mto wa" },
        { "Kariakoo Traders Ltd", "Kariakoo" },
        { "  Duka  ", "Duka" },
        { "Al Noor Shop", "Al Noor" },
        { "   ", "   " },
    };
    for (const auto& c : cases)
        EXPECT_EQ(BusinessEntries::shortName(QString::fromUtf8(c.name)), QString::fromUtf8(c.shortName))
            << c.name;
}

TEST(BusinessEntriesTest, ContextValuesAndTheNextBusiness)
{
    // B has an empty name so that the label checks further down reach their fallbacks.
    const QVariantList three { business(QStringLiteral("A"), QStringLiteral("Alpha")),
        business(QStringLiteral("B"), QStringLiteral("")), business(QStringLiteral("C"), QStringLiteral("Gamma")) };
    const QVariantMap selectedOnly = profileWith(three, { { QStringLiteral("selectedBusinessId"), QStringLiteral(" B ") } });
    // The selected id is trimmed and wins over the first entry. Without a selection the first
    // business, A, is used, and without a profile the bare "business" remains. A stored
    // defaultContext also wins over the first entry.
    EXPECT_EQ(BusinessEntries::defaultContext(selectedOnly), QStringLiteral("business:B"));
    EXPECT_EQ(BusinessEntries::defaultContext(profileWith(three)), QStringLiteral("business:A"));
    EXPECT_EQ(BusinessEntries::defaultContext(std::nullopt), QStringLiteral("business"));
    EXPECT_EQ(BusinessEntries::defaultContext(profileWith(three,
                  { { QStringLiteral("defaultContext"), QStringLiteral("business:C") } })),
        QStringLiteral("business:C"));
    // The prefix matches in any letter case and only the first colon splits, so the id "x:y" keeps
    // its own colon.
    EXPECT_EQ(BusinessEntries::idFromContext(QStringLiteral("Business:x:y")), QStringLiteral("x:y"));
    EXPECT_EQ(BusinessEntries::idFromContext(QStringLiteral("business")), std::nullopt);
    // An id inside the requested context beats the profile's selection, so C is chosen although B
    // is selected. A bare "business" falls back to that selection.
    EXPECT_EQ(BusinessEntries::targetContext(QStringLiteral("business: C "), selectedOnly),
        QStringLiteral("business:C"));
    EXPECT_EQ(BusinessEntries::targetContext(QStringLiteral("business"), selectedOnly),
        QStringLiteral("business:B"));

    const auto list = BusinessEntries::forShell(profileWith(three));
    // The step after the last entry wraps round to A, and an unknown or absent active id also
    // starts at A.
    const struct {
        std::optional<QString> active;
        QString next;
    } cases[] = { { QStringLiteral("B"), QStringLiteral("C") }, { QStringLiteral("C"), QStringLiteral("A") },
        { QStringLiteral("Z"), QStringLiteral("A") }, { std::nullopt, QStringLiteral("A") } };
    for (const auto& c : cases)
        EXPECT_EQ(BusinessEntries::nextBusinessId(list, c.active), c.next);

    // For the nameless B each label has its own fallback: the pill, the row and the lookup differ.
    // An unknown id such as Z makes the pill show the first entry's name.
    EXPECT_EQ(BusinessEntries::pillLabel(list, QStringLiteral("B")), QStringLiteral("Business"));
    EXPECT_EQ(BusinessEntries::rowLabel(list[1]), QStringLiteral("Business Context"));
    EXPECT_EQ(BusinessEntries::pillLabel(list, QStringLiteral("Z")), QStringLiteral("Alpha"));
    EXPECT_EQ(BusinessEntries::labelForId(list, QStringLiteral("B")), std::nullopt);
    EXPECT_EQ(BusinessEntries::initialLetter(QStringLiteral(" duka")), QStringLiteral("D"));
    EXPECT_EQ(BusinessEntries::initialLetter(QString()), QStringLiteral("B"));
}

TEST(BusinessEntriesTest, SelectionFields)
{
    const QVariantMap f = BusinessEntries::selectionFields(QStringLiteral("b7"));
    EXPECT_EQ(f.value(QStringLiteral("defaultContext")).toString(), QStringLiteral("business:b7"));
    EXPECT_EQ(f.value(QStringLiteral("defaultAccountType")).toString(), QStringLiteral("business"));
    EXPECT_EQ(f.value(QStringLiteral("selectedBusinessId")).toString(), QStringLiteral("b7"));
    EXPECT_TRUE(f.contains(QStringLiteral("updatedAt")));
    // value() also gives a null variant for an absent key, so this holds for a stored null as well
    // as for no key.
    EXPECT_TRUE(BusinessEntries::selectionFields(QString()).value(QStringLiteral("selectedBusinessId")).isNull());
}

} // namespace
} // namespace kivora
