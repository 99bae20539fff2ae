/*
 * Checks how team members and custom roles are read from cloud documents, written back and turned
 * into permissions. Most member tests start from one fully filled member and change just the
 * fields that matter to them. Reading is lenient about unknown names, which fall back to a default
 * or are dropped, and strict about text and list fields of the wrong type, which throw. Rights
 * follow from the role, and a member's custom permissions count only when that role is custom.
 */
#include "core/platform/cloud_timestamp.h"
#include "core/utils/document_format_error.h"
#include "core/utils/ordered_json.h"
#include "core/session/custom_role.h"
#include "core/session/team_member.h"

#include <gtest/gtest.h>

#include <functional>

using namespace kivora;
using P = AppPermission;

namespace {

const QDateTime kInvited(QDate(2025, 2, 1), QTime(9, 0));

// Fills the optional fields too, then lets change alter them before the member is built. The
// default argument is an empty std::function, which throws when called, hence the test before the
// call.
TeamMember member(const std::function<void(TeamMember::Fields&)>& change = {})
{
    TeamMember::Fields f;
    f.id = "m-1";
    f.name = "Neema Mushi";
    f.email = "neema@example.com";
    f.phone = "+255712345678";
    f.role = TeamRole::custom;
    f.customPermissions = { P::viewSales, P::createSale, P::viewDebt };
    f.customRoleId = "r-1";
    f.customRoleName = "Msaidizi";
    f.status = "active";
    f.invitedAt = kInvited;
    f.acceptedAt = QDateTime(QDate(2025, 2, 2), QTime(10, 0));
    f.invitedBy = "owner-uid";
    f.notes = "zamu ya asubuhi";
    f.userId = "worker-uid";
    f.dataScope = DataScope::own;
    if (change)
        change(f);
    return TeamMember(f);
}

} // namespace

TEST(TeamMemberTest, DocumentRoundTrip)
{
    // Between them the cases cover a member with its optional fields set, one with them absent and
    // one whose custom permissions are empty.
    const TeamMember cases[] = {
        member(),
        member([](auto& f) {
            f.role = TeamRole::cashier;
            f.customRoleId.reset();
            f.customRoleName.reset();
            f.acceptedAt.reset();
            f.notes.reset();
            f.userId.reset();
            f.dataScope = DataScope::all;
        }),
        member([](auto& f) {
            f.role = TeamRole::stockClerk;
            f.customPermissions.clear();
            f.status = "suspended";
        }),
    };
    // The written document does not contain the id, so it is given separately. No reading time is
    // passed, so an invitedAt lost on the way would become the current time and break the
    // equality.
    for (const TeamMember& m : cases)
        EXPECT_EQ(TeamMember::fromFirestore(m.toFirestore().toVariantMap(), m.id()), m);
}

TEST(TeamMemberTest, WritesItsKeysInOrder)
{
    struct Case {
        TeamMember member;
        QStringList keys;
    };
    // The second member shows that an optional field is left out whether it is empty text or not
    // set: five of the fifteen keys disappear, and the others keep their order.
    const Case cases[] = {
        { member(),
            { "name", "email", "phone", "role", "customPermissions", "permissions", "customRoleId",
                "customRoleName", "status", "invitedAt", "acceptedAt", "invitedBy", "notes",
                "userId", "dataScope" } },
        { member([](auto& f) {
             f.customRoleId = "";
             f.customRoleName.reset();
             f.acceptedAt.reset();
             f.notes = "";
             f.userId.reset();
         }),
            { "name", "email", "phone", "role", "customPermissions", "permissions", "status",
                "invitedAt", "invitedBy", "dataScope" } },
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.member.toFirestore().keys(), c.keys);

    // Both lists are written: customPermissions keeps what was chosen, here deleteStock, while
    // permissions holds what is in force for the role, the cashier's five defaults.
    const OrderedMap cashier = member([](auto& f) {
        f.role = TeamRole::cashier;
        f.customPermissions = { P::deleteStock };
    }).toFirestore();
    EXPECT_EQ(cashier.value("role"), "cashier");
    EXPECT_EQ(cashier.value("customPermissions").toStringList(), QStringList { "deleteStock" });
    EXPECT_EQ(cashier.value("permissions").toStringList(),
        QStringList(
            { "viewSales", "createSale", "applyDiscount", "viewInventory", "viewCustomers" }));
    EXPECT_EQ(CloudTimestamp::fromVariant(cashier.value("invitedAt"))->toMillis(),
        kInvited.toMSecsSinceEpoch());
    // The uid is written under userId alone, although reading prefers workerUid when both are
    // there.
    EXPECT_FALSE(cashier.contains("workerUid"));
    EXPECT_EQ(cashier.value("dataScope"), "own");
}

