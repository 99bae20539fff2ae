// The sign-in side against a stranger on another address of the network: a verified phone's
// sign-up, the account list, lockouts of the owner, the server thread, and the small leaks.
// Each client below is a socket bound to an address of its own (127.0.0.x).

#include "cloud_admin.h"
#include "cloud_fixture.h"
#include "dev_outbox.h"
#include "firestore_value.h"
#include "phone/phone_number_utils.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QRegularExpression>
#include <QTcpSocket>

#include <algorithm>
#include <functional>
#include <memory>
#include <numeric>
#include <vector>

using namespace kivora::cloud;
using namespace kivora::cloud::testing;
using kivora::PhoneNumberUtils;

namespace {

// The first factor is widened before the multiplication: the product, 1.7e18, fits in qint64
// (about 9.2e18) but would overflow int.
constexpr qint64 kStart = qint64(1'700'000'000) * 1'000'000'000;
// In milliseconds, the unit of advance() and windowMs: 10 * kMinute is 600000, which the server
// reports as 600 seconds.
constexpr qint64 kMinute = 60 * 1000;
const QString kPhone = QStringLiteral("255712345678");
const QString kOwnerPassword = QStringLiteral("owner-derived-1");
// The limits tell clients apart by source address, so two loopback addresses are enough to play
// two machines.
const QString kOwner = QStringLiteral("127.0.0.1");
const QString kStranger = QStringLiteral("127.0.0.2");

// An answer cut off before the end of its headers keeps status 0. The JSON accessors return empty
// objects or strings for a body that is not JSON, so a bad answer fails a comparison instead of
// stopping the run.
struct RawReply {
    int status = 0;
    QByteArray head;
    QByteArray body;

    QJsonObject object() const { return QJsonDocument::fromJson(body).object(); }
    QJsonObject result() const { return object().value(QStringLiteral("result")).toObject(); }
    QJsonObject error() const { return object().value(QStringLiteral("error")).toObject(); }
    QString errorStatus() const { return error().value(QStringLiteral("status")).toString(); }
    QString errorMessage() const { return error().value(QStringLiteral("message")).toString(); }
    QByteArray header(const QByteArray& name) const
    {
        // The status line has no colon and is skipped. Splitting on the newline leaves a carriage
        // return at the end, which trimmed() removes: "Retry-After: 600" gives "600".
        for (const QByteArray& line : head.split('\n')) {
            const qsizetype colon = line.indexOf(':');
            if (colon > 0 && line.left(colon).trimmed().compare(name, Qt::CaseInsensitive) == 0)
                return line.mid(colon + 1).trimmed();
        }
        return {};
    }
};

// One request on a connection of its own, closed by the server after its answer.
class Exchange {
public:
    Exchange(const QString& from, quint16 port, const QByteArray& method, const QString& path,
        const QByteArray& body, const QByteArray& token, const QByteArray& host)
    {
        // Binding before connecting fixes the source address the server sees. It needs a system
        // where the whole 127.x.x.x range is loopback, as on Linux.
        EXPECT_TRUE(socket_.bind(QHostAddress(from))) << from.toStdString();
        socket_.connectToHost(QHostAddress::LocalHost, port);
        EXPECT_TRUE(socket_.waitForConnected(5000));
        QByteArray request = method + ' ' + path.toUtf8() + " HTTP/1.1\r\n";
        // Null and empty differ here: a null host leaves the header out, while an empty one sends
        // "Host: " with no value. The outbox test uses both.
        if (!host.isNull())
            request += "Host: " + host + "\r\n";
        // With Connection: close the server ends the connection after its answer, and poll() takes
        // that as the sign that the answer is complete.
        request += "Content-Type: application/json\r\nConnection: close\r\n";
        if (!token.isEmpty())
            request += "Authorization: Bearer " + token + "\r\n";
        request += "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
        socket_.write(request);
        // Pushes the request out now, so that several exchanges can be under way before any of
        // them is waited for.
        socket_.flush();
    }
    // True once the whole answer is in; waits at most `ms` for more.
    bool poll(int ms = 0)
    {
        if (!done_) {
            // The result is ignored on purpose: a timeout and a closed connection both return
            // false, so the socket state decides below. With 0 ms this does not block, which lets
            // one loop watch many exchanges.
            socket_.waitForReadyRead(ms);
            // Data is collected before the state is looked at, so bytes that arrived together with
            // the close are kept.
            data_ += socket_.readAll();
            done_ = socket_.state() == QAbstractSocket::UnconnectedState;
        }
        return done_;
    }
    RawReply wait()
    {
        QElapsedTimer timer;
        timer.start();
        // Polls in slices of 100 ms and gives up after about 30 s. What has arrived by then is
        // still parsed, so a hung server shows up as a failed status check and not as an endless
        // test.
        while (!poll(100) && timer.elapsed() < 30000) { }
        RawReply r;
        const qsizetype split = data_.indexOf("\r\n\r\n");
        if (split < 0)
            return r;
        r.head = data_.left(split);
        r.body = data_.mid(split + 4);
        // "HTTP/1.1 200 OK" split at spaces has "200" at index 1. value() returns an empty array
        // when that part is missing, which becomes 0.
        r.status = r.head.split(' ').value(1).toInt();
        return r;
    }

private:
    QTcpSocket socket_;
    QByteArray data_;
    bool done_ = false;
};

// Base for the tests below, with limits so high that behaviour other than limiting can be checked
// undisturbed. Subclasses assign limits_ in their own configure() and then call this one, which
// copies it into the server's options; a change to limits_ after that does not reach the options.
class Stranger : public CloudFixture {
protected:
    void configure(CloudServerOptions& o) override
    {
        o.projectId = QLatin1String(kProject);
        o.devOutbox = true;
        o.signInLimits = limits_;
    }
    void SetUp() override
    {
        CloudFixture::SetUp();
        // The clock stands still at kStart, so windows and waits move on just through advance().
        // That is why tests can expect exact waits such as 600 seconds however long they really
        // take.
        server_->switches().setClock([] { return kStart; });
    }

    // Sends the request and returns without waiting for the answer, which the race and burst tests
    // need. The exchange is held by pointer because a QTcpSocket can be neither copied nor moved.
    std::unique_ptr<Exchange> start(const QString& from, const QByteArray& method,
        const QString& path, const QByteArray& body = {}, const QByteArray& token = {},
        const QByteArray& host = QByteArray("127.0.0.1"))
    {
        return std::make_unique<Exchange>(from, server_->port(), method, path, body, token, host);
    }
    // Sends and waits. An empty object goes out as no body at all, not as "{}".
    RawReply request(const QString& from, const QByteArray& method, const QString& path,
        const QJsonObject& body = {}, const QByteArray& token = {})
    {
        return start(from, method, path,
            body.isEmpty() ? QByteArray() : QJsonDocument(body).toJson(QJsonDocument::Compact),
            token)
            ->wait();
    }
    // Wraps the data in the envelope that callables expect. The answer's content is then under
    // result() or error().
    RawReply call(const QString& from, const QString& name, const QJsonObject& data,
        const QByteArray& token = {})
    {
        return request(from, "POST",
            QStringLiteral("/%1/us-central1/%2").arg(QLatin1String(kProject), name),
            { { QStringLiteral("data"), data } }, token);
    }
    static QByteArray signInBody(const QString& email, const QString& password)
    {
        return QJsonDocument(QJsonObject { { QStringLiteral("email"), email },
                                 { QStringLiteral("password"), password },
                                 { QStringLiteral("returnSecureToken"), true } })
            .toJson(QJsonDocument::Compact);
    }
    RawReply signIn(const QString& from, const QString& email, const QString& password)
    {
        return start(from, "POST",
            QStringLiteral("/identitytoolkit.googleapis.com/v1/accounts:signInWithPassword?key=k"),
            signInBody(email, password))
            ->wait();
    }
    RawReply signUp(const QString& from, const QString& email, const QString& password)
    {
        return start(from, "POST",
            QStringLiteral("/identitytoolkit.googleapis.com/v1/accounts:signUp?key=k"),
            signInBody(email, password))
            ->wait();
    }
    // An account for a phone signs in through an e-mail address derived from the number, so tests
    // use this wherever the identity calls want an e-mail.
    static QString phoneEmail(const QString& phone = kPhone)
    {
        return PhoneNumberUtils::authEmail(phone);
    }
    void advance(qint64 ms) { server_->switches().advanceClockMs(ms); }

    std::vector<OutboxMessage> sent(const QString& toDigits = {})
    {
        // Opens the outbox directory anew at each call, so messages the server has written since
        // are seen. It depends on devOutbox being switched on in configure().
        return DevOutbox(dir_.path() + QStringLiteral("/dev-outbox")).messages(toDigits);
    }
    QString lastCode(const QString& phone = kPhone)
    {
        const auto list = sent(phone);
        // The word boundaries demand a run of exactly six digits, so a full phone number such as
        // 255712345678 in the text is not taken for a code.
        static const QRegularExpression digits(QStringLiteral("\\b(\\d{6})\\b"));
        return list.empty() ? QString() : digits.match(list.back().text).captured(1);
    }
    // Asks for a code from `from`, types it in and returns the request's id.
    QString verify(const QString& from, const QByteArray& token = {})
    {
        // The token, when given, goes with both calls, so the verification is asked for and
        // completed by the same signed-in caller.
        const RawReply asked = call(
            from, QStringLiteral("sendBeemOtp"), { { QStringLiteral("phone"), kPhone } }, token);
        EXPECT_EQ(asked.status, 200) << asked.body.toStdString();
        const QString pinId = asked.result().value(QStringLiteral("pinId")).toString();
        const RawReply checked = call(from, QStringLiteral("verifyBeemOtp"),
            { { QStringLiteral("phone"), kPhone }, { QStringLiteral("pinId"), pinId },
                { QStringLiteral("pin"), lastCode() } },
            token);
        EXPECT_TRUE(checked.result().value(QStringLiteral("verified")).toBool())
            << checked.body.toStdString();
        return pinId;
    }
    // Creates the account through the admin interface and not over HTTP, so it spends none of the
    // sign-up budget that some tests measure.
    QString makeAccount(const QString& email, const QString& password)
    {
        QString uid;
        server_->withAdmin([&](CloudAdmin& admin) {
            uid = admin.createAccount(email, password).value_or(QString());
        });
        EXPECT_FALSE(uid.isEmpty());
        return uid;
    }
    void seed(const QString& path, const QJsonObject& fields)
    {
        server_->withAdmin([&](CloudAdmin& admin) {
            const QJsonObject write { { QStringLiteral("update"),
                QJsonObject { { QStringLiteral("name"), admin.documentName(path) },
                    { QStringLiteral("fields"), fields } } } };
            // A failed assertion here leaves the lambda, not the calling test, so the test goes on
            // with the failure recorded.
            ASSERT_TRUE(admin.commit(QJsonArray { write }));
        });
    }
    static QByteArray idToken(const RawReply& signedIn)
    {
        return signedIn.object().value(QStringLiteral("idToken")).toString().toLatin1();
    }

    // callsPerAccount and windowMs are not named, so they keep the defaults of SignInLimits.
    // Designated initialisers must follow the order in which the fields are declared.
    SignInLimits limits_ { .messagesPerPhone = 100,
        .callsPerClient = 1000,
        .callsInAll = 100000,
        .wrongPasswordsPerClient = 1000,
        .signUpsPerClient = 1000,
        .failuresPerClientAccount = 1000,
        .failuresPerAccount = 100000 };
};

// A waiting verification may be used by whoever holds its request id or is signed in as the
// phone's account. Knowing the number alone must give nothing, and the refusals must not show how
// close a try came.
TEST_F(Stranger, cannotTakeTheSignUpOfAPhoneSomebodyElseVerified)
{
    const QString pinId = verify(kOwner);

    // The stranger is not told that a verification waits, and gets no account from it: not
    // without the request id, not with a guessed one, not with one of its own asking.
    const RawReply asked
        = call(kStranger, QStringLiteral("sendBeemOtp"), { { QStringLiteral("phone"), kPhone } });
    ASSERT_EQ(asked.status, 200);
    // The default of true makes a missing field fail as well: the server has to say false
    // outright.
    EXPECT_FALSE(asked.result().value(QStringLiteral("bypassed")).toBool(true));
    const QString strangersPassword = QStringLiteral("stranger-pass-9");
    // The tries include an invented id, the real id with its end replaced, the id from the
    // stranger's own request and a number where a string belongs.
    const QJsonValue tries[] = { QJsonValue(), QJsonValue(QString()),
        QJsonValue(QStringLiteral("AAAAAAAAAAAAAAAAAAAAAA")), QJsonValue(pinId.left(21) + 'x'),
        asked.result().value(QStringLiteral("pinId")), QJsonValue(42) };
    QByteArray refusal;
    for (const QJsonValue& guess : tries) {
        QJsonObject data { { QStringLiteral("phone"), kPhone },
            { QStringLiteral("newPassword"), strangersPassword } };
        if (!guess.isUndefined())
            data.insert(QStringLiteral("pinId"), guess);
        const RawReply r = call(kStranger, QStringLiteral("consumeOtpVerification"), data);
        EXPECT_EQ(r.errorStatus(), QStringLiteral("FAILED_PRECONDITION")) << r.body.toStdString();
        if (refusal.isEmpty())
            refusal = r.body;
        EXPECT_EQ(r.body, refusal); // all alike: nothing tells a near miss
    }
    // Checks the effect and not just the answers: none of the refused calls may have left an
    // account with the stranger's password.
    EXPECT_EQ(signIn(kStranger, phoneEmail(), strangersPassword).status, 400);

    // The person who verified still makes the account, with their own password.
    const RawReply made = call(kOwner, QStringLiteral("consumeOtpVerification"),
        { { QStringLiteral("phone"), kPhone }, { QStringLiteral("newPassword"), kOwnerPassword },
            { QStringLiteral("pinId"), pinId } });
    ASSERT_EQ(made.status, 200) << made.body.toStdString();
    // False shows that this call created the account, so the stranger's tries did not create one
    // first.
    EXPECT_FALSE(made.result().value(QStringLiteral("accountExisted")).toBool(true));
    const RawReply in = signIn(kOwner, phoneEmail(), kOwnerPassword);
    ASSERT_EQ(in.status, 200);
    EXPECT_EQ(signIn(kStranger, phoneEmail(), strangersPassword).status, 400);

    // Signed in as the phone's own account: told of its waiting verification, and consumes it
    // without the request id. Nobody else is told.
    verify(kOwner, idToken(in));
    const RawReply mine = call(kOwner, QStringLiteral("sendBeemOtp"),
        { { QStringLiteral("phone"), kPhone } }, idToken(in));
    EXPECT_TRUE(mine.result().value(QStringLiteral("bypassed")).toBool());
    // Asked while the verification is still waiting. After the consuming call below, a false
    // answer would prove nothing.
    const RawReply theirs
        = call(kStranger, QStringLiteral("sendBeemOtp"), { { QStringLiteral("phone"), kPhone } });
    EXPECT_FALSE(theirs.result().value(QStringLiteral("bypassed")).toBool(true));
    EXPECT_EQ(call(kOwner, QStringLiteral("consumeOtpVerification"),
                  { { QStringLiteral("phone"), kPhone } }, idToken(in))
                  .status,
        200);
}

// A verification and a reset token must each work once. Two calls holding the same secret but
// different passwords are sent together; exactly one may succeed, and its password must be the one
// that signs in.
TEST_F(Stranger, aVerificationOrALinkSetsOnePasswordEvenWhenTwoCallsRace)
{
    const QString path = QStringLiteral("/%1/us-central1/%2");
    auto body = [](const QJsonObject& data) {
        return QJsonDocument(QJsonObject { { QStringLiteral("data"), data } })
            .toJson(QJsonDocument::Compact);
    };
    struct Race {
        const char* what;
        // Returns the callable's name and a function that builds its data for a given password.
        // Both racing calls thus share one request id or one token and differ in the password
        // alone.
        std::function<QPair<QString, std::function<QJsonObject(const QString&)>>()> prepare;
    } races[] = {
        { "a verification made into an account",
            [&] {
                const QString pinId = verify(kOwner);
                return qMakePair(QStringLiteral("consumeOtpVerification"),
                    std::function<QJsonObject(const QString&)>([pinId](const QString& password) {
                        return QJsonObject { { QStringLiteral("phone"), kPhone },
                            { QStringLiteral("pinId"), pinId },
                            { QStringLiteral("newPassword"), password } };
                    }));
            } },
        { "a reset link",
            [&] {
                // The account the first race made, with an address for the link.
                QString uid;
                // Depends on the race before it: the account exists because that race's winner
                // made it. Preparation therefore runs inside the loop, just before its race, and
                // the order of the two rows matters.
                server_->withAdmin([&](CloudAdmin& admin) {
                    uid = admin.uidForEmail(phoneEmail()).value_or(QString());
                });
                seed(QStringLiteral("users/") + uid,
                    { { QStringLiteral("recoveryEmail"),
                        value::string(QStringLiteral("asha@duka.tz")) } });
                const RawReply r = call(kOwner, QStringLiteral("requestPinReset"),
                    { { QStringLiteral("phone"), kPhone } });
                EXPECT_EQ(
                    r.result().value(QStringLiteral("status")).toString(), QStringLiteral("sent"));
                static const QRegularExpression link(QStringLiteral("token=([A-Za-z0-9_-]{43})"));
                const QString token = link.match(sent().back().text).captured(1);
                return qMakePair(QStringLiteral("confirmPinReset"),
                    std::function<QJsonObject(const QString&)>([token](const QString& password) {
                        return QJsonObject { { QStringLiteral("token"), token },
                            { QStringLiteral("newPassword"), password } };
                    }));
            } },
    };
    for (const Race& race : races) {
        SCOPED_TRACE(race.what);
        const auto [name, data] = race.prepare();
        const QString passwords[]
            = { QStringLiteral("first-pass-1"), QStringLiteral("second-pass-2") };
        // Both requests are on their way before either is waited for. Using request() here would
        // finish the first before the second began, and there would be no race.
        auto first = start(
            kOwner, "POST", path.arg(QLatin1String(kProject), name), body(data(passwords[0])));
        auto second = start(
            kStranger, "POST", path.arg(QLatin1String(kProject), name), body(data(passwords[1])));
        // Waiting for them in turn is harmless: an answer to the second call stays in its socket
        // until it is read.
        const RawReply replies[] = { first->wait(), second->wait() };
        int won = -1;
        for (int i = 0; i < 2; ++i) {
            if (replies[i].status == 200) {
                EXPECT_EQ(won, -1) << "both calls set a password";
                won = i;
            } else {
                // The loser must get the ordinary refusal for a spent secret, not an internal
                // error caused by the collision.
                EXPECT_EQ(replies[i].errorStatus(), QStringLiteral("FAILED_PRECONDITION"))
                    << replies[i].body.toStdString();
            }
        }
        // Ends the test if neither call won, because won is used as an array index below and must
        // not be -1.
        ASSERT_NE(won, -1);
        EXPECT_EQ(signIn(kOwner, phoneEmail(), passwords[won]).status, 200);
        // 1 - won turns 0 into 1 and 1 into 0, so this is the loser's password, which must not
        // have been stored.
        EXPECT_EQ(signIn(kOwner, phoneEmail(), passwords[1 - won]).status, 400);
    }
}

// Median milliseconds of `run` over 20 rounds.
template <typename Run> double medianMs(Run run)
{
    std::vector<double> times;
    for (int i = 0; i < 20; ++i) {
        QElapsedTimer t;
        t.start();
        run();
        times.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    // With 20 sorted values the middle lies between indexes 9 and 10. A median keeps one stalled
    // round from deciding the result: nineteen rounds of 5 ms and one of 200 ms still give 5.
    return (times[9] + times[10]) / 2;
}

// Neither the text nor the time of an answer may show whether a phone has an account. Both kinds
// of attempt are made against an existing and a missing account, with the same password each time.
TEST_F(Stranger, identityAnswersAreTheSameForAccountsThatDoNotExist)
{
    makeAccount(phoneEmail(), kOwnerPassword);
    const QString missing = phoneEmail(QStringLiteral("255754000999"));
    struct Case {
        const char* what;
        bool signUp;
        const char* message;
    } cases[] = {
        { "sign-up in the phone domain", true, "EMAIL_EXISTS" },
        { "sign-in with a wrong password", false, "INVALID_LOGIN_CREDENTIALS" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto attempt = [&](const QString& email) {
            return c.signUp ? signUp(kStranger, email, QStringLiteral("guess-1234"))
                            : signIn(kStranger, email, QStringLiteral("guess-1234"));
        };
        const RawReply there = attempt(phoneEmail());
        const RawReply absent = attempt(missing);
        EXPECT_EQ(there.status, 400);
        EXPECT_EQ(there.errorMessage(), QLatin1String(c.message));
        // Whole bodies are compared, so a difference in any field would show, not just one in the
        // message.
        EXPECT_EQ(there.body, absent.body);
        const double thereMs = medianMs([&] { attempt(phoneEmail()); });
        const double absentMs = medianMs([&] { attempt(missing); });
        // Within a factor of 3, over a floor of 2 ms for answers that cost next to nothing.
        EXPECT_LT(std::max(thereMs, absentMs) + 2, 3 * (std::min(thereMs, absentMs) + 2))
            << thereMs << " ms against " << absentMs << " ms";
    }
}

// Password checks are slow by design, so they must not keep other requests waiting. The test times
// one sign-in alone, then measures plain GETs while eight sign-ins are in progress.
TEST_F(Stranger, aGetIsNotHeldBehindPasswordChecks)
{
    makeAccount(phoneEmail(), kOwnerPassword);
    const QString signInPath
        = QStringLiteral("/identitytoolkit.googleapis.com/v1/accounts:signInWithPassword?key=k");
    // The GET carries no token and is refused with 403. It involves no password, so its time is
    // mostly the round trip and any waiting inside the server.
    auto getMs = [&] {
        QElapsedTimer t;
        t.start();
        EXPECT_EQ(
            start(kOwner, "GET", docsPath(QStringLiteral("/users/nobody")))->wait().status, 403);
        return double(t.nsecsElapsed()) / 1e6;
    };
    // One sign-in with nothing else going on sets the scale, so the bound below follows the speed
    // of the machine.
    QElapsedTimer alone;
    alone.start();
    ASSERT_EQ(signIn(kOwner, phoneEmail(), kOwnerPassword).status, 200);
    const double checkMs = double(alone.nsecsElapsed()) / 1e6;

    // Eight tills sign in at once, each from its own address; GETs go on meanwhile.
    std::vector<std::unique_ptr<Exchange>> signIns;
    for (int i = 0; i < 8; ++i) {
        signIns.push_back(start(QStringLiteral("127.0.0.%1").arg(11 + i), "POST", signInPath,
            signInBody(phoneEmail(), kOwnerPassword)));
    }
    std::vector<double> gets;
    QElapsedTimer burst;
    burst.start();
    auto allAnswered = [&] {
        // all_of stops at the first exchange still open, so later ones may not be polled in that
        // round. Their answers wait in the sockets and are picked up in a later round.
        return std::all_of(signIns.begin(), signIns.end(), [](auto& s) { return s->poll(); });
    };
    while (!allAnswered() && burst.elapsed() < 30000)
        gets.push_back(getMs());
    // An empty list would mean the burst was over before one GET was made; the mean below would
    // then divide by zero.
    ASSERT_FALSE(gets.empty());
    // Held behind the checks, the GETs of the burst would wait for them in turn: on average
    // for much of one check. Answered beside them, they wait for none.
    const double meanMs = std::accumulate(gets.begin(), gets.end(), 0.0) / double(gets.size());
    // If one check takes 80 ms, the GETs must average under 20 ms.
    EXPECT_LT(meanMs, checkMs / 4) << gets.size() << " GETs, one check " << checkMs << " ms";
    for (auto& s : signIns)
        EXPECT_EQ(s->wait().status, 200);
}

// Limits small enough to be reached in a few calls. They differ from one another where a test must
// tell which one refused, so changing a number here means recounting the loops in the tests below.
class StrangerLimited : public Stranger {
protected:
    void configure(CloudServerOptions& o) override
    {
        // Assigns the whole structure before the base copies it into the options. Fields not named
        // here return to their defaults and do not keep the high values of Stranger.
        limits_ = { .messagesPerPhone = 100,
            .callsPerClient = 3,
            .callsPerAccount = 3,
            .callsInAll = 5,
            .wrongPasswordsPerClient = 4,
            .signUpsPerClient = 2,
            .failuresPerClientAccount = 3,
            .failuresPerAccount = 6,
            .windowMs = 10 * kMinute };
        Stranger::configure(o);
    }
    static QString address(int n) { return QStringLiteral("127.0.0.%1").arg(n); }
};

TEST_F(StrangerLimited, wrongPasswordsAreCountedPerAddressOverAllAccounts)
{
    // Four misses, each on a different phone (ending in 100 to 103), spend the budget of four per
    // address. With one miss per account, the limit of three per address and account is not what
    // refuses the fifth.
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(signIn(kStranger, phoneEmail(QStringLiteral("25575400010%1").arg(i)),
                      QStringLiteral("guess-1234"))
                      .errorMessage(),
            QStringLiteral("INVALID_LOGIN_CREDENTIALS"));
    }
    const RawReply refused = signIn(
        kStranger, phoneEmail(QStringLiteral("255754000199")), QStringLiteral("guess-1234"));
    EXPECT_EQ(refused.errorMessage(), QStringLiteral("TOO_MANY_ATTEMPTS_TRY_LATER"));
    // The whole window of 600000 ms is left because the clock has not moved since the first miss.
    EXPECT_EQ(refused.header("Retry-After"), QByteArray("600"));
    // Another address has its own budget; the stranger's comes back with the window.
    EXPECT_EQ(
        signIn(address(3), phoneEmail(QStringLiteral("255754000199")), QStringLiteral("guess-1234"))
            .errorMessage(),
        QStringLiteral("INVALID_LOGIN_CREDENTIALS"));
    // Moving by exactly the window's length is enough to restore the budget.
    advance(10 * kMinute);
    EXPECT_EQ(
        signIn(kStranger, phoneEmail(QStringLiteral("255754000199")), QStringLiteral("guess-1234"))
            .errorMessage(),
        QStringLiteral("INVALID_LOGIN_CREDENTIALS"));
}

TEST_F(StrangerLimited, theOwnersDeviceSignsInWhileAStrangerIsLockedOut)
{
    makeAccount(phoneEmail(), kOwnerPassword);
    // Three misses reach failuresPerClientAccount but stay below the four allowed per address, so
    // the refusal that follows comes from this pair of address and account.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(signIn(kStranger, phoneEmail(), QStringLiteral("guess-1234")).errorMessage(),
            QStringLiteral("INVALID_LOGIN_CREDENTIALS"));
    // The stranger waits, even with the right password; the owner's till does not.
    const RawReply locked = signIn(kStranger, phoneEmail(), kOwnerPassword);
    EXPECT_EQ(locked.errorMessage(), QStringLiteral("TOO_MANY_ATTEMPTS_TRY_LATER"));
    EXPECT_EQ(locked.header("Retry-After"), QByteArray("30"));
    EXPECT_EQ(signIn(kOwner, phoneEmail(), kOwnerPassword).status, 200);
    // The owner's success must not lift the stranger's wait.
    EXPECT_EQ(signIn(kStranger, phoneEmail(), kOwnerPassword).errorMessage(),
        QStringLiteral("TOO_MANY_ATTEMPTS_TRY_LATER"));

    // Guessing from many addresses at once meets the account-wide wait at its count, for
    // every address that never signed in to the account: not for the owner's till.
    for (const int n : { 3, 4 }) {
        // Two addresses with three misses each make the six of failuresPerAccount. The stranger's
        // earlier three must no longer count after the owner's sign-in; otherwise six would be
        // reached after address 3, and address 4 would be refused at once.
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(signIn(address(n), phoneEmail(), QStringLiteral("guess-1234")).errorMessage(),
                QStringLiteral("INVALID_LOGIN_CREDENTIALS"));
    }
    // A new address with the right password is refused too, so the account-wide wait is what stops
    // it.
    EXPECT_EQ(signIn(address(5), phoneEmail(), kOwnerPassword).errorMessage(),
        QStringLiteral("TOO_MANY_ATTEMPTS_TRY_LATER"));
    EXPECT_EQ(signIn(kOwner, phoneEmail(), kOwnerPassword).status, 200);
}

TEST_F(StrangerLimited, callablesHaveALimitPerAddressAndPerAccountAndABreakerForAll)
{
    auto lookup = [&](const QString& from, const QByteArray& token = {}) {
        return call(
            from, QStringLiteral("lookupPhone"), { { QStringLiteral("phone"), kPhone } }, token);
    };
    // Three calls spend this address's budget and take three of the five that all callers share.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(lookup(kStranger).status, 200);
    // Callables report the wait inside the error's details, whereas the sign-in answers carry it
    // in the Retry-After header.
    const RawReply perAddress = lookup(kStranger);
    EXPECT_EQ(perAddress.errorStatus(), QStringLiteral("RESOURCE_EXHAUSTED"));
    EXPECT_EQ(perAddress.error()
                  .value(QStringLiteral("details"))
                  .toObject()
                  .value(QStringLiteral("retryAfterSeconds"))
                  .toInt(),
        600);
    // Other callables count against the same budget.
    EXPECT_EQ(call(kStranger, QStringLiteral("requestPinResetOtp"),
                  { { QStringLiteral("phone"), kPhone } })
                  .errorStatus(),
        QStringLiteral("RESOURCE_EXHAUSTED"));

    // Two more calls from anywhere reach the breaker of all calls together; a signed-in
    // caller meets it too, and a code sent to a phone does not.
    EXPECT_EQ(lookup(address(3)).status, 200);
    // This is the fifth accepted call. The stranger's two refused calls cannot have counted
    // towards the shared limit, or this one would fail.
    EXPECT_EQ(lookup(address(4)).status, 200);
    EXPECT_EQ(lookup(address(5)).errorStatus(), QStringLiteral("RESOURCE_EXHAUSTED"));
    makeAccount(QStringLiteral("owner@example.com"), kOwnerPassword);
    // Signing in still works while the callables are stopped, so the two are limited separately.
    const RawReply in = signIn(address(6), QStringLiteral("owner@example.com"), kOwnerPassword);
    ASSERT_EQ(in.status, 200);
    EXPECT_EQ(lookup(address(6), idToken(in)).errorStatus(), QStringLiteral("RESOURCE_EXHAUSTED"));
    EXPECT_EQ(call(address(7), QStringLiteral("sendBeemOtp"), { { QStringLiteral("phone"), kPhone } }).status, 200);

    // An account has its budget over all the addresses it calls from.
    advance(10 * kMinute);
    const RawReply again = signIn(address(6), QStringLiteral("owner@example.com"), kOwnerPassword);
    // One call from each of three addresses leaves every address within its own budget, yet spends
    // the three calls of the account.
    for (const int n : { 8, 9, 10 })
        EXPECT_EQ(lookup(address(n), idToken(again)).status, 200);
    EXPECT_EQ(lookup(address(11), idToken(again)).errorStatus(), QStringLiteral("RESOURCE_EXHAUSTED"));
    // Just three calls were accepted in this window, below the shared five, so the refusal above
    // was the account's. An anonymous caller still gets through.
    EXPECT_EQ(lookup(kStranger).status, 200);
}

TEST_F(StrangerLimited, signUpsAreLimitedPerAddressAndTellNoAccountBeyondIt)
{
    // The limit is taken before the address is looked up: "exists" answers are limited too.
    makeAccount(QStringLiteral("taken@example.com"), kOwnerPassword);
    // Tries that create nothing count as well; otherwise one address could ask about any number of
    // e-mails.
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(signUp(address(9), QStringLiteral("taken@example.com"), QStringLiteral("secret123")).errorMessage(),
            QStringLiteral("EMAIL_EXISTS"));
    EXPECT_EQ(signUp(address(9), QStringLiteral("taken@example.com"), QStringLiteral("secret123")).errorMessage(),
        QStringLiteral("TOO_MANY_ATTEMPTS_TRY_LATER"));

    EXPECT_EQ(
        signUp(kStranger, QStringLiteral("a@example.com"), QStringLiteral("secret123")).status,
        200);
    EXPECT_EQ(
        signUp(kStranger, QStringLiteral("b@example.com"), QStringLiteral("secret123")).status,
        200);
    const RawReply third
        = signUp(kStranger, QStringLiteral("c@example.com"), QStringLiteral("secret123"));
    EXPECT_EQ(third.errorMessage(), QStringLiteral("TOO_MANY_ATTEMPTS_TRY_LATER"));
    // The same e-mail is still free, so the refused third try did not create the account before
    // answering.
    EXPECT_EQ(
        signUp(address(3), QStringLiteral("c@example.com"), QStringLiteral("secret123")).status,
        200);
}

// A signed-in caller who does not own the business gets the same refusal for a worker's uid, a
// member id and an id that does not exist. A different answer for any of them would show who is on
// the team.
TEST_F(Stranger, removingATeamMemberTellsAStrangerNothing)
{
    const QString ownerUid = makeAccount(QStringLiteral("owner@example.com"), kOwnerPassword);
    makeAccount(QStringLiteral("stranger@example.com"), kOwnerPassword);
    seed(QStringLiteral("businesses/b1"),
        { { QStringLiteral("ownerUid"), value::string(ownerUid) } });
    // A joined member: the record and the pointer under the worker's uid.
    seed(QStringLiteral("businesses/b1/staff/m1"),
        { { QStringLiteral("workerUid"), value::string(QStringLiteral("w1")) } });
    seed(QStringLiteral("businesses/b1/staff/w1"),
        { { QStringLiteral("memberId"), value::string(QStringLiteral("m1")) },
            { QStringLiteral("workerUid"), value::string(QStringLiteral("w1")) } });
    const RawReply in = signIn(kStranger, QStringLiteral("stranger@example.com"), kOwnerPassword);
    ASSERT_EQ(in.status, 200);
    QByteArray first;
    // In order: the pointer document, the member record it names, and an id with no document at
    // all.
    for (const char* memberId : { "w1", "m1", "nobody42" }) {
        SCOPED_TRACE(memberId);
        const RawReply r = call(kStranger, QStringLiteral("removeTeamMember"),
            { { QStringLiteral("businessId"), QStringLiteral("b1") },
                { QStringLiteral("memberId"), QLatin1String(memberId) } },
            idToken(in));
        EXPECT_EQ(r.errorStatus(), QStringLiteral("PERMISSION_DENIED"));
        if (first.isEmpty())
            first = r.body;
        EXPECT_EQ(r.body, first);
    }
    // Read past the access rules, to confirm that the refused calls did not delete the record
    // anyway.
    server_->withAdmin([](CloudAdmin& admin) {
        EXPECT_TRUE(admin.getDocument(QStringLiteral("businesses/b1/staff/m1")));
    });
}

// A reset link stands for the password in force when it was sent. Each way of changing the PIN
// must void the links sent before it, and a link asked for afterwards must work.
TEST_F(Stranger, aPinChangeEndsEveryResetLinkSentBeforeIt)
{
    const QString uid = makeAccount(phoneEmail(), kOwnerPassword);
    seed(QStringLiteral("users/") + uid,
        { { QStringLiteral("recoveryEmail"), value::string(QStringLiteral("asha@duka.tz")) } });
    auto askLink = [&] {
        const RawReply r = call(
            kOwner, QStringLiteral("requestPinReset"), { { QStringLiteral("phone"), kPhone } });
        EXPECT_EQ(r.result().value(QStringLiteral("status")).toString(), QStringLiteral("sent"));
        static const QRegularExpression link(QStringLiteral("token=([A-Za-z0-9_-]{43})"));
        return link.match(sent().back().text).captured(1);
    };
    // Holds the password now in force. The lambdas capture it by reference, so the second road
    // builds on the first one's result: a "u" is appended, then an "s".
    QString password = kOwnerPassword;
    struct Road {
        const char* what;
        std::function<QString()> changePin; // the new password
    } roads[] = {
        { "the change-PIN sheet",
            [&] {
                // Signs in anew for a fresh ID token, which the update call takes in its body and
                // not in a header.
                const RawReply in = signIn(kOwner, phoneEmail(), password);
                const QString next = password + QLatin1Char('u');
                const RawReply r = request(kOwner, "POST",
                    QStringLiteral("/identitytoolkit.googleapis.com/v1/accounts:update?key=k"),
                    { { QStringLiteral("idToken"), QString::fromLatin1(idToken(in)) },
                        { QStringLiteral("password"), next } });
                EXPECT_EQ(r.status, 200) << r.body.toStdString();
                return next;
            } },
        { "the reset code by SMS",
            [&] {
                // The request has to come before lastCode(), which reads the newest message sent
                // to this phone.
                call(kOwner, QStringLiteral("requestPinResetOtp"),
                    { { QStringLiteral("phone"), kPhone } });
                const QString next = password + QLatin1Char('s');
                const RawReply r = call(kOwner, QStringLiteral("confirmPinResetOtp"),
                    { { QStringLiteral("phone"), kPhone }, { QStringLiteral("code"), lastCode() },
                        { QStringLiteral("newPassword"), next } });
                EXPECT_EQ(r.status, 200) << r.body.toStdString();
                return next;
            } },
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.what);
        // The link must be sent before the change and tried after it; in any other order the test
        // would not touch the rule.
        const QString old = askLink();
        password = road.changePin();
        const RawReply checked = call(
            kOwner, QStringLiteral("validatePinResetToken"), { { QStringLiteral("token"), old } });
        EXPECT_FALSE(checked.result().value(QStringLiteral("valid")).toBool(true));
        // Checking a token and spending it are separate calls, so both have to refuse the old
        // link.
        EXPECT_EQ(call(kOwner, QStringLiteral("confirmPinReset"),
                      { { QStringLiteral("token"), old },
                          { QStringLiteral("newPassword"), QStringLiteral("taken-over-1") } })
                      .errorStatus(),
            QStringLiteral("FAILED_PRECONDITION"));
        // The new PIN still signs in, so the refused reset did not store its own password.
        EXPECT_EQ(signIn(kOwner, phoneEmail(), password).status, 200);
    }
    // A link asked for after the change works.
    const RawReply fresh = call(kOwner, QStringLiteral("validatePinResetToken"),
        { { QStringLiteral("token"), askLink() } });
    EXPECT_TRUE(fresh.result().value(QStringLiteral("valid")).toBool());
}

TEST_F(Stranger, theDevOutboxAnswersOnlyToALoopbackHostName)
{
    const QByteArray port = QByteArray::number(server_->port());
    const struct {
        QByteArray host;
        int status;
    } cases[] = {
        { "127.0.0.1:" + port, 200 }, { "localhost:" + port, 200 }, { "LOCALHOST", 200 },
        { "[::1]:" + port, 200 }, { "evil.example:" + port, 403 },
        { "127.0.0.1.evil.example:" + port, 403 }, { "192.168.1.20:" + port, 403 },
        { "[::1]x", 403 }, { "", 403 }, { QByteArray(), 403 }, // no Host header at all
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.host.isNull() ? std::string("(none)") : c.host.toStdString());
        EXPECT_EQ(
            start(kOwner, "GET", QStringLiteral("/__dev/outbox"), {}, {}, c.host)->wait().status,
            c.status);
    }
}

