/*
 * Covers how team data is decoded, labelled and shown, and how a member is removed. The first
 * tests call mappers and rules directly with tables of inputs. The provider test writes to the
 * local table and reads the results back through providers, calling settle() after a write so that
 * the change can arrive. The removal test starts a local server, signs in over HTTP for a real
 * token, and turns the outcome of the call into the text a user would read.
 */
#include "provider_fixture.h"

#include "cloud_admin.h"
#include "cloud_server.h"
#include "core/database/daos/team_dao.h"
#include "core/services/app_functions.h"
#include "core/services/callable_function_exception.h"
#include "features/team/data/creator_providers.h"
#include "features/team/data/local_team_repository.h"
#include "features/team/data/team_member_mapper.h"
#include "features/team/data/team_member_removal.h"
#include "features/team/data/team_providers.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kivora;
using namespace kivora::testing;

namespace {

// An empty userId becomes an absent one, so callers can pass {} for a member who has not signed in
// yet. The invitation time is fixed, which lets tests compare it exactly or shift it by a known
// amount.
TeamMember member(const QString& id, const QString& name, const QString& userId)
{
    TeamMember::Fields f;
    f.id = id;
    f.name = name;
    f.userId = userId.isEmpty() ? std::nullopt : std::optional(userId);
    f.invitedAt = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000);
    return TeamMember(f);
}

