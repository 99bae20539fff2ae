/*
 * Turns permissions, saved slot choices and the current location into the shell's navigation bar,
 * and decides profile texts, sync moments and back presses. Overrides read from preferences go
 * into buildNavDestinations, which fills the bar from the catalog the permissions allow;
 * calculateIndex and pickCandidates then work on that bar. Locations are matched by whole path
 * segments. SectionSync and BackDecision remember earlier calls and compare the times passed in,
 * so each instance needs microseconds from a single clock.
 */
#include "shared/widgets/shell/shell_logic.h"

#include "core/data/preferences_store.h"
#include "core/services/localization_service.h"

#include <QUrl>

#include <cmath>
#include <set>

namespace kivora {

namespace {

struct CatalogRow {
    const char* key;
    const char* path;
    const char* english;
    const char* swahili;
    const char* icon;
    const char* selectedIcon;
    AppPermission permission;
};

// Row order is the order in which fullNavCatalog and pickCandidates list destinations. Saved
// overrides hold the key, so renaming one sends a stored choice back to its slot's default. Key
// and path may differ, as with "customers" and "/crm".
const CatalogRow kCatalog[] = {
    { "sales", "/sales", "Invoices", "Ankara", "receipt_long", "receipt_long",
        AppPermission::viewSales },
    { "inventory", "/inventory", "Stock", "Bidhaa", "inventory_2", "inventory_2",
        AppPermission::viewInventory },
    { "customers", "/crm", "Clients", "Wateja", "people_outline", "people",
        AppPermission::viewCustomers },
    { "debt", "/debt", "Debt", "Madeni", "account_balance", "account_balance",
        AppPermission::viewDebt },
    { "expenses", "/expenses", "Expenses", "Gharama", "payments", "payments",
        AppPermission::manageExpenses },
    { "cashflow", "/cashflow", "Cash Flow", "Mtiririko", "account_balance_wallet",
        "account_balance_wallet", AppPermission::viewCashFlow },
    { "reports", "/reports", "Reports", "Ripoti", "bar_chart", "bar_chart",
        AppPermission::viewFinancialReports },
};

QString trimmedText(const std::optional<QVariantMap>& profile, const char* key)
{
    if (!profile)
        return {};
    const QVariant v = profile->value(QLatin1String(key));
    // Only a real string counts: a phone number stored as a numeric value gives an empty text
    // here, and profileData moves on to its next candidate.
    return v.metaType() == QMetaType::fromType<QString>() ? v.toString().trimmed() : QString();
}

} // namespace

// A slot out of range gives an empty string, which matches no catalog key. The table needs at
// least slotCount entries, as that is the only upper bound checked.
QString ShellLogic::slotDefault(int slot)
{
    static const char* defaults[] = { "sales", "inventory", "customers" };
    return slot >= 0 && slot < slotCount ? QLatin1String(defaults[slot]) : QString();
}

std::vector<NavDestination> ShellLogic::fullNavCatalog(const PermissionService& permissions)
{
    std::vector<NavDestination> out;
    for (const CatalogRow& row : kCatalog) {
        if (!permissions.can(row.permission))
            continue;
        // The label is resolved now, so a list must be rebuilt after a language change. The last
        // field, the slot, stays empty until buildNavDestinations places the entry.
        out.push_back({ QLatin1String(row.key), QLatin1String(row.path),
            LocalizationService::tr(QString::fromUtf8(row.english), QString::fromUtf8(row.swahili)),
            QLatin1String(row.icon), QLatin1String(row.selectedIcon), std::nullopt });
    }
    return out;
}

NavDestination ShellLogic::home()
{
    return { QStringLiteral("home"), QStringLiteral("/"),
        LocalizationService::tr(QStringLiteral("Home"), QStringLiteral("Nyumbani")),
        QStringLiteral("grid_view"), QStringLiteral("grid_view"), std::nullopt };
}

// Home comes first, then the slots in order. An override that is unknown or not permitted falls
// back to the slot's default; if that is missing too, or the destination is already on the bar,
// the slot is left out. With everything permitted and slot 0 set to "inventory", slot 1's default
// is a duplicate and is dropped, giving home, inventory, customers.
std::vector<NavDestination> ShellLogic::buildNavDestinations(
    const PermissionService& permissions, const std::map<int, QString>& overrides)
{
    // The pointers returned by find point into this vector, so it must stay unchanged while the
    // slots are filled.
    const std::vector<NavDestination> catalog = fullNavCatalog(permissions);
    auto find = [&catalog](const QString& key) -> const NavDestination* {
        for (const NavDestination& d : catalog) {
            if (d.key == key)
                return &d;
        }
        return nullptr;
    };
    std::vector<NavDestination> out { home() };
    std::set<QString> placed;
    for (int slot = 0; slot < slotCount; ++slot) {
        const NavDestination* chosen = nullptr;
        if (const auto it = overrides.find(slot); it != overrides.end())
            chosen = find(it->second);
        if (!chosen)
            chosen = find(slotDefault(slot));
        if (!chosen || placed.contains(chosen->key))
            continue;
        placed.insert(chosen->key);
        NavDestination d = *chosen;
        // Keeps the real slot number, which can differ from the position in the list once a slot
        // has been skipped.
        d.slot = slot;
        out.push_back(d);
    }
    return out;
}

PermissionService ShellLogic::effectivePermissions(
    bool loaded, const PermissionService& loadedOnes)
{
    return loaded ? loadedOnes : PermissionService::owner();
}

// The added slash stops "/sales" from matching "/salesmen" while "/sales/12" still matches. For
// "/" the prefix becomes "//", so home is in effect matched only by equality.
bool ShellLogic::isSelected(const QString& location, const QString& path)
{
    return location == path || location.startsWith(path + u'/');
}

// The first match wins, and no match gives 0, which is home in a list from buildNavDestinations.
// "/sales/12?tab=a" is cut to "/sales/12" and selects the "/sales" entry.
int ShellLogic::calculateIndex(const QString& location, const std::vector<NavDestination>& items)
{
    const QString path = pathOf(location);
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (isSelected(path, items[i].path))
            return int(i);
    }
    return 0;
}

