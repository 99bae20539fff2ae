/*
 * Checks printing and saving a PDF through the client, with a fake printer back end and a fake
 * save dialog behind the plugin. A print call is checked by the plugin, given a printer and handed
 * to the back end, whose answer decides whether the client's task succeeds or throws. Saving goes
 * through the dialog instead and writes a real file, in a temporary folder. The last test checks
 * by itself how a suggested file name is cleaned.
 */
#include "await_task.h"
#include "core/platform/platform_exception.h"
#include "core/platform/printing_client.h"
#include "messenger.h"
#include "printing_plugin.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kivora;
using namespace kivora::plugins;

namespace {

// Only starts like a PDF, which is enough for the plugin to accept it; the bytes are passed on and
// never drawn.
const QByteArray pdf("%PDF-1.4\n%fake\n");

class FakeBackend final : public PrintBackend {
public:
    QList<PrinterInfo> available;
    // What submitPdf answers: empty means the job went through, a text is the reason it failed.
    std::optional<QString> failure;
    QString printedOn;
    QString jobName;
    QByteArray printed;

    QList<PrinterInfo> printers() override { return available; }
    void submitPdf(const QString& printer, const QString& name, const QByteArray& document,
        Answer answer) override
    {
        printedOn = printer;
        jobName = name;
        printed = document;
        answer(failure);
    }
};

class FakeSaveDialog final : public FileDialogService {
public:
    std::optional<QStringList> answer;
    QString suggested;
    void show(const FileDialogRequest& request, Answer reply) override
    {
        suggested = request.suggestedName;
        reply(answer);
    }
};

class PrintingPluginTest : public ::testing::Test {
protected:
    engine::Messenger messenger;
    // Both fakes pass into the plugin's ownership below, so they come before it and are valid only
    // while it lives.
    FakeBackend* backend = new FakeBackend;
    FakeSaveDialog* dialog = new FakeSaveDialog;
    PrintingPlugin plugin { messenger.handle(), std::unique_ptr<PrintBackend>(backend),
        std::unique_ptr<FileDialogService>(dialog) };
    PrintingClient client { &messenger };

    void SetUp() override
    {
        // The default printer is second on purpose: a plugin that simply took the first one would
        // print on "Office" and fail the test.
        backend->available = { PrinterInfo { QStringLiteral("Office"), false },
            PrinterInfo { QStringLiteral("Receipts"), true } };
    }
};

} // namespace

TEST_F(PrintingPluginTest, ListsPrintersAndPrintsOnTheDefaultOne)
{
    const QList<PrinterEntry> printers = await(client.printers());
    ASSERT_EQ(printers.size(), 2);
    EXPECT_EQ(printers.at(1).name, QStringLiteral("Receipts"));
    EXPECT_TRUE(printers.at(1).isDefault);

    // No printer is named here, so the plugin has to look up the default one.
    await(client.printPdf(pdf, QStringLiteral("Receipt 42")));
    EXPECT_EQ(backend->printedOn, QStringLiteral("Receipts"));
    EXPECT_EQ(backend->jobName, QStringLiteral("Receipt 42"));
    EXPECT_EQ(backend->printed, pdf);

    await(client.printPdf(pdf, QStringLiteral("Report"), QStringLiteral("Office")));
    EXPECT_EQ(backend->printedOn, QStringLiteral("Office"));
}

TEST_F(PrintingPluginTest, RefusesWhatCannotBePrinted)
{
    EXPECT_EQ(errorCode(client.printPdf("not a pdf", QStringLiteral("x"))),
        QStringLiteral("bad-document"));
    // A named printer that does not exist is an error; the job must not go to the default one
    // unasked.
    EXPECT_EQ(errorCode(client.printPdf(pdf, QStringLiteral("x"), QStringLiteral("Nowhere"))),
        QStringLiteral("no-printer"));
    backend->failure = QStringLiteral("out of paper");
    EXPECT_EQ(errorCode(client.printPdf(pdf, QStringLiteral("x"))), QStringLiteral("print-failed"));
    // The failure set above is still in place, yet the code is "no-printer", because the printer
    // is chosen before anything is submitted.
    backend->available.clear();
    EXPECT_EQ(errorCode(client.printPdf(pdf, QStringLiteral("x"))), QStringLiteral("no-printer"));
}

TEST_F(PrintingPluginTest, SavesTheDocumentWhereTheUserChose)
{
    QTemporaryDir folder;
    // A full path, as a dialog would return it. The folder and the file in it are removed when
    // QTemporaryDir goes out of scope.
    const QString target = folder.filePath(QStringLiteral("receipt.pdf"));
    dialog->answer = QStringList { target };
    EXPECT_EQ(
        await(client.savePdf(pdf, QStringLiteral("receipt"))), std::optional<QString>(target));
    EXPECT_EQ(dialog->suggested, QStringLiteral("receipt.pdf"));
    // Read back from disk, as the returned path alone does not prove that the bytes were written.
    QFile saved(target);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), pdf);

    // Cancelling gives no path and no error, so a caller must check for the missing value.
    dialog->answer.reset();
    EXPECT_EQ(await(client.savePdf(pdf, QStringLiteral("receipt"))), std::nullopt);
}

TEST(PrintingFileName, KeepsASafeBaseName)
{
    // Only the last path part is kept, with backslashes counted as separators too: "C:\x\sales"
    // gives "sales.pdf". A leading dot goes, so ".bashrc" cannot become a hidden file, and line
    // breaks and "|" are dropped. The extension is compared without regard to case, so
    // "report.PDF" gets no second one, and a missing name becomes "document.pdf".
    const std::vector<std::pair<QString, QString>> cases
        = { { QStringLiteral("Receipt 12"), QStringLiteral("Receipt 12.pdf") },
              { QStringLiteral("report.PDF"), QStringLiteral("report.PDF") },
              { QStringLiteral("../../.bashrc"), QStringLiteral("bashrc.pdf") },
              { QStringLiteral("C:\\x\\sales"), QStringLiteral("sales.pdf") },
              { QStringLiteral("a\nb|c"), QStringLiteral("abc.pdf") },
              { QString(), QStringLiteral("document.pdf") } };
    for (const auto& [suggestion, expected] : cases) {
        EXPECT_EQ(PrintingPlugin::safePdfName(suggestion), expected) << suggestion.toStdString();
    }
}