TEST(TeamMemberTest, ReadsMemberDocuments)
{
    // A fixed reading time lets the fallback for a missing or unusable invitedAt be compared
    // exactly.
    const QDateTime readTime(QDate(2026, 1, 1), QTime(12, 0));
    struct Case {
        const char* label;
        QVariantMap doc;
        std::function<bool(const TeamMember&)> holds;
    };
    // Role names are matched exactly and anything else becomes custom, which has no rights beyond
    // its listed permissions. A missing or empty scope reads as all, but a text that is not
    // recognised, even "All", reads as own, the narrower one. In the list with duplicates,
    // flyPlanes and 7 are dropped and the two editSale entries collapse, leaving editSale and
    // viewSales.
    const Case cases[] = {
        { "capitalised role is custom", { { "role", "Manager" } },
            [](auto& m) { return m.role() == TeamRole::custom; } },
        { "unknown role is custom",
            { { "role", "admin" }, { "customPermissions", QStringList { "viewSales" } } },
            [](auto& m) {
                return m.role() == TeamRole::custom
                    && m.effectivePermissions() == PermissionSet { P::viewSales };
            } },
        { "missing role is custom", {},
            [](auto& m) {
                return m.role() == TeamRole::custom && m.effectivePermissions().isEmpty();
            } },
        { "unknown names and numbers dropped, duplicates collapse",
            { { "customPermissions",
                QVariantList { "editSale", "flyPlanes", 7, "viewSales", "editSale" } } },
            [](auto& m) {
                return m.customPermissions() == PermissionSet { P::editSale, P::viewSales };
            } },
        { "workerUid wins over userId", { { "workerUid", "w" }, { "userId", "u" } },
            [](auto& m) { return m.userId() == "w"; } },
        { "userId alone", { { "userId", "u" } }, [](auto& m) { return m.userId() == "u"; } },
        { "no uid", {}, [](auto& m) { return !m.userId(); } },
        { "blank custom role fields are absent",
            { { "customRoleId", "  " }, { "customRoleName", " Msaidizi " } },
            [](auto& m) { return !m.customRoleId() && m.customRoleName() == "Msaidizi"; } },
        { "missing invitedAt is the reading time", {},
            [&](auto& m) { return m.invitedAt() == readTime; } },
        { "text invitedAt is the reading time", { { "invitedAt", "2025-01-01" } },
            [&](auto& m) { return m.invitedAt() == readTime; } },
        { "timestamp invitedAt",
            { { "invitedAt", CloudTimestamp::fromDateTime(kInvited).toVariant() } },
            [](auto& m) { return m.invitedAt() == kInvited; } },
        { "non-timestamp acceptedAt is absent", { { "acceptedAt", 5 } },
            [](auto& m) { return !m.acceptedAt(); } },
        { "status default", {}, [](auto& m) { return m.status() == "active"; } },
        { "notes absent", {}, [](auto& m) { return !m.notes(); } },
        { "scope own", { { "dataScope", "own" } },
            [](auto& m) { return m.dataScope() == DataScope::own; } },
        { "scope all", { { "dataScope", "all" } },
            [](auto& m) { return m.dataScope() == DataScope::all; } },
        { "scope missing reads all", {}, [](auto& m) { return m.dataScope() == DataScope::all; } },
        { "scope empty reads all", { { "dataScope", "" } },
            [](auto& m) { return m.dataScope() == DataScope::all; } },
        { "unknown scope reads own", { { "dataScope", "everything" } },
            [](auto& m) { return m.dataScope() == DataScope::own; } },
        { "capitalised scope reads own", { { "dataScope", "All" } },
            [](auto& m) { return m.dataScope() == DataScope::own; } },
    };
    for (const auto& c : cases)
        EXPECT_TRUE(c.holds(TeamMember::fromFirestore(c.doc, "m", readTime))) << c.label;

    // Text fields and the permission list must have the right type, or the whole document is
    // refused. This differs from a bad entry inside the list and from a date that is no timestamp,
    // which are tolerated above.
    for (const QVariantMap& bad : { QVariantMap { { "name", 5 } },
             QVariantMap { { "customPermissions", "viewSales" } }, QVariantMap { { "role", 1 } },
             QVariantMap { { "dataScope", true } }, QVariantMap { { "workerUid", 12 } } })
        EXPECT_THROW(TeamMember::fromFirestore(bad, "m"), DocumentFormatError)
            << bad.firstKey().toStdString();

    // Read twice without a reading time given, the clock decides.
    const auto first = TeamMember::fromFirestore({}, "m");
    // The clock's value cannot be predicted, so validity is all that is checked.
    EXPECT_TRUE(first.invitedAt().isValid());
}