TEST(TeamMemberRows, PermissionsDecodeWithoutFailing)
{
    // Decoding never rejects a whole list because of one bad entry. In the third case the number 3
    // and the unknown "flyPlanes" are dropped and the repeated "viewSales" collapses, leaving a
    // set of one. Text that is not JSON, or JSON that is not an array, gives an empty set.
    const struct {
        const char* json;
        PermissionSet expected;
    } cases[] = {
        { "not json", {} },
        { R"({"viewSales":true})", {} },
        { R"([3,"viewSales","flyPlanes","viewSales"])", { AppPermission::viewSales } },
        { R"(["manageExpenses","viewCashFlow"])",
            { AppPermission::manageExpenses, AppPermission::viewCashFlow } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(TeamMemberMapper::decodePermissions(QLatin1String(c.json)), c.expected);
    }
}

TEST(TeamMemberRows, RoundTripKeepsAbsentTexts)
{
    // The member goes in with an empty id, and toCompanion has to supply one, since the row needs
    // a key.
    TeamMember::Fields f = member({}, "Neema", {}).fields();
    f.dataScope = DataScope::own;
    const TeamMembersTableCompanion row = TeamMemberMapper::toCompanion(TeamMember(f), kShop, 5);
    EXPECT_FALSE(row.id.value().isEmpty());
    EXPECT_EQ(row.notes.value(), QString());
    EXPECT_EQ(row.syncStatus.value(), QStringLiteral("synced"));
    // The companion wraps each column in a value, so the row is rebuilt by hand. Notes and userId
    // are left at their defaults here, which makes the later checks show that fromRow reads such
    // columns as absent and not as empty text.
    TeamMembersTableData data;
    data.id = row.id.value();
    data.name = row.name.value();
    data.role = row.role.value();
    data.customPermissions = row.customPermissions.value();
    data.status = row.status.value();
    data.invitedAt = row.invitedAt.value();
    data.dataScope = row.dataScope.value();
    const TeamMember back = TeamMemberMapper::fromRow(data);
    EXPECT_FALSE(back.fields().notes.has_value());
    EXPECT_FALSE(back.fields().userId.has_value());
    EXPECT_EQ(back.fields().dataScope, DataScope::own);
    EXPECT_EQ(back.fields().invitedAt, f.invitedAt);
}

TEST(TeamViews, StatusAndRemovalTexts)
{
    EXPECT_EQ(memberStatusView("active"), (MemberStatusView { "Active", 0xFF059669 }));
    EXPECT_EQ(memberStatusView("pending"), (MemberStatusView { "Pending", 0xFFD97706 }));
    // A status outside the known ones falls back to the suspended look, so an unexpected value
    // does not appear as an active member.
    EXPECT_EQ(memberStatusView("retired"), (MemberStatusView { "Suspended", 0xFF94A3B8 }));
    const QString ownerOnly = QStringLiteral("Only the business owner can remove a team member.");
    const QString general = QStringLiteral("Could not remove member. Please try again.");
    const struct {
        const char* what;
        // An exception_ptr lets one column carry unrelated exception types. Of these four errors,
        // permission-denied alone gets its own text; the other call failures and the plain
        // runtime_error share the general one.
        std::exception_ptr error;
        QString text;
    } cases[] = {
        { "not the owner",
            std::make_exception_ptr(CallableFunctionException("permission-denied", "x")),
            ownerOnly },
        { "time limit",
            std::make_exception_ptr(CallableFunctionException("deadline-exceeded", "x")), general },
        { "no connection", std::make_exception_ptr(CallableFunctionException("unavailable", "x")),
            general },
        { "anything else", std::make_exception_ptr(std::runtime_error("boom")), general },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(removeMemberErrorText(c.error), c.text);
    }
}

TEST(CreatorLabels, FromMembersProfileAndOwner)
{
    // The padding around Juma and the all-blank name of m2 are deliberate: names are trimmed
    // before use, and one that trims to nothing counts as missing.
    const std::vector<TeamMember> team { member("m1", "  Juma  ", "u-juma"),
        member("m2", "   ", "u-blank"), member("m3", "Neema", "u-me") };
    const std::optional<QString> owner = QStringLiteral("u-owner");
    // The uid is trimmed and matched against the members first, so the viewer's own entry gives
    // "Neema (You)" and the profile name "Ignored" is not used. The profile name serves when no
    // entry matches, as for the owner, who has none in this team. A missing label means that
    // nothing is shown, as for a former member whose uid matches nobody.
    const struct {
        const char* what;
        std::vector<TeamMember> members;
        const char* uid;
        const char* own;
        const char* profile;
        std::optional<QString> label;
    } cases[] = {
        { "a member", team, "u-juma", "u-owner", "", QStringLiteral("Juma") },
        { "a member, uid with blanks", team, " u-juma ", "u-owner", "", QStringLiteral("Juma") },
        { "the viewer's own member entry", team, "u-me", "u-me", "Ignored",
            QStringLiteral("Neema (You)") },
        { "the owner seen by a member", team, "u-owner", "u-me", "", QStringLiteral("Owner") },
        { "the owner's own record", team, "u-owner", "u-owner", "Asha",
            QStringLiteral("Asha (You)") },
        { "own record without a name", team, "u-owner", "u-owner", "", QStringLiteral("You") },
        { "a blank member name", team, "u-blank", "u-owner", "", std::nullopt },
        { "a blank member name, the viewer", team, "u-blank", "u-blank", "",
            QStringLiteral("You") },
        { "a former member", team, "u-gone", "u-owner", "", std::nullopt },
        { "an empty uid", team, "", "u-owner", "", std::nullopt },
        { "no team at all", {}, "u-owner", "u-owner", "Asha", std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const CreatorInfo info = CreatorRules::creatorOf(QLatin1String(c.uid), c.members,
            QLatin1String(c.own), QLatin1String(c.profile), QString(), owner);
        // The first argument says whether there is a team. With no members the label is absent
        // even for the owner's own record, although a profile name is given.
        EXPECT_EQ(CreatorRules::label(!c.members.empty(), info), c.label);
    }
    // Blank parts are skipped and the rest trimmed, so an empty last name leaves no trailing
    // space. An empty "name" does not stop the search either: "fullName" is used in its place.
    EXPECT_EQ(
        CreatorRules::profileName(QVariantMap { { "firstName", " Asha " }, { "lastName", "" } }),
        QStringLiteral("Asha"));
    EXPECT_EQ(CreatorRules::profileName(QVariantMap { { "name", "" }, { "fullName", "Asha M" } }),
        QStringLiteral("Asha M"));
}

class TeamProviderTest : public ProviderTest { };

TEST_F(TeamProviderTest, MembersFollowTheLocalTable)
{
    // With no business chosen yet the list is empty data, not an error or an endless loading
    // state.
    EXPECT_TRUE(dataOf(teamMembersProvider).empty());
    EXPECT_FALSE(c().read(businessHasTeamProvider));
    setBusiness(kShop);
    EXPECT_TRUE(dataOf(teamMembersProvider).empty());
    const LocalTeamRepository local(db().teamDao(), kShop);
    // Juma is inserted first but invited a day later, and Neema is expected at index 0, so the
    // order of insertion does not decide the order of the list.
    TeamMember::Fields late = member("m2", "Juma", "u-juma").fields();
    late.invitedAt = late.invitedAt.addDays(1);
    run([local, late](Connection& c0) {
        local.upsert(c0, TeamMember(late), 1);
        local.upsert(c0, member("m1", "Neema", "u-neema"), 1);
    });
    settle();
    const auto list = dataOf(teamMembersProvider);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].id(), QStringLiteral("m1"));
    EXPECT_TRUE(c().read(businessHasTeamProvider));
    EXPECT_EQ(c().read(creatorInfoProvider("u-juma")).name, QStringLiteral("Juma"));
    // A soft delete has to reach both readers: the member list shrinks to one, and the creator
    // look-up for u-juma loses its name.
    run([local](Connection& c0) { local.softDelete(c0, "m2"); });
    settle();
    EXPECT_EQ(dataOf(teamMembersProvider).size(), 1u);
    EXPECT_FALSE(c().read(creatorInfoProvider("u-juma")).name.has_value());
}

