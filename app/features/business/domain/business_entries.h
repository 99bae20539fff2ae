#pragma once

#include <QString>
#include <QVariantMap>

#include <optional>
#include <vector>

namespace kivora {

// One business as the shell's switcher reads it from the user profile map.
struct ShellBusiness {
    QString id;
    QString name;
    QString category;
    QString placeOfBusiness;
    QString logoUrl;
    friend bool operator==(const ShellBusiness&, const ShellBusiness&) = default;
};

// One business as the manage-businesses screen and its form read it. Its place differs from
// the switcher's: a "city" holding any text, even blank, wins over "placeOfBusiness".
struct ManagedBusiness {
    QString id;
    QString name;
    QString category;
    QString placeOfBusiness;
    QString district;
    QString phone;
    QString logoUrl;
    QString workingHours;
    QString facebook;
    QString instagram;
    QString tiktok;
    QString websiteUrl;
    bool hasWebsite = false;
    bool websiteInterest = false;
    QString website;
    QString x;
    QString linkedin;
    friend bool operator==(const ManagedBusiness&, const ManagedBusiness&) = default;
};

// Readers and labels of the business profile map: the user document's fields with
// "businesses" holding one map per business document ("id" first).
class BusinessEntries {
public:
    BusinessEntries() = delete;

    static std::vector<ShellBusiness> forShell(const std::optional<QVariantMap>& profile);
    static std::vector<ManagedBusiness> forManaging(const std::optional<QVariantMap>& profile);

    // "selectedBusinessId" trimmed; none when absent or blank.
    static std::optional<QString> selectedBusinessId(const std::optional<QVariantMap>& profile);
    // "defaultContext" as stored, else "business:" + the selected (or first listed) id, else
    // "business".
    static QString defaultContext(const std::optional<QVariantMap>& profile);
    // Everything after the first ":" of a context value beginning with "business".
    static std::optional<QString> idFromContext(const QString& context);
    // The context a switch asks for: the requested id, else the profile's selection or first
    // business, else "business".
    static QString targetContext(
        const QString& requested, const std::optional<QVariantMap>& profile);

    // The first word when it has four or more characters or stands alone, else two words.
    static QString shortName(const QString& name);
    // The pill's text: the shown business's short name, else "Business".
    static QString pillLabel(const std::vector<ShellBusiness>& list, const std::optional<QString>& id);
    // A row's title: the trimmed name, else "Business Context".
    static QString rowLabel(const ShellBusiness& business);
    static std::optional<QString> labelForId(
        const std::vector<ShellBusiness>& list, const QString& id);
    // The next business after the selected one, wrapping; the first when none matches.
    static std::optional<QString> nextBusinessId(
        const std::vector<ShellBusiness>& list, const std::optional<QString>& selected);
    // The first letter of the trimmed name in upper case, "B" without a name.
    static QString initialLetter(const QString& name);

    // The user document fields of a selection, merged by every switch.
    static QVariantMap selectionFields(const QString& businessId);
};

} // namespace kivora
