// A receipt PDF on a desktop without a PDF viewer: the file is made and handed over (its place,
// Save as, Print) instead of being reported as a failure.
#include "fake_platform.h"
#include "messenger.h"

#include "file_dialog_service.h"
#include "file_dialogs_plugin.h"
#include "links_plugin.h"
#include "print_backend.h"
#include "printing_plugin.h"

#include "core/data/memory_preferences_store.h"
#include "core/platform/channel_messenger.h"
#include "core/platform/links_client.h"
#include "core/services/localization_service.h"
#include "core/services/motion_service.h"
#include "core/services/pdf_export_service.h"
#include "features/invoice/presentation/widgets/receipt_actions_sheet.h"
#include "shared/widgets/kit/pdf_hand_over.h"
#include "shared/widgets/overlay/overlay_host.h"
#include "shared/widgets/toast/app_notification.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace kivora;

namespace {

// The save dialog answered by the test: the path it "chose", and the folder it started in.
class ChosenPath final : public plugins::FileDialogService {
public:
    // An empty answer stands for a cancelled dialog, because show() then replies with nullopt
    // instead of a list with one path.
    QString answer;
    QString startedIn;
    // The start folder is noted before the reply runs, and the reply is called at once, inside
    // show(). A test can therefore read startedIn even for a dialog it cancels.
    void show(const plugins::FileDialogRequest& request, Answer reply) override
    {
        startedIn = request.initialDirectory;
        reply(answer.isEmpty() ? std::nullopt : std::optional<QStringList>(QStringList { answer }));
    }
};

// The printers of the test; documents go to the real CUPS back end, which runs `lp`.
class ListedPrinters final : public plugins::PrintBackend {
public:
    // Empty until a test fills it, which is how the "no printer" case is set up. The list is read
    // again at each printers() call, so a change takes effect without building the plugin anew.
    QList<plugins::PrinterInfo> listed;
    QList<plugins::PrinterInfo> printers() override { return listed; }
    void submitPdf(const QString& printer, const QString& job, const QByteArray& pdf, Answer answer) override
    {
        cups.submitPdf(printer, job, pdf, std::move(answer));
    }
    // Only the listing is faked. Submitting goes through this back end, and SetUp puts a script
    // named `lp` first on the PATH for it to run.
    plugins::CupsPrintBackend cups;
};

// Runs the sheet against the real plugins over one in-process messenger; the dialog, the printer
// list, the link opener and `lp` are replaced. The tests press the toast's buttons and then look
// at the toast, the files on disk and what the script kept.
class ReceiptHandOverTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        MotionService::reducedMotionNotifier().setValue(true);
        LocalizationService::languageNotifier().setValue(AppLanguage::english);
        // On Linux Qt takes its cache location from this variable, so cached files land in the
        // temporary directory and not in the user's own cache.
        qputenv("XDG_CACHE_HOME", home.filePath(QStringLiteral("cache")).toUtf8());
        // `lp` is a script that keeps what it was given.
        oldPath = qgetenv("PATH");
        QDir().mkpath(home.filePath(QStringLiteral("bin")));
        QFile lp(home.filePath(QStringLiteral("bin/lp")));
        ASSERT_TRUE(lp.open(QIODevice::WriteOnly));
        // The script writes its arguments one per line to lp.args, then copies its standard input
        // to lp.pdf, both in its own folder. The first print test reads the two files back.
        lp.write("#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$(dirname \"$0\")/lp.args\"\ncat > \"$(dirname \"$0\")/lp.pdf\"\n");
        // The file must be closed before it is run: the text has to reach the disk, and Linux
        // refuses to execute a file that is still open for writing.
        lp.close();
        lp.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        // The script's folder goes in front so that it is found before an installed `lp`. The old
        // PATH stays behind it because the script itself needs `dirname` and `cat`.
        qputenv("PATH", home.filePath(QStringLiteral("bin")).toUtf8() + ':' + oldPath);

        PreferencesStore::setInstance(std::make_shared<MemoryPreferencesStore>());
        ChannelMessenger::setMessenger(&messenger);
        // The opener answers false for every address, which plays the desktop without a PDF viewer
        // and leads to the hand-over toast.
        links = std::make_unique<plugins::LinksPlugin>(messenger.handle(), [](const QUrl&) { return false; });
        PdfExportService::setLinksClient(std::make_shared<LinksClient>(&messenger));
        // The plugin takes ownership here. The raw `dialog` pointer stays usable for the tests as
        // long as `dialogs` lives; the same holds for `printers` and `printing` below.
        dialogs = std::make_unique<plugins::FileDialogsPlugin>(
            messenger.handle(), std::unique_ptr<plugins::FileDialogService>(dialog));
        // Printing gets a dialog service of its own, so `dialog` records requests of the file
        // dialogs plugin alone.
        printing = std::make_unique<plugins::PrintingPlugin>(messenger.handle(),
            std::unique_ptr<plugins::PrintBackend>(printers), std::make_unique<ChosenPath>());

