// The server's phone look-up: which road a number takes, from which documents, in which order.

#include "cloud_admin.h"
#include "cloud_fixture.h"
#include "firestore_value.h"

using namespace kivora::cloud;
using namespace kivora::cloud::testing;

namespace {

// Seeds documents through the admin handle, which is given no user token, then calls the look-up
// over HTTP as an app would and compares the unpacked result.
class PhoneLookupTest : public CloudFixture {
protected:
    // The look-up's URL carries the project id, so the server must be configured with the same one
    // that lookup() puts in the path.
    void configure(CloudServerOptions& o) override { o.projectId = QLatin1String(kProject); }

    void seed(const QString& path, const QJsonObject& fields)
    {
        server_->withAdmin([&](CloudAdmin& admin) {
            const QJsonObject write { { QStringLiteral("update"),
                QJsonObject { { QStringLiteral("name"), admin.documentName(path) },
                    { QStringLiteral("fields"), fields } } } };
            // A failed assertion here leaves the lambda, not the calling test.
            ASSERT_TRUE(admin.commit(QJsonArray { write }));
        });
    }
    // An empty token means an anonymous caller. The request and the reply follow the
    // callable-function shape, the argument under "data" and the answer under "result", and status
    // 200 is expected for an unknown number too.
    QJsonObject lookup(const QString& phone, const QByteArray& token = {})
    {
        const Reply r = post(QStringLiteral("/%1/us-central1/lookupPhone").arg(QLatin1String(kProject)),
            { { QStringLiteral("data"), QJsonObject { { QStringLiteral("phone"), phone } } } }, token);
        EXPECT_EQ(r.status, 200) << r.body.toStdString();
        return r.object().value(QStringLiteral("result")).toObject();
    }
    static QJsonObject s(const QString& v) { return value::string(v); }
};

// One set of documents serves four look-ups: a user, an invitation, a staff record and a number
// found nowhere. Stored and asked numbers are written differently (national with a leading 0, with
// 255, with +255 and spaces), so a match needs both sides brought to one form.
TEST_F(PhoneLookupTest, decidesTheRoadOfANumber)
{
    // A user stored under "phoneNumber" in national form, with an invitation too.
    seed(QStringLiteral("users/u1"), { { QStringLiteral("phoneNumber"), s(QStringLiteral("0712000001")) },
        { QStringLiteral("name"), s(QStringLiteral("Asha  Bakari")) },
        { QStringLiteral("email"), s(QStringLiteral("asha@duka.tz")) },
        { QStringLiteral("phoneVerified"), value::boolean(true) } });
    // Same number as u1 and still pending, yet the expected kind is returningUser: a user document
    // outranks an invitation.
    seed(QStringLiteral("pendingInvites/i0"), { { QStringLiteral("phoneNumber"), s(QStringLiteral("+255712000001")) },
        { QStringLiteral("status"), s(QStringLiteral("pending")) } });
    // Businesses in mixed case, and each way of naming their type.
    seed(QStringLiteral("businesses/b1"), { { QStringLiteral("ownerUid"), s(QStringLiteral("u1")) },
        { QStringLiteral("businessName"), s(QStringLiteral("zebra shop")) },
        { QStringLiteral("category"), s(QStringLiteral("other")) } });
    // Carries two type fields; "retail" is expected, so businessCategory outranks businessType.
    // The blanks around the logo link must be gone in the reply.
    seed(QStringLiteral("businesses/b2"), { { QStringLiteral("ownerUid"), s(QStringLiteral("u1")) },
        { QStringLiteral("businessName"), s(QStringLiteral("Alpha")) },
        { QStringLiteral("businessCategory"), s(QStringLiteral("retail")) },
        { QStringLiteral("businessType"), s(QStringLiteral("old")) },
        { QStringLiteral("logoUrl"), s(QStringLiteral(" https://x/a.png ")) } });
    seed(QStringLiteral("businesses/b3"), { { QStringLiteral("ownerUid"), s(QStringLiteral("u1")) },
        { QStringLiteral("businessName"), s(QStringLiteral("beta")) },
        { QStringLiteral("businessType"), s(QStringLiteral("pharmacy")) } });
    // An invitation only; a staff record only (whose invitation was accepted); a staff record
    // next to a joined member's pointer, which carries the same phone.
    seed(QStringLiteral("pendingInvites/i2"), { { QStringLiteral("phoneNumber"), s(QStringLiteral("255712000002")) },
        { QStringLiteral("status"), s(QStringLiteral("pending")) }, { QStringLiteral("memberId"), s(QStringLiteral("m2")) },
        { QStringLiteral("fullName"), s(QStringLiteral("Juma Ali")) }, { QStringLiteral("role"), s(QStringLiteral("cashier")) },
        { QStringLiteral("businessId"), s(QStringLiteral("b9")) }, { QStringLiteral("ownerUid"), s(QStringLiteral("o9")) },
        { QStringLiteral("email"), s(QStringLiteral("juma@x.tz")) } });
    seed(QStringLiteral("businesses/b9"), { { QStringLiteral("ownerUid"), s(QStringLiteral("o9")) },
        { QStringLiteral("businessName"), s(QStringLiteral("Nine")) } });
    // This id sorts before m3, so taking the first staff document with the phone would answer with
    // the pointer. The record m3 is what must be found, as it holds the name and the role.
    seed(QStringLiteral("businesses/b9/staff/aaUidPointer"), { { QStringLiteral("phone"), s(QStringLiteral("255712000003")) },
        { QStringLiteral("memberId"), s(QStringLiteral("m3")) }, { QStringLiteral("workerUid"), s(QStringLiteral("aaUidPointer")) } });
    seed(QStringLiteral("businesses/b9/staff/m3"), { { QStringLiteral("phone"), s(QStringLiteral("255712000003")) },
        { QStringLiteral("name"), s(QStringLiteral("Neema")) }, { QStringLiteral("role"), s(QStringLiteral("manager")) },
        { QStringLiteral("email"), s(QStringLiteral("neema@x.tz")) } });
    // Already accepted, so the staff reply must not offer its id as an invitation to take up.
    seed(QStringLiteral("pendingInvites/i3"), { { QStringLiteral("memberId"), s(QStringLiteral("m3")) },
        { QStringLiteral("status"), s(QStringLiteral("accepted")) } });

    const QJsonObject returning = lookup(QStringLiteral("+255 712 000 001"));
    EXPECT_EQ(returning.value(QStringLiteral("kind")).toString(), QStringLiteral("returningUser"));
    EXPECT_EQ(returning.value(QStringLiteral("userId")).toString(), QStringLiteral("u1"));
    EXPECT_EQ(returning.value(QStringLiteral("name")).toString(), QStringLiteral("Asha  Bakari"));
    EXPECT_TRUE(returning.value(QStringLiteral("phoneVerified")).toBool());
    const QJsonArray businesses = returning.value(QStringLiteral("businesses")).toArray();
    ASSERT_EQ(businesses.size(), 3);
    // Expected id, type and logo, in the order of the business names: Alpha, beta, zebra shop. A
    // null logo means the key itself has to be absent, not empty.
    const char* order[][3] = { { "b2", "retail", "https://x/a.png" }, { "b3", "pharmacy", nullptr },
        { "b1", "other", nullptr } };
    for (int i = 0; i < 3; ++i) {
        const QJsonObject b = businesses[i].toObject();
        EXPECT_EQ(b.value(QStringLiteral("id")).toString(), QLatin1String(order[i][0]));
        EXPECT_EQ(b.value(QStringLiteral("businessType")).toString(), QLatin1String(order[i][1]));
        EXPECT_EQ(b.contains(QStringLiteral("logoUrl")), order[i][2] != nullptr);
        if (order[i][2])
            EXPECT_EQ(b.value(QStringLiteral("logoUrl")).toString(), QLatin1String(order[i][2]));
    }

    // Before the code only what the invitation screen shows; the ids that join the team only
    // to a caller signed in as the phone's holder.
    const Session holder = phoneAccount(QStringLiteral("0712000002"));
    // Signed in, but with an e-mail account that does not hold the number, so this caller must be
    // told no more than an anonymous one. The holder's account exists by now and the number still
    // counts as teamMember, so having a phone account does not by itself make a returningUser.
    const Session stranger = signUp(QStringLiteral("stranger@example.com"));
    for (const QByteArray& token : { QByteArray(), stranger.idToken }) {
        const QJsonObject told = lookup(QStringLiteral("0712000002"), token);
        EXPECT_EQ(told.value(QStringLiteral("kind")).toString(), QStringLiteral("teamMember"));
        EXPECT_EQ(told.value(QStringLiteral("name")).toString(), QStringLiteral("Juma Ali"));
        for (const char* id : { "memberId", "inviteId", "ownerUid", "businessId" })
            EXPECT_FALSE(told.contains(QLatin1String(id))) << id;
    }
    // Same number and same documents as in the loop; only the token differs, so the extra ids come
    // from who is asking.
    const QJsonObject invited = lookup(QStringLiteral("0712000002"), holder.idToken);
    EXPECT_EQ(invited.value(QStringLiteral("kind")).toString(), QStringLiteral("teamMember"));
    EXPECT_EQ(invited.value(QStringLiteral("memberId")).toString(), QStringLiteral("m2"));
    EXPECT_EQ(invited.value(QStringLiteral("inviteId")).toString(), QStringLiteral("i2"));
    EXPECT_EQ(invited.value(QStringLiteral("name")).toString(), QStringLiteral("Juma Ali"));
    EXPECT_EQ(invited.value(QStringLiteral("ownerUid")).toString(), QStringLiteral("o9"));

    const Session staffHolder = phoneAccount(QStringLiteral("255712000003"));
    // The staff road withholds the member id from an anonymous caller just as the invitation road
    // does.
    EXPECT_FALSE(lookup(QStringLiteral("255712000003")).contains(QStringLiteral("memberId")));
    const QJsonObject staff = lookup(QStringLiteral("255712000003"), staffHolder.idToken);
    EXPECT_EQ(staff.value(QStringLiteral("kind")).toString(), QStringLiteral("teamMember"));
    EXPECT_EQ(staff.value(QStringLiteral("memberId")).toString(), QStringLiteral("m3"));
    EXPECT_EQ(staff.value(QStringLiteral("businessId")).toString(), QStringLiteral("b9"));
    // Comes from the business document b9, since the staff record does not hold the business's
    // name.
    EXPECT_EQ(staff.value(QStringLiteral("businessName")).toString(), QStringLiteral("Nine"));
    // toString() gives an empty string for a missing key as well, so either an absent or an empty
    // id passes here.
    EXPECT_EQ(staff.value(QStringLiteral("inviteId")).toString(), QString());
    EXPECT_EQ(staff.value(QStringLiteral("ownerUid")).toString(), QString());

    EXPECT_EQ(lookup(QStringLiteral("0712000009")).value(QStringLiteral("kind")).toString(),
        QStringLiteral("newUser"));

    // No reply carries an e-mail address.
    for (const QJsonObject& r : { returning, invited, staff })
        EXPECT_FALSE(QJsonDocument(r).toJson().contains("@")) << QJsonDocument(r).toJson().toStdString();
}

} // namespace