TEST(TeamMemberTest, EffectivePermissionsFollowTheRole)
{
    struct Case {
        TeamRole role;
        PermissionSet expected;
    };
    // Each member gets the same custom permissions, deleteStock and viewSales, but only the custom
    // role uses them: the cashier's row has no deleteStock. The manager is checked separately
    // further down.
    const Case cases[] = {
        { TeamRole::owner, AppPermissionX::allAsSet() },
        { TeamRole::cashier,
            { P::viewSales, P::createSale, P::applyDiscount, P::viewInventory, P::viewCustomers } },
        { TeamRole::stockClerk, { P::viewInventory, P::addStock, P::editStock, P::adjustStock } },
        { TeamRole::accountant,
            { P::viewSales, P::viewInventory, P::viewFinancialReports, P::manageExpenses,
                P::viewCashFlow, P::viewCustomers, P::viewDebt, P::manageDebt, P::writeOffDebt,
                P::exportData } },
        { TeamRole::custom, { P::deleteStock, P::viewSales } },
    };
    for (const auto& c : cases) {
        const TeamMember m = member([&](auto& f) {
            f.role = c.role;
            f.customPermissions = { P::deleteStock, P::viewSales };
        });
        EXPECT_EQ(m.effectivePermissions(), c.expected) << TeamRoles::name(c.role).toStdString();
        EXPECT_EQ(m.effectivePermissionsList(), AppPermissionX::names(c.expected));
    }
    const TeamMember cashier = member([](auto& f) {
        f.role = TeamRole::cashier;
        f.customPermissions = { P::deleteStock };
    });
    EXPECT_FALSE(cashier.can(P::deleteStock));
    EXPECT_TRUE(cashier.can(P::createSale));

    const PermissionSet manager = TeamRoles::defaultPermissionsFor(TeamRole::manager);
    // A manager has every permission except manageTeam. The size is taken from the full list, so a
    // newly added permission must be given to managers as well or this fails.
    EXPECT_EQ(manager.size(), AppPermissionX::all().size() - 1);
    EXPECT_FALSE(manager.contains(P::manageTeam));
    // Callers get a copy: changing it leaves the role table alone.
    PermissionSet copy = TeamRoles::defaultPermissionsFor(TeamRole::cashier);
    copy.insert(P::manageTeam);
    EXPECT_FALSE(TeamRoles::defaultPermissionsFor(TeamRole::cashier).contains(P::manageTeam));
    // The custom role has no defaults of its own; its rights come from the member's
    // customPermissions.
    EXPECT_TRUE(TeamRoles::defaultPermissionsFor(TeamRole::custom).isEmpty());
}

