/*
 * Tests the secrets an installation makes for itself when none are configured and the embedded
 * back end is in use. loadOrCreate returns what the file in a folder holds, or generates a pair
 * and stores it, so later calls give the same values. resolve puts this behind the build and
 * environment values and turns to the folder only when all of those are empty. A damaged file or
 * half a configuration raises an error and nothing is replaced.
 */
#include "features/auth/domain/pin_installation_secrets.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace kivora {
namespace {

const QString kPepper = QStringLiteral("Kivora::login::v1::2024::0123456789abcdef");
const QString kAffix = QStringLiteral("Ab3$");

class InstallationSecrets : public ::testing::Test {
protected:
    QString file() const { return dir_.filePath(QLatin1String(PinInstallationSecrets::kFileName)); }
    QByteArray fileBytes() const
    {
        QFile f(file());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Opening for writing truncates, so each call replaces the earlier content. The file is closed
    // when f goes out of scope, which puts the bytes on disk before the code under test reads
    // them.
    void writeFile(const QByteArray& bytes) const
    {
        QFile f(file());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // GoogleTest builds a new fixture for each test, so each one starts with an empty folder that
    // is deleted afterwards.
    QTemporaryDir dir_;
};

TEST_F(InstallationSecrets, AFreshFolderGetsOwnerOnlySecretsOfTheRightFormThatLast)
{
    const PinAuthSecrets first = PinInstallationSecrets::loadOrCreate(dir_.path());
    EXPECT_FALSE(PinAuthSecrets::problem(first.pepper, first.affix).has_value());

    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(file()).constData(), &info), 0);
    // The mask removes the file type bits; 0600 leaves reading and writing to the owner alone.
    EXPECT_EQ(info.st_mode & 0777, 0600);

    // The second call must read the stored pair: a fresh one would change every password derived
    // from a PIN.
    const PinAuthSecrets again = PinInstallationSecrets::loadOrCreate(dir_.path());
    EXPECT_EQ(again.pepper, first.pepper);
    EXPECT_EQ(again.affix, first.affix);

    const PinAuthSecrets other = PinInstallationSecrets::generate();
    EXPECT_NE(other.pepper, first.pepper) << "each installation draws its own";
}

TEST_F(InstallationSecrets, GeneratedValuesAlwaysHaveTheCheckedForm)
{
    // The values are drawn at random, so one draw could fit the form by luck; 200 make a rare bad
    // one likely to show.
    for (int i = 0; i < 200; ++i) {
        const PinAuthSecrets s = PinInstallationSecrets::generate();
        ASSERT_FALSE(PinAuthSecrets::problem(s.pepper, s.affix).has_value())
            << s.pepper.toStdString() << " " << s.affix.toStdString();
    }
}

TEST_F(InstallationSecrets, ADamagedFileIsAnErrorNamingTheFileAndIsLeftAsItWas)
{
    // The third row is valid JSON with both keys, but its affix starts with a lower-case letter
    // and its pepper lacks the required parts, so parsing alone is not enough.
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        { "not json", QByteArray("pepper=Kivora") },
        { "truncated", QByteArray("{\"affix\":\"Ab3$\",\"pep") },
        { "wrong form", QByteArray("{\"affix\":\"ab3$\",\"pepper\":\"short-secret-value\"}") },
        { "empty", QByteArray() },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(c.bytes);
        try {
            PinInstallationSecrets::loadOrCreate(dir_.path());
            ADD_FAILURE() << "a damaged file was accepted";
        } catch (const PinAuthConfigError& error) {
            const std::string text = error.what();
            EXPECT_NE(text.find(file().toStdString()), std::string::npos) << text;
            // The message may name the file but must not repeat the pepper found in it.
            EXPECT_EQ(text.find("short-secret-value"), std::string::npos) << "content shown";
        }
        // Overwriting the file would destroy a pepper that might still be recovered by hand, and
        // with it the existing passwords.
        EXPECT_EQ(fileBytes(), c.bytes);
    }
}

TEST_F(InstallationSecrets, WhichSourceWins)
{
    const QString folder = dir_.path();
    // Configured values win over the file and never create one.
    const PinAuthSecrets fromBuild
        = PinAuthSecrets::resolve(kPepper, kAffix, QString(), QString(), true, folder);
    EXPECT_EQ(fromBuild.pepper, kPepper);
    const PinAuthSecrets fromEnvironment
        = PinAuthSecrets::resolve(QString(), QString(), kPepper, kAffix, true, folder);
    EXPECT_EQ(fromEnvironment.affix, kAffix);
    EXPECT_FALSE(QFile::exists(file()));

    // Another back end (hosted or emulators) still needs configured values.
    EXPECT_THROW(PinAuthSecrets::resolve(QString(), QString(), QString(), QString(), false, folder),
        PinAuthConfigError);
    EXPECT_FALSE(QFile::exists(file()));

    // Half a configuration is a mistake to report, not a reason to make new secrets.
    EXPECT_THROW(PinAuthSecrets::resolve(kPepper, QString(), QString(), QString(), true, folder),
        PinAuthConfigError);
    EXPECT_FALSE(QFile::exists(file()));

    // Only this combination, four empty values and the embedded back end, may create the file. The
    // checks before it rely on the file still being absent, so this step comes last.
    const PinAuthSecrets own
        = PinAuthSecrets::resolve(QString(), QString(), QString(), QString(), true, folder);
    EXPECT_TRUE(QFile::exists(file()));
    EXPECT_FALSE(PinAuthSecrets::problem(own.pepper, own.affix).has_value());
}

TEST_F(InstallationSecrets, EmulatorVariablesSelectAConfiguredBackEnd)
{
    // A variable inherited from the shell would already select another back end and spoil the
    // default recorded next.
    ASSERT_TRUE(qunsetenv("FIRESTORE_EMULATOR_HOST") && qunsetenv("FIREBASE_AUTH_EMULATOR_HOST")
        && qunsetenv("FUNCTIONS_EMULATOR_HOST"));
    const bool embeddedByDefault = PinAuthSecrets::embeddedBackEndSelected();
    for (const char* name :
        { "FIRESTORE_EMULATOR_HOST", "FIREBASE_AUTH_EMULATOR_HOST", "FUNCTIONS_EMULATOR_HOST" }) {
        SCOPED_TRACE(name);
        qputenv(name, "127.0.0.1:8080");
        EXPECT_FALSE(PinAuthSecrets::embeddedBackEndSelected());
        // Clearing each name before the next shows that any one of the three is enough by itself.
        qunsetenv(name);
    }
    EXPECT_EQ(PinAuthSecrets::embeddedBackEndSelected(), embeddedByDefault);
}

} // namespace
} // namespace kivora