        host.resize(420, 800);
        host.show();
        sheet = new ReceiptActionsSheet(sale(), {}, QStringLiteral("receipt"), std::make_shared<LinksClient>(&messenger));
        host.open(OverlayKind::bottomSheet, sheet);
    }
    void TearDown() override
    {
        // These three settings are process-wide, and the messenger is a member of this fixture.
        // They are cleared here because the members are destroyed after TearDown, and a later test
        // must not meet a pointer to a dead object.
        PdfExportService::setLinksClient(nullptr);
        ChannelMessenger::setMessenger(nullptr);
        PreferencesStore::setInstance(nullptr);
        qputenv("PATH", oldPath);
    }

    // One line of 2 x 1,750 = 3,500, paid in full. The number INV-7 matters: the file name and the
    // print job's title are both expected to contain it.
    static QVariantMap sale()
    {
        const QVariantMap line { { QStringLiteral("name"), QStringLiteral("Sugar 1kg") }, { QStringLiteral("qty"), 2 },
            { QStringLiteral("unitPrice"), 1750.0 }, { QStringLiteral("total"), 3500.0 } };
        return { { QStringLiteral("invoiceNumber"), QStringLiteral("INV-7") }, { QStringLiteral("date"), QStringLiteral("2026-12-28") },
            { QStringLiteral("items"), QVariantList { line } }, { QStringLiteral("subtotal"), 3500.0 },
            { QStringLiteral("totalAmount"), 3500.0 }, { QStringLiteral("amountPaid"), 3500.0 },
            { QStringLiteral("paymentStatus"), QStringLiteral("paid") } };
    }

    // The card on the host (read off the widgets: the toast's own slot belongs to the library).
    QWidget* toast() const
    {
        QWidget* card = nullptr;
        // The last match wins. Qt keeps child widgets in stacking order, so if an older card is
        // still on the host, the one on top is read.
        for (QWidget* w : host.findChildren<QWidget*>(QStringLiteral("appToast"), Qt::FindDirectChildrenOnly))
            card = w;
        return card;
    }
    // Gives an empty string while there is no card or no label, so the waiting loops may call it
    // at any moment.
    QString toastText() const
    {
        QWidget* toast = this->toast();
        const QLabel* label = toast ? toast->findChild<QLabel*>(QStringLiteral("toastMessageLabel")) : nullptr;
        return label ? label->text() : QString();
    }
    QPushButton* toastButton(const char* name) const
    {
        QWidget* toast = this->toast();
        return toast ? toast->findChild<QPushButton*>(QString::fromLatin1(name)) : nullptr;
    }
    // Opens the PDF and waits for the hand-over; the written file.
    QString openWithoutViewer()
    {
        sheet->openPdf();
        // The hand-over arrives later through the event loop, so this waits up to ten seconds for
        // the toast's first button. It is an EXPECT because an ASSERT cannot be used in a function
        // that returns a value; callers that need the button check it again.
        EXPECT_TRUE(test::spinUntil([&] { return toastButton("toastActionButton") != nullptr; }, 10000))
            << toastText().toStdString();
        return PdfExportService::pdfFolder() + QStringLiteral("/receipt_INV-7.pdf");
    }

    QTemporaryDir home;
    QByteArray oldPath;
    engine::Messenger messenger;
    ChosenPath* dialog = new ChosenPath;
    ListedPrinters* printers = new ListedPrinters;
    std::unique_ptr<plugins::LinksPlugin> links;
    std::unique_ptr<plugins::FileDialogsPlugin> dialogs;
    std::unique_ptr<plugins::PrintingPlugin> printing;
    // Declared after the messenger and the plugins, so it is destroyed before them, together with
    // the widgets it holds.
    OverlayHost host;
    ReceiptActionsSheet* sheet = nullptr;
};

