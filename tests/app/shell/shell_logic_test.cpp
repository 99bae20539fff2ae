/*
 * Checks the shell's decisions about navigation, permissions, back presses, sync timing and label
 * texts, mostly through static ShellLogic calls that need no window. Most tests walk a local table
 * of cases and compare plain values such as key lists, indexes and strings. SectionSync and
 * BackDecision are the exceptions: they remember earlier calls, so the order and times of the
 * calls within their tests are part of what is checked. One test builds a real navigation panel
 * and reads a label from it.
 */
#include "core/data/memory_preferences_store.h"
#include "shell/navigation_panel.h"
#include "shell/shell_logic.h"
#include "shared/theme/app_theme.h"
#include "shared/theme/colour_contrast.h"

#include <QLabel>

#include <gtest/gtest.h>

namespace kivora {
namespace {

// Reduces destinations to their keys in list order, so one EXPECT_EQ checks content and order
// together and a failure prints readable names.
QStringList keys(const std::vector<NavDestination>& list)
{
    QStringList out;
    for (const NavDestination& d : list)
        out << d.key;
    return out;
}

// Builds a member who holds just the given permissions. The scope is fixed at DataScope::all, so
// cases differ by permission alone.
PermissionService only(PermissionSet set)
{
    return PermissionService::forMember(std::move(set), DataScope::all);
}

// Slot overrides are keyed from 0 and count the places after home, which stays first: slot 0
// defaults to sales, 1 to inventory, 2 to customers.
TEST(ShellLogicTest, BarItemsFromPermissionsAndSlots)
{
    using P = AppPermission;
    // Covers the three default slots but not debt, so an override asking for debt has to fall
    // back.
    const PermissionSet noDebt { P::viewSales, P::viewInventory, P::viewCustomers };
    // Three fallbacks are told apart. With { 1, "reports" } the owner gets reports in place of
    // inventory. An override to a forbidden or unknown key brings the slot's default back, so { 0,
    // "debt" } without the debt right shows sales again. An override repeating an earlier slot, as
    // { 1, "sales" }, drops the entry and leaves a bar of three. A default that is not permitted
    // is likewise left out and not refilled.
    const struct {
        const char* what;
        PermissionService permissions;
        std::map<int, QString> overrides;
        QStringList bar;
    } cases[] = {
        { "owner, defaults", PermissionService::owner(), {},
            { "home", "sales", "inventory", "customers" } },
        { "only invoices", only({ P::viewSales }), {}, { "home", "sales" } },
        { "still loading: as the owner",
            ShellLogic::effectivePermissions(false, PermissionService::nobody()), {},
            { "home", "sales", "inventory", "customers" } },
        { "slot 1 re-assigned", PermissionService::owner(), { { 1, "reports" } },
            { "home", "sales", "reports", "customers" } },
        { "override withdrawn: default again", only(noDebt), { { 0, "debt" } },
            { "home", "sales", "inventory", "customers" } },
        { "override equal to an earlier slot", PermissionService::owner(), { { 1, "sales" } },
            { "home", "sales", "customers" } },
        { "unknown key", PermissionService::owner(), { { 2, "nonsense" } },
            { "home", "sales", "inventory", "customers" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(keys(ShellLogic::buildNavDestinations(c.permissions, c.overrides)), c.bar);
    }
}

TEST(ShellLogicTest, SelectionAndHeader)
{
    // This bar is home, sales, inventory, customers, so the expected indexes below are 0 to 3, and
    // -1 means that no entry is selected.
    const auto bar = ShellLogic::buildNavDestinations(PermissionService::owner(), {});
    // A match must end at a path boundary: "/sales/new?x=1" selects sales, but "/salesman" merely
    // shares its first letters and gives -1. The route can differ from the key, as "/crm" selects
    // customers at 3. Pages the owner may open but that are not on the bar, such as "/debt", also
    // give -1.
    const struct {
        const char* location;
        int index;
    } cases[] = { { "/", 0 }, { "/sales", 1 }, { "/sales/new?x=1", 1 }, { "/salesman", -1 },
        { "/settings", -1 }, { "/debt", -1 }, { "/businesses", -1 }, { "/cashflow", -1 },
        { "/crm", 3 } };
    for (const auto& c : cases)
        EXPECT_EQ(ShellLogic::calculateIndex(QLatin1String(c.location), bar), c.index) << c.location;
    EXPECT_TRUE(ShellLogic::isDarkHeader(QStringLiteral("/businesses")));
    EXPECT_FALSE(ShellLogic::isDarkHeader(QStringLiteral("/")));
    EXPECT_FALSE(ShellLogic::isDarkHeader(QStringLiteral("/settings")));
}

// Both label states have to reach the contrast minimum for text, and the size may not fall below
// the theme's labelSmall, so a change of palette or type scale can fail here.
TEST(ShellLogicTest, BarLabelsAreReadableOnTheNavyBar)
{
    const QColor navy = QColor::fromRgba(AppColors::navy);
    for (const bool selected : { false, true }) {
        SCOPED_TRACE(selected);
        EXPECT_GE(ColourContrast::ratio(ShellLogic::barLabelColour(selected), navy),
            ColourContrast::minimumForText);
    }
    EXPECT_GE(ShellLogic::barLabelPixelSize(), AppTheme::spec(TextStyle::labelSmall).pixelSize);
}

TEST(ShellLogicTest, ThePanelHeaderShowsAPhoneAsPeopleReadIt)
{
    // The stored digits gain a plus sign and are grouped as 3-3-3-3, while a contact that is not a
    // phone number passes through unchanged.
    const struct {
        const char* contact;
        const char* shown;
    } cases[] = { { "255712345678", "+255 712 345 678" }, { "owner@example.com", "owner@example.com" } };
    for (const auto& c : cases) {
        NavigationPanel::Content content;
        content.header.name = QStringLiteral("Asha");
        content.header.contact = QString::fromLatin1(c.contact);
        const NavigationPanel::Built built = NavigationPanel::build(content, [](const QString&) {});
        // The label is found by its object name, so renaming it in the panel makes this lookup
        // return null.
        auto* label = built.layer->findChild<QLabel*>(QStringLiteral("navigationPanelContact"));
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text(), QString::fromLatin1(c.shown));
        // The test deletes the layer itself, and the label goes with it as a child, so the text
        // has to be read before this line.
        delete built.layer;
    }
}

TEST(ShellLogicTest, SlotPicker)
{
    const auto bar = ShellLogic::buildNavDestinations(PermissionService::owner(), {});
    const auto candidates = ShellLogic::pickCandidates(PermissionService::owner(), bar);
    // What the picker offers is what the owner may open minus what the bar already shows, in a
    // fixed order.
    EXPECT_EQ(keys(candidates), (QStringList { "debt", "expenses", "cashflow", "reports" }));
    // The first value is how far up the finger has moved. Over four candidates, 20 is still short
    // of the first one, 30 reaches index 0 and 70 index 1. A long drag of 300 stays on the last
    // index, 3, instead of running past the list. A cancelled gesture gives -1 at the same
    // distance.
    const struct {
        double up;
        bool cancelled;
        int hovered;
    } cases[] = { { 20, false, -1 }, { 30, false, 0 }, { 70, false, 1 }, { 300, false, 3 },
        { 300, true, -1 } };
    for (const auto& c : cases)
        EXPECT_EQ(ShellLogic::hoveredIndex(c.up, 4, c.cancelled), c.hovered) << c.up;
    // These three permissions are used up by the three default slots, so nothing remains to offer
    // and the list must be empty.
    const PermissionSet three { AppPermission::viewSales, AppPermission::viewInventory,
        AppPermission::viewCustomers };
    EXPECT_TRUE(ShellLogic::pickCandidates(only(three),
        ShellLogic::buildNavDestinations(only(three), {}))
                    .empty());
}

// The preference name ends in the slot number, so renaming it would lose choices already stored.
// Loading returns entries just for slots that were set: the map holds slot 1 and no defaults for
// the others.
TEST(ShellLogicTest, SlotOverridesSurviveANewShellOnTheSameStore)
{
    MemoryPreferencesStore prefs;
    ShellLogic::storeSlotOverride(prefs, 1, QStringLiteral("reports"));
    EXPECT_EQ(prefs.getString(QStringLiteral("nav_slot_override_1")), QStringLiteral("reports"));
    const auto loaded = ShellLogic::loadSlotOverrides(prefs);
    EXPECT_EQ(loaded, (std::map<int, QString> { { 1, QStringLiteral("reports") } }));
}

// The calls share one SectionSync and build on each other. "/sales" at 0 is accepted, "/crm" 5 s
// later comes too soon, and "/inventory" at 17 s passes. "/settings" is refused and leaves the
// last section alone, so "/inventory/item/4" at 90 s still counts as the same section and is
// refused despite the long gap.
TEST(ShellLogicTest, SectionChangeSync)
{
    SectionSync sync;
    const qint64 s = 1'000'000;
    EXPECT_TRUE(sync.enter(QStringLiteral("/sales"), true, 0));
    EXPECT_FALSE(sync.enter(QStringLiteral("/crm"), true, 5 * s));
    EXPECT_TRUE(sync.enter(QStringLiteral("/inventory?tab=2"), true, 17 * s));
    EXPECT_FALSE(sync.enter(QStringLiteral("/settings"), true, 60 * s));
    // The query "?tab=2" is not kept, otherwise a change of tab would look like a new section.
    EXPECT_EQ(sync.lastSection(), QStringLiteral("/inventory"));
    EXPECT_FALSE(sync.enter(QStringLiteral("/inventory/item/4"), true, 90 * s));
    EXPECT_FALSE(sync.enter(QStringLiteral("/debt"), false, 100 * s));
    EXPECT_TRUE(sync.enter(QStringLiteral("/"), true, 120 * s));
}

TEST(ShellLogicTest, BackAction)
{
    using A = BackDecision::Action;
    BackDecision back;
    const qint64 s = 1'000'000;
    // A press away from home leads home and does not count towards leaving: the press at 1 s gets
    // the hint, and the one at 2 s exits.
    EXPECT_EQ(back.press(QStringLiteral("/debt"), 0), A::goHome);
    EXPECT_EQ(back.press(QStringLiteral("/"), 1 * s), A::showExitHint);
    EXPECT_EQ(back.press(QStringLiteral("/"), 2 * s), A::exitApp);
    // A new object, because the presses above are remembered. Here 3 s pass between the two
    // presses, so the second shows the hint again.
    BackDecision slow;
    EXPECT_EQ(slow.press(QStringLiteral("/"), 0), A::showExitHint);
    EXPECT_EQ(slow.press(QStringLiteral("/"), 3 * s), A::showExitHint);
}

TEST(ShellLogicTest, PanelHeaderTexts)
{
    // A display name of spaces counts as missing, so the name falls through to "name", which is
    // trimmed to "Neema".
    const QVariantMap blankName { { QStringLiteral("displayName"), QStringLiteral("  ") },
        { QStringLiteral("name"), QStringLiteral("  Neema  ") } };
    const auto a = ShellLogic::profileData({}, {}, {}, blankName);
    EXPECT_EQ(a.name, QStringLiteral("Neema"));
    EXPECT_EQ(a.contact, QStringLiteral("No contact details available"));
    // Without a profile map the passed name is used, and the third argument serves as the contact
    // because the second is empty.
    const auto b = ShellLogic::profileData(QStringLiteral("Auth"), {}, QStringLiteral("x@y.tz"),
        std::nullopt);
    EXPECT_EQ(b.name, QStringLiteral("Auth"));
    EXPECT_EQ(b.contact, QStringLiteral("x@y.tz"));
}

TEST(ShellLogicTest, PanelGroupsFollowThePermissions)
{
    using P = AppPermission;
    // Section headings are put in square brackets, so one list shows both the rows and where each
    // group begins.
    const auto rowKeys = [](const PermissionService& permissions) {
        QStringList out;
        for (const ShellLogic::PanelRow& r : ShellLogic::panelRows(permissions))
            out << (r.isSection() ? QStringLiteral("[") + r.label + u']' : r.key);
        return out;
    };
    // A heading appears only when its group has a row: the cashier gets no [FINANCE] or [TEAM],
    // while one finance right brings the heading and its single row. The permission createSale
    // adds no row. The team manager sees team but not businesses.
    const struct {
        const char* who;
        PermissionService permissions;
        QStringList rows;
    } cases[] = {
        { "owner", PermissionService::owner(),
            { "dashboard", "sales", "inventory", "customers", "notifications", "[FINANCE]", "debt",
                "expenses", "cashflow", "reports", "[TEAM]", "team", "[SETTINGS]", "businesses",
                "settings" } },
        { "cashier", only({ P::viewSales, P::createSale }),
            { "dashboard", "sales", "notifications", "[SETTINGS]", "settings" } },
        { "one finance right opens the group", only({ P::viewFinancialReports }),
            { "dashboard", "notifications", "[FINANCE]", "reports", "[SETTINGS]", "settings" } },
        { "team manager, not the owner", only({ P::manageTeam }),
            { "dashboard", "notifications", "[TEAM]", "team", "[SETTINGS]", "settings" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.who);
        EXPECT_EQ(rowKeys(c.permissions), c.rows);
    }
    // If no row had this key the loop would check nothing; the owner case above already proves
    // that the row is there.
    for (const ShellLogic::PanelRow& r : ShellLogic::panelRows(PermissionService::owner())) {
        if (r.key == QLatin1String("reports"))
            EXPECT_EQ(r.semanticLabel, QString::fromUtf8("Financial reports \xE2\x80\x94 P&L, Balance Sheet, VAT"));
    }
}

TEST(ShellLogicTest, RoleTagBadgeAndAnnouncedCount)
{
    EXPECT_EQ(ShellLogic::roleTag(false, TeamRole::cashier), QStringLiteral("Cashier"));
    EXPECT_EQ(ShellLogic::roleTag(false, TeamRole::stockClerk), QStringLiteral("Stock Clerk"));
    EXPECT_EQ(ShellLogic::roleTag(true, TeamRole::manager), std::nullopt) << "the owner has no tag";
    EXPECT_EQ(ShellLogic::roleTag(false, std::nullopt), std::nullopt) << "member not known yet";
    // The badge is capped but the announcement is not: 100 shows "99+" and is read out as "100
    // unread". At zero the badge text is still "0", while the announcement drops the count.
    const struct {
        int count;
        const char* badge;
        const char* announced;
    } counts[] = { { 0, "0", "Notifications" }, { 1, "1", "Notifications, 1 unread" },
        { 99, "99", "Notifications, 99 unread" }, { 100, "99+", "Notifications, 100 unread" },
        { 150, "99+", "Notifications, 150 unread" } };
    for (const auto& c : counts) {
        EXPECT_EQ(ShellLogic::badgeText(c.count), QLatin1String(c.badge));
        EXPECT_EQ(ShellLogic::notificationsSemantic(c.count), QLatin1String(c.announced));
    }
}

TEST(ShellLogicTest, TabPathFlaresAtThePanelEdge)
{
    // An entry 200 × 40: the flare radius is min(0.9·40, 22) = 22; a short one of 20 gives 18.
    const struct {
        double w, h, flare;
    } cases[] = { { 200, 40, 22 }, { 200, 20, 18 } };
    for (const auto& c : cases) {
        const QPainterPath path = ShellLogic::tabPath(c.w, c.h);
        const QRectF box = path.boundingRect();
        EXPECT_NEAR(box.left(), 0, 1e-6);
        // The shape runs one unit past its width on the right, so for 200 the edge is at 201.
        EXPECT_NEAR(box.right(), c.w + 1, 1e-6);
        EXPECT_NEAR(box.top(), -c.flare, 1e-6) << "reaches up into the entry above";
        EXPECT_NEAR(box.bottom(), c.h + c.flare, 1e-6);
        // The outline starts at x = 20, where the top edge leaves the rounded left corner.
        // Inserting an element before it would shift this check.
        EXPECT_EQ(path.elementAt(0), QPointF(20, 0));
        // The flare is concave: the point just inside the edge above the entry stays outside.
        EXPECT_FALSE(path.contains(QPointF(c.w - 2, -c.flare / 2)));
        EXPECT_TRUE(path.contains(QPointF(c.w / 2, c.h / 2)));
        // Rounded left corners of radius 20.
        EXPECT_FALSE(path.contains(QPointF(1, 1)));
    }
}

TEST(ShellLogicTest, NavTourTargetsTheBarAndTheMenu)
{
    QStringList targets;
    for (const TourStep& step : ShellLogic::navTourSteps())
        targets << step.target;
    // The order matters: home comes fourth, after the three slots, although it stands first on the
    // bar.
    EXPECT_EQ(targets, (QStringList { "tour_sales", "tour_inventory", "tour_customers", "tour_home", "tour_menu" }));
    EXPECT_EQ(ShellLogic::navTourSteps().last().title, QString::fromUtf8("You're all set! \xF0\x9F\x8E\x89"));
    EXPECT_EQ(ShellLogic::tourKeyFor(QStringLiteral("customers")), QStringLiteral("tour_customers"));
    // A destination without its own tour step gives an empty key.
    EXPECT_TRUE(ShellLogic::tourKeyFor(QStringLiteral("debt")).isEmpty());
    EXPECT_EQ(ShellLogic::cashflowHintStep().target, QStringLiteral("tour_cashflow_menu_item"));
}

} // namespace
} // namespace kivora
