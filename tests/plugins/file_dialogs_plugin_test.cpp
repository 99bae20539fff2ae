/*
 * Checks the file dialogs plugin through its client, with a fake service that opens no window. The
 * client's call becomes a FileDialogRequest, which the fake records, and the prepared answer goes
 * back the same way as paths. The tests look at both ends: what the dialog was asked and what the
 * caller received.
 */
#include "await_task.h"
#include "core/platform/file_dialogs_client.h"
#include "core/platform/platform_exception.h"
#include "file_dialogs_plugin.h"
#include "messenger.h"

#include <gtest/gtest.h>

using namespace kivora;
using namespace kivora::plugins;

namespace {

// Answers every dialog with the next prepared answer (none: the user cancelled).
class FakeDialogs final : public FileDialogService {
public:
    std::vector<FileDialogRequest> requests;
    // Empty by default, which means cancelled; a test that wants paths must set it before the
    // call.
    std::optional<QStringList> answer;
    bool holdAnswer = false;
    Answer held;

    void show(const FileDialogRequest& request, Answer reply) override
    {
        requests.push_back(request);
        // Keeping the reply leaves the dialog open until the test calls held itself.
        if (holdAnswer) {
            held = std::move(reply);
            return;
        }
        reply(answer);
    }
};

class FileDialogsPluginTest : public ::testing::Test {
protected:
    engine::Messenger messenger;
    // The plugin takes ownership in the next line, so this must be declared before it and is valid
    // only as long as the plugin lives.
    FakeDialogs* dialogs = new FakeDialogs;
    FileDialogsPlugin plugin { messenger.handle(), std::unique_ptr<FileDialogService>(dialogs) };
    FileDialogsClient client { &messenger };
};

} // namespace

TEST_F(FileDialogsPluginTest, OpenFilesPassesTheRequestAndReturnsThePaths)
{
    dialogs->answer = QStringList { QStringLiteral("/tmp/a.csv"), QStringLiteral("/tmp/b.csv") };
    const QStringList paths = await(client.openFiles(QStringLiteral("Import"),
        { FileTypeFilter { QStringLiteral("Spreadsheets"), { "csv", "txt" } } }, true,
        QStringLiteral("/tmp")));
    EXPECT_EQ(paths, (QStringList { "/tmp/a.csv", "/tmp/b.csv" }));
    // Stops the test here if no dialog was asked for, as front() on an empty vector is undefined.
    ASSERT_EQ(dialogs->requests.size(), 1U);
    const FileDialogRequest& request = dialogs->requests.front();
    EXPECT_EQ(request.kind, FileDialogRequest::Kind::OpenFiles);
    EXPECT_EQ(request.title, QStringLiteral("Import"));
    EXPECT_TRUE(request.multiple);
    EXPECT_EQ(request.initialDirectory, QStringLiteral("/tmp"));
    // Name and extensions become one Qt name filter, each extension with "*." before it.
    EXPECT_EQ(request.filters, QStringList { "Spreadsheets (*.csv *.txt)" });
}

TEST_F(FileDialogsPluginTest, CancelAnswersNothing)
{
    // Cancelling is not an error. The call for several files gives an empty list, and the calls
    // for one path give no value.
    EXPECT_TRUE(await(client.openFiles(QStringLiteral("Import"), {}, false)).isEmpty());
    EXPECT_EQ(
        await(client.saveFile(QStringLiteral("Save"), QStringLiteral("r.pdf"), {})), std::nullopt);
    EXPECT_EQ(await(client.pickDirectory(QStringLiteral("Folder"))), std::nullopt);
}

TEST_F(FileDialogsPluginTest, SaveKeepsOnlyTheSuggestedFileNameAndPlainExtensions)
{
    dialogs->answer = QStringList { QStringLiteral("/home/u/report.pdf") };
    const auto path
        = await(client.saveFile(QStringLiteral("Save"), QStringLiteral("../../etc/report.pdf"),
            { FileTypeFilter { QStringLiteral("PDF (evil)"), { "pdf", "*;x", "" } } }));
    EXPECT_EQ(path, std::optional<QString>(QStringLiteral("/home/u/report.pdf")));
    const FileDialogRequest& request = dialogs->requests.front();
    EXPECT_EQ(request.kind, FileDialogRequest::Kind::SaveFile);
    // The folders in "../../etc/report.pdf" are dropped, so a suggestion cannot choose where the
    // dialog starts.
    EXPECT_EQ(request.suggestedName, QStringLiteral("report.pdf"));
    // Brackets mark the pattern list in a Qt filter, so those in the name are removed. Of the
    // extensions, "*;x" is reduced to "x" and the empty one is left out.
    EXPECT_EQ(request.filters, QStringList { "PDF evil (*.pdf *.x)" });
}

TEST_F(FileDialogsPluginTest, ASecondDialogWhileOneIsOpenIsRefused)
{
    dialogs->holdAnswer = true;
    // The task is kept and not awaited, since it cannot finish before the held reply is given.
    auto first = client.pickDirectory(QStringLiteral("One"));
    EXPECT_EQ(errorCode(client.pickDirectory(QStringLiteral("Two"))), QStringLiteral("busy"));
    // The refused request must not reach the service, or it would replace this held reply.
    // Answering it shows that the first dialog still gets its own result.
    dialogs->held(QStringList { QStringLiteral("/srv") });
    EXPECT_EQ(await(std::move(first)), std::optional<QString>(QStringLiteral("/srv")));
}