// The shipped limits against a dozen addresses and two dozen guessers.
class StrangerShipped : public Stranger {
protected:
    void configure(CloudServerOptions& o) override
    {
        // Puts the default limits back in place of the high ones before the base copies them.
        limits_ = SignInLimits {};
        Stranger::configure(o);
    }
    // Uses 127.0.1.x, a range apart from kOwner and kStranger, so a numbered address cannot share
    // a budget with either.
    static QString address(int n) { return QStringLiteral("127.0.1.%1").arg(n); }
};

TEST_F(StrangerShipped, aDozenAddressesSpendingTheirBudgetsLeaveANewUserTheirCode)
{
    const SignInLimits shipped;
    QElapsedTimer timer;
    timer.start();
    for (int n = 1; n <= 12; ++n) {
        // Stops after 120 s on a slow machine. The budget is then unspent, and the refusal
        // expected after the loop does not come, so a run cut short fails rather than passing
        // unnoticed.
        for (int i = 0; i < shipped.callsPerClient && timer.elapsed() < 120000; ++i) {
            // Builds distinct 12-digit numbers: n = 1 and i = 0 give 255710001000. They do not
            // repeat while callsPerClient is at most 1000.
            ASSERT_EQ(call(address(n), QStringLiteral("lookupPhone"),
                          { { QStringLiteral("phone"), QStringLiteral("2557%1").arg(10000000 + n * 1000 + i) } })
                          .status,
                200);
        }
        EXPECT_EQ(call(address(n), QStringLiteral("lookupPhone"), { { QStringLiteral("phone"), kPhone } }).errorStatus(),
            QStringLiteral("RESOURCE_EXHAUSTED"));
    }
    // A new user from a thirteenth address: the look-up, the code sent and typed, the PIN reset.
    const QString newcomer = address(13);
    // This passes only while the shared limit is larger than twelve full client budgets, a
    // relation to keep when the default limits change.
    EXPECT_EQ(call(newcomer, QStringLiteral("lookupPhone"), { { QStringLiteral("phone"), kPhone } })
                  .result().value(QStringLiteral("kind")).toString(),
        QStringLiteral("newUser"));
    EXPECT_FALSE(verify(newcomer).isEmpty());
    EXPECT_EQ(call(newcomer, QStringLiteral("requestPinResetOtp"), { { QStringLiteral("phone"), kPhone } }).status, 200);
}

