/*
 * Reduces the many business type texts found in documents to a small set of keys. One static table
 * feeds everything: lookup() turns it into a hash for fromText, and keys() and table() list it in
 * row order. fromBusinessDoc picks the field that decides and hands its text to fromText. Each
 * derived container is built from the table on first use and then shared, so a new text or key is
 * added in the table alone.
 */
#include "features/product/domain/business_type.h"

#include "core/utils/cloud_value.h"
#include "core/utils/document_format_error.h"

#include <QHash>

namespace kivora {

namespace {

// The texts must be written as fromText folds its input: lower case, no blanks at the ends,
// accents composed. One written otherwise would never be found.
struct Row {
    const char* key;
    QStringList texts;
};

const QList<Row>& rows()
{
    // Row order is visible outside through keys() and table(). A text belongs in one row only, as
    // the hash keeps a single key for it.
    static const QList<Row> table {
        { "retail", { "retail", "retail shop" } },
        { "wholesale",
            { "wholesale", "supermarket", "grocery_convenience", "grocery & convenience" } },
        { "restaurant",
            { "food_beverages", "food & beverages", "restaurant",
                QStringLiteral("restaurant / caf\u00e9"), "restaurant / cafe", "cafe_bakery",
                "cafe & bakery", "street_food", "street food", "catering" } },
        { "electronics", { "electronics", "electronics & mobile phones" } },
        { "tailoring",
            { "tailoring", "tailoring & fashion", "tailoring & textiles", "fashion & boutique" } },
        { "salon",
            { "salon", "salon & beauty", "salon & barber", "beauty", "beauty & cosmetics" } },
        { "hardware", { "hardware", "hardware & building", "hardware & building materials" } },
        { "construction", { "construction" } },
        { "pharmacy",
            { "pharmacy", "pharmacy & healthcare", "health", "health & wellness", "clinic",
                "clinic & laboratory" } },
        { "agriculture",
            { "agriculture", "agriculture & farming", "agribusiness", "livestock_poultry",
                "livestock & poultry", "fishing", "agricultural_inputs", "agricultural inputs" } },
        { "transport",
            { "transport", "transport & logistics", "transportation & logistics", "automotive",
                "automotive & spare parts", "fuel", "fuel & lubricants", "auto_repair",
                "auto repair" } },
        { "service",
            { "education", "education & training", "real_estate", "real estate", "printing",
                "printing & branding", "printing & stationery", "cleaning", "cleaning services",
                "tech_services", "it & tech services", "ict & software", "events",
                "events & entertainment", "entertainment & events", "freelance", "freelancing",
                "consultancy", "banking_finance", "banking & finance", "financial services",
                "insurance", "mobile_money", "mobile money agent", "photography",
                "photography & video", "media", "media & marketing", "media & communications",
                "legal", "legal services", "security_guard", "security services", "travel",
                "travel & tourism", "travel & tours", "hotel", "hotel & accommodation", "ngo",
                "ngo & community services", "export_import", "export & import", "jewelry",
                "jewelry & crafts", "furniture", "furniture & carpentry", "water",
                "water & beverages", "manufacturing", "ecommerce", "e-commerce" } },
    };
    return table;
}

const QHash<QString, QString>& lookup()
{
    // Initialised once even when several threads make the first call, and only read afterwards.
    static const QHash<QString, QString> map = [] {
        QHash<QString, QString> m;
        // insert replaces an earlier entry, so a text listed twice would end up with the key of
        // the later row.
        for (const Row& row : rows())
            for (const QString& text : row.texts)
                m.insert(text, QLatin1String(row.key));
        return m;
    }();
    return map;
}

} // namespace

const QStringList& BusinessType::keys()
{
    static const QStringList list = [] {
        QStringList out;
        for (const Row& row : rows())
            out << QLatin1String(row.key);
        return out;
    }();
    return list;
}

const QList<std::pair<QString, QString>>& BusinessType::table()
{
    // One pair per text, the text first and its key second, so a key repeats for each of its
    // texts: retail gives two pairs.
    static const QList<std::pair<QString, QString>> list = [] {
        QList<std::pair<QString, QString>> out;
        for (const Row& row : rows())
            for (const QString& text : row.texts)
                out.append({ text, QLatin1String(row.key) });
        return out;
    }();
    return list;
}

QString BusinessType::fromText(const QString& text)
{
    const QString folded = text.trimmed().toLower().normalized(QString::NormalizationForm_C);
    // An unlisted text yields a default QString, which compares equal to "".
    return lookup().value(folded);
}

QString BusinessType::fromBusinessDoc(const std::optional<QVariantMap>& data)
{
    if (!data)
        return {};
    // The order is the priority. The first present field decides even if its text is not in the
    // table: an unlisted businessCategory gives "" and a valid businessType after it is not tried.
    for (const char* key : { "businessCategory", "businessType", "category" }) {
        const QVariant v = data->value(QLatin1String(key));
        if (!CloudValue::isPresent(v))
            continue;
        // Thrown before any later field is looked at, so a number in businessCategory fails the
        // document even when category holds a good text.
        if (!CloudValue::isText(v))
            throw DocumentFormatError(QLatin1String(key), QStringLiteral("a text"));
        return fromText(v.toString());
    }
    return {};
}

} // namespace kivora
