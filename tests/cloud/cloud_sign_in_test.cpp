// The stand-in's sign-in functions over HTTP on an injected clock: codes and verifications,
// both PIN resets, limits, the phone look-up, and the dev outbox they send through.

#include "cloud_admin.h"
#include "cloud_fixture.h"
#include "firestore_value.h"
#include "phone/phone_number_utils.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrlQuery>

using namespace kivora::cloud;
using namespace kivora::cloud::testing;
using kivora::PhoneNumberUtils;

namespace {

// Nanoseconds since the epoch. The qint64 cast makes the product 64-bit; as plain ints,
// 1'700'000'000 * 1'000'000'000 would overflow.
constexpr qint64 kStart = qint64(1'700'000'000) * 1'000'000'000;
// Milliseconds, the unit that advance() and the limits' windowMs take, unlike kStart.
constexpr qint64 kMinute = 60 * 1000;
// The canonical form, digits with no plus sign. The outbox is filtered by this form even when a
// test sends the number written another way.
const QString kPhone = QStringLiteral("255712345678");
const QString kPassword = QStringLiteral("derived-password-1");

// Global because a Qt message handler is a plain function pointer and can't capture the fixture.
// SetUp() empties it, so a test sees no lines from the one before.
QStringList logged;

// Stores the line without passing it on to the previous handler, so Qt messages don't reach the
// console while a test runs.
void keepLog(QtMsgType, const QMessageLogContext&, const QString& message)
{
    logged << message;
}

// Drives the sign-in functions as a client would, over HTTP, and reads the codes back from the dev
// outbox. Accounts and profiles can also be put in place directly through withAdmin(). Time stands
// still at kStart until a test calls advance(), so expiry can be checked to the millisecond.
class SignIn : public CloudFixture {
protected:
    // Copies outbox_ and limits_ into the options. A derived fixture must therefore change those
    // members before it calls this version, or the change has no effect.
    void configure(CloudServerOptions& o) override
    {
        o.projectId = QLatin1String(kProject);
        o.devOutbox = outbox_;
        o.signInLimits = limits_;
    }
    void SetUp() override
    {
        CloudFixture::SetUp();
        // The clock returns a constant, so real time spent in a test never ages a code;
        // advanceClockMs() supplies the movement.
        server_->switches().setClock([] { return kStart; });
        logged.clear();
        // Installed after the base set-up, so what is logged while the fixture starts is not
        // collected.
        previous_ = qInstallMessageHandler(keepLog);
    }
    void TearDown() override
    {
        // Restored before the base tear-down, so later messages go to the earlier handler and not
        // into logged.
        qInstallMessageHandler(previous_);
        CloudFixture::TearDown();
    }

    // Posts in the form of a Firebase callable function: the arguments are wrapped in "data", and
    // the reply holds either "result" or "error". A token is given when the caller should count as
    // signed in.
    Reply call(const QString& name, const QJsonObject& data, const QByteArray& token = {})
    {
        return post(QStringLiteral("/%1/us-central1/%2").arg(QLatin1String(kProject), name),
            { { QStringLiteral("data"), data } }, token);
    }
    // Gives an empty object when the reply is an error. A missing flag then reads as false with
    // toBool(), so tests that need an explicit false use toBool(true), which turns a missing field
    // into a failure.
    QJsonObject result(const Reply& r) { return r.object().value(QStringLiteral("result")).toObject(); }
    // Gives an empty string when the reply has no error, so comparing with QString() means the
    // call succeeded.
    static QString status(const Reply& r)
    {
        return r.object().value(QStringLiteral("error")).toObject().value(QStringLiteral("status")).toString();
    }
    // Steps add up within a test: two calls of 15 minutes leave the clock 30 minutes after kStart.
    void advance(qint64 ms) { server_->switches().advanceClockMs(ms); }

    // Without `to` the list covers all recipients, emails included. The value goes into the query
    // unescaped, so pass plain digits.
    QJsonArray outbox(const QString& to = {})
    {
        QString path = QStringLiteral("/__dev/outbox");
        if (!to.isEmpty())
            path += QStringLiteral("?to=") + to;
        return send("GET", path).array();
    }
    // The six digits of the last message to `to`.
    QString lastCode(const QString& to = kPhone)
    {
        const QJsonArray list = outbox(to);
        if (list.isEmpty())
            return {};
        // The word boundaries keep the match from taking six digits out of a longer run, such as a
        // 12-digit phone number.
        static const QRegularExpression digits(QStringLiteral("\\b(\\d{6})\\b"));
        // Takes the last entry as the newest message, so a code must be read before another one is
        // sent to the same number. The result is empty when the text holds no code.
        return digits.match(list.last().toObject().value(QStringLiteral("text")).toString())
            .captured(1);
    }
    // Runs send and verify and leaves the verification unconsumed, for the test to use with the
    // returned pinId. It uses EXPECT because ASSERT can't be used in a function that returns a
    // value, so it carries on after a failure.
    QString verify(const QString& phone = kPhone)
    {
        const Reply sent = call(QStringLiteral("sendBeemOtp"), { { QStringLiteral("phone"), phone } });
        EXPECT_EQ(sent.status, 200) << sent.body.toStdString();
        const QString pinId = result(sent).value(QStringLiteral("pinId")).toString();
        // The outbox is keyed by the canonical number, so the phone is converted before the code
        // is looked up.
        const Reply ok = call(QStringLiteral("verifyBeemOtp"),
            { { QStringLiteral("phone"), phone }, { QStringLiteral("pinId"), pinId },
                { QStringLiteral("pin"), lastCode(PhoneNumberUtils::canonical(phone)) } });
        EXPECT_TRUE(result(ok).value(QStringLiteral("verified")).toBool()) << ok.body.toStdString();
        return pinId;
    }
    // Creates the account directly, with no code or verification. The uid is empty if creation
    // failed.
    QString account(const QString& phone = kPhone, const QString& password = kPassword)
    {
        QString uid;
        server_->withAdmin([&](CloudAdmin& admin) {
            uid = admin.createAccount(PhoneNumberUtils::authEmail(phone), password).value_or(QString());
        });
        return uid;
    }
    // The fields must already be in Firestore's typed form, such as value::string(...), because
    // they go into the write unchanged.
    void seed(const QString& path, const QJsonObject& fields)
    {
        server_->withAdmin([&](CloudAdmin& admin) {
            const QJsonObject write { { QStringLiteral("update"),
                QJsonObject { { QStringLiteral("name"), admin.documentName(path) },
                    { QStringLiteral("fields"), fields } } } };
            // ASSERT here leaves just the lambda. The failure is recorded, but the calling test
            // goes on.
            ASSERT_TRUE(admin.commit(QJsonArray { write }));
        });
    }
    // Uses the same authEmail() mapping as account(), which is what lets a phone number and
    // password sign in through the email endpoint.
    Reply signInPhone(const QString& password, const QString& phone = kPhone)
    {
        return post(QStringLiteral("/identitytoolkit.googleapis.com/v1/accounts:signInWithPassword?key=k"),
            { { QStringLiteral("email"), PhoneNumberUtils::authEmail(phone) },
                { QStringLiteral("password"), password }, { QStringLiteral("returnSecureToken"), true } });
    }
    // Nothing the server said or logged holds a secret.
    void expectNowhere(const QString& secret, const QList<Reply>& replies)
    {
        // An empty string is contained in any text, so the checks below would all fail for the
        // wrong reason. This also catches a code that lastCode() could not find.
        ASSERT_FALSE(secret.isEmpty());
        for (const Reply& r : replies)
            EXPECT_FALSE(r.body.contains(secret.toUtf8())) << r.body.toStdString();
        // Covers each line logged since SetUp(), not just those that belong to the given replies.
        for (const QString& line : logged)
            EXPECT_FALSE(line.contains(secret)) << line.toStdString();
    }

    bool outbox_ = true;
    // High enough that tests which send many codes to one number don't run into the limits;
    // SignInLimited sets low ones.
    SignInLimits limits_ { .messagesPerPhone = 100, .callsPerClient = 1000, .callsInAll = 100000 };
    QtMessageHandler previous_ = nullptr;
};

TEST_F(SignIn, codeExpiresAfterTenMinutesAndTheFifthWrongTryDropsIt)
{
    // The cases share one server and one clock. Each sends its own code first, so its ten minutes
    // count from wherever the earlier cases left the clock.
    struct Case {
        const char* what;
        int wrongTries;
        qint64 waitMs;
        bool verified;
        const char* lastStatus; // of the right code's reply, when it fails
    } cases[] = {
        { "right at once", 0, 0, true, "" },
        { "four wrong, then right", 4, 0, true, "" },
        { "just before expiry", 0, 10 * kMinute - 1, true, "" },
        { "at expiry", 0, 10 * kMinute, false, "" },
        { "fifth wrong drops it", 5, 0, false, "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Sent in a spaced form with a plus sign, then looked up and verified as kPhone, so this
        // also checks that both forms lead to the same number.
        const Reply sent = call(QStringLiteral("sendBeemOtp"), { { QStringLiteral("phone"), QStringLiteral("+255 712 345 678") } });
        ASSERT_EQ(sent.status, 200) << sent.body.toStdString();
        const QString pinId = result(sent).value(QStringLiteral("pinId")).toString();
        const QString code = lastCode();
        ASSERT_EQ(code.size(), 6);
        // The code could itself be 000000, in which case the "wrong" try would succeed; 111111 is
        // used then.
        const QString wrong = code == QLatin1String("000000") ? QStringLiteral("111111") : QStringLiteral("000000");
        QList<Reply> replies { sent };
        for (int i = 0; i < c.wrongTries; ++i) {
            const Reply r = call(QStringLiteral("verifyBeemOtp"),
                { { QStringLiteral("phone"), kPhone }, { QStringLiteral("pinId"), pinId }, { QStringLiteral("pin"), wrong } });
            replies << r;
            // Tries one to four (i = 0 to 3) answer normally with verified false. The fifth (i =
            // 4) is an error, and after it even the right code fails.
            if (i == 4)
                EXPECT_EQ(status(r), QStringLiteral("RESOURCE_EXHAUSTED"));
            else
                EXPECT_FALSE(result(r).value(QStringLiteral("verified")).toBool(true));
        }
        advance(c.waitMs);
        const Reply right = call(QStringLiteral("verifyBeemOtp"),
            { { QStringLiteral("phone"), kPhone }, { QStringLiteral("pinId"), pinId }, { QStringLiteral("pin"), code } });
        replies << right;
        // A missing result reads as false, so an error reply and an explicit verified false both
        // count as not verified.
        EXPECT_EQ(result(right).value(QStringLiteral("verified")).toBool(), c.verified) << right.body.toStdString();
        expectNowhere(code, replies);
        // Use the verification up, when made.
        call(QStringLiteral("consumeOtpVerification"),
            { { QStringLiteral("phone"), kPhone }, { QStringLiteral("pinId"), pinId } });
    }
}

TEST_F(SignIn, aNewCodeReplacesTheOldAndAnotherPinIdIsNotAccepted)
{
    const Reply first = call(QStringLiteral("sendBeemOtp"), { { QStringLiteral("phone"), kPhone } });
    // Read before the second send, after which lastCode() would give the newer code.
    const QString oldCode = lastCode();
    const QString oldPin = result(first).value(QStringLiteral("pinId")).toString();
    const Reply second = call(QStringLiteral("sendBeemOtp"), { { QStringLiteral("phone"), kPhone } });
    const QString newPin = result(second).value(QStringLiteral("pinId")).toString();
    EXPECT_NE(oldPin, newPin);
    EXPECT_FALSE(result(second).value(QStringLiteral("bypassed")).toBool());
    // The old code with its own pinId was a correct pair until the second send, so the refusal
    // comes from the replacement and not from a mismatch.
    const Reply stale = call(QStringLiteral("verifyBeemOtp"),
        { { QStringLiteral("phone"), kPhone }, { QStringLiteral("pinId"), oldPin }, { QStringLiteral("pin"), oldCode } });
    EXPECT_FALSE(result(stale).value(QStringLiteral("verified")).toBool(true));
    const Reply ok = call(QStringLiteral("verifyBeemOtp"),
        { { QStringLiteral("phone"), kPhone }, { QStringLiteral("pinId"), newPin }, { QStringLiteral("pin"), lastCode() } });
    EXPECT_TRUE(result(ok).value(QStringLiteral("verified")).toBool());
    // An unused verification is never news to a caller without the phone's session.
    const Reply again = call(QStringLiteral("sendBeemOtp"), { { QStringLiteral("phone"), kPhone } });
    // The default of true makes the field's presence part of the check: an error reply or a
    // missing "bypassed" would fail here.
    EXPECT_FALSE(result(again).value(QStringLiteral("bypassed")).toBool(true));
}

TEST_F(SignIn, consumingTheVerification)
{
    // Nothing has been verified for this phone yet, so there is nothing to consume.
    EXPECT_EQ(status(call(QStringLiteral("consumeOtpVerification"), { { QStringLiteral("phone"), kPhone } })),
        QStringLiteral("FAILED_PRECONDITION"));

    // Creates the account with the password once; single use.
    QString pinId = verify();
    const Reply made = call(QStringLiteral("consumeOtpVerification"),
        { { QStringLiteral("phone"), kPhone }, { QStringLiteral("newPassword"), kPassword },
            { QStringLiteral("pinId"), pinId } });
    ASSERT_EQ(made.status, 200) << made.body.toStdString();
    EXPECT_FALSE(result(made).value(QStringLiteral("accountExisted")).toBool(true));
    // The same pinId again: the first call used the verification up, although it is still well
    // within its lifetime.
    EXPECT_EQ(status(call(QStringLiteral("consumeOtpVerification"),
                  { { QStringLiteral("phone"), kPhone }, { QStringLiteral("pinId"), pinId } })),
        QStringLiteral("FAILED_PRECONDITION"));
    const Reply in = signInPhone(kPassword);
    ASSERT_EQ(in.status, 200);
    // Checks the password the client supplied, in both the creation and sign-in replies and in the
    // log.
    expectNowhere(kPassword, { made, in });

    // An existing account keeps its password.
    pinId = verify();
    const Reply existing = call(QStringLiteral("consumeOtpVerification"),
        { { QStringLiteral("phone"), kPhone }, { QStringLiteral("newPassword"), QStringLiteral("another-pass") },
            { QStringLiteral("pinId"), pinId } });
    EXPECT_TRUE(result(existing).value(QStringLiteral("accountExisted")).toBool());
    // The refused sign-in shows that newPassword was ignored, even though the call itself reported
    // an existing account.
    EXPECT_EQ(signInPhone(QStringLiteral("another-pass")).status, 400);

    // A signed-in caller uses only its own phone's verification, and it marks the profile.
    const QByteArray token = in.object().value(QStringLiteral("idToken")).toString().toLatin1();
    const QString uid = in.object().value(QStringLiteral("localId")).toString();
    // The name is there so that the later check can tell a merge into the profile from a
    // replacement of it.
    seed(QStringLiteral("users/") + uid, { { QStringLiteral("name"), value::string(QStringLiteral("Asha")) } });
    const QString other = QStringLiteral("255754000111");
    // Gives the other number a genuine unused verification, so the refusal below is about whose
    // phone it is and not about a missing verification.
    verify(other);
    EXPECT_EQ(status(call(QStringLiteral("consumeOtpVerification"), { { QStringLiteral("phone"), other } }, token)),
        QStringLiteral("PERMISSION_DENIED"));
    // The pinId is dropped on purpose: the next call sends none, and the token of the phone's own
    // account takes its place.
    verify();
    ASSERT_EQ(call(QStringLiteral("consumeOtpVerification"), { { QStringLiteral("phone"), kPhone } }, token).status, 200);
    server_->withAdmin([&](CloudAdmin& admin) {
        const auto user = admin.getDocument(QStringLiteral("users/") + uid);
        ASSERT_TRUE(user);
        EXPECT_TRUE(user->value(QStringLiteral("phoneVerified")).toObject().value(QStringLiteral("booleanValue")).toBool());
        // Marking the phone as verified must leave the other profile fields as they were.
        EXPECT_TRUE(user->contains(QStringLiteral("name")));
    });

    // The verification lasts 15 minutes.
    pinId = verify();
    // The clock has not moved since verify(), so this is exactly 15 minutes, and the verification
    // is already refused at that point.
    advance(15 * kMinute);
    EXPECT_EQ(status(call(QStringLiteral("consumeOtpVerification"),
                  { { QStringLiteral("phone"), kPhone }, { QStringLiteral("pinId"), pinId } })),
        QStringLiteral("FAILED_PRECONDITION"));
}

TEST_F(SignIn, resetByCodeSetsThePasswordAndEndsSessions)
{
    // An unknown phone is an ordinary result with a status, not an error, so it is read through
    // result().
    EXPECT_EQ(result(call(QStringLiteral("requestPinResetOtp"), { { QStringLiteral("phone"), kPhone } }))
                  .value(QStringLiteral("status")).toString(),
        QStringLiteral("not_found"));
    const QString uid = account();
    seed(QStringLiteral("users/") + uid, { { QStringLiteral("email"), value::string(QStringLiteral("asha@duka.tz")) } });
    // Signs in before the reset to get a refresh token that the reset must then end.
    const Reply before = signInPhone(kPassword);
    const QString refresh = before.object().value(QStringLiteral("refreshToken")).toString();

    // The local form 0712345678 must reach the account made for 255712345678, and "sw" selects the
    // message text that starts with "Msimbo".
    const Reply asked = call(QStringLiteral("requestPinResetOtp"),
        { { QStringLiteral("phone"), QStringLiteral("0712345678") }, { QStringLiteral("language"), QStringLiteral("sw") } });
    ASSERT_EQ(result(asked).value(QStringLiteral("status")).toString(), QStringLiteral("sent")) << asked.body.toStdString();
    // The first three and last three digits stay and the six between them are starred: 255 712345
    // 678 becomes +255******678.
    EXPECT_EQ(result(asked).value(QStringLiteral("maskedPhone")).toString(), QStringLiteral("+255******678"));
    EXPECT_EQ(result(asked).value(QStringLiteral("maskedEmail")).toString(), QStringLiteral("a***@duka.tz"));
    const QString code = lastCode();
    EXPECT_TRUE(outbox(kPhone).last().toObject().value(QStringLiteral("text")).toString().startsWith(QStringLiteral("Msimbo")));
    // With no filter, the last entry is the email, so this relies on it being stored after the
    // phone message.
    const QJsonObject mail = outbox().last().toObject();
    EXPECT_EQ(mail.value(QStringLiteral("kind")).toString(), QStringLiteral("email"));
    EXPECT_EQ(mail.value(QStringLiteral("to")).toString(), QStringLiteral("asha@duka.tz"));

    const QString wrong = code == QLatin1String("000000") ? QStringLiteral("111111") : QStringLiteral("000000");
    const QString fresh = QStringLiteral("new-derived-2");
    auto confirm = [&](const QString& typed) {
        return call(QStringLiteral("confirmPinResetOtp"),
            { { QStringLiteral("phone"), kPhone }, { QStringLiteral("code"), typed }, { QStringLiteral("newPassword"), fresh } });
    };
    // Five tries in all, so the first miss leaves 4 and the second 3. The right code then still
    // works as the third try.
    for (const int left : { 4, 3 }) {
        const Reply r = confirm(wrong);
        EXPECT_EQ(status(r), QStringLiteral("PERMISSION_DENIED"));
        EXPECT_EQ(r.object().value(QStringLiteral("error")).toObject().value(QStringLiteral("details")).toObject()
                      .value(QStringLiteral("remainingAttempts")).toInt(), left);
    }
    const Reply ok = confirm(code);
    ASSERT_EQ(ok.status, 200) << ok.body.toStdString();
    EXPECT_EQ(signInPhone(kPassword).status, 400);
    EXPECT_EQ(signInPhone(fresh).status, 200);
    // A new password alone would not end an existing session, so the refresh token from before the
    // reset is tried and must be refused.
    const Reply revoked = post(QStringLiteral("/securetoken.googleapis.com/v1/token?key=k"),
        { { QStringLiteral("grant_type"), QStringLiteral("refresh_token") }, { QStringLiteral("refresh_token"), refresh } });
    EXPECT_EQ(revoked.status, 400);
    EXPECT_EQ(status(confirm(code)), QStringLiteral("FAILED_PRECONDITION")); // used
    expectNowhere(code, { asked, ok });

    // Expiry and the limit of tries.
    call(QStringLiteral("requestPinResetOtp"), { { QStringLiteral("phone"), kPhone } });
    // A reset code lives 15 minutes, longer than the ten of a sendBeemOtp code, and is refused at
    // exactly that age.
    advance(15 * kMinute);
    EXPECT_EQ(status(confirm(lastCode())), QStringLiteral("FAILED_PRECONDITION"));
    // A new request brings a new code with a full set of tries, so the count below starts from
    // five again.
    call(QStringLiteral("requestPinResetOtp"), { { QStringLiteral("phone"), kPhone } });
    const QString last = lastCode();
    const QString miss = last == QLatin1String("000000") ? QStringLiteral("111111") : QStringLiteral("000000");
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(status(confirm(miss)), QStringLiteral("PERMISSION_DENIED"));
    // The fifth miss drops the code. The right one then gets FAILED_PRECONDITION, the same status
    // as for a used or expired code.
    EXPECT_EQ(status(confirm(miss)), QStringLiteral("RESOURCE_EXHAUSTED"));
    EXPECT_EQ(status(confirm(last)), QStringLiteral("FAILED_PRECONDITION"));
}

TEST_F(SignIn, resetByLink)
{
    const QString uid = account();
    // The account exists but has no profile with an address, which is reported apart from an
    // unknown phone.
    EXPECT_EQ(result(call(QStringLiteral("requestPinReset"), { { QStringLiteral("phone"), kPhone } }))
                  .value(QStringLiteral("status")).toString(),
        QStringLiteral("no_email"));
    // This test supplies recoveryEmail where the reset by code used email; either field can
    // provide the address.
    seed(QStringLiteral("users/") + uid, { { QStringLiteral("recoveryEmail"), value::string(QStringLiteral("baraka@mail.tz")) } });
    auto ask = [&] {
        const Reply r = call(QStringLiteral("requestPinReset"), { { QStringLiteral("phone"), kPhone } });
        EXPECT_EQ(result(r).value(QStringLiteral("status")).toString(), QStringLiteral("sent")) << r.body.toStdString();
        // Three stars whatever the length: "baraka" has five letters after the first, so the mask
        // doesn't give away how long the name is.
        EXPECT_EQ(result(r).value(QStringLiteral("maskedEmail")).toString(), QStringLiteral("b***@mail.tz"));
        const QString text = outbox().last().toObject()
                                 .value(QStringLiteral("text")).toString();
        // The captured token is empty if the link is absent or its token is shorter than 43
        // characters, which the size check after the two requests catches.
        static const QRegularExpression link(QStringLiteral("kivora://reset-pin\\?token=([A-Za-z0-9_-]{43})"));
        return link.match(text).captured(1);
    };
    // Asked twice so that the second link replaces the first. The first token then counts as
    // "invalid", not as "used" or "expired".
    const QString oldToken = ask();
    const QString token = ask();
    ASSERT_EQ(token.size(), 43);
    auto validate = [&](const QString& t) {
        return call(QStringLiteral("validatePinResetToken"), { { QStringLiteral("token"), t } });
    };
    auto confirm = [&](const QString& t) {
        return call(QStringLiteral("confirmPinReset"),
            { { QStringLiteral("token"), t }, { QStringLiteral("newPassword"), QStringLiteral("linked-pass-3") } });
    };
    EXPECT_EQ(result(validate(oldToken)).value(QStringLiteral("reason")).toString(), QStringLiteral("invalid"));
    // Validating does not use the token up, since the confirm that follows still succeeds with it.
    const Reply valid = validate(token);
    EXPECT_TRUE(result(valid).value(QStringLiteral("valid")).toBool());
    EXPECT_EQ(result(valid).value(QStringLiteral("phone")).toString(), kPhone);
    const Reply done = confirm(token);
    ASSERT_EQ(done.status, 200) << done.body.toStdString();
    EXPECT_EQ(signInPhone(QStringLiteral("linked-pass-3")).status, 200);
    // A used token is still recognised, so the client can be told "used" instead of the "invalid"
    // given for a replaced one.
    EXPECT_EQ(result(validate(token)).value(QStringLiteral("reason")).toString(), QStringLiteral("used"));
    EXPECT_EQ(status(confirm(token)), QStringLiteral("FAILED_PRECONDITION"));
    expectNowhere(token, { valid, done });

    const QString later = ask();
    // The link lives 30 minutes, and at exactly that age it is already expired.
    advance(30 * kMinute);
    EXPECT_EQ(result(validate(later)).value(QStringLiteral("reason")).toString(), QStringLiteral("expired"));
    EXPECT_EQ(status(confirm(later)), QStringLiteral("FAILED_PRECONDITION"));
    // One token has the wrong length and the other the right length but characters outside the
    // alphabet. Both are errors, unlike a well-formed token that is no longer good, which gets a
    // result with a reason.
    for (const QString& bad : { QStringLiteral("short"), QString(43, QLatin1Char('!')) })
        EXPECT_EQ(status(validate(bad)), QStringLiteral("INVALID_ARGUMENT"));
}

TEST_F(SignIn, malformedPhonesAreRefused)
{
    // Too short, a stray quote, a JSON number instead of a string, sixteen digits, and null. The
    // number has the right digits, so it is refused for its type.
    for (const QJsonValue& phone : { QJsonValue(QStringLiteral("12")), QJsonValue(QStringLiteral("0712'345678")),
             QJsonValue(255712345678.0), QJsonValue(QStringLiteral("1234567890123456")), QJsonValue() }) {
        for (const char* name : { "lookupPhone", "sendBeemOtp", "verifyBeemOtp", "consumeOtpVerification",
                 "requestPinResetOtp", "confirmPinResetOtp", "requestPinReset" }) {
            EXPECT_EQ(status(call(QString::fromLatin1(name), { { QStringLiteral("phone"), phone } })),
                QStringLiteral("INVALID_ARGUMENT"))
                << name << " " << phone.toString().toStdString();
        }
    }
}

TEST_F(SignIn, outboxFilesAreTheOwnersOnly)
{
    call(QStringLiteral("sendBeemOtp"), { { QStringLiteral("phone"), kPhone } });
    const QString folder = dir_.path() + QStringLiteral("/dev-outbox");
    // Compared for equality, so a single group or other bit fails the test. Qt reports the rights
    // of the owner and of the current user separately, and here they are the same person, hence
    // both sets.
    EXPECT_EQ(QFileInfo(folder).permissions(),
        QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadUser | QFile::WriteUser | QFile::ExeUser);
    const QStringList files = QDir(folder).entryList(QDir::Files);
    // One message makes one file.
    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(QFileInfo(folder + QLatin1Char('/') + files[0]).permissions(),
        QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
    const QJsonArray list = outbox();
    ASSERT_EQ(list.size(), 1);
    const QJsonObject m = list[0].toObject();
    for (const char* key : { "id", "kind", "to", "text", "time" })
        EXPECT_TRUE(m.contains(QLatin1String(key))) << key;
    EXPECT_TRUE(outbox(QStringLiteral("255700000000")).isEmpty());
    EXPECT_EQ(send("GET", QStringLiteral("/__dev/outbox?to=+255")).status, 400);
}

class SignInLimited : public SignIn {
protected:
    // Sets limits_ first because the base version copies it. Fields not named here, such as
    // callsInAll, keep the defaults of SignInLimits.
    void configure(CloudServerOptions& o) override
    {
        limits_ = { .messagesPerPhone = 2, .callsPerClient = 5, .windowMs = 10 * kMinute };
        SignIn::configure(o);
    }
};

TEST_F(SignInLimited, perPhoneAndPerClientLimitsLastTheirWindow)
{
    auto sendTo = [&](const QString& phone) {
        return status(call(QStringLiteral("sendBeemOtp"), { { QStringLiteral("phone"), phone } }));
    };
    EXPECT_EQ(sendTo(kPhone), QString());
    EXPECT_EQ(sendTo(kPhone), QString());
    // Refused by the limit of two messages per phone, yet it still counts as the client's third
    // call.
    EXPECT_EQ(sendTo(kPhone), QStringLiteral("RESOURCE_EXHAUSTED"));
    EXPECT_EQ(sendTo(QStringLiteral("255754000111")), QString()); // another number
    EXPECT_EQ(sendTo(QStringLiteral("255754000112")), QString());
    // This number has had no message, so the per-client limit of five is what refuses it. Calls
    // one to five include the refused third; were that not counted, this would be the fifth and
    // pass.
    EXPECT_EQ(sendTo(QStringLiteral("255754000113")), QStringLiteral("RESOURCE_EXHAUSTED")); // the client's sixth
    // Exactly one window later, both the phone's and the client's counts allow calls again.
    advance(10 * kMinute);
    EXPECT_EQ(sendTo(kPhone), QString());
}

class SignInWithoutOutbox : public SignIn {
protected:
    // Clears the flag before the base version copies it into the options.
    void configure(CloudServerOptions& o) override
    {
        outbox_ = false;
        SignIn::configure(o);
    }
};

TEST_F(SignInWithoutOutbox, nothingIsSentAndNoOutboxIsServed)
{
    EXPECT_EQ(status(call(QStringLiteral("sendBeemOtp"), { { QStringLiteral("phone"), kPhone } })),
        QStringLiteral("FAILED_PRECONDITION"));
    // Without an account, requestPinResetOtp would answer "not_found" and never get as far as
    // sending, which is the step that must fail here.
    account();
    EXPECT_EQ(status(call(QStringLiteral("requestPinResetOtp"), { { QStringLiteral("phone"), kPhone } })),
        QStringLiteral("FAILED_PRECONDITION"));
    EXPECT_EQ(send("GET", QStringLiteral("/__dev/outbox")).status, 404);
    // The folder must not even be created when the outbox is off.
    EXPECT_FALSE(QFileInfo::exists(dir_.path() + QStringLiteral("/dev-outbox")));

    // A second server with its own data folder, apart from the fixture's. It listens on every
    // interface with the outbox on, a pairing that start() must refuse because the outbox hands
    // out codes to whoever can reach it.
    CloudServerOptions wide;
    wide.dataDir = dir_.path() + QStringLiteral("/wide");
    wide.host = QHostAddress::Any;
    wide.devOutbox = true;
    CloudServer refused(wide);
    QString error;
    EXPECT_FALSE(refused.start(&error));
    EXPECT_TRUE(error.contains(QStringLiteral("loopback")));
}

} // namespace