// Expects a bare path, as from pathOf: nothing is cut off here, and "/sales?x=1" would not match.
bool ShellLogic::isDarkHeader(const QString& path)
{
    for (const char* p : { "/sales", "/inventory", "/crm", "/debt", "/expenses", "/cashflow",
             "/businesses", "/team", "/notifications" }) {
        if (isSelected(path, QLatin1String(p)))
            return true;
    }
    return false;
}

// Cuts at whichever of the two marks comes first: in "/debt?x=1#top" they stand at 5 and 9, so
// five characters remain, "/debt".
QString ShellLogic::pathOf(const QString& location)
{
    const int q = location.indexOf(u'?');
    const int h = location.indexOf(u'#');
    int cut = location.size();
    if (q >= 0)
        cut = std::min(cut, q);
    if (h >= 0)
        cut = std::min(cut, h);
    return location.left(cut);
}

// An empty stored value counts as no override, so storing an empty key puts the slot back on its
// default. Keys are not checked against the catalog here; buildNavDestinations does that.
std::map<int, QString> ShellLogic::loadSlotOverrides(const PreferencesStore& prefs)
{
    std::map<int, QString> out;
    for (int slot = 0; slot < slotCount; ++slot) {
        const std::optional<QString> key = prefs.getString(slotOverrideKey(slot));
        if (key && !key->isEmpty())
            out[slot] = *key;
    }
    return out;
}

void ShellLogic::storeSlotOverride(PreferencesStore& prefs, int slot, const QString& key)
{
    prefs.setString(slotOverrideKey(slot), key);
}

