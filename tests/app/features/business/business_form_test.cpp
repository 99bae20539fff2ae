#include "core/platform/cloud_field_value.h"
#include "features/business/domain/business_form.h"
#include "features/business/presentation/picked_logo.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace kivora::test {
namespace {

BusinessLookups smallLookups()
{
    BusinessLookups l;
    l.types = { { { "value", "Retail" }, { "en", "Retail" }, { "sw", "Rejareja" }, { "icon", "store" } },
        { { "value", "Salon" }, { "en", "Salon" }, { "sw", "Saluni" }, { "icon", "Face" } } };
    l.cities = { { { "en", "Arusha" }, { "sw", "Arusha" } }, { { "en", "Moshi" }, { "sw", "" } },
        { { "en", "Other" }, { "sw", "Nyingine" } } };
    l.districts = { { "Arusha", { "Karatu", "Meru" } } };
    return l;
}

ManagedBusiness shop()
{
    ManagedBusiness b;
    b.id = QStringLiteral("biz-a");
    b.name = QStringLiteral("Duka la Mama");
    b.category = QStringLiteral("Salon");
    b.placeOfBusiness = QStringLiteral(" Arusha ");
    b.district = QStringLiteral("Meru ");
    return b;
}

TEST(BusinessFormTest, NormalizesOptionalLinks)
{
    const struct {
        const char* in;
        std::optional<QString> out;
    } cases[] = { { "", std::nullopt }, { "   ", std::nullopt },
        { " facebook.com/duka ", QStringLiteral("https://facebook.com/duka") },
        { "http://duka.tz", QStringLiteral("http://duka.tz") },
        { "https://duka.tz ", QStringLiteral("https://duka.tz") },
        // Only the exact lower-case schemes count.
        { "HTTPS://duka.tz", QStringLiteral("https://HTTPS://duka.tz") } };
    for (const auto& c : cases)
        EXPECT_EQ(BusinessForm::normalizeOptionalUrl(QString::fromUtf8(c.in)), c.out) << c.in;
}

TEST(BusinessFormTest, StartValuesFollowTheLoadedLists)
{
    const BusinessLookups lookups = smallLookups();
    BusinessLookups noTypes = lookups;
    noTypes.types.clear();
    auto with = [](auto change) {
        ManagedBusiness b = shop();
        change(b);
        return std::optional<ManagedBusiness>(b);
    };
    const struct {
        const char* what;
        std::optional<ManagedBusiness> editing;
        const BusinessLookups* lists;
        const char* type;
        const char* city;
        const char* district;
    } cases[] = {
        { "creating", std::nullopt, &lookups, "Retail", "", "" },
        { "creating without types", std::nullopt, &noTypes, "retail", "", "" },
        { "editing a known place", shop(), &lookups, "Salon", "Arusha", "Meru" },
        { "unknown type", with([](ManagedBusiness& b) { b.category = QStringLiteral("Bakery"); }),
            &lookups, "Retail", "Arusha", "Meru" },
        { "unknown city drops the district",
            with([](ManagedBusiness& b) { b.placeOfBusiness = QStringLiteral("Mombasa"); }), &lookups,
            "Salon", "", "" },
        { "district not under the city",
            with([](ManagedBusiness& b) { b.district = QStringLiteral("Ilala"); }), &lookups, "Salon",
            "Arusha", "" },
        { "a city that is no region",
            with([](ManagedBusiness& b) { b.placeOfBusiness = QStringLiteral("Moshi"); }), &lookups,
            "Salon", "Moshi", "" },
    };
    for (const auto& c : cases) {
        const BusinessFormValues v = BusinessForm::startValues(c.editing, *c.lists);
        EXPECT_EQ(v.type, QString::fromUtf8(c.type)) << c.what;
        EXPECT_EQ(v.city, QString::fromUtf8(c.city)) << c.what;
        EXPECT_EQ(v.district, QString::fromUtf8(c.district)) << c.what;
    }
    EXPECT_TRUE(BusinessForm::districtsOf(lookups.districts, QStringLiteral("Moshi")).isEmpty());
}

TEST(BusinessFormTest, SelectorsShowTheLoadedNames)
{
    const BusinessLookups l = smallLookups();
    const auto salon = BusinessForm::shownType(l.types, QStringLiteral("Salon"));
    EXPECT_EQ(BusinessForm::typeName(salon, true), QStringLiteral("Saluni"));
    // Icon names are matched exactly: "Face" is not "face".
    EXPECT_EQ(BusinessForm::typeIcon(salon), QStringLiteral("category"));
    EXPECT_EQ(BusinessForm::typeName(BusinessForm::shownType(l.types, QStringLiteral("x")), false),
        QStringLiteral("Retail"));
    EXPECT_EQ(BusinessForm::typeName(BusinessForm::shownType({}, QStringLiteral("Retail")), false), QString());
    EXPECT_EQ(BusinessForm::typeIcon(std::nullopt), QStringLiteral("category"));
    EXPECT_EQ(BusinessForm::cityLabel(l.cities, QStringLiteral("Moshi"), true), QStringLiteral("Moshi"));
    EXPECT_EQ(BusinessForm::cityLabel(l.cities, QStringLiteral("Other"), true), QStringLiteral("Nyingine"));
    EXPECT_EQ(BusinessForm::cityLabel(l.cities, QString(), false), QString());
    EXPECT_TRUE(BusinessForm::matches({ QStringLiteral("Saluni") }, QStringLiteral("  SAL ")));
    EXPECT_FALSE(BusinessForm::matches({ QStringLiteral("Retail"), QStringLiteral("Rejareja") }, QStringLiteral("sal")));
}

TEST(BusinessFormTest, OwnerNameFallsBackFromProfileToAccount)
{
    const struct {
        std::optional<QVariantMap> profile;
        const char* account;
        QVariant expected;
    } cases[] = {
        { QVariantMap { { "displayName", "Neema" }, { "name", "N" } }, "Acc", QStringLiteral("Neema") },
        { QVariantMap { { "displayName", QVariant() }, { "name", "Juma" } }, "Acc", QStringLiteral("Juma") },
        { QVariantMap {}, "Acc", QStringLiteral("Acc") },
        { std::nullopt, "", QVariant() },
    };
    for (const auto& c : cases)
        EXPECT_EQ(BusinessForm::ownerName(c.profile, QString::fromUtf8(c.account)), c.expected);
}

bool isServerTime(const QVariant& v)
{
    return v.canConvert<CloudFieldValue>()
        && v.value<CloudFieldValue>().kind() == CloudFieldValue::Kind::ServerTimestamp;
}

TEST(BusinessFormTest, ACreatedBusinessWithOnlyNameAndCity)
{
    BusinessFormValues v = BusinessForm::startValues(std::nullopt, smallLookups());
    v.name = QStringLiteral("  Duka Jipya ");
    v.city = QStringLiteral("Arusha");
    const QVariantMap doc = BusinessForm::document(v, true, QStringLiteral("u1"), QVariant(), QString());
    QStringList keys = doc.keys();
    keys.sort();
    EXPECT_EQ(keys, (QStringList { "businessCategory", "businessName", "city", "createdAt", "hasWebsite",
                        "ownerName", "ownerUid", "updatedAt", "website", "websiteInterest", "websiteUrl",
                        "workingHours" }));
    EXPECT_EQ(doc.value("businessName"), QStringLiteral("Duka Jipya"));
    EXPECT_EQ(doc.value("businessCategory"), QStringLiteral("Retail"));
    EXPECT_EQ(doc.value("workingHours"), QString());
    EXPECT_EQ(doc.value("websiteUrl"), QString());
    EXPECT_FALSE(doc.value("hasWebsite").toBool());
    EXPECT_TRUE(doc.value("website").isNull());
    EXPECT_TRUE(doc.value("ownerName").isNull());
    EXPECT_TRUE(isServerTime(doc.value("createdAt")));
    EXPECT_TRUE(isServerTime(doc.value("updatedAt")));
}

TEST(BusinessFormTest, AnEditedBusinessKeepsItsCarriedValues)
{
    ManagedBusiness b = shop();
    b.facebook = QStringLiteral("facebook.com/dukalamama");
    b.instagram = QStringLiteral(" https://instagram.com/duka ");
    b.phone = QStringLiteral(" +255712345678 ");
    b.workingHours = QStringLiteral(" 8-18 ");
    b.x = QStringLiteral(" @duka ");
    b.logoUrl = QStringLiteral("https://cdn.example/logo.jpg ");
    BusinessFormValues v = BusinessForm::startValues(b, smallLookups());
    v.website = QStringLiteral(" dukalamama.co.tz ");
    const QVariantMap doc = BusinessForm::document(v, false, QStringLiteral("u1"),
        QStringLiteral("Neema"), v.logoUrl);
    EXPECT_EQ(doc.value("facebook"), QStringLiteral("https://facebook.com/dukalamama"));
    EXPECT_EQ(doc.value("instagram"), QStringLiteral("https://instagram.com/duka"));
    EXPECT_FALSE(doc.contains("tiktok"));
    EXPECT_FALSE(doc.contains("linkedin"));
    EXPECT_FALSE(doc.contains("createdAt"));
    EXPECT_EQ(doc.value("x"), QStringLiteral("@duka"));
    EXPECT_EQ(doc.value("phone"), QStringLiteral("+255712345678"));
    EXPECT_EQ(doc.value("workingHours"), QStringLiteral("8-18"));
    EXPECT_EQ(doc.value("district"), QStringLiteral("Meru"));
    // The website is stored as typed; only the social links get a scheme.
    EXPECT_EQ(doc.value("websiteUrl"), QStringLiteral("dukalamama.co.tz"));
    EXPECT_EQ(doc.value("website"), QStringLiteral("dukalamama.co.tz"));
    EXPECT_TRUE(doc.value("hasWebsite").toBool());
    EXPECT_EQ(doc.value("logoUrl"), QStringLiteral("https://cdn.example/logo.jpg"));
}

// Pictures written to a temporary folder for the re-encoding cases.
class PickedLogoTest : public ::testing::Test {
protected:
    QString picture(const QString& name, QSize size, const char* format)
    {
        QImage image(size, QImage::Format_ARGB32);
        image.fill(QColor(0, 0, 200, 120));
        const QString path = dir.filePath(name);
        EXPECT_TRUE(image.save(path, format));
        return path;
    }
    QString bytes(const QString& name, const QByteArray& data)
    {
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
        return f.fileName();
    }
    QTemporaryDir dir;
    QTemporaryDir out;
};

TEST_F(PickedLogoTest, PicturesAreScaledIntoTheBoxAsJpeg)
{
    const struct {
        QSize size;
        QSize expected;
    } cases[] = { { { 2000, 1000 }, { 512, 256 } }, { { 300, 900 }, { 170, 512 } },
        { { 200, 120 }, { 200, 120 } } };
    for (const auto& c : cases) {
        const QString source = picture(QStringLiteral("logo.png"), c.size, "PNG");
        const std::optional<QString> prepared = PickedLogo::prepare(source, out.path());
        ASSERT_TRUE(prepared);
        EXPECT_TRUE(prepared->startsWith(out.path()));
        QImageReader reader(*prepared);
        EXPECT_EQ(reader.format(), QByteArray("jpeg"));
        EXPECT_EQ(reader.size(), c.expected) << c.size.width() << "x" << c.size.height();
        // Transparent parts land on white, not black.
        const QColor corner = reader.read().pixelColor(0, 0);
        EXPECT_GT(corner.red(), 100);
    }
}

TEST_F(PickedLogoTest, FilesThatAreNoPicturesAreRefused)
{
    // A PNG header announcing 40000 x 40000 pixels, with no data behind it.
    QImage tiny(1, 1, QImage::Format_RGB32);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    tiny.save(&buffer, "PNG");
    auto put32 = [&png](int at, quint32 v) {
        for (int i = 0; i < 4; ++i)
            png[at + i] = char((v >> (24 - 8 * i)) & 0xFF);
    };
    put32(16, 40000);
    put32(20, 40000);
    // A valid header checksum, so the reader believes the size.
    quint32 crc = 0xFFFFFFFF;
    for (int i = 12; i < 29; ++i) {
        crc ^= quint8(png[i]);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320 & (0 - (crc & 1)));
    }
    put32(29, ~crc);
    {
        QBuffer check(&png);
        check.open(QIODevice::ReadOnly);
        EXPECT_EQ(QImageReader(&check).size(), QSize(40000, 40000));
    }
    const QString cases[] = { bytes(QStringLiteral("notes.jpg"), "this is no picture"),
        bytes(QStringLiteral("empty.png"), QByteArray()), bytes(QStringLiteral("huge.png"), png),
        dir.filePath(QStringLiteral("missing.png")) };
    for (const QString& path : cases) {
        EXPECT_EQ(PickedLogo::decode(path), std::nullopt) << path.toStdString();
        EXPECT_EQ(PickedLogo::prepare(path, out.path()), std::nullopt) << path.toStdString();
    }
}

} // namespace
} // namespace kivora::test
