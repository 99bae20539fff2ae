/*
 * Checks the fixed country list and the lookup by two-letter code. The list has to start with
 * Tanzania, hold distinct upper-case codes and run in alphabetical order except for one fixed
 * pair. Lookup ignores letter case but neither trims spaces nor accepts longer codes.
 */
#include "core/utils/countries.h"

#include <gtest/gtest.h>

#include <QSet>

namespace kivora {
namespace {

// Alphabetical key: accents folded ("Côte" sorts as "Cote"), case ignored.
QString sortKey(const QString& name)
{
    QString key;
    // Form D splits "ô" into "o" and a combining mark; skipping the mark leaves the plain letter.
    for (const QChar c : name.normalized(QString::NormalizationForm_D)) {
        if (c.category() != QChar::Mark_NonSpacing)
            key.append(c.toLower());
    }
    return key;
}

TEST(Countries, TanzaniaFirstThenAlphabeticalWithRepublicOfCongoBeforeDrc)
{
    const QList<Country>& list = countries();
    ASSERT_EQ(list.size(), 199);
    EXPECT_EQ(list.front().code, QStringLiteral("TZ"));
    EXPECT_EQ(list.front().name, QStringLiteral("Tanzania"));

    QSet<QString> codes;
    for (const Country& c : list) {
        EXPECT_EQ(c.code.size(), 2) << c.code.toStdString();
        EXPECT_EQ(c.code, c.code.toUpper());
        EXPECT_FALSE(c.name.isEmpty());
        codes.insert(c.code);
    }
    EXPECT_EQ(codes.size(), list.size());

    // Starting at 2 makes entry 1 the first left-hand side, which leaves Tanzania at 0 out of the
    // order check.
    for (qsizetype i = 2; i < list.size(); ++i) {
        const Country& before = list.at(i - 1);
        const Country& after = list.at(i);
        // By name "Congo (DRC)" could sort on the wrong side, so this pair is checked by code and
        // its names are not compared.
        if (before.code == QLatin1String("CG")) {
            EXPECT_EQ(after.code, QStringLiteral("CD"));
            continue;
        }
        EXPECT_LT(sortKey(before.name), sortKey(after.name))
            << before.name.toStdString() << " / " << after.name.toStdString();
    }
}

TEST(Countries, ByCode)
{
    const struct {
        const char* code;
        const char* name; // null: not found
    } cases[] = {
        { "tz", "Tanzania" },
        { "TZ", "Tanzania" },
        { "Ci", "Côte d'Ivoire" },
        { "cd", "Congo (DRC)" },
        { "XK", "Kosovo" },
        { "TR", "Türkiye" },
        { "", nullptr },
        { "XX", nullptr },
        { "TZA", nullptr },
        { " tz", nullptr },
    };
    for (const auto& c : cases) {
        const Country* found = countryByCode(QString::fromUtf8(c.code));
        if (!c.name) {
            EXPECT_EQ(found, nullptr) << c.code;
        } else {
            ASSERT_NE(found, nullptr) << c.code;
            EXPECT_EQ(found->name, QString::fromUtf8(c.name));
        }
    }
}

} // namespace
} // namespace kivora
