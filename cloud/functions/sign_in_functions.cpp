/*
 * Serves the phone sign-in calls: looking a number up, proving it with a texted code, and setting
 * a new password by code or emailed link. Impl holds the shared state, which is SQLite tables for
 * codes, verifications, reset tokens and rate counters, and a key for code MACs. sendOtp stores a
 * code, verifyOtp trades it for a verification, and consumeVerification spends that on an account;
 * the reset calls trade a code or token for a new password hash. Each handler checks its
 * arguments, then spends rate budget, then touches state. Work that needs a password hash waits in
 * call.afterHashing.
 */
#include "sign_in_functions.h"

#include "cloud_admin.h"
#include "cloud_switches.h"
#include "dev_outbox.h"
#include "firestore_value.h"
#include "function_registry.h"
#include "phone/phone_number_utils.h"
#include "phone_lookup.h"

#include <QCryptographicHash>
#include <QMessageAuthenticationCode>
#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <sodium.h>

namespace kivora::cloud {

namespace {

// Lifetimes are in milliseconds, the unit of now() and the expires_ms columns. The messages sent
// to people spell out 10, 15 and 30 minutes in words, so a changed lifetime needs its text changed
// too.
constexpr qint64 kMinute = 60 * 1000;
constexpr qint64 kOtpLifeMs = 10 * kMinute;
constexpr qint64 kVerificationLifeMs = 15 * kMinute;
constexpr qint64 kResetCodeLifeMs = 15 * kMinute;
constexpr qint64 kResetTokenLifeMs = 30 * kMinute;
// Wrong entries one issued code survives, counting the last: the fifth drops it.
constexpr int kTries = 5;
constexpr int kMinPasswordLength = 6;
// These are both the purpose column and part of the MAC input. A phone can hold one code of each
// purpose at a time, and neither is accepted in place of the other. Changing a value strands the
// codes already stored under it.
const char* const kOtp = "otp";
const char* const kReset = "reset";

// The order matters: registerIn pairs these names with its handlers by index. A name inserted in
// the middle shifts every handler after it.
const QString kFunctions[] = { QStringLiteral("lookupPhone"), QStringLiteral("sendBeemOtp"),
    QStringLiteral("verifyBeemOtp"), QStringLiteral("consumeOtpVerification"),
    QStringLiteral("requestPinResetOtp"), QStringLiteral("confirmPinResetOtp"),
    QStringLiteral("requestPinReset"), QStringLiteral("validatePinResetToken"),
    QStringLiteral("confirmPinReset") };

// Leaves by exception, so a handler can rely on its checks in the lines that follow. Both texts
// are read as Latin-1, and messages have to stay within that range.
[[noreturn]] void fail(const char* code, const char* message,
    const QJsonValue& details = QJsonValue::Undefined)
{
    throw CallableError(QString::fromLatin1(code), QString::fromLatin1(message), details);
}

QJsonObject argumentsOf(const CallContext& call)
{
    if (!call.data.isObject())
        fail("invalid-argument", "The request needs its data.");
    return call.data.toObject();
}

// The canonical number of a phone as people write it; anything else is refused.
QString phoneArgument(const QJsonObject& data)
{
    // This limits only the characters and the raw length before the number utilities see the text;
    // brackets, dashes and spaces are allowed.
    static const QRegularExpression allowed(QStringLiteral(R"(^[0-9+\-() ]{1,32}$)"));
    const QJsonValue v = data.value(QStringLiteral("phone"));
    if (!v.isString() || !allowed.match(v.toString()).hasMatch())
        fail("invalid-argument", "phone must be a phone number.");
    // The canonical form is the key in the tables and rate counters below, so two spellings that
    // reduce to the same number share one code and one budget. The length is judged on it too,
    // since the written form may carry punctuation.
    const QString canonical = PhoneNumberUtils::canonical(v.toString());
    if (canonical.size() < 8 || canonical.size() > 15)
        fail("invalid-argument", "phone must be a phone number.");
    return canonical;
}

QString tokenArgument(const QJsonObject& data)
{
    // 43 characters is what 32 bytes make in unpadded base64url: 256 bits at 6 bits a character,
    // rounded up. requestResetLink issues tokens of that shape, so other text is refused before
    // the database is asked.
    static const QRegularExpression shape(QStringLiteral("^[A-Za-z0-9_-]{43}$"));
    const QJsonValue v = data.value(QStringLiteral("token"));
    if (!v.isString() || !shape.match(v.toString()).hasMatch())
        fail("invalid-argument", "token is not a reset token.");
    return v.toString();
}

// An absent value and null both mean "not given". A value that is given but is no string, or is
// too short, is refused even where the password is optional. With required set the result always
// holds a value, so those callers dereference it at once.
std::optional<QString> passwordArgument(const QJsonObject& data, bool required)
{
    const QJsonValue v = data.value(QStringLiteral("newPassword"));
    if (v.isUndefined() || v.isNull()) {
        if (required)
            fail("invalid-argument", "newPassword is required.");
        return std::nullopt;
    }
    if (!v.isString() || v.toString().size() < kMinPasswordLength)
        fail("invalid-argument", "newPassword is not a valid password.");
    return v.toString();
}

// Anything but exactly "sw", a missing field included, means English.
bool swahili(const QJsonObject& data)
{
    return data.value(QStringLiteral("language")).toString() == QLatin1String("sw");
}

QByteArray randomBytes(int n)
{
    // The buffer is not zeroed first because libsodium fills all of it in the next step.
    QByteArray raw(n, Qt::Uninitialized);
    randombytes_buf(raw.data(), size_t(raw.size()));
    return raw;
}

// The alphabet and the missing padding let the text stand in a URL unescaped. 16 bytes give 22
// characters and 32 give 43.
QString base64Url(const QByteArray& bytes)
{
    return QString::fromLatin1(
        bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QString sixDigits()
{
    // The draw is uniform over 0 to 999999, and leading zeros are kept: 4821 becomes 004821.
    return QStringLiteral("%1").arg(randombytes_uniform(1000000), 6, 10, QLatin1Char('0'));
}

// Latin-1 loses nothing here because both callers pass base64url tokens, which are plain ASCII.
// Other text would need another encoding.
QByteArray sha256(const QString& text)
{
    return QCryptographicHash::hash(text.toLatin1(), QCryptographicHash::Sha256);
}

QString maskPhone(const QString& canonical)
{
    // Longer numbers keep three digits at each end, so twelve digits such as 255700000123 show as
    // +255******123. At six or fewer there is no middle left to mask; phoneArgument lets no number
    // that short through.
    if (canonical.size() <= 6)
        return QStringLiteral("+") + canonical;
    return QStringLiteral("+") + canonical.left(3)
        + QString(canonical.size() - 6, QLatin1Char('*')) + canonical.right(3);
}

QString maskEmail(const QString& email)
{
    // ann@host becomes a***@host; the number of stars is fixed, so the length of the name stays
    // hidden. Text without an @, or starting with one, is masked whole.
    const qsizetype at = email.indexOf(QLatin1Char('@'));
    if (at <= 0)
        return QStringLiteral("***");
    return email.left(1) + QStringLiteral("***") + email.mid(at);
}

std::optional<QString> textField(const QJsonObject& fields, const char* key)
{
    const QJsonObject v = fields.value(QLatin1String(key)).toObject();
    if (!v.contains(QStringLiteral("stringValue")))
        return std::nullopt;
    return value::toString(v);
}

} // namespace

struct SignInFunctions::Impl {
    // The database and the switches are held by reference and must outlive this object.
    SQLite::Database& db;
    SignInSettings settings;
    const CloudSwitches& switches;
    // Derived from the settings' secret, so after a change of secret the codes already stored no
    // longer match.
    QByteArray codeKey;

    // The key is computed from the member settings, not from the parameter s, which has been moved
    // from by then. That works because settings is declared before codeKey, and members are
    // initialised in declaration order.
    Impl(SQLite::Database& d, SignInSettings s, const CloudSwitches& sw)
        : db(d)
        , settings(std::move(s))
        , switches(sw)
        // Its own key, so a code MAC can never pass for a token signature.
        , codeKey(QMessageAuthenticationCode::hash(
              "sign-in codes", settings.secret, QCryptographicHash::Sha256))
    {
        // The primary keys carry rules: one code for a purpose and phone, one verification for a
        // phone. INSERT OR REPLACE therefore supersedes the older row. Reset tokens are keyed by
        // hash instead, and the phone index serves the removal of a phone's earlier links. IF NOT
        // EXISTS leaves an existing table as it is, which is why columns are added separately
        // below.
        db.exec(R"(
CREATE TABLE IF NOT EXISTS sign_in_codes(purpose TEXT NOT NULL, phone TEXT NOT NULL,
    pin_id TEXT NOT NULL, code_mac BLOB NOT NULL, expires_ms INTEGER NOT NULL,
    attempts INTEGER NOT NULL, PRIMARY KEY(purpose, phone)) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS sign_in_verifications(phone TEXT PRIMARY KEY,
    expires_ms INTEGER NOT NULL, pin_id TEXT NOT NULL DEFAULT '') WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS sign_in_reset_tokens(token_hash BLOB PRIMARY KEY,
    phone TEXT NOT NULL, expires_ms INTEGER NOT NULL, used INTEGER NOT NULL DEFAULT 0);
CREATE INDEX IF NOT EXISTS sign_in_reset_tokens_by_phone ON sign_in_reset_tokens(phone);
CREATE TABLE IF NOT EXISTS sign_in_rates(key TEXT PRIMARY KEY, window_start_ms INTEGER NOT NULL,
    count INTEGER NOT NULL) WITHOUT ROWID;
)");
        // Files from before a verification named its request, and a link its account's
        // password generation. An old verification without a request can only be used by the
        // phone's own signed-in account; an old link keeps its 30 minutes.
        addColumn("sign_in_verifications", "pin_id", "TEXT NOT NULL DEFAULT ''");
        // There is no default, so a row from before this column reads as null, and outlived() then
        // has nothing to compare.
        addColumn("sign_in_reset_tokens", "generation", "INTEGER");
    }

    void addColumn(const char* table, const char* column, const char* type)
    {
        // SQLite has no "add column if missing", so the table's columns are looked up first and a
        // second start changes nothing. The table, column and type names become part of the SQL
        // text and so have to be constants from this code.
        SQLite::Statement st(
            db, std::string("SELECT 1 FROM pragma_table_info('") + table + "') WHERE name = ?");
        st.bind(1, column);
        if (!st.executeStep())
            db.exec(std::string("ALTER TABLE ") + table + " ADD COLUMN " + column + " " + type);
    }

    // Expiry and rate windows all read this one clock, which the switches supply in nanoseconds.
    qint64 now() const { return switches.nowNanos() / 1000000; }

    // One more use of `key` in its window; once the limit is passed, the milliseconds until
    // the window ends instead.
    std::optional<qint64> take(const QString& key, int limit)
    {
        // The window is fixed: it opens with the first use and ends windowMs later, whatever
        // happens in between. A key without a row, or whose window has ended, starts again from a
        // count of 0.
        qint64 start = now();
        qint64 count = 0;
        {
            // The inner block finishes the SELECT before the same row is replaced below.
            SQLite::Statement st(
                db, "SELECT window_start_ms, count FROM sign_in_rates WHERE key = ?");
            st.bind(1, key.toStdString());
            if (st.executeStep() && now() - st.getColumn(0).getInt64() < settings.limits.windowMs) {
                start = st.getColumn(0).getInt64();
                count = st.getColumn(1).getInt64();
            }
        }
        // A refused use is not counted, so calling again does not lengthen the wait. With a limit
        // of 3, the uses that find counts 0, 1 and 2 pass and the fourth is refused. The clock is
        // read again here and may have passed the window's end, so the wait is held to at least 1
        // ms.
        if (count >= limit)
            return std::max<qint64>(1, start + settings.limits.windowMs - now());
        SQLite::Statement write(db,
            "INSERT OR REPLACE INTO sign_in_rates(key, window_start_ms, count) VALUES(?, ?, ?)");
        write.bind(1, key.toStdString());
        write.bind(2, static_cast<int64_t>(start));
        write.bind(3, static_cast<int64_t>(count + 1));
        write.exec();
        return std::nullopt;
    }
    [[noreturn]] static void exhausted(const char* message, qint64 retryMs)
    {
        // Rounded up to whole seconds, so that a client waiting as told does not come back early:
        // 1 ms gives 1, 1000 ms gives 1 and 1001 ms gives 2.
        fail("resource-exhausted", message,
            QJsonObject { { QStringLiteral("retryAfterSeconds"), (retryMs + 999) / 1000 } });
    }
    // One budget per address and one per signed-in account, so that no party spends another's;
    // and the breaker of all calls together, which a message to a phone does not pass through:
    // that is bounded by the phone's own limit and the caller's.
    void limitClient(const CallContext& call, bool sendsToPhone = false)
    {
        // A check that passes has already spent its use, so a call refused by a later limit still
        // counts against its address. The shared breaker comes last, and calls refused before it
        // do not wear it down.
        if (const auto wait
            = take(QStringLiteral("client:") + call.client, settings.limits.callsPerClient))
            exhausted("Too many requests. Try again later.", *wait);
        if (call.uid) {
            if (const auto wait
                = take(QStringLiteral("account:") + *call.uid, settings.limits.callsPerAccount))
                exhausted("Too many requests. Try again later.", *wait);
        }
        if (sendsToPhone)
            return;
        if (const auto wait = take(QStringLiteral("all"), settings.limits.callsInAll))
            exhausted("Too many requests. Try again later.", *wait);
    }
    void limitMessages(const QString& phone)
    {
        // Sign-in codes, reset codes and reset links all draw on this one budget for the phone.
        if (const auto wait
            = take(QStringLiteral("phone:") + phone, settings.limits.messagesPerPhone))
            exhausted("Too many codes for this number. Try again later.", *wait);
    }
    DevOutbox& outbox()
    {
        if (!settings.outbox)
            fail("failed-precondition", "This server cannot send messages.");
        return *settings.outbox;
    }
    void deliver(const char* kind, const QString& to, const QString& text)
    {
        if (!outbox().send(QString::fromLatin1(kind), to, text, now()))
            fail("unavailable", "The message could not be sent.");
    }

    QByteArray mac(const char* purpose, const QString& phone, const QString& pinId,
        const QString& code) const
    {
        // The MAC ties a code to its purpose, phone and request. The newlines keep neighbouring
        // parts from running together, so that 12 and 3 differ from 1 and 23. The code is typed by
        // the client and can hold any character, hence UTF-8 for that part.
        const QByteArray message = QByteArray(purpose) + '\n' + phone.toLatin1() + '\n'
            + pinId.toLatin1() + '\n' + code.toUtf8();
        return QMessageAuthenticationCode::hash(message, codeKey, QCryptographicHash::Sha256);
    }

    // The code itself is not stored, only its MAC; attempts counts the wrong entries so far.
    struct CodeRow {
        QString pinId;
        QByteArray mac;
        qint64 expiresMs = 0;
        int attempts = 0;
    };
    // An expired row is returned like any other; the callers compare expiresMs and drop the row
    // themselves.
    std::optional<CodeRow> code(const char* purpose, const QString& phone) const
    {
        SQLite::Statement st(db,
            "SELECT pin_id, code_mac, expires_ms, attempts FROM sign_in_codes "
            "WHERE purpose = ? AND phone = ?");
        st.bind(1, purpose);
        st.bind(2, phone.toStdString());
        if (!st.executeStep())
            return std::nullopt;
        // The blob's memory belongs to the statement, so it is copied into a QByteArray before the
        // statement ends.
        const auto blob = st.getColumn(1);
        return CodeRow { QString::fromStdString(st.getColumn(0).getString()),
            QByteArray(static_cast<const char*>(blob.getBlob()), blob.getBytes()),
            st.getColumn(2).getInt64(), st.getColumn(3).getInt() };
    }
    void storeCode(const char* purpose, const QString& phone, const QString& pinId,
        const QString& code, qint64 lifeMs)
    {
        // Storing replaces the phone's earlier code for this purpose and sets its attempts back to
        // 0, so an older code stops working as soon as a new one is asked for.
        const QByteArray m = mac(purpose, phone, pinId, code);
        SQLite::Statement st(db,
            "INSERT OR REPLACE INTO sign_in_codes(purpose, phone, pin_id, code_mac, expires_ms, "
            "attempts) VALUES(?, ?, ?, ?, ?, 0)");
        st.bind(1, purpose);
        st.bind(2, phone.toStdString());
        st.bind(3, pinId.toStdString());
        st.bind(4, m.constData(), int(m.size()));
        st.bind(5, static_cast<int64_t>(now() + lifeMs));
        st.exec();
    }
    // Deleting nothing is no error, and confirmResetCode relies on that when it found no row.
    void dropCode(const char* purpose, const QString& phone)
    {
        SQLite::Statement st(db, "DELETE FROM sign_in_codes WHERE purpose = ? AND phone = ?");
        st.bind(1, purpose);
        st.bind(2, phone.toStdString());
        st.exec();
    }
    // Counts a wrong try; the number left (0: the code was dropped).
    int countWrongTry(const char* purpose, const QString& phone, int attempts)
    {
        // attempts is the count before this entry. The first wrong code comes with 0 and leaves 4
        // tries; the fifth comes with 4 and drops the row.
        if (attempts + 1 >= kTries) {
            dropCode(purpose, phone);
            return 0;
        }
        SQLite::Statement st(
            db, "UPDATE sign_in_codes SET attempts = ? WHERE purpose = ? AND phone = ?");
        st.bind(1, attempts + 1);
        st.bind(2, purpose);
        st.bind(3, phone.toStdString());
        st.exec();
        return kTries - attempts - 1;
    }
    bool codeMatches(const CodeRow& row, const char* purpose, const QString& phone,
        const QString& typed) const
    {
        // The typed code is run through the same MAC with the stored request id, then compared in
        // constant time so that timing does not tell how much of it matched. sodium_memcmp takes a
        // single length, so the sizes are compared first.
        const QByteArray m = mac(purpose, phone, row.pinId, typed);
        return m.size() == row.mac.size()
            && sodium_memcmp(m.constData(), row.mac.constData(), size_t(m.size())) == 0;
    }

    // The request id the phone's unexpired verification answered, when there is one.
    std::optional<QString> verificationOf(const QString& phone) const
    {
        // Expired rows are filtered out rather than deleted; the phone's next verification
        // overwrites them. An empty string here is a verification that names no request, which is
        // not the same as nullopt.
        SQLite::Statement st(
            db, "SELECT pin_id FROM sign_in_verifications WHERE phone = ? AND expires_ms > ?");
        st.bind(1, phone.toStdString());
        st.bind(2, static_cast<int64_t>(now()));
        if (!st.executeStep())
            return std::nullopt;
        return QString::fromStdString(st.getColumn(0).getString());
    }
    static bool signedInAs(const CallContext& call, const QString& phone)
    {
        // An account belongs to a phone through the address that authEmail builds from the number,
        // so the caller's email claim has to equal it, ignoring case. A call without a uid is not
        // the holder, whatever its claims say.
        return call.uid
            && call.authClaims.value(QStringLiteral("email")).toString().toLower()
            == PhoneNumberUtils::authEmail(phone).toLower();
    }
    // Constant-time once the lengths agree, because it checks a request id that the caller has to
    // know.
    static bool sameText(const QString& a, const QString& b)
    {
        const QByteArray x = a.toUtf8();
        const QByteArray y = b.toUtf8();
        return x.size() == y.size()
            && sodium_memcmp(x.constData(), y.constData(), size_t(x.size())) == 0;
    }

    // The uid of the phone's account, and the address a reset may be sent to.
    std::optional<QString> accountOf(CloudAdmin& admin, const QString& phone) const
    {
        return admin.uidForEmail(PhoneNumberUtils::authEmail(phone));
    }
    std::optional<QString> recoveryEmailOf(CloudAdmin& admin, const QString& uid) const
    {
        const auto user = admin.getDocument(QStringLiteral("users/") + uid);
        if (!user)
            return std::nullopt;
        // email is preferred over recoveryEmail. A blank value or one without an @ falls through
        // to the next key.
        for (const char* key : { "email", "recoveryEmail" }) {
            const QString address = textField(*user, key).value_or(QString()).trimmed();
            if (address.contains(QLatin1Char('@')))
                return address;
        }
        return std::nullopt;
    }

    // ---- The functions.

    QJsonValue lookupPhone(CallContext& call)
    {
        // Arguments are parsed before the limits are charged, so a malformed call spends no
        // budget. The other handlers keep the same order.
        const QString phone = phoneArgument(argumentsOf(call));
        limitClient(call);
        return PhoneLookup(call.admin).decide(phone, signedInAs(call, phone));
    }

    QJsonValue sendOtp(CallContext& call)
    {
        const QString phone = phoneArgument(argumentsOf(call));
        limitClient(call, true);
        // Called only for its refusal: a server without an outbox stops here, before the phone's
        // message budget is spent and before an earlier code is replaced.
        outbox();
        limitMessages(phone);
        // The request id goes back to whoever asked, while the code goes only to the phone.
        // verifyOtp needs both, and consumeVerification later takes the id as the sign that the
        // caller is the one who asked.
        const QString pinId = base64Url(randomBytes(16));
        const QString code = sixDigits();
        storeCode(kOtp, phone, pinId, code, kOtpLifeMs);
        deliver("sms", phone,
            QStringLiteral("Your Kivora code is %1. It expires in 10 minutes.").arg(code));
        // Only the phone's own account may skip the code: to anyone else a waiting
        // verification is somebody's sign-up in progress.
        return QJsonObject { { QStringLiteral("pinId"), pinId },
            { QStringLiteral("bypassed"),
                signedInAs(call, phone) && verificationOf(phone).has_value() } };
    }

    QJsonValue verifyOtp(CallContext& call)
    {
        const QJsonObject data = argumentsOf(call);
        const QString phone = phoneArgument(data);
        // A missing pinId matches no stored request, and a missing pin counts as a wrong entry.
        const QString pinId = data.value(QStringLiteral("pinId")).toString();
        const QString typed = data.value(QStringLiteral("pin")).toString();
        limitClient(call);
        const QJsonObject no { { QStringLiteral("verified"), false } };
        const auto row = code(kOtp, phone);
        // A wrong request id is answered before the counter is touched, so a caller who does not
        // hold the id cannot use up the tries of the one who does.
        if (!row || row->pinId != pinId)
            return no;
        if (row->expiresMs <= now()) {
            dropCode(kOtp, phone);
            return no;
        }
        if (!codeMatches(*row, kOtp, phone, typed)) {
            // At the fifth wrong code the row is already gone, so the client gets an error that
            // tells it to start over instead of one more plain false.
            if (countWrongTry(kOtp, phone, row->attempts) == 0)
                fail("resource-exhausted", "Too many wrong codes. Ask for a new one.");
            return no;
        }
        // A code works once. Its request id lives on in the verification, where
        // consumeVerification compares it.
        dropCode(kOtp, phone);
        SQLite::Statement st(db,
            "INSERT OR REPLACE INTO sign_in_verifications(phone, expires_ms, pin_id) "
            "VALUES(?, ?, ?)");
        st.bind(1, phone.toStdString());
        st.bind(2, static_cast<int64_t>(now() + kVerificationLifeMs));
        st.bind(3, row->pinId.toStdString());
        st.exec();
        return QJsonObject { { QStringLiteral("verified"), true } };
    }

    // Spends the phone's verification in one of two ways. If an account exists or no password was
    // sent, it is used up at once. Otherwise an account has to be made, and both that and the use
    // of the verification wait until the password is hashed.
    QJsonValue consumeVerification(CallContext& call)
    {
        const QJsonObject data = argumentsOf(call);
        const QString phone = phoneArgument(data);
        const std::optional<QString> password = passwordArgument(data, false);
        const QString pinId = data.value(QStringLiteral("pinId")).toString();
        limitClient(call);
        // A session of another account is refused before the verification is looked at.
        if (call.uid && !signedInAs(call, phone))
            fail("permission-denied", "The verification belongs to another account.");
        // Without the phone's own session, only whoever asked for the code that verified it
        // holds its request id; anyone else is told what a missing verification tells.
        const auto verification = verificationOf(phone);
        // The empty id is checked before the comparison because a missing pinId also reads as
        // empty, and the two would otherwise match.
        if (!verification
            || (!call.uid && (verification->isEmpty() || !sameText(pinId, *verification))))
            fail("failed-precondition", "The phone number is not verified.");
        const std::optional<QString> uid = accountOf(call.admin, phone);
        // For an existing account a password sent along is ignored; changing it is left to the
        // reset calls. With neither account nor password the verification is still used up and the
        // reply says accountExisted false.
        if (uid || !password)
            return useVerification(call.admin, phone, uid);
        // A new account: its password is hashed on a worker first, and the verification looked
        // at again after, as another call may have used it meanwhile.
        const QString seen = *verification;
        // Nothing is used up at this point. The step runs after this function has returned, so it
        // takes copies of phone and seen; it also holds this, and Impl has to outlive a waiting
        // step.
        call.afterHashing = CallContext::PasswordStep { *password,
            [this, phone, seen](CloudAdmin& admin, const QString& hash) -> QJsonValue {
                // The request id has to be the same as before hashing. A newer verification of
                // this phone answers a different request and must not be spent by this one.
                const auto still = verificationOf(phone);
                if (!still || *still != seen)
                    fail("failed-precondition", "The phone number is not verified.");
                // An account made while the hash was being computed is treated as an existing one,
                // and its password is left alone.
                if (const auto made = accountOf(admin, phone))
                    return useVerification(admin, phone, made);
                const auto created
                    = admin.createAccountWithHash(PhoneNumberUtils::authEmail(phone), hash);
                if (!created)
                    fail("internal", "The account could not be made.");
                // The last argument is needed because a uid is present although the account did
                // not exist before this call.
                return useVerification(admin, phone, created, false);
            } };
        return {};
    }

    // Uses the phone's verification up and marks the account's profile verified.
    QJsonValue useVerification(CloudAdmin& admin, const QString& phone,
        const std::optional<QString>& uid, bool existed = true)
    {
        // Without a uid the answer is false whatever the caller passed, which covers the call that
        // found no account.
        existed = existed && uid.has_value();
        // Deleted before the profile is touched, so one verification cannot serve twice.
        SQLite::Statement use(db, "DELETE FROM sign_in_verifications WHERE phone = ?");
        use.bind(1, phone.toStdString());
        use.exec();
        // Only into an existing profile: a registration writes its own, whole.
        if (uid && admin.getDocument(QStringLiteral("users/") + *uid)) {
            // The mask names a single field, so the rest of the profile stays as it is.
            const QJsonObject write {
                { QStringLiteral("update"),
                    QJsonObject {
                        { QStringLiteral("name"),
                            admin.documentName(QStringLiteral("users/") + *uid) },
                        { QStringLiteral("fields"),
                            QJsonObject { { QStringLiteral("phoneVerified"), value::boolean(true) } } } } },
                { QStringLiteral("updateMask"),
                    QJsonObject { { QStringLiteral("fieldPaths"),
                        QJsonArray { QStringLiteral("phoneVerified") } } } },
            };
            admin.commit(QJsonArray { write });
        }
        return QJsonObject { { QStringLiteral("accountExisted"), existed } };
    }

    QJsonValue requestResetCode(CallContext& call)
    {
        const QJsonObject data = argumentsOf(call);
        const QString phone = phoneArgument(data);
        limitClient(call, true);
        const auto uid = accountOf(call.admin, phone);
        // Answered before limitMessages, so asking about a number without an account spends none
        // of its message budget.
        if (!uid)
            return QJsonObject { { QStringLiteral("status"), QStringLiteral("not_found") } };
        outbox();
        limitMessages(phone);
        const QString code = sixDigits();
        // The request id is left empty because a reset code is not bound to the call that asked
        // for it; confirmResetCode needs only the phone and the code.
        storeCode(kReset, phone, QString(), code, kResetCodeLifeMs);
        const bool sw = swahili(data);
        const QString text = sw
            ? QStringLiteral("Msimbo wako wa kubadilisha PIN ya Kivora ni %1. Unaisha baada ya "
                             "dakika 15.")
                  .arg(code)
            : QStringLiteral("Your Kivora PIN reset code is %1. It expires in 15 minutes.")
                  .arg(code);
        deliver("sms", phone, text);
        QJsonObject reply { { QStringLiteral("status"), QStringLiteral("sent") },
            { QStringLiteral("maskedPhone"), maskPhone(phone) } };
        // The same code goes to the recovery address, and either copy works since there is one
        // stored row. The text message goes first: if it fails, the call ends and no email is
        // sent.
        if (const auto email = recoveryEmailOf(call.admin, *uid)) {
            deliver("email", *email, text);
            reply.insert(QStringLiteral("maskedEmail"), maskEmail(*email));
        }
        return reply;
    }

    QJsonValue confirmResetCode(CallContext& call)
    {
        const QJsonObject data = argumentsOf(call);
        const QString phone = phoneArgument(data);
        const QString typed = data.value(QStringLiteral("code")).toString();
        // Dereferenced at once because a missing password throws. It is checked ahead of the code,
        // so a password that is too short costs no try.
        const QString password = *passwordArgument(data, true);
        limitClient(call);
        const auto row = code(kReset, phone);
        if (!row || row->expiresMs <= now()) {
            dropCode(kReset, phone);
            fail("failed-precondition", "There is no valid reset code. Ask for a new one.");
        }
        if (!codeMatches(*row, kReset, phone, typed)) {
            // Unlike verifyOtp, a wrong code is an error here and carries the tries left: 4 after
            // the first, 1 after the fourth.
            const int left = countWrongTry(kReset, phone, row->attempts);
            if (left == 0)
                fail("resource-exhausted", "Too many wrong codes. Ask for a new one.");
            fail("permission-denied", "The code is not right.",
                QJsonObject { { QStringLiteral("remainingAttempts"), left } });
        }
        const auto uid = accountOf(call.admin, phone);
        // The right code is gone before hashing begins, so a second call in the meantime finds
        // none. It is dropped even when the account turns out to be missing.
        dropCode(kReset, phone);
        if (!uid)
            fail("failed-precondition", "There is no account for this number.");
        call.afterHashing = CallContext::PasswordStep { password,
            [account = *uid](CloudAdmin& admin, const QString& hash) -> QJsonValue {
                // The account can disappear while the password is being hashed, so the result is
                // checked here again.
                if (!admin.setPasswordHash(account, hash))
                    fail("failed-precondition", "There is no account for this number.");
                return QJsonObject {};
            } };
        return {};
    }

    QJsonValue requestResetLink(CallContext& call)
    {
        const QJsonObject data = argumentsOf(call);
        const QString phone = phoneArgument(data);
        limitClient(call, true);
        const auto uid = accountOf(call.admin, phone);
        // An account without a recovery address and a number without an account get the same
        // reply. An address can only come from an account, so uid holds a value in everything
        // below.
        const auto email = uid ? recoveryEmailOf(call.admin, *uid) : std::nullopt;
        if (!email)
            return QJsonObject { { QStringLiteral("status"), QStringLiteral("no_email") } };
        outbox();
        limitMessages(phone);
        // Only the hash is stored; the token itself leaves in the email and is not kept, so the
        // table alone does not yield a working link.
        const QString token = base64Url(randomBytes(32));
        const QByteArray hash = sha256(token);
        // A phone has one link at a time: asking again ends the earlier one, used or not.
        SQLite::Statement older(db, "DELETE FROM sign_in_reset_tokens WHERE phone = ?");
        older.bind(1, phone.toStdString());
        older.exec();
        SQLite::Statement st(db,
            "INSERT INTO sign_in_reset_tokens(token_hash, phone, expires_ms, generation) "
            "VALUES(?, ?, ?, ?)");
        st.bind(1, hash.constData(), int(hash.size()));
        st.bind(2, phone.toStdString());
        st.bind(3, static_cast<int64_t>(now() + kResetTokenLifeMs));
        // Records which password the link was issued against; outlived() compares it with the
        // current one.
        st.bind(4, static_cast<int64_t>(call.admin.passwordGeneration(*uid).value_or(0)));
        st.exec();
        // The token's alphabet needs no escaping, and the fully encoded form keeps the link in
        // plain ASCII for the email. The scheme comes from the settings, while the host is fixed.
        QUrl link;
        link.setScheme(settings.resetLinkScheme);
        link.setHost(QStringLiteral("reset-pin"));
        link.setQuery(QUrlQuery { { QStringLiteral("token"), token } });
        const QString url = link.toString(QUrl::FullyEncoded);
        deliver("email", *email,
            swahili(data)
                ? QStringLiteral("Fungua kiungo hiki ndani ya dakika 30 ili kuweka PIN mpya ya "
                                 "Kivora: %1")
                      .arg(url)
                : QStringLiteral("Open this link within 30 minutes to set a new Kivora PIN: %1")
                      .arg(url));
        return QJsonObject { { QStringLiteral("status"), QStringLiteral("sent") },
            { QStringLiteral("maskedEmail"), maskEmail(*email) } };
    }

    // A used row is marked rather than deleted, which lets validateToken tell a used link from an
    // unknown one until the phone asks for another.
    struct TokenRow {
        QString phone;
        qint64 expiresMs = 0;
        bool used = false;
        std::optional<qint64> generation; // of the account's password when it was issued
    };
    std::optional<TokenRow> token(const QString& token) const
    {
        // The lookup goes by hash because the table holds no tokens. Used and expired rows are
        // returned as well, for the callers to judge.
        const QByteArray hash = sha256(token);
        SQLite::Statement st(db,
            "SELECT phone, expires_ms, used, generation FROM sign_in_reset_tokens "
            "WHERE token_hash = ?");
        st.bind(1, hash.constData(), int(hash.size()));
        if (!st.executeStep())
            return std::nullopt;
        TokenRow row { QString::fromStdString(st.getColumn(0).getString()),
            st.getColumn(1).getInt64(), st.getColumn(2).getInt() != 0, std::nullopt };
        // Null has to stay nullopt: read as a number it would be 0 and would be compared like a
        // real generation.
        if (!st.getColumn(3).isNull())
            row.generation = st.getColumn(3).getInt64();
        return row;
    }
    // A PIN set by any road since the link was sent ends it.
    static bool outlived(const TokenRow& row, CloudAdmin& admin, const std::optional<QString>& uid)
    {
        // Any difference ends the link, not just a higher number. Without a recorded generation or
        // without an account this is false, so a caller that needs an account has to check for it
        // separately.
        return row.generation && uid && admin.passwordGeneration(*uid) != row.generation;
    }

    QJsonValue validateToken(CallContext& call)
    {
        const QString t = tokenArgument(argumentsOf(call));
        limitClient(call);
        // Changes nothing but the rate counters, so a client can ask before it shows the form.
        // confirmResetLink makes its own checks and does not depend on this call.
        const auto row = token(t);
        auto invalid = [](const char* reason) {
            return QJsonObject { { QStringLiteral("valid"), false },
                { QStringLiteral("reason"), QLatin1String(reason) } };
        };
        if (!row)
            return invalid("invalid");
        // Tested before the expiry, so a link that is both used and expired is reported as used.
        if (row->used)
            return invalid("used");
        const auto uid = accountOf(call.admin, row->phone);
        // A link ended by a newer password is reported as expired too.
        if (row->expiresMs <= now() || outlived(*row, call.admin, uid))
            return invalid("expired");
        const auto email = uid ? recoveryEmailOf(call.admin, *uid) : std::nullopt;
        return QJsonObject { { QStringLiteral("valid"), true },
            { QStringLiteral("phone"), row->phone },
            { QStringLiteral("maskedEmail"), email ? maskEmail(*email) : QString() } };
    }

    QJsonValue confirmResetLink(CallContext& call)
    {
        const QJsonObject data = argumentsOf(call);
        const QString t = tokenArgument(data);
        const QString password = *passwordArgument(data, true);
        limitClient(call);
        const auto row = token(t);
        // Unknown, used and expired links share one message here; only validateToken tells them
        // apart.
        if (!row || row->used || row->expiresMs <= now())
            fail("failed-precondition", "The link is no longer valid.");
        const auto uid = accountOf(call.admin, row->phone);
        if (!uid || outlived(*row, call.admin, uid))
            fail("failed-precondition", "The link is no longer valid.");
        // Used from now on, so a second call while this one's password is hashed finds it so.
        const QByteArray hash = sha256(t);
        SQLite::Statement st(db, "UPDATE sign_in_reset_tokens SET used = 1 WHERE token_hash = ?");
        st.bind(1, hash.constData(), int(hash.size()));
        st.exec();
        call.afterHashing = CallContext::PasswordStep { password,
            [account = *uid](CloudAdmin& admin, const QString& passwordHash) -> QJsonValue {
                if (!admin.setPasswordHash(account, passwordHash))
                    fail("failed-precondition", "The link is no longer valid.");
                return QJsonObject {};
            } };
        return {};
    }
};

SignInFunctions::SignInFunctions(
    SQLite::Database& db, SignInSettings settings, const CloudSwitches& switches)
    : impl_(std::make_unique<Impl>(db, std::move(settings), switches))
{
}

// Defined here, where Impl is a complete type, because unique_ptr needs that to delete it.
SignInFunctions::~SignInFunctions() = default;

void SignInFunctions::registerIn(FunctionRegistry& registry)
{
    // The registered handlers keep this raw pointer. It stays the same for the life of this
    // object, so unregisterFrom has to run before the object is destroyed.
    Impl* i = impl_.get();
    using Member = QJsonValue (Impl::*)(CallContext&);
    const std::pair<QString, Member> handlers[] = {
        { kFunctions[0], &Impl::lookupPhone },
        { kFunctions[1], &Impl::sendOtp },
        { kFunctions[2], &Impl::verifyOtp },
        { kFunctions[3], &Impl::consumeVerification },
        { kFunctions[4], &Impl::requestResetCode },
        { kFunctions[5], &Impl::confirmResetCode },
        { kFunctions[6], &Impl::requestResetLink },
        { kFunctions[7], &Impl::validateToken },
        { kFunctions[8], &Impl::confirmResetLink },
    };
    for (const auto& [name, member] : handlers) {
        // The member pointer is copied into the handler because the array ends with this function.
        registry.add(name, [i, m = member](CallContext& call) { return (i->*m)(call); });
    }
}

void SignInFunctions::unregisterFrom(FunctionRegistry& registry)
{
    for (const QString& name : kFunctions)
        registry.remove(name);
}

} // namespace kivora::cloud
