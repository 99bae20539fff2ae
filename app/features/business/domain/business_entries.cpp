/*
 * Turns the loosely typed profile map into the structs, ids and labels the business screens show,
 * and builds the fields written for a selection. Values are read by exact type, so one of the
 * wrong type counts as absent. forShell and forManaging both start from businessMaps and drop
 * entries without an id. A context names a business as "business:" plus its id: defaultContext,
 * targetContext and selectionFields build that form, and idFromContext takes it apart.
 */
#include "features/business/domain/business_entries.h"

#include "core/platform/cloud_field_value.h"
#include "core/services/localization_service.h"

#include <QRegularExpression>
#include <QVariantList>

namespace kivora {

namespace {

// Compares the stored type instead of asking whether it converts, so a number 42 is not text and
// never becomes "42".
bool isText(const QVariant& v)
{
    return v.metaType() == QMetaType::fromType<QString>();
}

QString text(const QVariantMap& m, const QString& key)
{
    // A missing key gives an invalid QVariant, which is not text, so absent, mistyped and blank
    // values all come back as an empty string.
    const QVariant v = m.value(key);
    return isText(v) ? v.toString().trimmed() : QString();
}

// The first key whose text is not blank, trimmed.
QString firstFilled(const QVariantMap& m, const QString& first, const QString& second)
{
    const QString a = text(m, first);
    return a.isEmpty() ? text(m, second) : a;
}

bool flag(const QVariantMap& m, const QString& key)
{
    const QVariant v = m.value(key);
    // Only a real bool counts; the string "true" or the number 1 reads as false.
    return v.metaType() == QMetaType::fromType<bool>() && v.toBool();
}

std::vector<QVariantMap> businessMaps(const std::optional<QVariantMap>& profile)
{
    std::vector<QVariantMap> out;
    if (!profile)
        return out;
    const QVariant list = profile->value(QStringLiteral("businesses"));
    if (list.metaType() != QMetaType::fromType<QVariantList>())
        return out;
    for (const QVariant& element : list.toList()) {
        // Elements that are not maps are skipped one by one, so a bad entry does not cost the
        // others.
        if (element.metaType() == QMetaType::fromType<QVariantMap>())
            out.push_back(element.toMap());
    }
    return out;
}

} // namespace

std::vector<ShellBusiness> BusinessEntries::forShell(const std::optional<QVariantMap>& profile)
{
    std::vector<ShellBusiness> out;
    for (const QVariantMap& m : businessMaps(profile)) {
        ShellBusiness b;
        b.id = text(m, QStringLiteral("id"));
        // An entry without an id could not be selected, so it is left out. The rest keep their
        // order, which matters because the first one serves as the fallback elsewhere.
        if (b.id.isEmpty())
            continue;
        b.name = firstFilled(m, QStringLiteral("businessName"), QStringLiteral("name"));
        b.category = firstFilled(m, QStringLiteral("businessCategory"), QStringLiteral("category"));
        b.placeOfBusiness = firstFilled(m, QStringLiteral("city"), QStringLiteral("placeOfBusiness"));
        b.logoUrl = text(m, QStringLiteral("logoUrl"));
        out.push_back(b);
    }
    return out;
}

std::vector<ManagedBusiness> BusinessEntries::forManaging(const std::optional<QVariantMap>& profile)
{
    std::vector<ManagedBusiness> out;
    for (const QVariantMap& m : businessMaps(profile)) {
        ManagedBusiness b;
        b.id = text(m, QStringLiteral("id"));
        if (b.id.isEmpty())
            continue;
        b.name = firstFilled(m, QStringLiteral("businessName"), QStringLiteral("name"));
        b.category = firstFilled(m, QStringLiteral("businessCategory"), QStringLiteral("category"));
        // Any text under "city", blank too, is the place.
        b.placeOfBusiness = isText(m.value(QStringLiteral("city")))
            ? text(m, QStringLiteral("city"))
            : text(m, QStringLiteral("placeOfBusiness"));
        b.district = text(m, QStringLiteral("district"));
        b.phone = text(m, QStringLiteral("phone"));
        b.logoUrl = text(m, QStringLiteral("logoUrl"));
        b.workingHours = text(m, QStringLiteral("workingHours"));
        b.facebook = text(m, QStringLiteral("facebook"));
        b.instagram = text(m, QStringLiteral("instagram"));
        b.tiktok = text(m, QStringLiteral("tiktok"));
        // Falls back to "website", while the website field below keeps that key's own text. With
        // only "website" filled, both hold the same value.
        b.websiteUrl = firstFilled(m, QStringLiteral("websiteUrl"), QStringLiteral("website"));
        b.hasWebsite = flag(m, QStringLiteral("hasWebsite"));
        b.websiteInterest = flag(m, QStringLiteral("websiteInterest"));
        b.website = text(m, QStringLiteral("website"));
        b.x = text(m, QStringLiteral("x"));
        b.linkedin = text(m, QStringLiteral("linkedin"));
        out.push_back(b);
    }
    return out;
}

std::optional<QString> BusinessEntries::selectedBusinessId(const std::optional<QVariantMap>& profile)
{
    if (!profile)
        return std::nullopt;
    const QString id = text(*profile, QStringLiteral("selectedBusinessId"));
    return id.isEmpty() ? std::nullopt : std::optional<QString>(id);
}

QString BusinessEntries::defaultContext(const std::optional<QVariantMap>& profile)
{
    if (profile) {
        const QVariant stored = profile->value(QStringLiteral("defaultContext"));
        // Returned as stored, without trimming or checking its form, so it wins even when it names
        // a business that is not in the list.
        if (isText(stored) && !stored.toString().isEmpty())
            return stored.toString();
    }
    // With nothing stored, a selection of "b2" gives "business:b2". Without a selection, a list
    // starting with "b1" gives "business:b1", and an empty list gives "business".
    QString id = selectedBusinessId(profile).value_or(QString());
    if (id.isEmpty()) {
        const auto list = forShell(profile);
        if (!list.empty())
            id = list.front().id;
    }
    return id.isEmpty() ? QStringLiteral("business") : QStringLiteral("business:") + id;
}

std::optional<QString> BusinessEntries::idFromContext(const QString& context)
{
    // The prefix is matched without regard to case and the id is returned untrimmed: "Business:b7"
    // gives "b7". Plain "business" gives none, while "business:" gives an empty id, so callers
    // must handle both.
    const int colon = context.indexOf(u':');
    if (!context.toLower().startsWith(QStringLiteral("business")) || colon < 0)
        return std::nullopt;
    return context.mid(colon + 1);
}

QString BusinessEntries::targetContext(
    const QString& requested, const std::optional<QVariantMap>& profile)
{
    // The id is whatever follows the first colon, and the part before it is not looked at. A
    // request without a colon, even "b7", counts as naming no business.
    const int colon = requested.indexOf(u':');
    const QString id = colon >= 0 ? requested.mid(colon + 1).trimmed() : QString();
    if (!id.isEmpty())
        return QStringLiteral("business:") + id;
    // Unlike defaultContext, this does not consult the stored "defaultContext"; the fallback is
    // the selection, then the first listed business.
    QString fallback = selectedBusinessId(profile).value_or(QString());
    if (fallback.isEmpty()) {
        const auto list = forShell(profile);
        if (!list.empty())
            fallback = list.front().id;
    }
    return fallback.isEmpty() ? QStringLiteral("business") : QStringLiteral("business:") + fallback;
}

QString BusinessEntries::shortName(const QString& name)
{
    const QString trimmed = name.trimmed();
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    const QStringList words = trimmed.split(blanks, Qt::SkipEmptyParts);
    // A blank name comes back as it was passed; past this point the list has at least one word.
    if (words.isEmpty())
        return name;
    // "Mama Lishe Shop" gives "Mama", whose four characters suffice, while "Bar Moja Kuu" gives
    // "Bar Moja". The single-word test also keeps words[1] below in range.
    if (words.size() == 1 || words.front().size() >= 4)
        return words.front();
    return words[0] + u' ' + words[1];
}

QString BusinessEntries::pillLabel(
    const std::vector<ShellBusiness>& list, const std::optional<QString>& id)
{
    const ShellBusiness* shown = nullptr;
    for (const ShellBusiness& b : list) {
        if (id && b.id == *id) {
            shown = &b;
            break;
        }
    }
    // An id that is absent or not listed shows the first business. The pointer refers into the
    // caller's list and is used only within this call.
    if (!shown && !list.empty())
        shown = &list.front();
    const QString name = shown ? shown->name.trimmed() : QString();
    return name.isEmpty() ? tr2("Business", "Biashara") : shortName(name);
}

QString BusinessEntries::rowLabel(const ShellBusiness& business)
{
    const QString name = business.name.trimmed();
    return name.isEmpty() ? tr2("Business Context", "Muktadha wa Biashara") : name;
}

std::optional<QString> BusinessEntries::labelForId(
    const std::vector<ShellBusiness>& list, const QString& id)
{
    for (const ShellBusiness& b : list) {
        // The first match decides: if its name is blank the answer is none, even when a later
        // entry has the same id.
        if (b.id == id) {
            const QString name = b.name.trimmed();
            return name.isEmpty() ? std::nullopt : std::optional<QString>(name);
        }
    }
    return std::nullopt;
}

std::optional<QString> BusinessEntries::nextBusinessId(
    const std::vector<ShellBusiness>& list, const std::optional<QString>& selected)
{
    if (list.empty())
        return std::nullopt;
    std::size_t next = 0;
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (selected && list[i].id == *selected) {
            // The remainder wraps the last entry to the first: with three businesses, index 2
            // gives (2 + 1) % 3 = 0. A single business is its own successor.
            next = (i + 1) % list.size();
            break;
        }
    }
    return list[next].id;
}

QString BusinessEntries::initialLetter(const QString& name)
{
    const QString trimmed = name.trimmed();
    return trimmed.isEmpty() ? QStringLiteral("B") : trimmed.left(1).toUpper();
}

QVariantMap BusinessEntries::selectionFields(const QString& businessId)
{
    // Both id fields are derived from the same argument so that they agree: "b7" gives
    // "business:b7" and "b7".
    QVariantMap fields;
    fields.insert(QStringLiteral("defaultContext"),
        businessId.isEmpty() ? QStringLiteral("business") : QStringLiteral("business:") + businessId);
    fields.insert(QStringLiteral("defaultAccountType"), QStringLiteral("business"));
    // An empty id writes an explicit null instead of leaving the key out, since a merge would keep
    // the old value of a missing key. selectedBusinessId reads that null as no selection.
    fields.insert(QStringLiteral("selectedBusinessId"),
        businessId.isEmpty() ? QVariant::fromValue(nullptr) : QVariant(businessId));
    fields.insert(QStringLiteral("updatedAt"), CloudFieldValue::serverTimestamp());
    return fields;
}

} // namespace kivora