TEST_F(StrangerShipped, theOwnersTillSignsInWhileTwentyFiveAddressesGuess)
{
    const SignInLimits shipped;
    makeAccount(phoneEmail(), kOwnerPassword);
    // This success makes the owner's address known to the account, which the later sign-ins depend
    // on.
    ASSERT_EQ(signIn(kOwner, phoneEmail(), kOwnerPassword).status, 200);
    // Four wrong PINs from each of 25 addresses: the count where everybody else waits.
    for (int n = 1; n <= 25; ++n) {
        // Integer division: a limit of 100 gives four guesses from each address. A limit that is
        // not a multiple of 25 would leave the total short of it.
        for (int i = 0; i < shipped.failuresPerAccount / 25; ++i)
            signIn(address(n), phoneEmail(), QStringLiteral("guess-1234"));
    }
    EXPECT_EQ(signIn(address(26), phoneEmail(), kOwnerPassword).errorMessage(),
        QStringLiteral("TOO_MANY_ATTEMPTS_TRY_LATER"));
    EXPECT_EQ(signIn(kOwner, phoneEmail(), kOwnerPassword).status, 200);
    // More guesses after the wait: the owner's till still signs in.
    advance(31 * 1000);
    for (int n = 1; n <= 25; ++n)
        signIn(address(n), phoneEmail(), QStringLiteral("guess-1234"));
    EXPECT_EQ(signIn(kOwner, phoneEmail(), kOwnerPassword).status, 200);
    // An address the owner last used beyond the window is a stranger's again.
    advance(qint64(shipped.knownClientDays) * 24 * 3600 * 1000 + 1000);
    // These are addresses 41 to 65, which have not been used before, so no earlier wait hides the
    // new count.
    for (int n = 1; n <= 25; ++n) {
        for (int i = 0; i < shipped.failuresPerAccount / 25; ++i)
            signIn(address(40 + n), phoneEmail(), QStringLiteral("guess-1234"));
    }
    // The same address and password worked above; what has changed is that the address no longer
    // counts as known.
    EXPECT_EQ(signIn(kOwner, phoneEmail(), kOwnerPassword).errorMessage(),
        QStringLiteral("TOO_MANY_ATTEMPTS_TRY_LATER"));
}

TEST_F(Stranger, smallLeaksAreRefused)
{
    // A commit whose writes are not a list.
    const RawReply notAList = start(kStranger, "POST",
        QStringLiteral("/v1/projects/%1/databases/(default)/documents:commit").arg(QLatin1String(kProject)),
        R"({"writes":"x"})")->wait();
    // The answer must be 400, for a malformed request: a string under "writes" may be neither
    // taken as an empty list of writes nor turned into a server error.
    EXPECT_EQ(notAList.status, 400) << notAList.body.toStdString();
}

} // namespace