// The removal call against the stand-in over HTTP.
class RemovalCallTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        cloud::CloudServerOptions options;
        options.dataDir = dir_.path();
        options.projectId = QStringLiteral("demo");
        server_ = std::make_unique<cloud::CloudServer>(options);
        QString error;
        ASSERT_TRUE(server_->start(&error)) << error.toStdString();
        server_->withAdmin([](cloud::CloudAdmin& admin) {
            const auto owner = admin.createAccount("owner@example.com", "secret123");
            const auto stranger = admin.createAccount("stranger@example.com", "secret123");
            // A fatal assertion returns from the lambda alone, not from SetUp. Nothing follows the
            // withAdmin call, so no later set-up step runs on half-made data.
            ASSERT_TRUE(owner && stranger);
            const auto text = [](const QString& s) {
                return QJsonObject { { QStringLiteral("stringValue"), s } };
            };
            // Builds one write in the JSON form of a commit, where a document is addressed by its
            // full name and each value is wrapped in its type, here by text().
            const auto put = [&](const QString& path, const QJsonObject& fields) {
                return QJsonObject { { QStringLiteral("update"),
                    QJsonObject { { QStringLiteral("name"), admin.documentName(path) },
                        { QStringLiteral("fields"), fields } } } };
            };
            ASSERT_TRUE(
                admin.commit(QJsonArray { put("businesses/b1", { { "ownerUid", text(*owner) } }),
                    put("businesses/b1/staff/m1", { { "status", text("pending") } }) }));
        });
    }

    // Signs in over HTTP and blocks in a local event loop until the reply has finished, so callers
    // get the token as a plain value. A failed sign-in has no idToken in its reply and yields an
    // empty token.
    QByteArray tokenOf(const QString& email)
    {
        QNetworkRequest request(QUrl(server_->baseUrl().toString()
            + QStringLiteral(
                "/identitytoolkit.googleapis.com/v1/accounts:signInWithPassword?key=k")));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
        QNetworkReply* reply = network_.post(request,
            QJsonDocument(QJsonObject { { "email", email }, { "password", "secret123" },
                              { "returnSecureToken", true } })
                .toJson());
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        const QByteArray token = QJsonDocument::fromJson(reply->readAll())
                                     .object()
                                     .value("idToken")
                                     .toString()
                                     .toLatin1();
        reply->deleteLater();
        return token;
    }

    AppFunctions functionsAs(const QByteArray& token)
    {
        // The path segment "demo" has to match the projectId given to the server in SetUp.
        // isSignedIn is fixed to true so that the call is not stopped on the client and the server
        // judges the token. The callbacks capture by value because they are used after this
        // function has returned.
        CallableEnvironment env;
        const QString base = server_->baseUrl().toString() + QStringLiteral("/demo/");
        env.endpointBase = [base](const QString& region) { return base + region; };
        env.isSignedIn = [] { return true; };
        env.idToken = [token]() -> QCoro::Task<QString> { co_return QString::fromLatin1(token); };
        env.appCheckToken = []() -> QCoro::Task<QString> { co_return QString(); };
        env.network = &network_;
        return AppFunctions(env);
    }

    // Folds success and failure into one text, passing the exception through the same function the
    // app text comes from. The test can then compare what a user would read and need not look at
    // error codes.
    QString outcome(const QByteArray& token, const QString& memberId)
    {
        try {
            await(callRemoveTeamMember(functionsAs(token), "b1", memberId));
            return QStringLiteral("ok");
        } catch (...) {
            return removeMemberErrorText(std::current_exception());
        }
    }

    // Members are destroyed in reverse order: the network manager goes first, then the server, and
    // the directory holding the server's data last.
    QTemporaryDir dir_;
    std::unique_ptr<cloud::CloudServer> server_;
    QNetworkAccessManager network_;
};

TEST_F(RemovalCallTest, TheOwnerRemovesAndOthersReadTheOwnerOnlyText)
{
    // The stranger asks while m1 still exists, so the refusal is about who asks and not about a
    // missing member. The owner's call then removes m1.
    EXPECT_EQ(outcome(tokenOf("stranger@example.com"), "m1"),
        QStringLiteral("Only the business owner can remove a team member."));
    EXPECT_EQ(outcome(tokenOf("owner@example.com"), "m1"), QStringLiteral("ok"));
    // A slash in the id would add a segment to a document path. Even the owner gets the general
    // text for it, since the failure has nothing to do with permission.
    EXPECT_EQ(outcome(tokenOf("owner@example.com"), "a/b"),
        QStringLiteral("Could not remove member. Please try again."));
}

} // namespace
