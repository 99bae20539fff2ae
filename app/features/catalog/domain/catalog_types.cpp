/*
 * Maps business type keys to display names and turns free text into slugs. The names sit in one
 * fixed table whose lists put the primary name first, and primaryName() relies on that order. An
 * unknown key is not an error in these lookups: it gives an empty list and an empty name. The
 * exception keeps the business type beside a readable message, so a handler need not parse the
 * text.
 */
#include "features/catalog/domain/catalog_types.h"

#include <QCryptographicHash>
#include <QHash>

namespace kivora {

// The key must match exactly, case included. The returned reference is to a static list, so
// callers may keep it.
const QStringList& CatalogTypes::namesFor(const QString& businessTypeKey)
{
    static const QHash<QString, QStringList> names {
        { "retail", { "Retail" } },
        { "wholesale", { "Wholesale", "Supermarket", "Grocery & Convenience" } },
        { "restaurant", { "Restaurant", "Cafe & Bakery", "Street Food", "Catering" } },
        { "electronics", { "Electronics & Mobile Phones" } },
        { "tailoring", { "Fashion & Boutique", "Tailoring & Textiles" } },
        { "salon", { "Beauty & Cosmetics", "Salon & Barber" } },
        { "hardware", { "Hardware & Building Materials" } },
        { "construction", { "Construction" } },
        { "pharmacy", { "Pharmacy & Healthcare", "Clinic & Laboratory" } },
        { "agriculture",
            { "Agriculture", "Agribusiness", "Livestock & Poultry", "Fishing",
                "Agricultural Inputs" } },
        { "transport",
            { "Transportation & Logistics", "Automotive & Spare Parts", "Fuel & Lubricants",
                "Auto Repair" } },
        { "service",
            { "Education & Training", "Real Estate", "Financial Services", "ICT & Software",
                "Printing & Stationery", "Entertainment & Events", "Cleaning Services",
                "Security Services", "NGO & Community Services", "Export & Import",
                "Media & Communications", "Jewelry & Crafts", "Furniture & Carpentry",
                "Water & Beverages", "Travel & Tours", "Hotel & Accommodation", "Manufacturing",
                "E-Commerce" } },
    };
    static const QStringList none;
    const auto found = names.constFind(businessTypeKey);
    return found == names.constEnd() ? none : *found;
}

QString CatalogTypes::primaryName(const QString& businessTypeKey)
{
    const QStringList& names = namesFor(businessTypeKey);
    return names.isEmpty() ? QString() : names.first();
}

// For example, "Cafe & Bakery" with '-' gives "cafe-bakery": the space, ampersand and space only
// set a flag, and one separator is written when the 'b' arrives.
QString CatalogTypes::slug(const QString& text, QChar separator)
{
    // Composed first, so that an accent typed as a separate mark counts like the accented
    // letter.
    const QString trimmed = text.trimmed().normalized(QString::NormalizationForm_C);
    const QString lower = trimmed.toLower();
    QString out;
    out.reserve(lower.size());
    bool pendingSeparator = false;
    for (const QChar ch : lower) {
        const bool keep = (ch >= QLatin1Char('a') && ch <= QLatin1Char('z'))
            || (ch >= QLatin1Char('0') && ch <= QLatin1Char('9'));
        if (!keep) {
            pendingSeparator = true;
            continue;
        }
        // Writing the separator only before a kept character, and not before the first, leaves
        // none at either end: "& Tea!" gives "tea".
        if (pendingSeparator && !out.isEmpty())
            out += separator;
        pendingSeparator = false;
        out += ch;
    }
    if (!out.isEmpty())
        return out;
    // Hashes the text as it was before lower-casing, so "Чай" and "чай" get different slugs. Empty
    // text also ends here and gets the same slug each time.
    const QByteArray digest = QCryptographicHash::hash(trimmed.toUtf8(), QCryptographicHash::Sha256);
    return QStringLiteral("x") + QString::fromLatin1(digest.toHex().left(12));
}

CatalogOfflineException::CatalogOfflineException(const QString& businessType)
    : std::runtime_error(("CatalogOfflineException: no cached catalog for \"" + businessType
        + "\". Connect to the internet to load the product catalog.")
                             .toStdString())
    , businessType_(businessType)
{
}

} // namespace kivora