std::vector<NavDestination> ShellLogic::pickCandidates(
    const PermissionService& permissions, const std::vector<NavDestination>& onBar)
{
    std::set<QString> shown;
    for (const NavDestination& d : onBar)
        shown.insert(d.key);
    std::vector<NavDestination> out;
    for (const NavDestination& d : fullNavCatalog(permissions)) {
        if (!shown.contains(d.key))
            out.push_back(d);
    }
    return out;
}

// The first 20 units of upward travel select nothing, then each pickRowHeight is one candidate. At
// 20 plus two and a half rows the index is 2, or 1 when there are just two candidates. The count
// test also keeps the upper bound of std::clamp from falling below 0.
int ShellLogic::hoveredIndex(double upward, int candidateCount, bool cancelled)
{
    if (cancelled || upward <= 20 || candidateCount <= 0)
        return -1;
    const int index = int(std::floor((upward - 20) / pickRowHeight));
    return std::clamp(index, 0, candidateCount - 1);
}

// The first candidate that is not blank after trimming wins. The name prefers the profile over the
// sign-in data, while the contact tries the sign-in phone first and the sign-in email last.
ShellLogic::ProfileData ShellLogic::profileData(const QString& authName, const QString& authPhone,
    const QString& authEmail, const std::optional<QVariantMap>& profile)
{
    ProfileData data;
    for (const QString& candidate :
        { trimmedText(profile, "displayName"), trimmedText(profile, "name"), authName.trimmed() }) {
        if (!candidate.isEmpty()) {
            data.name = candidate;
            break;
        }
    }
    if (data.name.isEmpty())
        data.name = LocalizationService::tr(QStringLiteral("Kivora User"), QStringLiteral("Mtumiaji wa Kivora"));
    for (const QString& candidate : { authPhone.trimmed(), trimmedText(profile, "phone"),
             trimmedText(profile, "email"), authEmail.trimmed() }) {
        if (!candidate.isEmpty()) {
            data.contact = candidate;
            break;
        }
    }
    if (data.contact.isEmpty()) {
        data.contact = LocalizationService::tr(QStringLiteral("No contact details available"),
            QStringLiteral("Hakuna maelezo ya mawasiliano"));
    }
    return data;
}

const QStringList& SectionSync::sections()
{
    static const QStringList list { QStringLiteral("/"), QStringLiteral("/sales"),
        QStringLiteral("/inventory"), QStringLiteral("/crm"), QStringLiteral("/debt"),
        QStringLiteral("/expenses"), QStringLiteral("/cashflow"), QStringLiteral("/reports"),
        QStringLiteral("/team") };
    return list;
}

std::optional<QString> SectionSync::sectionOf(const QString& path)
{
    for (const QString& section : sections()) {
        if (section == QLatin1String("/") ? path == section : ShellLogic::isSelected(path, section))
            return section;
    }
    return std::nullopt;
}

// A sync is due only on entering another section, online, with minGapMicros passed since the last
// one granted. The section is remembered even when the answer is false, so staying in it does not
// ask again. Locations outside the sections change nothing: going from "/sales" to "/businesses"
// and back is no new entry.
bool SectionSync::enter(const QString& location, bool online, qint64 nowMicros)
{
    const std::optional<QString> section = sectionOf(ShellLogic::pathOf(location));
    if (!section || section == last_)
        return false;
    last_ = section;
    if (!online || (lastSyncMicros_ && nowMicros - *lastSyncMicros_ < minGapMicros))
        return false;
    lastSyncMicros_ = nowMicros;
    return true;
}

// On home, a second press strictly within exitWindowMicros of the hint exits; a later one shows
// the hint again and restarts the window. Presses elsewhere leave the stored time alone.
BackDecision::Action BackDecision::press(const QString& location, qint64 nowMicros)
{
    if (location != QLatin1String("/"))
        return Action::goHome;
    if (lastPressMicros_ && nowMicros - *lastPressMicros_ < exitWindowMicros)
        return Action::exitApp;
    lastPressMicros_ = nowMicros;
    return Action::showExitHint;
}

} // namespace kivora