TEST_F(ReceiptHandOverTest, WithoutAViewerTheFileIsMadeAndSavedWhereTheUserChooses)
{
    const QString made = openWithoutViewer();
    ASSERT_TRUE(toastButton("toastActionButton"));
    EXPECT_TRUE(QFile::exists(made));
    EXPECT_TRUE(toastText().contains(made)) << toastText().toStdString();
    EXPECT_FALSE(toastText().contains(QStringLiteral("Could not")));
    ASSERT_TRUE(toastButton("toastSecondActionButton"));
    EXPECT_EQ(toastButton("toastActionButton")->text(), QStringLiteral("Save as…"));
    const QString pictures = qEnvironmentVariable("KIVORA_TEST_BINARY_DIR") + QStringLiteral("/screenshots/sales");
    QDir().mkpath(pictures);
    EXPECT_TRUE(host.grab().save(pictures + QStringLiteral("/receipt_hand_over_420_en.png")));

    const QString folder = home.filePath(QStringLiteral("Receipts"));
    QDir().mkpath(folder);
    // The name is given without an extension on purpose: the file is expected at "sale seven.pdf".
    dialog->answer = folder + QStringLiteral("/sale seven");
    QTest::mouseClick(toastButton("toastActionButton"), Qt::LeftButton);
    const QString saved = folder + QStringLiteral("/sale seven.pdf");
    ASSERT_TRUE(test::spinUntil([&] { return QFile::exists(saved); }, 10000));
    QFile copy(saved);
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_TRUE(copy.readAll().startsWith("%PDF-"));
    // The file can exist before the toast has changed, so the message gets its own wait.
    ASSERT_TRUE(test::spinUntil([&] { return toastText().startsWith(QStringLiteral("Saved to")); }, 5000));

    // The next Save as starts in the folder used last.
    openWithoutViewer();
    // With no answer the second dialog is cancelled. Only the folder it was asked to start in is
    // of interest, and no second copy is expected.
    dialog->answer.clear();
    QTest::mouseClick(toastButton("toastActionButton"), Qt::LeftButton);
    EXPECT_TRUE(test::spinUntil([&] { return dialog->startedIn == folder; }, 5000)) << dialog->startedIn.toStdString();
}

TEST_F(ReceiptHandOverTest, PrintSendsTheFileToTheChosenPrinterOrSaysThereIsNone)
{
    // None installed: said plainly.
    openWithoutViewer();
    QTest::mouseClick(toastButton("toastSecondActionButton"), Qt::LeftButton);
    ASSERT_TRUE(test::spinUntil([&] { return toastText().startsWith(QStringLiteral("No printer is installed")); }, 5000))
        << toastText().toStdString();

    // Several: the chooser, and `lp` gets the file for the one picked.
    printers->listed = { { QStringLiteral("Office"), false }, { QStringLiteral("Front desk"), true } };
    const QString made = openWithoutViewer();
    QTest::mouseClick(toastButton("toastSecondActionButton"), Qt::LeftButton);
    QWidget* chooser = nullptr;
    // The search assigns `chooser` inside the condition, so the pointer is already set when the
    // wait succeeds.
    ASSERT_TRUE(test::spinUntil([&] { return (chooser = host.findChild<QWidget*>(QStringLiteral("printerChooser"))) != nullptr; }, 5000));
    const QList<QPushButton*> choices = chooser->findChildren<QPushButton*>(QStringLiteral("printerChoiceButton"));
    ASSERT_EQ(choices.size(), 2);
    EXPECT_EQ(choices[0]->text(), QStringLiteral("Front desk")); // the default first
    // The second choice is Office, not the default. Seeing "-d Office" below proves that the pick
    // was used.
    QTest::mouseClick(choices[1], Qt::LeftButton);
    ASSERT_TRUE(test::spinUntil([&] { return toastText().startsWith(QStringLiteral("Sent to the printer Office")); }, 10000))
        << toastText().toStdString();
    QFile args(home.filePath(QStringLiteral("bin/lp.args")));
    ASSERT_TRUE(args.open(QIODevice::ReadOnly));
    // After "--" no more options are read, and "-" makes `lp` take the document from standard
    // input. The job title is the file name without ".pdf". Skipping empty parts drops the piece
    // after the script's last line break.
    EXPECT_EQ(QString::fromUtf8(args.readAll()).split(u'\n', Qt::SkipEmptyParts),
        (QStringList { QStringLiteral("-d"), QStringLiteral("Office"), QStringLiteral("-t"), QStringLiteral("receipt_INV-7"),
            QStringLiteral("--"), QStringLiteral("-") }));
    QFile printed(home.filePath(QStringLiteral("bin/lp.pdf")));
    QFile original(made);
    ASSERT_TRUE(printed.open(QIODevice::ReadOnly) && original.open(QIODevice::ReadOnly));
    EXPECT_EQ(printed.readAll(), original.readAll());
}

} // namespace
