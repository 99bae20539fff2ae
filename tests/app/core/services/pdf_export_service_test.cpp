/*
 * Runs PDF export from start to end with no real viewer: openPdf takes bytes and a name, writes a
 * file and asks for it to be opened through a LinksClient, whose call crosses the messenger to a
 * LinksPlugin. The plugin hands the URL to the fixture's callback, which records it and gives the
 * answer the test has chosen. The tests then check the recorded URL, the file behind it and the
 * errors raised. The links client is static state of PdfExportService, so each test installs its
 * own and takes it out again.
 */
#include "core/platform/links_client.h"
#include "core/services/pdf_export_service.h"
#include "fake_platform.h"
#include "links_plugin.h"
#include "wait_for_task.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace kivora {
namespace {

using test::waitForTask;

class PdfExportServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A cache folder of this test's own: test cases run in parallel.
        qputenv("XDG_CACHE_HOME", cache.path().toUtf8());
        plugin
            = std::make_unique<plugins::LinksPlugin>(messenger.handle(), [this](const QUrl& url) {
                  // Recorded before answering, so a refused opening leaves its URL here too.
                  opened.append(url);
                  return openerWorks;
              });
        PdfExportService::setLinksClient(std::make_shared<LinksClient>(&messenger));
    }
    // The installed client points at this fixture's messenger, so it must not stay in the static
    // slot after the test.
    void TearDown() override { PdfExportService::setLinksClient(nullptr); }

    QTemporaryDir cache;
    // Declared before the plugin, so it is destroyed after it.
    engine::Messenger messenger;
    std::unique_ptr<plugins::LinksPlugin> plugin;
    QList<QUrl> opened;
    bool openerWorks = true;
};

TEST_F(PdfExportServiceTest, HostileNamesStayInsideThePrivateFolder)
{
    struct Case {
        const char* given;
        const char* written;
    };
    // Directory parts go first, with either kind of slash, then leading dots, and .pdf is added
    // unless the name ends in it: "../../.bashrc" becomes ".bashrc", "bashrc", "bashrc.pdf". Other
    // characters become one underscore each, so "~|$(" gives four. A name with nothing left
    // becomes "document.pdf".
    const Case cases[] = {
        { "receipt-INV-001.pdf", "receipt-INV-001.pdf" },
        { "Sales report 2026", "Sales report 2026.pdf" },
        { "../../.bashrc", "bashrc.pdf" },
        { "/etc/passwd", "passwd.pdf" },
        { "..\\..\\win.ini", "win.ini.pdf" },
        { "..", "document.pdf" },
        { "", "document.pdf" },
        { "a;rm -rf ~|$(x).pdf", "a_rm -rf ____x_.pdf" },
        { "report.PDF", "report.pdf" },
        { "invoice.pdf.exe", "invoice.pdf.exe.pdf" },
        { "ripoti ya mauzo \xE2\x80\x94 Juni.pdf", "ripoti ya mauzo _ Juni.pdf" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        opened.clear();
        waitForTask(PdfExportService::openPdf("%PDF-1.4 test", QString::fromUtf8(c.given)));
        ASSERT_EQ(opened.size(), 1);
        const QString path = opened.first().toLocalFile();
        EXPECT_EQ(QFileInfo(path).fileName(), QString::fromUtf8(c.written));
        // The canonical folder is compared because the temporary path may itself run through a
        // symbolic link.
        EXPECT_EQ(QFileInfo(path).absolutePath(),
            QFileInfo(PdfExportService::pdfFolder()).canonicalFilePath());
    }
    EXPECT_EQ(QFile::permissions(PdfExportService::pdfFolder())
            & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteOther),
        QFileDevice::Permissions());
}

TEST_F(PdfExportServiceTest, TheSameNameReplacesTheFileBeforeItOpens)
{
    waitForTask(PdfExportService::openPdf("first", QStringLiteral("r.pdf")));
    waitForTask(PdfExportService::openPdf("second", QStringLiteral("r.pdf")));
    // Both openings count, and the last URL must already lead to the new bytes.
    ASSERT_EQ(opened.size(), 2);
    QFile file(opened.last().toLocalFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("second"));
}

TEST_F(PdfExportServiceTest, AViewerThatFailsRaisesWithItsKind)
{
    openerWorks = false;
    try {
        waitForTask(PdfExportService::openPdf("x", QStringLiteral("r.pdf")));
        // Reached only when the task ends without raising.
        FAIL() << "no error";
    } catch (const PdfNotShown& e) {
        EXPECT_EQ(QString::fromUtf8(e.what()),
            QStringLiteral("Could not open PDF (noAppToOpen): No application can open PDF files."));
        // Made all the same: the caller hands this file over.
        EXPECT_TRUE(QFile::exists(e.path()));
        EXPECT_EQ(QFileInfo(e.path()).fileName(), QStringLiteral("r.pdf"));
    }
}

TEST_F(PdfExportServiceTest, ThePluginOpensOnlyPdfsOfThePrivateFolder)
{
    QTemporaryDir elsewhere;
    QFile outside(elsewhere.filePath(QStringLiteral("x.pdf")));
    ASSERT_TRUE(outside.open(QIODevice::WriteOnly));
    outside.close();
    // Written first, so the folder exists before the link and the script are put in it.
    const QString inside = PdfExportService::writePdf("x", QStringLiteral("ok.pdf"));
    QFile::link(outside.fileName(), PdfExportService::pdfFolder() + QStringLiteral("/link.pdf"));
    QFile script(PdfExportService::pdfFolder() + QStringLiteral("/run.sh"));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.close();

    const LinksClient links(&messenger);
    struct Case {
        QString path;
        const char* type;
    };
    // A path is judged by where it leads, not by how it is spelled: link.pdf lies in the folder
    // but resolves outside it and is refused, while "/../pdf/ok.pdf" leaves the folder and comes
    // back, so it opens. That case relies on the folder being called "pdf".
    const Case cases[] = {
        { inside, "done" },
        { outside.fileName(), "notAllowed" },
        { PdfExportService::pdfFolder() + QStringLiteral("/link.pdf"), "notAllowed" },
        { script.fileName(), "notAllowed" },
        { PdfExportService::pdfFolder() + QStringLiteral("/../pdf/ok.pdf"), "done" },
        { PdfExportService::pdfFolder() + QStringLiteral("/missing.pdf"), "fileNotFound" },
        { QStringLiteral("ok.pdf"), "notAllowed" },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(waitForTask(links.openFile(c.path)).type, QString::fromLatin1(c.type))
            << c.path.toStdString();
    }
}

} // namespace
} // namespace kivora
