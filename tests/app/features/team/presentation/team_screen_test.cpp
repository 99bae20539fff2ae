// The team screen, the member sheet, the invite sheet and the role views, offscreen over a
// seeded local table.

#include "app_look.h"
#include "dao_fixture.h"

#include "core/providers/business_context_providers.h"
#include "core/services/localization_service.h"
#include "core/session/session_providers.h"
#include "core/sync/sync_providers.h"
#include "features/team/data/local_team_repository.h"
#include "features/onboarding/presentation/screens/phone_entry_logic.h"
#include "features/onboarding/presentation/widgets/onboarding_form_pieces.h"
#include "features/team/data/team_providers.h"
#include "features/team/presentation/screens/team_screen.h"
#include "features/team/presentation/screens/team_screen_logic.h"
#include "features/team/presentation/widgets/invite_member_sheet.h"
#include "features/team/presentation/widgets/member_card_delegate.h"
#include "features/team/presentation/widgets/member_sheet.h"
#include "features/team/presentation/widgets/role_picker_sheet.h"
#include "features/team/presentation/widgets/team_phone_field.h"
#include "features/team/presentation/widgets/team_views.h"
#include "features/team/presentation/widgets/team_views_logic.h"
#include "shared/widgets/kit/kit_elements.h"
#include "shared/widgets/overlay/app_sheet.h"
#include "shared/widgets/overlay/overlay_host.h"
#include "phone/phone_number_utils.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace kivora;
using namespace kivora::testing;

namespace {

// The override of the permission provider in SetUp watches this state, so a test changes the
// user's rights with rights.set on the container. Without that call the user is the owner.
const StateProvider<PermissionService> rights(
    QStringLiteral("teamTestRights"), [](Ref) { return PermissionService::owner(); });

// Builds a member without touching the table. The invitation date is counted in days from 1
// January 2026, so invitedDay 1 gives 2 January at 09:00 UTC, and different days keep the
// invitation times distinct.
TeamMember member(const QString& id, const QString& name, const QString& status, TeamRole role,
    qint64 invitedDay, const QString& email = {}, const QString& phone = {})
{
    TeamMember::Fields f;
    f.id = id;
    f.name = name;
    f.status = status;
    f.role = role;
    f.email = email;
    f.phone = phone;
    f.invitedAt = QDateTime(QDate(2026, 1, 1).addDays(invitedDay), QTime(9, 0), Qt::UTC);
    // Only the custom role gets explicit permissions here; the other roles leave the field at its
    // default.
    if (role == TeamRole::custom)
        f.customPermissions = { AppPermission::viewSales, AppPermission::createSale };
    return TeamMember(f);
}

// Runs the real screen over the test database. SetUp builds the provider container, seed() writes
// members, and open() builds a host with a screen in it. The plain screen pointer is null until
// the first open(), and the helpers that read the screen or the host need that call first.
class TeamScreenTest : public DaoTest {
public:
    void SetUp() override
    {
        // The base fixture goes first because db() is used just below.
        DaoTest::SetUp();
        test::useAppLook();
        AppDatabase* database = &db();
        container = std::make_unique<ProviderContainer>(std::vector<Override> {
            appDatabaseProvider.overrideWithValue(database),
            permissionServiceProvider.overrideWith([](Ref ref) { return ref.watch(rights); }),
            currentBusinessIdProvider.overrideWith(
                [](Ref, StreamSink<QString> sink) { sink.add(QString::fromLatin1(kShop)); }),
            tenantOwnerUidProvider.overrideWith([](Ref) { return std::optional<QString>(QStringLiteral("owner")); }),
            customRolesProvider.overrideWith([](Ref, StreamSink<QList<CustomRole>> sink) {
                // The one saved role of the business. The picker test relies on its id, r1, to
                // find the row customRoleRow_r1.
                sink.add({ CustomRole(CustomRole::Fields { "r1", "Dereva", { AppPermission::viewInventory }, DataScope::own }) });
            }),
        });
    }
    void TearDown() override
    {
        // Taken down in reverse order of use: the screen holds a reference to the container, and
        // the container holds the database pointer. The language is set back because some tests
        // leave it in Swahili.
        host.reset();
        container.reset();
        LocalizationService::languageNotifier().setValue(AppLanguage::english);
        DaoTest::TearDown();
    }

