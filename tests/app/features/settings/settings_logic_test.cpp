/*
 * Checks the wording and rules behind the settings screens by calling static helpers with plain
 * values, so no widget, database or network is involved. Larger sets of cases sit in local tables,
 * where a row holds the inputs next to the expected result and a loop feeds them through the
 * helper. Where a helper ends in a bool, true asks for Swahili and false for English. Results that
 * may be absent come back as an optional, and an absent error means the input was accepted. The
 * tests share no state, so they can run in any order.
 */
#include "features/settings/presentation/screens/account_details_logic.h"
#include "features/settings/presentation/screens/change_pin_logic.h"
#include "features/settings/presentation/screens/settings_logic.h"
#include "features/settings/presentation/screens/sync_diagnostics_logic.h"
#include "core/constants/deployment_links.h"

#include <gtest/gtest.h>

namespace kivora::test {
namespace {

// The uid is the same for each account built here because these cases vary just the name and
// phone. The texts are decoded as UTF-8, and an empty literal gives an empty field, which the
// fallbacks must skip like an absent one.
CloudUser user(const char* displayName, const char* phone)
{
    CloudUser u;
    u.uid = QStringLiteral("u1");
    u.displayName = QString::fromUtf8(displayName);
    u.phoneNumber = QString::fromUtf8(phone);
    return u;
}

// The name falls back from the profile's "name" to its first and last name, then to the signed-in
// account and last to a fixed text. The contact goes from profile phone to account phone to a
// fixed text. Blank values and values of the wrong type count as absent: a "name" of 42 gives way
// to the account's " Duka Owner ", which is trimmed.
TEST(SettingsLogicTest, ProfileCardNameAndContactFallBackInOrder)
{
    using Map = std::optional<QVariantMap>;
    // std::nullopt for the profile means no document at all, which differs from a document whose
    // fields are blank. Both have to end in a usable line.
    const struct {
        Map profile;
        std::optional<CloudUser> user;
        const char* name;
        const char* contact;
        const char* avatar;
    } cases[] = {
        { QVariantMap { { "name", "  Amina Juma " }, { "firstName", "X" }, { "phone", "+255700" } },
            user("Auth", "+255711"), "Amina Juma", "+255700", "A" },
        { QVariantMap { { "name", "" }, { "firstName", "neema" }, { "lastName", "  " } }, user("", "+255711"),
            "neema", "+255711", "N" },
        { QVariantMap { { "firstName", "Neema" }, { "lastName", "Mushi" }, { "phone", " " } }, std::nullopt,
            "Neema Mushi", "No contact details", "N" },
        { QVariantMap { { "name", 42 } }, user(" Duka Owner ", ""), "Duka Owner", "No contact details", "D" },
        { std::nullopt, std::nullopt, "Kivora User", "No contact details", "K" },
        // A flag or an accented letter is one character of the avatar.
        { QVariantMap { { "name", "🇹🇿 Duka" } }, std::nullopt, "🇹🇿 Duka", "No contact details", "🇹🇿" },
        { QVariantMap { { "name", "élise" } }, std::nullopt, "élise", "No contact details", "É" },
    };
    for (const auto& c : cases) {
        // The avatar is computed from the name just resolved, not from the raw profile, so a wrong
        // fallback shows up in both checks. For example "neema" with a blank last name resolves to
        // "neema" and gives the capital "N".
        const QString name = SettingsLogic::displayName(c.profile, c.user, false);
        EXPECT_EQ(name, QString::fromUtf8(c.name));
        EXPECT_EQ(SettingsLogic::contactLine(c.profile, c.user, false), QString::fromUtf8(c.contact));
        EXPECT_EQ(SettingsLogic::avatarText(name), QString::fromUtf8(c.avatar)) << c.name;
    }
    // With neither a profile nor an account, the fixed texts themselves must follow the language.
    EXPECT_EQ(SettingsLogic::displayName(std::nullopt, std::nullopt, true), QStringLiteral("Mtumiaji wa Kivora"));
    EXPECT_EQ(SettingsLogic::contactLine(std::nullopt, std::nullopt, true), QStringLiteral("Hakuna mawasiliano"));
}

// Messages are compared in full where they are fixed. The unsent warning is checked just around
// its count, so the rest of its sentence can change without touching this test.
TEST(SettingsLogicTest, MessagesSpeakTheChosenLanguage)
{
    EXPECT_EQ(SettingsLogic::languageChangedMessage(AppLanguage::swahili), QStringLiteral("Lugha imebadilishwa kuwa Kiswahili"));
    EXPECT_EQ(SettingsLogic::languageChangedMessage(AppLanguage::english), QStringLiteral("Language changed to English"));
    EXPECT_EQ(SettingsLogic::motionMessage(true, false), QStringLiteral("Reduced motion enabled"));
    EXPECT_EQ(SettingsLogic::motionMessage(false, true), QStringLiteral("Mwendo uliopunguzwa umezimwa"));
    EXPECT_TRUE(SettingsLogic::unsentWarning(3, false).startsWith(QStringLiteral("3 changes")));
    // The space after "change" matters: without it "1 changes" would match as well, and the
    // singular form would go unchecked.
    EXPECT_TRUE(SettingsLogic::unsentWarning(1, false).startsWith(QStringLiteral("1 change ")));
    EXPECT_TRUE(SettingsLogic::unsentWarning(2, true).contains(QStringLiteral("Mabadiliko 2")));
}

TEST(SettingsLogicTest, OnlyHttpsAddressesWithAHostAreOpened)
{
    const struct {
        const char* text;
        bool opens;
    } cases[] = {
        { "https://kivora.example/download", true },
        { " https://www.facebook.com/x ", true },
        { "http://kivora.example", false },
        { "javascript:alert(1)", false },
        { "file:///etc/passwd", false },
        { "https://", false },
        { "", false },
    };
    // httpsOnly answers a refused address with an empty result, so "not empty" is what the opens
    // column stands for.
    for (const auto& c : cases)
        EXPECT_EQ(!DeploymentLinks::httpsOnly(QString::fromUtf8(c.text)).isEmpty(), c.opens) << c.text;
    const auto social = DeploymentLinks::socialLinks();
    // This has to be an ASSERT: front() and back() on an empty list are undefined, so the test
    // must stop here if the count is wrong.
    ASSERT_EQ(social.size(), 5u);
    EXPECT_EQ(social.front().network, QStringLiteral("Facebook"));
    EXPECT_EQ(social.back().network, QStringLiteral("YouTube"));
    EXPECT_FALSE(DeploymentLinks::downloadPage().isEmpty());
}

// Covers the form from both sides: what the fields accept, which map a save produces, and how a
// loaded profile is turned back into shown values.
TEST(AccountDetailsLogicTest, FieldChecksAndTheFourKeysWritten)
{
    EXPECT_EQ(AccountDetailsLogic::firstNameError(QStringLiteral("   "), false), QStringLiteral("First name is required"));
    EXPECT_EQ(AccountDetailsLogic::firstNameError(QString(), true), QStringLiteral("Jina linahitajika"));
    EXPECT_FALSE(AccountDetailsLogic::firstNameError(QStringLiteral("Amina"), false));
    // The email is optional, so empty and blank text pass. Otherwise it needs one @ with text
    // before it and a dotted domain after it, and no inner spaces: "a@b" has no dot and "a@b." has
    // nothing behind it.
    const struct {
        const char* email;
        bool ok;
    } emails[] = { { "", true }, { "  ", true }, { " a@b.co ", true }, { "A.Juma@Duka.CO.TZ", true },
        { "a@b", false }, { "a b@c.d", false }, { "@b.c", false }, { "a@@b.c", false }, { "a@b.", false } };
    for (const auto& e : emails)
        EXPECT_EQ(!AccountDetailsLogic::emailError(QString::fromUtf8(e.email), false), e.ok) << e.email;
    EXPECT_EQ(AccountDetailsLogic::emailError(QStringLiteral("x"), true), QStringLiteral("Weka barua pepe sahihi"));

    // A blank last name is still written as "" rather than left out, so a save that merges into
    // the document clears the old value. The joined name must then be "Amina" with no trailing
    // space.
    const QVariantMap onlyFirst = AccountDetailsLogic::updateFields(
        QStringLiteral(" Amina "), QStringLiteral("   "), QString());
    EXPECT_EQ(onlyFirst, (QVariantMap { { "firstName", "Amina" }, { "lastName", "" }, { "name", "Amina" }, { "email", "" } }));
    // The parts are trimmed before they are joined, so "Amina" and " Juma" are separated by one
    // space and not two.
    EXPECT_EQ(AccountDetailsLogic::updateFields(QStringLiteral("Amina"), QStringLiteral(" Juma"), QStringLiteral(" a@b.co "))
                  .value("name"),
        QStringLiteral("Amina Juma"));

    // A document without "phone" shows the sign-in phone; with neither, a dash.
    EXPECT_EQ(AccountDetailsLogic::fromProfile(QVariantMap {}, QStringLiteral("+255711")).phone, QStringLiteral("+255711"));
    EXPECT_EQ(AccountDetailsLogic::fromProfile(QVariantMap { { "phone", "+255700" } }, QStringLiteral("+255711")).phone,
        QStringLiteral("+255700"));
    EXPECT_EQ(AccountDetailsLogic::phoneShown(AccountDetailsLogic::fromProfile(std::nullopt, QString()).phone),
        QStringLiteral("—"));
    // Only a letter at the start or after a space is raised. The double space survives and "mushi"
    // after the hyphen stays small, so the text keeps its length and a cursor position in it stays
    // meaningful.
    EXPECT_EQ(AccountDetailsLogic::capitalizeWords(QStringLiteral("amina  juma-mushi o")), QStringLiteral("Amina  Juma-mushi O"));
}

// Two stages are checked: fieldErrors looks at each field by itself, then formError compares the
// fields with each other and asks for an account.
TEST(ChangePinLogicTest, ChecksComeInOrder)
{
    // A nullptr in an error column means that no error is expected there. In the second row the
    // confirmation "999" gets its own message because it has three digits, not because it differs
    // from "123".
    const struct {
        const char* current;
        const char* fresh;
        const char* confirm;
        bool account;
        const char* currentError;
        const char* newError;
        const char* confirmError;
        const char* formError;
    } cases[] = {
        { "", "", "", true, "Enter your current PIN", "PIN must be exactly 4 digits.", "Confirm your new PIN", nullptr },
        // A short new PIN stops at its field before anything is compared.
        { "1234", "123", "999", true, nullptr, "PIN must be exactly 4 digits.", "Confirm your new PIN", nullptr },
        { "1234", "12345", "12345", true, nullptr, "PIN must be exactly 4 digits.", "Confirm your new PIN", nullptr },
        // A mismatch comes before "the same again", even when the new one equals the current.
        { "1234", "1234", "5678", true, nullptr, nullptr, nullptr, "New PINs do not match." },
        { "1234", "1234", "1234", true, nullptr, nullptr, nullptr, "New PIN must be different from the current one." },
        { "1234", "5678", "5678", false, nullptr, nullptr, nullptr, "No signed-in account found." },
        { "1234", "5678", "5678", true, nullptr, nullptr, nullptr, nullptr },
        { "12a4", "5678", "5678", true, "Enter your current PIN", nullptr, nullptr, nullptr },
    };
    // Both helpers map "no error" to "-", so an absent optional and a nullptr compare equal and a
    // failure prints readable text on both sides.
    auto text = [](const std::optional<QString>& v) { return v.value_or(QStringLiteral("-")); };
    auto want = [](const char* v) { return v ? QString::fromUtf8(v) : QStringLiteral("-"); };
    for (const auto& c : cases) {
        const auto fields = ChangePinLogic::fieldErrors(QString::fromUtf8(c.current), QString::fromUtf8(c.fresh),
            QString::fromUtf8(c.confirm), false);
        EXPECT_EQ(text(fields.current), want(c.currentError)) << c.current << "/" << c.fresh;
        EXPECT_EQ(text(fields.newPin), want(c.newError)) << c.current << "/" << c.fresh;
        EXPECT_EQ(text(fields.confirm), want(c.confirmError)) << c.current << "/" << c.fresh;
        // formError is consulted just when the fields passed, so for rows with a field error the
        // last column is not compared. The "12a4" row is one of these: its nullptr there says
        // nothing about the form check.
        if (!fields.any()) {
            EXPECT_EQ(text(ChangePinLogic::formError(QString::fromUtf8(c.current), QString::fromUtf8(c.fresh),
                          QString::fromUtf8(c.confirm), c.account, false)),
                want(c.formError));
        }
    }
}

// Both codes for a refused credential lead to the same sentence about the current PIN. The other
// codes listed share one general text, so a lost connection is not reported as a wrong PIN.
TEST(ChangePinLogicTest, FailureTexts)
{
    const struct {
        const char* code;
        const char* english;
    } cases[] = { { "wrong-password", "Current PIN is incorrect." }, { "invalid-credential", "Current PIN is incorrect." },
        { "too-many-requests", "Could not update PIN. Try again." }, { "user-mismatch", "Could not update PIN. Try again." },
        { "network-request-failed", "Could not update PIN. Try again." } };
    for (const auto& c : cases)
        EXPECT_EQ(ChangePinLogic::failureText(QString::fromUtf8(c.code), false), QString::fromUtf8(c.english));
    EXPECT_EQ(ChangePinLogic::failureText(QStringLiteral("wrong-password"), true), QStringLiteral("PIN ya sasa si sahihi."));
}

} // namespace
} // namespace kivora::test

