// The files the program writes are the user's alone: owner-only when made, and narrowed when an
// older version left them open to others.

#include "wait_for_task.h"

#include "core/data/settings_preferences_store.h"
#include "core/database/app_database.h"
#include "core/platform/private_files.h"
#include "core/services/pdf_export_service.h"
#include "features/auth/domain/pin_installation_secrets.h"
#include "features/settings/data/data_export_service.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace kivora;
using kivora::test::waitForTask;

namespace {

// Gives -1 when the path can't be read, which equals no real mode, so a missing file fails the
// comparison instead of passing.
int modeOf(const QString& path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    // Drops the file-type bits and keeps the permissions with setuid, setgid and sticky: 0100600
    // becomes 0600.
    return int(st.st_mode & 07777);
}

// Sets the mode with chmod after writing, because the umask would trim a mode given at creation
// and a 0444 file could not be opened for writing. A failed ASSERT leaves only this helper, not
// the calling test.
void makeFile(const QString& path, int mode)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
    f.close();
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode_t(mode)), 0);
}

// The umask belongs to the whole process, so the old value is kept and put back. Under 022 a
// plainly created file comes out as 0666 less 022, that is 0644, which the tests would notice.
class FileModesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Points QStandardPaths at test locations, away from the user's own folders.
        QStandardPaths::setTestModeEnabled(true);
        // The usual desktop default, under which files are readable by everyone.
        previous_ = ::umask(022);
    }
    void TearDown() override { ::umask(previous_); }

    // A database with a committed write, so that its WAL and SHM exist.
    static void writeDatabase(const QString& path)
    {
        AppDatabase db(path);
        waitForTask(db.run([](Connection& c) {
            // IF NOT EXISTS lets a test call this twice on one path; the second call just adds
            // another row.
            c.execute(QStringLiteral("CREATE TABLE IF NOT EXISTS t (x)"));
            c.execute(QStringLiteral("INSERT INTO t VALUES (1)"));
            return 0;
        }));
        // Checked while the database is open, since SQLite normally deletes both companions when
        // the last connection closes.
        for (const char* suffix : { "", "-wal", "-shm" })
            EXPECT_EQ(modeOf(path + QLatin1String(suffix)), 0600) << suffix;
        db.close();
    }

    QTemporaryDir dir_;
    mode_t previous_ = 022;
};

TEST_F(FileModesTest, WhatTheProgramWritesIsOwnerOnlyEvenUnderAWideUmask)
{
    writeDatabase(dir_.filePath(QStringLiteral("kivora.sqlite")));

    PinInstallationSecrets::loadOrCreate(dir_.filePath(QStringLiteral("secrets")));
    EXPECT_EQ(modeOf(dir_.filePath(QStringLiteral("secrets/")) + QLatin1String(PinInstallationSecrets::kFileName)), 0600);

    const QString pdf = PdfExportService::writePdf("%PDF-1.4", QStringLiteral("receipt.pdf"));
    EXPECT_EQ(modeOf(pdf), 0600);
    EXPECT_EQ(modeOf(PdfExportService::pdfFolder()), 0700);

    AppDatabase db(dir_.filePath(QStringLiteral("export.sqlite")));
    DataExportService::Request r;
    r.types = { QStringLiteral("settings") };
    r.format = QStringLiteral("csv");
    r.folder = dir_.filePath(QStringLiteral("Downloads"));
    r.now = QDateTime(QDate(2026, 12, 19), QTime(17, 59, 20, 123));
    r.businessId = QStringLiteral("biz-1");
    r.rights = PermissionService::owner();
    // The temporary service lives until the end of this full expression, so it outlasts the task
    // being waited for.
    const auto exported = waitForTask(DataExportService(db).run(r));
    EXPECT_EQ(modeOf(exported.path), 0600);
    db.close();

    // From start-up on, whatever else is made is owner-only too.
    PrivateFiles::restrictNewFiles();
    // Comes last on purpose: the checks above ran under the wide umask, so each writer had to
    // restrict its own files. From here plain Qt calls are expected to give 0600 and 0700.
    QFile later(dir_.filePath(QStringLiteral("other.txt")));
    ASSERT_TRUE(later.open(QIODevice::WriteOnly));
    later.close();
    EXPECT_EQ(modeOf(later.fileName()), 0600);
    ASSERT_TRUE(QDir().mkpath(dir_.filePath(QStringLiteral("made"))));
    EXPECT_EQ(modeOf(dir_.filePath(QStringLiteral("made"))), 0700);
}

TEST_F(FileModesTest, AnOlderInstallationsOpenFilesAreNarrowedAtStartUp)
{
    const QString path = dir_.filePath(QStringLiteral("kivora.sqlite"));
    writeDatabase(path);
    // The companions are usually gone after the close, so chmod may fail on them and its result is
    // not checked.
    for (const char* suffix : { "", "-wal", "-shm" })
        ::chmod(QFile::encodeName(path + QLatin1String(suffix)).constData(), 0644);
    const QString ini = dir_.filePath(QStringLiteral("Kivora.ini"));
    makeFile(ini, 0644);
    const QString secrets = dir_.filePath(QStringLiteral("secrets"));
    PinInstallationSecrets::loadOrCreate(secrets);
    const QString secretFile = secrets + u'/' + QLatin1String(PinInstallationSecrets::kFileName);
    ::chmod(QFile::encodeName(secretFile).constData(), 0644);
    const QString cache = dir_.filePath(QStringLiteral("cache"));
    ASSERT_TRUE(QDir().mkpath(cache + QStringLiteral("/pdf")));
    ::chmod(QFile::encodeName(cache + QStringLiteral("/pdf")).constData(), 0755);
    makeFile(cache + QStringLiteral("/pdf/old.pdf"), 0644);
    makeFile(cache + QStringLiteral("/pdf/readonly.pdf"), 0444);

    writeDatabase(path); // opening again narrows the file and its companions first
    // Constructing the store is all it takes to narrow the settings file; nothing is read or saved
    // through it.
    SettingsPreferencesStore store(ini);
    PinInstallationSecrets::loadOrCreate(secrets);
    PrivateFiles::narrowTree(cache);

    // Each expected mode is the old one with the group and other bits removed: 0755 gives 0700,
    // 0644 gives 0600 and 0444 gives 0400.
    const struct {
        QString path;
        int mode;
    } expected[] = {
        { ini, 0600 },
        { secretFile, 0600 },
        { cache, 0700 },
        { cache + QStringLiteral("/pdf"), 0700 },
        { cache + QStringLiteral("/pdf/old.pdf"), 0600 },
        { cache + QStringLiteral("/pdf/readonly.pdf"), 0400 }, // narrowed, never widened
    };
    for (const auto& e : expected)
        EXPECT_EQ(modeOf(e.path), e.mode) << e.path.toStdString();
}

} // namespace