    // Writes through the local repository, so the rows reach the screen by the same table it
    // reads. It may also be called while a screen is open; the tests then wait for the row count
    // to change.
    void seed(const std::vector<TeamMember>& members)
    {
        run([&](Connection& c) {
            const LocalTeamRepository repo(db().teamDao(), QString::fromLatin1(kShop));
            for (const TeamMember& m : members)
                repo.upsert(c, m, 1);
        });
    }
    // Three active and two pending members, none suspended. The tests lean on these details: only
    // the two pending phone numbers contain 788, and only one member matches "asha".
    void seedFive()
    {
        seed({ member("m1", "Asha Juma", "active", TeamRole::cashier, 1, "asha@duka.co.tz", "+255712000001"),
            member("m2", "Baraka Mushi", "active", TeamRole::manager, 2, "", "+255712000002"),
            member("m3", "Chausiku Ally", "active", TeamRole::custom, 3, "chausiku@duka.co.tz", "+255712000003"),
            member("m4", "Daudi Kimaro", "pending", TeamRole::stockClerk, 4, "", "+255788000004"),
            member("m5", "Eliya Nnko", "pending", TeamRole::accountant, 5, "eliya@duka.co.tz", "+255788000005") });
    }

    // Replaces the host and the screen on each call, so widget pointers taken from an earlier
    // open() must not be used afterwards. It waits up to three seconds for either rows or the
    // empty state. The result of the wait is dropped, so a timeout shows up in the checks that
    // follow and not here.
    TeamScreen& open(QSize size = { 420, 800 })
    {
        host = std::make_unique<OverlayHost>();
        screen = new TeamScreen(*container);
        host->setPage(screen);
        host->resize(size);
        host->show();
        settle();
        (void)QTest::qWaitFor([this] { return screen->model()->rowCount() > 0 || emptyShown(); }, 3000);
        return *screen;
    }
    // Visibility is asked relative to the screen, so the answer doesn't depend on the host window
    // being exposed. A missing widget counts as not shown.
    bool emptyShown() const
    {
        auto* empty = screen->findChild<QWidget*>(QStringLiteral("teamEmptyState"));
        return empty && empty->isVisibleTo(screen);
    }
    // Reads the display text of the model's rows in model order, so it reflects the filter and the
    // search but not what the delegate paints.
    QStringList shownNames() const
    {
        QStringList names;
        for (int i = 0; i < screen->model()->rowCount(); ++i)
            names << screen->model()->index(i).data().toString();
        return names;
    }
    // Joins the pill's labels with a bar, so a test can look for a number without knowing which
    // label holds it.
    QString pillText() const
    {
        QStringList texts;
        for (QLabel* l : screen->findChild<QWidget*>(QStringLiteral("teamStatsPill"))->findChildren<QLabel*>())
            texts << l->text();
        return texts.join(QLatin1Char('|'));
    }
    // Searches from the host and not from the screen, so widgets in sheets laid over the page are
    // found too.
    QWidget* find(const char* name) const { return host->findChild<QWidget*>(QString::fromLatin1(name)); }
    // False both for a hidden widget and for one that was never created, so a negative check
    // accepts either way of leaving a control out.
    bool visible(const char* name) const
    {
        QWidget* w = find(name);
        return w && w->isVisibleTo(host.get());
    }
    // The result of the save isn't checked: the pictures are there to be looked at and don't
    // decide a test.
    void picture(const QString& name)
    {
        QTest::qWait(600); // sheets slide in
        settle();
        QApplication::processEvents();
        QDir().mkpath(QStringLiteral(KIVORA_TEST_SCREENSHOTS_DIR));
        host->grab().save(QStringLiteral(KIVORA_TEST_SCREENSHOTS_DIR "/") + name + QStringLiteral(".png"));
    }

