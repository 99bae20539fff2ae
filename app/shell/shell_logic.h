#pragma once

#include "core/session/permission_service.h"
#include "core/session/team_role.h"
#include "shared/widgets/tour/page_tour.h"

#include <QColor>
#include <QPainterPath>

#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace kivora {

class PreferencesStore;

// One destination of the bottom bar.
struct NavDestination {
    QString key;
    QString path;
    QString label;
    QString icon; // Material Icons name, outlined, while not selected
    QString selectedIcon;
    std::optional<int> slot; // none for Home and catalog entries
    friend bool operator==(const NavDestination&, const NavDestination&) = default;
};

// The shell's rules, free of widgets: destinations, slots, selection, the slot picker's
// geometry, the section-change sync and the back action.
class ShellLogic {
public:
    ShellLogic() = delete;

    static constexpr int slotCount = 3;
    static QString slotDefault(int slot);
    static QString slotOverrideKey(int slot) { return QStringLiteral("nav_slot_override_%1").arg(slot); }

    // The catalog entries the permissions grant, in catalog order.
    static std::vector<NavDestination> fullNavCatalog(const PermissionService& permissions);
    static NavDestination home();
    // Home, then each slot's override (when granted), else its default (when granted); a
    // destination appears at most once.
    static std::vector<NavDestination> buildNavDestinations(
        const PermissionService& permissions, const std::map<int, QString>& overrides);
    // The permissions the shell works with: an owner's while they are still loading.
    static PermissionService effectivePermissions(bool loaded, const PermissionService& loadedOnes);

    static bool isSelected(const QString& location, const QString& path);
    // The first destination the location selects; -1 when it selects none.
    static int calculateIndex(const QString& location, const std::vector<NavDestination>& items);
    static bool isDarkHeader(const QString& path);
    // The path of a location with a query.
    static QString pathOf(const QString& location);
    // A pushed notification's route text as a location to go to: only an in-app path (with
    // a query at most) that `knownPath` says the route table has; else none.
    static std::optional<QString> pushedRouteTarget(
        const QString& text, const std::function<bool(const QString& path)>& knownPath);

    // The three overrides stored on this device; unknown or empty texts are left out.
    static std::map<int, QString> loadSlotOverrides(const PreferencesStore& prefs);
    static void storeSlotOverride(PreferencesStore& prefs, int slot, const QString& key);

    // Catalog entries not on the bar, in catalog order: what a long press offers.
    static std::vector<NavDestination> pickCandidates(
        const PermissionService& permissions, const std::vector<NavDestination>& onBar);
    // The candidate under the pointer: -1 when cancelled or 20 px or less above the start.
    static int hoveredIndex(double upward, int candidateCount, bool cancelled);
    static constexpr double cancelSideways = 56;
    static constexpr double pickRowHeight = 46;

    // The profile's name and contact line for the panel header.
    struct ProfileData {
        QString name;
        QString contact;
    };
    static ProfileData profileData(const QString& authName, const QString& authPhone,
        const QString& authEmail, const std::optional<QVariantMap>& profile);

    // One row of the navigation panel: a section label (empty path) or an entry.
    struct PanelRow {
        QString key;
        QString label;
        QString semanticLabel;
        QString path;
        QString icon;
        bool isSection() const { return path.isEmpty(); }
        friend bool operator==(const PanelRow&, const PanelRow&) = default;
    };
    // The panel's rows for these permissions, section labels included, in panel order.
    static std::vector<PanelRow> panelRows(const PermissionService& permissions);
    // The Notifications entry's announced text for `unread` notifications.
    static QString notificationsSemantic(int unread);
    // A count as a badge shows it: "99+" from 100 on.
    static QString badgeText(int count);
    // The role tag under the panel header: none for the owner.
    static std::optional<QString> roleTag(bool isOwner, const std::optional<TeamRole>& role);
    // The white tab behind the selected panel entry, flaring up and down at the panel's edge.
    static QPainterPath tabPath(double width, double height);

    // The first-use tour of the navigation: the bar's sales, stock, customers and home items
    // and the menu button.
    static QList<TourStep> navTourSteps();
    static TourStep cashflowHintStep();
    inline static const QString tourSales = QStringLiteral("tour_sales");
    inline static const QString tourInventory = QStringLiteral("tour_inventory");
    inline static const QString tourCustomers = QStringLiteral("tour_customers");
    inline static const QString tourHome = QStringLiteral("tour_home");
    inline static const QString tourMenu = QStringLiteral("tour_menu");
    inline static const QString tourCashflowMenuItem = QStringLiteral("tour_cashflow_menu_item");
    // The tour key a bar item carries, empty for a destination without one.
    static QString tourKeyFor(const QString& destinationKey);

    // The bar item's label on the navy bar: amber when selected, white at 54 % otherwise, at
    // the kit's smallest text size.
    static QColor barLabelColour(bool selected);
    static int barLabelPixelSize();
};

// Whether entering a location starts a sync: only a different section, online, at least 15 s
// after the last sync it started.
class SectionSync {
public:
    static constexpr qint64 minGapMicros = 15'000'000;
    static const QStringList& sections();
    static std::optional<QString> sectionOf(const QString& path);

    bool enter(const QString& location, bool online, qint64 nowMicros);
    const std::optional<QString>& lastSection() const { return last_; }

private:
    std::optional<QString> last_;
    std::optional<qint64> lastSyncMicros_;
};

// The back action inside the shell.
class BackDecision {
public:
    enum class Action { goHome, exitApp, showExitHint };
    static constexpr qint64 exitWindowMicros = 2'000'000;

    Action press(const QString& location, qint64 nowMicros);

private:
    std::optional<qint64> lastPressMicros_;
};

} // namespace kivora
