/*
 * Works out what the app's shell offers and shows, from permissions, stored choices, the current
 * location and the language, and leaves the drawing to its callers. One permission-filtered
 * catalogue feeds both the bottom bar and the list of entries that can replace a bar slot; the
 * side panel builds its own rows with the same permission checks. Locations are compared as bare
 * paths, so a query or fragment is cut off before a section is matched. Most functions keep
 * nothing between calls. SectionSync and BackDecision do: they remember the last section or press
 * time, and need times from one steady clock.
 */
#include "shell/shell_logic.h"

#include "core/data/preferences_store.h"
#include "core/services/localization_service.h"
#include "shared/theme/app_theme.h"

#include <QUrl>
#include <QUrl>

#include <cmath>
#include <set>

namespace kivora {

namespace {

// One section that can sit on the bar. The key is what a slot override is matched against, so
// renaming one makes stored choices miss and the slot fall back to its default. The path may
// differ from the key, as with "customers" and "/crm".
struct CatalogRow {
    const char* key;
    const char* path;
    const char* english;
    const char* swahili;
    const char* icon;
    const char* selectedIcon;
    AppPermission permission;
};

// The order here is the order in which pickCandidates offers the entries. Home is absent, because
// it has a fixed place and needs no permission.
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

// Gives an empty string for a missing profile, a missing key or a value that is not a string, so
// callers need only one emptiness test. A phone stored as a number therefore counts as absent
// instead of being converted.
QString trimmedText(const std::optional<QVariantMap>& profile, const char* key)
{
    if (!profile)
        return {};
    const QVariant v = profile->value(QLatin1String(key));
    return v.metaType() == QMetaType::fromType<QString>() ? v.toString().trimmed() : QString();
}

} // namespace

// Each default must be a key of the catalogue, or the slot stays empty when it has no usable
// override. The array must hold at least slotCount entries, since the range check relies on
// slotCount alone.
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
        // The label is fixed in the language of this moment, so the list has to be built again
        // after a language change. The slot stays unset until buildNavDestinations places the
        // entry.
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

// Fills each slot with its override, else its default, and puts Home in front. An override whose
// section is no longer permitted is not found in the filtered catalogue, so the default takes
// over; if that is not permitted either, the slot is left out and the bar gets shorter.
std::vector<NavDestination> ShellLogic::buildNavDestinations(
    const PermissionService& permissions, const std::map<int, QString>& overrides)
{
    const std::vector<NavDestination> catalog = fullNavCatalog(permissions);
    // The returned pointer points into the local catalogue, which must stay unchanged while the
    // slots are being filled.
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
        // Keeps a section from appearing twice. With slot 0 overridden to "inventory", slot 1
        // falls to its default, also "inventory", and is skipped, so Home, then slot 0, is
        // followed directly by slot 2.
        if (!chosen || placed.contains(chosen->key))
            continue;
        placed.insert(chosen->key);
        NavDestination d = *chosen;
        // Skipped slots shift the later items, so the position in the list does not tell the slot;
        // it is stored with the item.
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

// The added slash keeps the match to whole path segments: "/sales/12" belongs to "/sales" but
// "/salesmen" does not. For Home the prefix becomes "//", so "/" is matched by itself and not by
// every page. A location with a query must go through pathOf first.
bool ShellLogic::isSelected(const QString& location, const QString& path)
{
    return location == path || location.startsWith(path + u'/');
}

int ShellLogic::calculateIndex(const QString& location, const std::vector<NavDestination>& items)
{
    const QString path = pathOf(location);
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (isSelected(path, items[i].path))
            return int(i);
    }
    // A page that is not on the bar lights none of its items.
    return -1;
}

// Expects a bare path. Subpages follow their section, and whatever is not listed, such as "/",
// "/reports" or "/settings", gets false.
bool ShellLogic::isDarkHeader(const QString& path)
{
    for (const char* p : { "/sales", "/inventory", "/crm", "/debt", "/expenses", "/cashflow",
             "/businesses", "/team", "/notifications" }) {
        if (isSelected(path, QLatin1String(p)))
            return true;
    }
    return false;
}

// Accepts an in-app location or returns nothing. The text must start with a single slash, parse
// strictly as a URL without scheme, authority or fragment, and lead to a path that knownPath
// accepts.
std::optional<QString> ShellLogic::pushedRouteTarget(
    const QString& text, const std::function<bool(const QString& path)>& knownPath)
{
    const QString trimmed = text.trimmed();
    // Outside text: no scheme, no host, no fragment, no relative or doubled slashes, nothing
    // that is not printable.
    if (!trimmed.startsWith(u'/') || trimmed.startsWith(QStringLiteral("//")))
        return std::nullopt;
    // Runs on the raw text, before QUrl parses it. Inner spaces are refused too; only those at the
    // ends were trimmed.
    for (const QChar c : trimmed) {
        if (c.category() == QChar::Other_Control || c.isSpace() || c == u'\\')
            return std::nullopt;
    }
    const QUrl url(trimmed, QUrl::StrictMode);
    if (!url.isValid() || !url.scheme().isEmpty() || !url.authority().isEmpty()
        || url.hasFragment())
        return std::nullopt;
    // QUrl::path decodes percent escapes by default, so the checks below see "%2E%2E" as "..".
    // Splitting at slashes compares whole segments, which leaves a name such as "a..b" acceptable.
    const QString path = url.path();
    if (path.contains(QStringLiteral("//")) || path.split(u'/').contains(QStringLiteral(".."))
        || path.split(u'/').contains(QStringLiteral(".")))
        return std::nullopt;
    // A missing callback refuses everything. Only the path is asked about, while the query is
    // returned with the text: "/sales?id=3" is looked up as "/sales" and comes back whole.
    if (!knownPath || !knownPath(path))
        return std::nullopt;
    return trimmed;
}

// Cuts at whichever mark comes first. In "/sales?tab=2#top" the marks are at 6 and 12, so the
// first 6 characters remain; without a mark the whole location does.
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

// An empty stored key counts as no override, so storing an empty one returns the slot to its
// default. Keys are not checked here; buildNavDestinations ignores those it cannot find.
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

// Lists the permitted sections that are not on the bar yet, in catalogue order. The result is
// empty when the bar already shows them all.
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

// Turns the upward distance of a drag into a candidate, counted from 0 at the bottom. The first 20
// units select nothing, and each further pickRowHeight moves one up: 20 plus one and a half rows
// gives index 1.
int ShellLogic::hoveredIndex(double upward, int candidateCount, bool cancelled)
{
    if (cancelled || upward <= 20 || candidateCount <= 0)
        return -1;
    const int index = int(std::floor((upward - 20) / pickRowHeight));
    // A drag beyond the top row stays on the last candidate.
    return std::clamp(index, 0, candidateCount - 1);
}

ShellLogic::ProfileData ShellLogic::profileData(const QString& authName, const QString& authPhone,
    const QString& authEmail, const std::optional<QVariantMap>& profile)
{
    ProfileData data;
    // The first non-empty text wins: the profile's names come before the sign-in name.
    for (const QString& candidate :
        { trimmedText(profile, "displayName"), trimmedText(profile, "name"), authName.trimmed() }) {
        if (!candidate.isEmpty()) {
            data.name = candidate;
            break;
        }
    }
    if (data.name.isEmpty())
        data.name = LocalizationService::tr(QStringLiteral("Kivora User"), QStringLiteral("Mtumiaji wa Kivora"));
    // Here the sign-in phone comes first, but the sign-in email last, after the profile's own
    // phone and email.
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

// The sections whose entry can ask for a sync. Pages such as "/settings" or "/notifications" are
// left out, and sectionOf gives nothing for them.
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

// Returns true when the caller should sync: on entering another section, online, and at least
// minGapMicros after the last granted sync. The first entry has no earlier sync to wait for.
bool SectionSync::enter(const QString& location, bool online, qint64 nowMicros)
{
    const std::optional<QString> section = sectionOf(ShellLogic::pathOf(location));
    // An unlisted page leaves last_ alone, so going from "/sales" to "/settings" and back is not a
    // new entry.
    if (!section || section == last_)
        return false;
    // Set before the online and gap checks, so a refused entry is used up: staying in that section
    // does not ask again once the connection returns or the gap has passed.
    last_ = section;
    if (!online || (lastSyncMicros_ && nowMicros - *lastSyncMicros_ < minGapMicros))
        return false;
    lastSyncMicros_ = nowMicros;
    return true;
}

// Away from Home a press leads there and leaves the timer untouched. On Home the first press shows
// the hint, and a second one within exitWindowMicros exits; a later one shows the hint again and
// restarts the window.
BackDecision::Action BackDecision::press(const QString& location, qint64 nowMicros)
{
    if (location != QLatin1String("/"))
        return Action::goHome;
    if (lastPressMicros_ && nowMicros - *lastPressMicros_ < exitWindowMicros)
        return Action::exitApp;
    lastPressMicros_ = nowMicros;
    return Action::showExitHint;
}

namespace {

struct PanelSpec {
    const char* key;
    const char* english;
    const char* swahili;
    const char* semanticEnglish;
    const char* semanticSwahili;
    const char* path; // empty for a section label
    const char* icon;
};

// The values are assigned by position, so their order must follow the members of PanelRow. Each
// language pair becomes one text here, which fixes the language of the row.
ShellLogic::PanelRow panelRow(const PanelSpec& spec)
{
    return { QLatin1String(spec.key), tr2(spec.english, spec.swahili),
        tr2(spec.semanticEnglish, spec.semanticSwahili), QString::fromLatin1(spec.path),
        QLatin1String(spec.icon) };
}

ShellLogic::PanelRow sectionRow(const char* key, const char* english, const char* swahili)
{
    return { QLatin1String(key), tr2(english, swahili), QString(), QString(), QString() };
}

} // namespace

// Builds the rows from top to bottom, so the order of the pushes is the order on screen. Someone
// who is not the owner and has none of these permissions still gets four: dashboard,
// notifications, the settings label and settings.
std::vector<ShellLogic::PanelRow> ShellLogic::panelRows(const PermissionService& permissions)
{
    std::vector<PanelRow> rows;
    rows.push_back(panelRow({ "dashboard", "Dashboard", "Dashibodi", "Dashboard",
        "Dashibodi, muhtasari wa biashara", "/", "dashboard" }));
    if (permissions.can(AppPermission::viewSales))
        rows.push_back(panelRow({ "sales", "Sales", "Tuma ankara", "Sales and invoices",
            "Tuma ankara, mauzo na ankara", "/sales", "receipt_long" }));
    if (permissions.can(AppPermission::viewInventory))
        rows.push_back(panelRow({ "inventory", "My Stock", "Bidhaa zangu", "My stock and inventory",
            "Bidhaa zangu, usimamizi wa bidhaaa", "/inventory", "inventory_2" }));
    if (permissions.can(AppPermission::viewCustomers))
        rows.push_back(panelRow({ "customers", "My Customers", "Wateja wangu", "My customers",
            "Wateja wangu, usimamizi wa wateja", "/crm", "people" }));
    rows.push_back(panelRow({ "notifications", "Notifications", "Arifa", "Notifications", "Arifa",
        "/notifications", "notifications_none" }));
    // The label is pushed before its entries, so it must be known beforehand whether one will
    // follow. This condition has to name the same permissions as the four checks below, or the
    // label could stand alone or be missing.
    const bool finance = permissions.can(AppPermission::viewDebt)
        || permissions.can(AppPermission::manageExpenses) || permissions.can(AppPermission::viewCashFlow)
        || permissions.can(AppPermission::viewFinancialReports);
    if (finance)
        rows.push_back(sectionRow("finance", "FINANCE", "FEDHA"));
    if (permissions.can(AppPermission::viewDebt))
        rows.push_back(panelRow({ "debt", "Debts", "Madeni", "Debt tracking",
            "Madeni, ufuatiliaji wa madeni", "/debt", "account_balance" }));
    if (permissions.can(AppPermission::manageExpenses))
        rows.push_back(panelRow({ "expenses", "My Expenses", "Gharama zangu", "My expenses",
            "Gharama zangu, usimamizi wa matumizi", "/expenses", "payments" }));
    if (permissions.can(AppPermission::viewCashFlow))
        rows.push_back(panelRow({ "cashflow", "Cash Flow", "Mtiririko wa Fedha", "Cash flow and accounts",
            "Mtiririko wa fedha na akaunti", "/cashflow", "account_balance_wallet" }));
    if (permissions.can(AppPermission::viewFinancialReports))
        rows.push_back(panelRow({ "reports", "Financial Reports", "Ripoti za Fedha",
            "Financial reports \u2014 P&L, Balance Sheet, VAT", "Ripoti za fedha \u2014 P&L, Mizania, VAT",
            "/reports", "bar_chart" }));
    if (permissions.can(AppPermission::manageTeam)) {
        rows.push_back(sectionRow("team_section", "TEAM", "TIMU"));
        rows.push_back(panelRow({ "team", "My Team", "Timu yangu", "Team and role management",
            "Timu yangu, usimamizi wa majukumu", "/team", "group" }));
    }
    rows.push_back(sectionRow("settings_section", "SETTINGS", "MIPANGILIO"));
    // Tests for the owner directly, not for a permission, so no set of granted permissions brings
    // this row to another role.
    if (permissions.isOwner())
        rows.push_back(panelRow({ "businesses", "Manage Businesses", "Simamia Biashara",
            "Add or switch businesses", "Ongeza au badili biashara", "/businesses", "storefront" }));
    rows.push_back(panelRow({ "settings", "Settings", "Mipangilio", "App settings",
        "Mipangilio ya programu", "/settings", "settings" }));
    return rows;
}

QString ShellLogic::notificationsSemantic(int unread)
{
    if (unread < 1)
        return tr2("Notifications", "Arifa");
    // The number is put into both texts before one is chosen, so each translation needs its own
    // %1.
    return LocalizationService::tr(QStringLiteral("Notifications, %1 unread").arg(unread),
        QStringLiteral("Arifa, %1 hazijasomwa").arg(unread));
}

// 99 is still written out and 100 becomes "99+". Zero gives "0", so a caller that wants no badge
// then must check for it.
QString ShellLogic::badgeText(int count)
{
    return count >= 100 ? QStringLiteral("99+") : QString::number(count);
}

// The isOwner flag decides before the role does, and an unknown role gives no tag either. The tags
// are not translated.
std::optional<QString> ShellLogic::roleTag(bool isOwner, const std::optional<TeamRole>& role)
{
    if (isOwner || !role)
        return std::nullopt;
    switch (*role) {
    case TeamRole::owner:
        return QStringLiteral("Owner");
    case TeamRole::manager:
        return QStringLiteral("Manager");
    case TeamRole::accountant:
        return QStringLiteral("Accountant");
    case TeamRole::cashier:
        return QStringLiteral("Cashier");
    case TeamRole::stockClerk:
        return QStringLiteral("Stock Clerk");
    case TeamRole::custom:
        return QStringLiteral("Custom");
    }
    // Reached only by a value outside the listed roles. The switch has no default, so compilers
    // can warn when a new role is left out.
    return std::nullopt;
}

// Outlines the tab clockwise from its top left. The right end flares outwards by a above and below
// the row and reaches one unit past w, so the drawing area must not be clipped to w by h. For w =
// 200 and h = 48, a is 22: the top edge ends at x = 179, the flare rises to (201, -22), and the
// right side runs down to y = 70.
QPainterPath ShellLogic::tabPath(double w, double h)
{
    // The flare is a quarter circle drawn as a cubic (c = 0.5522847498 of its radius).
    const double a = std::min(0.9 * h, 22.0);
    const double c = 0.5522847498 * a;
    QPainterPath path(QPointF(20, 0));
    path.lineTo(w + 1 - a, 0);
    path.cubicTo(QPointF(w + 1 - a + c, 0), QPointF(w + 1, -a + c), QPointF(w + 1, -a));
    path.lineTo(w + 1, h + a);
    path.cubicTo(QPointF(w + 1, h + a - c), QPointF(w + 1 - a + c, h), QPointF(w + 1 - a, h));
    path.lineTo(20, h);
    // The left corners use a radius of 20 with the same factor: 0.5522847498 of 20 is
    // 11.045694996, and 20 less that is 8.954305004.
    path.cubicTo(QPointF(8.954305004, h), QPointF(0, h - 20 + 11.045694996), QPointF(0, h - 20));
    path.cubicTo(QPointF(0, 8.954305004), QPointF(8.954305004, 0), QPointF(20, 0));
    path.closeSubpath();
    return path;
}

// The steps are in the order of the list. The first four targets are the keys that tourKeyFor
// gives to bar items, so both must use the same constants for a step to find its item.
QList<TourStep> ShellLogic::navTourSteps()
{
    auto step = [](const QString& target, const char* titleEn, const char* titleSw,
                    const char* textEn, const char* textSw) {
        TourStep s;
        s.target = target;
        s.title = tr2(titleEn, titleSw);
        s.description = tr2(textEn, textSw);
        return s;
    };
    return {
        step(tourSales, "Sales", "Mauzo", "This is where you create invoices and record sales.",
            "Hapa ndipo unapotengeneza risiti na kurekodi mauzo."),
        step(tourInventory, "Stock", "Bidhaa", "Add your products or services here.",
            "Ongeza bidhaa au huduma zako hapa."),
        step(tourCustomers, "Clients", "Wateja", "Keep track of your customers here.",
            "Fuatilia wateja wako hapa."),
        step(tourHome, "Home", "Nyumbani", "Come back to Home anytime to see your dashboard.",
            "Rudi Nyumbani wakati wowote kuona dashibodi yako."),
        step(tourMenu, "You're all set! \U0001F389", "Upo tayari! \U0001F389",
            "Tap here for Debts, Expenses, Reports, Team & Settings. Happy selling!",
            "Bonyeza hapa kwa Madeni, Gharama, Ripoti, Timu na Mipangilio. Mauzo mema!"),
    };
}

TourStep ShellLogic::cashflowHintStep()
{
    TourStep s;
    s.target = tourCashflowMenuItem;
    s.title = tr2("Set Up Cash Flow", "Anzisha Mtiririko wa Fedha");
    s.description = tr2(
        "Tap Cash Flow to start tracking your money.", "Bonyeza Mtiririko wa Fedha kuanza kufuatilia fedha zako.");
    return s;
}

// Sections without a tour step, such as "debt" placed in a slot, get an empty key.
QString ShellLogic::tourKeyFor(const QString& destinationKey)
{
    if (destinationKey == QLatin1String("sales"))
        return tourSales;
    if (destinationKey == QLatin1String("inventory"))
        return tourInventory;
    if (destinationKey == QLatin1String("customers"))
        return tourCustomers;
    if (destinationKey == QLatin1String("home"))
        return tourHome;
    return {};
}

QColor ShellLogic::barLabelColour(bool selected)
{
    if (selected)
        return QColor::fromRgba(AppColors::primary);
    QColor idle = QColor::fromRgba(AppColors::white);
    // 138 of 255 is about 54 % opacity, which lets the bar's colour show through the idle labels.
    idle.setAlpha(138);
    return idle;
}

int ShellLogic::barLabelPixelSize()
{
    return AppTheme::spec(TextStyle::labelSmall).pixelSize;
}

} // namespace kivora