namespace kivora::test {
namespace {

// Follows the offline time from minutes to its level and on to the label and colour shown.
TEST(SyncDiagnosticsLogicTest, DurationsLevelsAndStatusLines)
{
    // Hours are not rolled into days: 125 minutes is 2 h 5 min, and 48 * 60 = 2880 minutes stays
    // "48 h 0 min". The pairs 59/60 and 23:59/48:00 sit at the edges of the format.
    const struct {
        qint64 minutes;
        const char* text;
    } durations[] = { { 0, "0 min" }, { 45, "45 min" }, { 59, "59 min" }, { 60, "1 h 0 min" }, { 125, "2 h 5 min" },
        { 23 * 60 + 59, "23 h 59 min" }, { 48 * 60, "48 h 0 min" } };
    for (const auto& d : durations)
        EXPECT_EQ(SyncDiagnosticsLogic::formatDuration(d.minutes), QString::fromUtf8(d.text));

    // The level comes from the policy's whole hours; the page only names it.
    const struct {
        qint64 minutes;
        const char* label;
    } levels[] = { { 23 * 60 + 59, "Normal" }, { 24 * 60, "Warning (24–48 h)" }, { 47 * 60 + 59, "Warning (24–48 h)" },
        { 48 * 60, "Restricted (48 h+)" } };
    for (const auto& l : levels) {
        // One minute is 60'000'000 microseconds, the unit passed here. The minutes are qint64
        // because 1439 of them already make 86'340'000'000, beyond 32 bits. That value is 23 whole
        // hours and still Normal, while 1440 minutes reaches 24 and becomes Warning.
        const OfflineLevel level = offlineLevelFor(l.minutes * 60'000'000);
        EXPECT_EQ(SyncDiagnosticsLogic::levelLabel(level, false), QString::fromUtf8(l.label)) << l.minutes;
    }
    EXPECT_EQ(SyncDiagnosticsLogic::levelLabel(OfflineLevel::Restricted, true), QStringLiteral("Imezuiwa (zaidi ya saa 48)"));

    // The offline level counts just while the state is offline: idle with Restricted still reads
    // "Online" in green. Offline and Warning share a colour and differ in the label, whereas
    // Restricted changes both.
    const struct {
        SyncState state;
        OfflineLevel level;
        const char* label;
        quint32 color;
    } states[] = {
        { SyncState::idle, OfflineLevel::Restricted, "Online", 0x059669 },
        { SyncState::syncing, OfflineLevel::Normal, "Syncing", 0x1A6E8A },
        { SyncState::error, OfflineLevel::Normal, "Error", 0xDC2626 },
        { SyncState::offline, OfflineLevel::Normal, "Offline", 0xD97706 },
        { SyncState::offline, OfflineLevel::Warning, "Offline — Warning", 0xD97706 },
        { SyncState::offline, OfflineLevel::Restricted, "Offline — Restricted", 0xDC2626 },
    };
    for (const auto& s : states) {
        const auto look = SyncDiagnosticsLogic::status(s.state, s.level, false);
        EXPECT_EQ(look.label, QString::fromUtf8(s.label));
        EXPECT_EQ(look.color, s.color) << s.label;
    }
    EXPECT_EQ(SyncDiagnosticsLogic::lastSync(std::nullopt, false), QStringLiteral("Never"));
    EXPECT_EQ(SyncDiagnosticsLogic::lastSync(std::nullopt, true), QStringLiteral("Haijawahi"));
    // The month name stays "Mar" although Swahili is asked for, so the date format does not follow
    // the language.
    EXPECT_EQ(SyncDiagnosticsLogic::lastSync(QDateTime(QDate(2026, 3, 4), QTime(14, 5)), true),
        QStringLiteral("04 Mar 2026, 14:05"));
    EXPECT_EQ(SyncDiagnosticsLogic::queueSize(3, false), QStringLiteral("3 operation(s)"));
}

// Covers the lookups by text, which need a fallback for values they do not know, and then the two
// lines that describe a queue entry.
TEST(SyncDiagnosticsLogicTest, ChipsIconsAndEntryLines)
{
    EXPECT_EQ(SyncDiagnosticsLogic::chip(QStringLiteral("completed"), false).label, QStringLiteral("Synced"));
    EXPECT_EQ(SyncDiagnosticsLogic::chip(QStringLiteral("conflict"), true).label, QStringLiteral("Mgogoro"));
    // An unknown status is shown as its own raw text in neutral colours, so a new kind of status
    // stays readable instead of giving an empty chip.
    const auto unknown = SyncDiagnosticsLogic::chip(QStringLiteral("archived"), false);
    EXPECT_EQ(unknown.label, QStringLiteral("archived"));
    EXPECT_EQ(unknown.text, 0x64748Bu);
    // Exact comparison: another case is not the known status.
    EXPECT_EQ(SyncDiagnosticsLogic::chip(QStringLiteral("Pending"), false).label, QStringLiteral("Pending"));
    EXPECT_EQ(SyncDiagnosticsLogic::chip(QStringLiteral("Pending"), false).fill, 0xF1F5F9u);
    EXPECT_EQ(SyncDiagnosticsLogic::entityIcon(QStringLiteral("invoice")).icon, QStringLiteral("receipt_long"));
    EXPECT_EQ(SyncDiagnosticsLogic::entityIcon(QStringLiteral("supplier")).icon, QStringLiteral("sync"));
    EXPECT_EQ(SyncDiagnosticsLogic::entityIcon(QStringLiteral("supplier")).color, 0x64748Bu);

    SyncQueueTableData entry;
    entry.entityType = QStringLiteral("invoice");
    entry.operation = QStringLiteral("create");
    entry.attempts = 2;
    entry.maxAttempts = 5;
    // The time is built as local time and stored as milliseconds since the epoch. Reading it back
    // as local time gives 14:05 whatever zone the machine is in.
    entry.createdAt = QDateTime(QDate(2026, 3, 4), QTime(14, 5)).toMSecsSinceEpoch();
    EXPECT_EQ(SyncDiagnosticsLogic::entryTitle(entry), QStringLiteral("invoice · create"));
    EXPECT_EQ(SyncDiagnosticsLogic::entryMeta(entry, false), QStringLiteral("Created 04 Mar, 14:05 · Attempts 2/5"));
    EXPECT_EQ(SyncDiagnosticsLogic::entryMeta(entry, true), QStringLiteral("Iliundwa 04 Mar, 14:05 · Majaribio 2/5"));
    // A failed entry says when the cloud refused it; transient retries go past the limit.
    entry.status = QStringLiteral("failed");
    entry.updatedAt = QDateTime(QDate(2026, 3, 5), QTime(9, 30)).toMSecsSinceEpoch();
    entry.attempts = 1;
    // updatedAt appears just for a failed entry, between the creation time and the attempts. The
    // earlier lines, with status unset, have no such part.
    EXPECT_EQ(SyncDiagnosticsLogic::entryMeta(entry, false),
        QStringLiteral("Created 04 Mar, 14:05 · Failed 05 Mar, 09:30 · Attempts 1/5"));
    EXPECT_EQ(SyncDiagnosticsLogic::entryMeta(entry, true),
        QStringLiteral("Iliundwa 04 Mar, 14:05 · Imeshindwa 05 Mar, 09:30 · Majaribio 1/5"));
    entry.status = QStringLiteral("pending");
    entry.attempts = 9;
    // With 9 attempts against a limit of 5, "9/5" would make no sense, so the limit is dropped.
    // Back on "pending", the failure time is gone too, although updatedAt is still set.
    EXPECT_EQ(SyncDiagnosticsLogic::entryMeta(entry, false), QStringLiteral("Created 04 Mar, 14:05 · Attempts 9"));
}

} // namespace
} // namespace kivora::test