TEST(TeamMemberTest, NamesGroupsLabelsAndInitials)
{
    for (AppPermission p : AppPermissionX::all())
        EXPECT_EQ(AppPermissionX::fromString(AppPermissionX::name(p)), p);
    // Names are case-sensitive. An unknown permission name gives no value, while an unknown role
    // name falls back to custom.
    EXPECT_EQ(AppPermissionX::fromString("ViewSales"), std::nullopt);
    EXPECT_EQ(AppPermissionX::group(P::issueRefund), "Sales");
    EXPECT_EQ(AppPermissionX::group(P::deleteStock), "Inventory");
    EXPECT_EQ(AppPermissionX::group(P::viewCashFlow), "Finance");
    EXPECT_EQ(AppPermissionX::group(P::grantCredit), "Customers");
    EXPECT_EQ(AppPermissionX::group(P::writeOffDebt), "Debt");
    EXPECT_EQ(AppPermissionX::group(P::exportData), "Admin");
    for (TeamRole r : TeamRoles::all())
        EXPECT_EQ(TeamRoles::fromString(TeamRoles::name(r)), r);
    EXPECT_EQ(TeamRoles::fromString(""), TeamRole::custom);

    EXPECT_EQ(member().roleLabel(false), "Msaidizi");
    // A blank custom role name counts as none and gives the general label, in the language chosen
    // by the flag.
    EXPECT_EQ(member([](auto& f) { f.customRoleName = "   "; }).roleLabel(false), "Custom");
    EXPECT_EQ(member([](auto& f) { f.customRoleName = "   "; }).roleLabel(true), "Maalum");
    // The member still carries the custom name Msaidizi, but a built-in role keeps its own label.
    EXPECT_EQ(member([](auto& f) { f.role = TeamRole::stockClerk; }).roleLabel(true),
        "Msimamizi wa Bidhaa");

    struct Case {
        const char* name;
        const char* initials;
    };
    // Initials are the first letters of the first two words, in capitals. A third name is ignored,
    // extra spaces do not count, and a name without any word gives a question mark.
    const Case cases[] = {
        { "neema joseph mushi", "NJ" },
        { "neema", "N" },
        { "  neema  ", "N" },
        { "", "?" },
        { "   ", "?" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(member([&](auto& f) { f.name = c.name; }).initials(), c.initials) << c.name;
}

TEST(TeamMemberTest, CopyWithAndClearCustomRole)
{
    const TeamMember m = member();
    EXPECT_EQ(m.copyWith({}), m);
    // The clear flag wins over the r-2 given in the same call and removes both the id and the
    // name.
    const TeamMember cleared = m.copyWith({ .customRoleId = "r-2", .clearCustomRole = true });
    EXPECT_FALSE(cleared.customRoleId());
    EXPECT_FALSE(cleared.customRoleName());
    const TeamMember moved = m.copyWith(
        { .role = TeamRole::cashier, .status = "suspended", .dataScope = DataScope::all });
    // Comparing whole members also shows that copyWith left the unnamed fields alone, the custom
    // role id and name among them.
    EXPECT_EQ(moved, member([](auto& f) {
        f.role = TeamRole::cashier;
        f.status = "suspended";
        f.dataScope = DataScope::all;
    }));
}

TEST(CustomRoleTest, ReadsRoleDocuments)
{
    // The name is trimmed, and the unknown permission nope is dropped without an error.
    const CustomRole role = CustomRole::fromFirestore(
        { { "name", " Msaidizi " },
            { "permissions", QVariantList { "viewSales", "nope", "viewDebt" } },
            { "dataScope", "own" } },
        "r-1");
    EXPECT_EQ(role,
        CustomRole({ .id = "r-1",
            .name = "Msaidizi",
            .permissions = { P::viewSales, P::viewDebt },
            .dataScope = DataScope::own }));
    // An empty document still gives a role, one without name or permissions and with scope all.
    const CustomRole empty = CustomRole::fromFirestore({}, "r-2");
    EXPECT_TRUE(empty.name().isEmpty());
    EXPECT_TRUE(empty.permissions().isEmpty());
    EXPECT_EQ(empty.dataScope(), DataScope::all);
    EXPECT_EQ(
        CustomRole::fromFirestore({ { "dataScope", "mine" } }, "r").dataScope(), DataScope::own);
    for (const QVariantMap& bad : { QVariantMap { { "name", 1 } },
             QVariantMap { { "permissions", "viewSales" } }, QVariantMap { { "dataScope", 0 } } })
        EXPECT_THROW(CustomRole::fromFirestore(bad, "r"), DocumentFormatError);
}