    // Declared before the host so that, even without TearDown, the host would be destroyed first,
    // as members go in reverse order.
    std::unique_ptr<ProviderContainer> container;
    std::unique_ptr<OverlayHost> host;
    TeamScreen* screen = nullptr;
};

TEST_F(TeamScreenTest, CountsFilterAndSearchOverTheWholeTeam)
{
    seedFive();
    open();
    // Watches the model while the filter, the search and a late row change it. In Warning mode a
    // broken model rule is logged and doesn't fail the test.
    QAbstractItemModelTester tester(screen->model(), QAbstractItemModelTester::FailureReportingMode::Warning);
    EXPECT_EQ(shownNames(), (QStringList { "Asha Juma", "Baraka Mushi", "Chausiku Ally", "Daudi Kimaro", "Eliya Nnko" }));
    EXPECT_TRUE(pillText().contains("5")) << pillText().toStdString();
    picture(QStringLiteral("team_cards_en_420"));

    screen->setFilter(TeamScreenLogic::Filter::pending);
    EXPECT_EQ(shownNames(), (QStringList { "Daudi Kimaro", "Eliya Nnko" }));
    EXPECT_TRUE(visible("teamActiveFilterChip"));
    picture(QStringLiteral("team_filtered_pending_en_420"));
    // Clears through the chip's own button instead of setFilter, so the button's connection is
    // covered as well.
    QTest::mouseClick(static_cast<QPushButton*>(find("teamFilterClearButton")), Qt::LeftButton);
    EXPECT_EQ(shownNames().size(), 5);

    screen->setSearchOpen(true);
    // The search ignores case, and the next query shows that it also reads phone numbers: 788
    // occurs in no name, only in +255788000004 and +255788000005.
    screen->setQuery(QStringLiteral("ASHA"));
    EXPECT_EQ(shownNames(), QStringList { "Asha Juma" });
    screen->setQuery(QStringLiteral("788"));
    EXPECT_EQ(shownNames(), (QStringList { "Daudi Kimaro", "Eliya Nnko" }));
    // Closing the search also drops its query; with 788 still applied only two rows would remain.
    screen->setSearchOpen(false);
    EXPECT_EQ(shownNames().size(), 5);

    // A member invited after the screen opened appears in place.
    seed({ member("m6", "Fatuma Said", "pending", TeamRole::cashier, 6) });
    // The change arrives from the database asynchronously, so the row count is polled. The screen
    // isn't reopened, which is what shows that it follows the table.
    ASSERT_TRUE(QTest::qWaitFor([this] { return screen->model()->rowCount() == 6; }, 3000));
    EXPECT_EQ(shownNames().last(), "Fatuma Said");

    for (const auto& [language, suffix] : { std::pair { AppLanguage::english, "en" }, { AppLanguage::swahili, "sw" } }) {
        // Set before open() so that the new screen is built in this language from the start.
        LocalizationService::languageNotifier().setValue(language);
        open(QSize(1280, 800));
        picture(QStringLiteral("team_tiles_%1_1280").arg(QString::fromLatin1(suffix)));
    }
}

TEST_F(TeamScreenTest, AnEmptyTeamAndAnEmptyGroupSayDifferentThings)
{
    // Nothing is seeded yet, so the wait inside open() ends on the empty state and not on a first
    // row.
    open();
    EXPECT_TRUE(emptyShown());
    picture(QStringLiteral("team_empty_en_420"));
    seed({ member("m1", "Asha Juma", "active", TeamRole::cashier, 1) });
    ASSERT_TRUE(QTest::qWaitFor([this] { return screen->model()->rowCount() == 1; }, 3000));
    // The team has one active member, so this group is empty although the team isn't. The text
    // must then speak of the group.
    screen->setFilter(TeamScreenLogic::Filter::suspended);
    EXPECT_TRUE(emptyShown());
    QStringList texts;
    for (QLabel* l : find("teamEmptyState")->findChildren<QLabel*>())
        texts << l->text();
    EXPECT_TRUE(texts.contains("No members in this group"));
}

TEST_F(TeamScreenTest, AMemberWhoIsNotTheOwnerSeesTheListOnly)
{
    seedFive();
    // Set before the screen is built. This member even holds manageTeam, yet the owner's controls
    // stay away: the permission alone doesn't bring them.
    rights.set(*container, PermissionService::forMember({ AppPermission::manageTeam }, DataScope::all));
    open();
    EXPECT_FALSE(visible("addMemberButton"));
    MemberSheet::open(screen, *container, member("m1", "Asha Juma", "active", TeamRole::cashier, 1, "asha@duka.co.tz"));
    settle();
    EXPECT_TRUE(visible("memberSheet"));
    EXPECT_TRUE(visible("memberPermissionsCard"));
    for (const char* ownerOnly : { "changeRoleButton", "suspendMemberButton", "removeMemberButton", "editDetailsCard" })
        EXPECT_FALSE(visible(ownerOnly)) << ownerOnly;
    picture(QStringLiteral("member_sheet_member_en_420"));
}

TEST_F(TeamScreenTest, TheOwnersMemberSheetOffersWhatTheStatusAllows)
{
    open();
    EXPECT_TRUE(visible("addMemberButton"));
    // One row for each status. A pending member's details can be edited, an active member can be
    // suspended, and a suspended one can be activated; removal is offered in all three.
    struct Case {
        const char* status;
        bool details, suspend, activate;
    };
    for (const Case& c : { Case { "pending", true, false, false }, Case { "active", false, true, false },
             Case { "suspended", false, false, true } }) {
        SCOPED_TRACE(c.status);
        // A fresh host for each case, so that find() can't pick up a button from the previous
        // case's sheet.
        open();
        // This test seeds no rows, so the sheet works from the member handed to it and doesn't
        // need that member in the table.
        MemberSheet::open(screen, *container, member("m1", "Asha Juma", c.status, TeamRole::custom, 1));
        settle();
        EXPECT_EQ(visible("editDetailsCard"), c.details);
        EXPECT_EQ(visible("suspendMemberButton"), c.suspend);
        EXPECT_EQ(visible("activateMemberButton"), c.activate);
        EXPECT_TRUE(visible("removeMemberButton"));
    }
    // The host still holds the last case, a suspended member with a custom role. The custom role
    // matters below, where the permission editor has to be visible.
    auto* sheet = host->findChild<MemberSheet*>();
    ASSERT_TRUE(sheet);
    // The tap handler is called directly, so the check doesn't depend on where the card lies or
    // whether it is scrolled into view.
    static_cast<TeamActionCard*>(find("changeRoleButton"))->onTap();
    static_cast<TeamActionCard*>(find("memberPermissionsCard"))->onTap();
    settle();
    EXPECT_TRUE(host->findChild<PermissionEditor*>()->isVisibleTo(host.get()));
    picture(QStringLiteral("member_sheet_owner_role_en_420"));

    // In a side panel the sheet fills the panel, so a panel opened later still fits.
    open(QSize(1280, 800));
    MemberSheet::open(screen, *container, member("m1", "Asha Juma", "active", TeamRole::custom, 1));
    // The height is measured only after the sheet has slid in and the layout has settled. The host
    // is 800 high, so 780 leaves 20 pixels of tolerance.
    QTest::qWait(600);
    settle();
    auto* wide = host->findChild<MemberSheet*>();
    ASSERT_TRUE(wide);
    EXPECT_GE(wide->height(), 780);
    static_cast<TeamActionCard*>(find("changeRoleButton"))->onTap();
    // Polled because the panel opens over time. A save button squeezed below 40 pixels would mean
    // that the content no longer fits the sheet.
    EXPECT_TRUE(QTest::qWaitFor([this] { return find("saveRoleButton")->height() >= 40; }, 2000));
    picture(QStringLiteral("member_sheet_owner_role_en_1280"));
}

TEST_F(TeamScreenTest, TheInviteSheetShowsThePermissionsOfTheChosenRole)
{
    open();
    InviteMemberSheet::open(screen, *container);
    settle();
    auto* sheet = host->findChild<InviteMemberSheet*>();
    ASSERT_TRUE(sheet);
    // The sheet starts on cashier, a built-in role: its permissions can't be edited, but the
    // own-records choice is open.
    EXPECT_EQ(sheet->selection().role, TeamRole::cashier);
    EXPECT_FALSE(host->findChild<PermissionEditor*>()->isVisibleTo(host.get()));
    EXPECT_TRUE(visible("ownRecordsToggle"));
    picture(QStringLiteral("invite_cashier_en_420"));

    // Custom without a saved role means that the permissions are picked by hand, so the editor
    // appears.
    sheet->applySelection({ TeamRole::custom, std::nullopt });
    settle();
    EXPECT_TRUE(host->findChild<PermissionEditor*>()->isVisibleTo(host.get()));
    picture(QStringLiteral("invite_custom_en_420"));

    // A saved role brings its own scope and permissions. The toggle therefore goes away, and
    // ownRecords() reports true because the role's scope is own.
    const CustomRole dereva(CustomRole::Fields { "r1", "Dereva", { AppPermission::viewInventory }, DataScope::own });
    sheet->applySelection({ TeamRole::custom, dereva });
    settle();
    EXPECT_FALSE(visible("ownRecordsToggle"));
    EXPECT_TRUE(sheet->ownRecords());
    EXPECT_EQ(sheet->selection().permissions, PermissionSet { AppPermission::viewInventory });
    picture(QStringLiteral("invite_saved_role_en_420"));

    // Blank inputs stop the save with messages under the fields; nothing else happens.
    sheet->save();
    // The sheet still being open is the sign that the save was stopped.
    settle();
    EXPECT_TRUE(visible("inviteMemberSheet"));
}

// Typed as the sign-up's phone screen takes it: the country picked beside the number, one
// stored form, the form the invitee's own sign-in sends; what is no mobile number is refused
// under the field.
TEST_F(TeamScreenTest, TheInviteSheetStoresTheNumberAsTheSignInLooksItUp)
{
    // The display form with spaces, expected at the end in the member sheet; the stored form is
    // the same number without them.
    const QString tz = QStringLiteral("+255 712 345 602");
    const char* const mobileTz = "Enter a valid Tanzania mobile number (e.g. 712 345 678).";
    struct Case {
        const char* typed;
        const char* country; // calling code picked
        const char* stored; // empty when refused
        const char* message;
    };
    // The accepted cases end in one form, a plus sign and digits. A leading 0 gives way to the
    // picked code, so 0712345602 with +255 becomes +255712345602. A leading 00 or a bare 255 is
    // read as the calling code, and a typed +254 wins over the picked +255. Refused are a number
    // that isn't mobile, one that is a digit short, one with the letter O in place of a zero, an
    // unknown calling code and an empty field.
    const Case cases[] = {
        { "0712345602", "+255", "+255712345602", nullptr },
        { "712345602", "+255", "+255712345602", nullptr },
        { " 712 345-602 ", "+255", "+255712345602", nullptr },
        { "+255 712 345 602", "+255", "+255712345602", nullptr },
        { "00255712345602", "+255", "+255712345602", nullptr },
        { "255712345602", "+255", "+255712345602", nullptr },
        { "+254 712 345 678", "+255", "+254712345678", nullptr },
        { "0712345678", "+254", "+254712345678", nullptr },
        { "022 211 1111", "+255", "", mobileTz },
        { "71234560", "+255", "", mobileTz },
        { "7123456O2", "+255", "", "Enter a valid phone number." },
        { "+999 123 456 789", "+255", "", "Enter a valid phone number." },
        { "", "+255", "", "Phone number is required." },
    };
    open();
    InviteMemberSheet::open(screen, *container);
    settle();
    auto* row = static_cast<TeamPhoneField*>(find("invitePhoneRow"));
    ASSERT_TRUE(row);
    EXPECT_TRUE(visible("invitePhoneCountry"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // Takes the first country in the list with this calling code. The assertion below keeps
        // the end iterator from being dereferenced.
        const auto country = std::find_if(CountryPickerLogic::phoneCountries().cbegin(),
            CountryPickerLogic::phoneCountries().cend(),
            [&](const PhoneCountry& p) { return p.dialCode == QLatin1String(c.country); });
        ASSERT_NE(country, CountryPickerLogic::phoneCountries().cend());
        // One row serves all the cases, so both the country and the text are set each time to
        // replace what the last case left.
        row->setCountry(*country);
        row->field()->lineEdit()->setText(QString::fromUtf8(c.typed));
        // Must run before the error is read, because composing is the step that checks the input
        // and puts the message under the field. A refused number gives no value, which the
        // comparison below turns into an empty string.
        const std::optional<QString> stored = row->composed();
        EXPECT_EQ(stored.value_or(QString()), QLatin1String(c.stored));
        EXPECT_EQ(row->field()->error().value_or(QString()),
            c.message ? QString::fromUtf8(c.message) : QString());
    }
    // The invitee signs in with the nine digits beside the fixed country code, as sign-up asks.
    EXPECT_EQ(PhoneEntryLogic::composeNumber(QStringLiteral("712345602"), QStringLiteral("+255")),
        QStringLiteral("+255712345602"));
    EXPECT_TRUE(PhoneNumberUtils::lookupVariants(QStringLiteral("+255712345602"))
                    .contains(QStringLiteral("+255712345602")));

    // The member sheet shows the stored number and opens it for editing in the same parts.
    open();
    // Pending, because that is the status for which the sheet offers the details card.
    MemberSheet::open(screen, *container,
        member("m1", "Asha Juma", "pending", TeamRole::cashier, 1, {}, QStringLiteral("+255712345602")));
    settle();
    auto* shown = host->findChild<QLabel*>(QStringLiteral("memberPhoneLabel"));
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->text(), tz);
    auto* edit = static_cast<TeamPhoneField*>(find("memberPhoneRow"));
    ASSERT_TRUE(edit);
    // The stored number is split again: the code goes to the country picker and the nine digits to
    // the field, without a leading zero.
    EXPECT_EQ(edit->country().dialCode, QStringLiteral("+255"));
    EXPECT_EQ(edit->field()->text(), QStringLiteral("712345602"));
    static_cast<TeamActionCard*>(find("editDetailsCard"))->onTap();
    settle();
    picture(QStringLiteral("member_sheet_pending_phone_en_420"));
}

TEST_F(TeamScreenTest, ThePickerMarksOnlyTheCurrentChoice)
{
    open();
    {
        // The builder copies the plain pointer, so it depends on the container and not on this
        // block. The container has to outlive the sheet, which TearDown ensures.
        ProviderContainer* c = container.get();
        openAppSheet(screen, [c]() -> QWidget* { return new RolePickerSheet(*c, TeamRole::custom, QStringLiteral("r1")); });
    }
    settle();
    EXPECT_TRUE(visible("customRoleRow_r1"));
    // The owner role has no visible card, so it can't be chosen for a member here.
    EXPECT_FALSE(visible("roleCard_owner"));
    picture(QStringLiteral("role_picker_en_420"));
    CustomRoleEditorSheet::open(screen, *container, std::nullopt);
    settle();
    picture(QStringLiteral("role_editor_en_420"));
}

// The permission views report new sets; the owner of the set redraws them.
TEST(PermissionViewsRules, GroupsCountAndToggleInGroupOrder)
{
    // The groups are reached by index below, so their order is part of what is tested: Customers
    // has to stay fourth.
    const QList<PermissionGroups::Group>& groups = PermissionGroups::all();
    ASSERT_EQ(groups.size(), 6);
    EXPECT_EQ(groups[0].title, "Sales");
    const PermissionGroups::Group& customers = groups[3];
    EXPECT_EQ(customers.title, "Customers");
    PermissionSet set { AppPermission::grantCredit };
    // One of the group's three permissions is on. The last argument chooses the language: false
    // gives English, true Swahili.
    EXPECT_EQ(PermissionGroups::countText(customers, set, false), "1/3");
    // Toggling a partly filled group fills it. The permission already there keeps its place and
    // the missing ones follow in group order, which is why grantCredit comes first in the names
    // below.
    set = PermissionGroups::toggledGroup(set, customers);
    EXPECT_EQ(PermissionGroups::countText(customers, set, true), "Zote zimewashwa");
    EXPECT_EQ(AppPermissionX::names(set), (QStringList { "grantCredit", "viewCustomers", "manageCustomers" }));
    // The group is now full, so the same call takes out all three permissions, and nothing else
    // was in the set.
    set = PermissionGroups::toggledGroup(set, customers);
    EXPECT_TRUE(set.isEmpty());

    // Off and on again: the same content, the permission now last.
    PermissionSet sales { AppPermission::viewSales, AppPermission::createSale };
    sales = PermissionGroups::toggled(PermissionGroups::toggled(sales, AppPermission::viewSales), AppPermission::viewSales);
    EXPECT_EQ(AppPermissionX::names(sales), (QStringList { "createSale", "viewSales" }));

    EXPECT_EQ(RolePresentation::savedRoleCount(CustomRole(CustomRole::Fields { "r", "X", { AppPermission::viewSales }, DataScope::all }), false),
        "1 permissions");
    // A saved name of nothing but spaces counts as no name, so the button falls back to the role's
    // own title.
    EXPECT_EQ(RolePresentation::buttonText(TeamRole::custom, QStringLiteral("  "), false), "Custom");
}

TEST(PermissionViewsRules, APendingRoleWritesWhatThePickerChose)
{
    PendingRole pending;
    pending.role = TeamRole::custom;
    pending.permissions = { AppPermission::viewSales };
    pending.scope = DataScope::own;
    // With false, a custom role that has no saved role behind it leaves customRoleId out of the
    // map altogether.
    QVariantMap fields = pending.fields(false);
    EXPECT_EQ(fields.value("customPermissions").toStringList(), QStringList { "viewSales" });
    EXPECT_EQ(fields.value("dataScope").toString(), "own");
    EXPECT_FALSE(fields.contains("customRoleId"));

    // Changing to a built-in role replaces the hand-picked permissions with that role's defaults
    // and lets go of any saved role. With true, the map then holds a marker under customRoleId, so
    // the key is present but not a string.
    pending.apply({ TeamRole::cashier, std::nullopt });
    fields = pending.fields(true);
    EXPECT_EQ(fields.value("role").toString(), "cashier");
    EXPECT_EQ(fields.value("permissions").toStringList(),
        AppPermissionX::names(TeamRoles::defaultPermissionsFor(TeamRole::cashier)));
    EXPECT_EQ(fields.value("dataScope").toString(), "own"); // a built-in role keeps the scope
    EXPECT_NE(fields.value("customRoleId").typeId(), QMetaType::QString); // the delete marker

    // A saved role does replace the scope: own from the start of the test becomes all, together
    // with the role's id.
    pending.apply({ TeamRole::custom, CustomRole(CustomRole::Fields { "r1", "Dereva", { AppPermission::addStock }, DataScope::all }) });
    fields = pending.fields(true);
    EXPECT_EQ(fields.value("customRoleId").toString(), "r1");
    EXPECT_EQ(fields.value("dataScope").toString(), "all");
}

TEST(TeamScreenRules, FiltersCountsDotsAndAnUnexpectedStatus)
{
    // The third status is one the rules don't know, to show that such a member is neither lost nor
    // put in a wrong group.
    const std::vector<TeamMember> team { member("a", "Asha", "active", TeamRole::cashier, 1),
        member("b", "Bahati", "pending", TeamRole::cashier, 2), member("c", "Chiku", "on-leave", TeamRole::cashier, 3) };
    const TeamScreenLogic::Counts counts = TeamScreenLogic::counts(team);
    // The total is 3 but the other two counts are 1 each: the member on leave is counted only in
    // the total.
    EXPECT_EQ(counts, (TeamScreenLogic::Counts { 3, 1, 1 }));
    // The dot follows the counts. Under "all" these counts give a dot and { 1, 1, 0 } gives none,
    // while "suspended" has its amber dot even with nobody suspended.
    EXPECT_EQ(TeamScreenLogic::filterDot(counts, TeamScreenLogic::Filter::all), TeamScreenLogic::Colors::amberOrange);
    EXPECT_EQ(TeamScreenLogic::filterDot({ 1, 1, 0 }, TeamScreenLogic::Filter::suspended), TeamScreenLogic::Colors::amber);
    EXPECT_FALSE(TeamScreenLogic::filterDot({ 1, 1, 0 }, TeamScreenLogic::Filter::all).has_value());
    // Shown as suspended, but kept only under "all".
    EXPECT_EQ(TeamScreenLogic::shown(team, TeamScreenLogic::Filter::suspended, {}).size(), 0u);
    EXPECT_EQ(TeamScreenLogic::shown(team, TeamScreenLogic::Filter::all, {}).size(), 3u);
    EXPECT_EQ(TeamScreenLogic::emptyTexts(TeamScreenLogic::Filter::all, false).title, "Your team is just you for now");
}

} // namespace
