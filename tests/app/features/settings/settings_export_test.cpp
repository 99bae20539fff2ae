/*
 * Exports a small seeded shop database through the real service, reads the JSON or CSV file back
 * from disk and compares it with what went in. The first fixture owns a temporary folder and the
 * database in it, and hands out a ready request that each test changes as needed. The second
 * fixture builds on it and puts the export page on top, with providers overridden to point at the
 * same database. Exports are asynchronous, so a test waits for the task before it reads the file,
 * while progress is checked between starting the task and waiting for it.
 */
#include "app_look.h"
#include "wait_for_task.h"

#include "core/database/app_database.h"
#include "core/services/localization_service.h"
#include "core/providers/business_context_providers.h"
#include "core/session/session_providers.h"
#include "core/state/provider_container.h"
#include "core/sync/sync_providers.h"
#include "features/settings/data/data_export_service.h"
#include "features/settings/presentation/screens/data_export_logic.h"
#include "features/settings/presentation/screens/data_export_screen.h"
#include "shared/widgets/overlay/overlay_host.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace kivora::test {
namespace {

// RFC 4180: fields split by commas, quoted fields may hold commas, CR, LF and doubled quotes.
QList<QStringList> readCsv(const QString& text)
{
    QList<QStringList> rows;
    QStringList row;
    QString field;
    // Inside quotes, commas and line breaks are plain text, so this flag decides how every
    // character below is read.
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text[i];
        if (quoted) {
            // The doubled quote has to be tested before the closing one. In "a""b" the first inner
            // quote sees its twin, adds one quote and skips the second, giving a"b; at the last
            // quote there is no twin, so the field closes.
            if (ch == u'"' && i + 1 < text.size() && text[i + 1] == u'"') {
                field += u'"';
                ++i;
            } else if (ch == u'"') {
                quoted = false;
            } else {
                field += ch;
            }
        } else if (ch == u'"') {
            quoted = true;
        } else if (ch == u',') {
            row << field;
            // Only CR followed by LF ends a row. A lone CR or LF outside quotes falls through and
            // becomes part of the field.
            field.clear();
        } else if (ch == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') {
            row << field;
            rows << row;
            row.clear();
            field.clear();
            ++i;
        } else {
            field += ch;
        }
    }
    // Picks up a last row that has no line break after it. Text ending in CRLF leaves both empty,
    // so no extra row appears. A blank line in the middle does give a row, holding one empty
    // field, and the CSV test relies on that to find where a section ends.
    if (!field.isEmpty() || !row.isEmpty()) {
        row << field;
        rows << row;
    }
    return rows;
}

// Seeds two businesses so that a test can tell filtered rows from missing ones. The rows differ in
// creator too: "owner" made c1 and e1, "member" made c2 and i1, which is what the own-scope test
// counts on. Changing a seeded row changes expected counts in several tests.
class DataExportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        db_ = std::make_unique<AppDatabase>(dir_.filePath(QStringLiteral("kivora_db.sqlite")));
        waitForTask(db_->run([](Connection& c) {
            const QString customer = QStringLiteral(
                "INSERT INTO customers (id, business_id, name, phone, balance, created_by, created_at, updated_at) "
                "VALUES (?, ?, ?, ?, ?, ?, 1, 1)");
            // A name starting with an equals sign, which a spreadsheet would run as a formula,
            // beside a negative balance that must stay a number.
            c.execute(customer, { QStringLiteral("c1"), QStringLiteral("biz-1"), QStringLiteral("=HYPERLINK(\"http://x\",\"y\")"),
                                    QStringLiteral("+255700"), -1500.5, QStringLiteral("owner") });
            // A comma, quotes and a line break in one name, so both formats have to escape it for
            // it to read back unchanged.
            c.execute(customer, { QStringLiteral("c2"), QStringLiteral("biz-1"), QStringLiteral("Neema, \"Duka\"\nMushi"),
                                    QStringLiteral("0712"), 200.0, QStringLiteral("member") });
            // Belongs to biz-2 while requests ask for biz-1, so it must never show up; the
            // customer counts of 2 depend on it.
            c.execute(customer, { QStringLiteral("c3"), QStringLiteral("biz-2"), QStringLiteral("Other shop"),
                                    QStringLiteral("0713"), 0.0, QStringLiteral("owner") });
            c.execute(QStringLiteral("INSERT INTO invoices (id, business_id, customer_id, customer_name, invoice_number, date, "
                                     "due_date, subtotal, tax, total, created_by, created_at, updated_at) VALUES "
                                     "('i1', 'biz-1', 'c1', 'Amina', 'INV-1', '2026-12-01', '2026-12-01', 15000, 0, 15000, "
                                     "'member', 1, 1)"));
            // Item rows carry no business id here. They are tied to biz-1 only through invoice i1.
            c.execute(QStringLiteral("INSERT INTO invoice_items (id, invoice_id, name, quantity, unit_price, total) VALUES "
                                     "('l1', 'i1', '@Sugar', 3, 5000, 15000)"));
            // The amount is given as quoted text and starts with a minus, so it looks like both a
            // string and a possible formula.
            c.execute(QStringLiteral("INSERT INTO expenses (id, business_id, category, amount, date, created_by, created_at, "
                                     "updated_at) VALUES ('e1', 'biz-1', 'rent', '-250', '2026-12-02', 'owner', 1, 1)"));
            return 0;
        }));
    }
    void TearDown() override { db_->close(); }
    // Builds an owner's request for all six kinds with a fixed clock, so the file name can be
    // compared exactly. The target folder does not exist yet at this point. Tests take the copy
    // and override only the fields they are about.
    DataExportService::Request request(const QString& format)
    {
        DataExportService::Request r;
        r.types = { QStringLiteral("invoices"), QStringLiteral("customers"), QStringLiteral("expenses"),
            QStringLiteral("inventory"), QStringLiteral("accounts"), QStringLiteral("settings") };
        r.format = format;
        r.folder = dir_.filePath(QStringLiteral("Downloads"));
        r.now = QDateTime(QDate(2026, 12, 19), QTime(17, 59, 20, 123));
        r.businessId = QStringLiteral("biz-1");
        r.rights = PermissionService::owner();
        r.uid = QStringLiteral("owner");
        // Two keys that may be exported and two that must be left out, which the JSON test checks
        // one by one.
        r.profile = { { "firstName", "Amina" }, { "email", "a@duka.co.tz" }, { "fcmToken", "secret-token" },
            { "vyra_role_uid", "x" } };
        r.language = QStringLiteral("sw");
        return r;
    }
    QString readAll(const QString& path)
    {
        // EXPECT is used since ASSERT can't return from a function that gives a value. After a
        // failed open the text is empty and the caller's own checks fail as well.
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
        return QString::fromUtf8(f.readAll());
    }

    QTemporaryDir dir_;
    std::unique_ptr<AppDatabase> db_;
};

TEST_F(DataExportTest, JsonReadsBackWithTheBusinessRowsAndOnlyAllowedSettings)
{
    const DataExportService service(*db_);
    // Filled by reference from the progress callback, so it is read only after the wait has ended.
    QList<DataExportService::Phase> phases;
    const auto result = waitForTask(service.run(request(QStringLiteral("json")), [&](auto p) { phases << p; }));
    EXPECT_EQ(result.fileName, QStringLiteral("kivora-data-2026-12-19T17-59-20.123.json"));
    // Compares the whole list, so a repeated, missing or reordered phase fails. The callback is
    // not expected to report the preparing phase.
    EXPECT_EQ(phases, (QList<DataExportService::Phase> { DataExportService::Phase::gathering, DataExportService::Phase::building }));
    QJsonParseError error;
    const QJsonObject doc = QJsonDocument::fromJson(readAll(result.path).toUtf8(), &error).object();
    ASSERT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    const QJsonArray customers = doc.value("customers").toArray();
    // Stops the test before the lines below index into the array. Two means c1 and c2, without the
    // other shop's c3.
    ASSERT_EQ(customers.size(), 2);
    EXPECT_EQ(customers[1].toObject().value("name").toString(), QStringLiteral("Neema, \"Duka\"\nMushi"));
    EXPECT_EQ(customers[0].toObject().value("balance").toDouble(), -1500.5);
    EXPECT_FALSE(customers[0].toObject().contains("sync_status"));
    EXPECT_EQ(doc.value("invoice_items").toArray().size(), 1);
    EXPECT_EQ(doc.value("invoices").toArray()[0].toObject().value("total").toDouble(), 15000);
    const QJsonObject settings = doc.value("settings").toObject();
    EXPECT_EQ(settings.value("firstName").toString(), QStringLiteral("Amina"));
    EXPECT_EQ(settings.value("language").toString(), QStringLiteral("sw"));
    EXPECT_FALSE(settings.contains("fcmToken"));
    EXPECT_FALSE(settings.contains("vyra_role_uid"));
}

TEST_F(DataExportTest, CsvCellsAreNeutralisedAndQuotedAndFiguresStayNumbers)
{
    const DataExportService service(*db_);
    const auto result = waitForTask(service.run(request(QStringLiteral("csv"))));
    EXPECT_TRUE(result.fileName.endsWith(QStringLiteral(".csv")));
    const QList<QStringList> rows = readCsv(readAll(result.path));
    // Cuts one kind's rows out of the flat file. A row whose single cell is the name starts the
    // section and a blank row ends it, so the result holds the header at index 0 and data from
    // index 1. An unknown name gives an empty list.
    auto section = [&](const QString& name) {
        QList<QStringList> out;
        bool inside = false;
        for (const QStringList& r : rows) {
            if (r.size() == 1 && r[0].isEmpty()) {
                inside = false;
                continue;
            }
            if (r.size() == 1 && r[0] == name) {
                inside = true;
                continue;
            }
            if (inside)
                out << r;
        }
        return out;
    };
    const QList<QStringList> customers = section(QStringLiteral("customers"));
    ASSERT_EQ(customers.size(), 3); // header and two rows
    // Columns are looked up in the header, so the test doesn't depend on their order.
    const int name = int(customers[0].indexOf(QStringLiteral("name")));
    const int balance = int(customers[0].indexOf(QStringLiteral("balance")));
    EXPECT_EQ(customers[1][name], QStringLiteral("'=HYPERLINK(\"http://x\",\"y\")"));
    // Begins with a minus but is a number, so it gets no leading apostrophe, unlike the name just
    // above.
    EXPECT_EQ(customers[1][balance], QStringLiteral("-1500.5"));
    EXPECT_EQ(customers[2][name], QStringLiteral("Neema, \"Duka\"\nMushi"));
    const QList<QStringList> items = section(QStringLiteral("invoice_items"));
    EXPECT_EQ(items[1][int(items[0].indexOf(QStringLiteral("name")))], QStringLiteral("'@Sugar"));
    // A kind without rows still has its header.
    const QList<QStringList> inventory = section(QStringLiteral("inventory"));
    ASSERT_EQ(inventory.size(), 1);
    EXPECT_TRUE(inventory[0].contains(QStringLiteral("name")));
    EXPECT_FALSE(inventory[0].contains(QStringLiteral("sync_status")));
    // An amount stored as text is still a figure.
    const QList<QStringList> expenses = section(QStringLiteral("expenses"));
    EXPECT_EQ(expenses[1][int(expenses[0].indexOf(QStringLiteral("amount")))], QStringLiteral("-250"));
}

TEST_F(DataExportTest, FiguresAreWrittenInPlainDecimalUnderANameWithoutColons)
{
    waitForTask(db_->run([](Connection& c) {
        const QString expense = QStringLiteral("INSERT INTO expenses (id, business_id, category, amount, date, created_by, "
                                               "created_at, updated_at) VALUES (?, 'biz-1', 'stock', ?, '2026-12-03', 'owner', 1, 1)");
        // 300000 is a value that a shortest-form conversion would write as 3e+05, and 0.1 shows up
        // any binary rounding tail such as 0.1000000000000000055.
        c.execute(expense, { QStringLiteral("e2"), 300000.0 });
        c.execute(expense, { QStringLiteral("e3"), 0.1 });
        c.execute(expense, { QStringLiteral("e4"), 1234.5 });
        return 0;
    }));
    const DataExportService service(*db_);
    for (const QString& format : { QStringLiteral("json"), QStringLiteral("csv") }) {
        SCOPED_TRACE(format.toStdString());
        const auto result = waitForTask(service.run(request(format)));
        EXPECT_FALSE(result.fileName.contains(u':'));
        EXPECT_TRUE(result.fileName.startsWith(QStringLiteral("kivora-data-2026-12-19T17-59-20.123.")));
        const QString text = readAll(result.path);
        // Searches the whole file, not only amounts, so seeded text containing "e+" would fail
        // here too.
        EXPECT_FALSE(text.contains(QStringLiteral("e+"))) << text.toStdString();
        // Anchors each figure to the start of its value, as in "amount": 300000 or ,300000. Only
        // the beginning is matched, so digits after it would go unnoticed.
        const QString sep = format == QLatin1String("json") ? QStringLiteral("\"amount\": ") : QStringLiteral(",");
        for (const char* plain : { "300000", "0.1", "1234.5" })
            EXPECT_TRUE(text.contains(sep + QString::fromLatin1(plain))) << plain;
    }
}

TEST_F(DataExportTest, RightsScopeAndAFailedWriteLeaveNothingBehind)
{
    const DataExportService service(*db_);
    DataExportService::Request refused = request(QStringLiteral("json"));
    // Sees all data but lacks the export permission, which alone must be enough to refuse.
    refused.rights = PermissionService::forMember({ AppPermission::viewSales }, DataScope::all);
    EXPECT_THROW(waitForTask(service.run(refused)), ExportRefused);
    // Passes when the folder is absent and also when it exists but is empty.
    EXPECT_FALSE(QDir(refused.folder).exists() && !QDir(refused.folder).isEmpty());

    DataExportService::Request own = request(QStringLiteral("json"));
    // The reverse case: export is allowed, but only for rows this user created. That leaves c2 and
    // i1, while e1 was made by the owner.
    own.rights = PermissionService::forMember({ AppPermission::exportData }, DataScope::own);
    own.uid = QStringLiteral("member");
    const auto result = waitForTask(service.run(own));
    const QJsonObject doc = QJsonDocument::fromJson(readAll(result.path).toUtf8()).object();
    ASSERT_EQ(doc.value("customers").toArray().size(), 1);
    EXPECT_EQ(doc.value("customers").toArray()[0].toObject().value("id").toString(), QStringLiteral("c2"));
    EXPECT_EQ(doc.value("invoices").toArray().size(), 1);
    EXPECT_TRUE(doc.value("expenses").toArray().isEmpty());
    // Accounts were requested, yet the key itself must be absent rather than hold an empty list.
    EXPECT_FALSE(doc.contains("accounts"));

    // A folder that is a file: the export fails and writes nothing.
    DataExportService::Request broken = request(QStringLiteral("csv"));
    // The database file already sits at this path, so no folder can be made there.
    broken.folder = dir_.filePath(QStringLiteral("kivora_db.sqlite"));
    EXPECT_ANY_THROW(waitForTask(service.run(broken)));
    EXPECT_FALSE(QFile::exists(QDir(broken.folder).filePath(DataExportService::fileName(broken.now, QStringLiteral("csv")))));
}

// Covers the pure helpers without a database. Single digits are padded, so 6 milliseconds becomes
// 006, and the boolean argument picks Swahili when true and English when false.
TEST(DataExportLogicTest, NamesPhasesAndMessages)
{
    EXPECT_EQ(DataExportService::fileName(QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5, 6)), QStringLiteral("csv")),
        QStringLiteral("kivora-data-2026-01-02T03-04-05.006.csv"));
    EXPECT_EQ(DataExportLogic::percent(DataExportLogic::progressOf(DataExportLogic::Phase::preparing)), QStringLiteral("0%"));
    EXPECT_EQ(DataExportLogic::percent(DataExportLogic::progressOf(DataExportLogic::Phase::gathering)), QStringLiteral("30%"));
    EXPECT_EQ(DataExportLogic::percent(DataExportLogic::progressOf(DataExportLogic::Phase::building)), QStringLiteral("70%"));
    EXPECT_EQ(DataExportLogic::statusText(DataExportLogic::Phase::building, true), QStringLiteral("Inajenga faili..."));
    EXPECT_EQ(DataExportLogic::successMessage(QStringLiteral("f.json"), true), QStringLiteral("Data ilihamishibwa: f.json"));
    EXPECT_EQ(DataExportLogic::refusedMessage(false), QStringLiteral("You do not have permission for this."));
}

class DataExportScreenTest : public DataExportTest {
protected:
    void SetUp() override
    {
        // The base set-up comes first because the page is later given its database.
        DataExportTest::SetUp();
        useAppLook();
        // The language is shared by the whole process, so it is reset before and after each test
        // to keep one test's choice out of the next.
        LocalizationService::resetForTesting();
    }
    void TearDown() override
    {
        // Taken down in reverse order of use: the page goes before the container it was built
        // with, and the container before the database that it hands out.
        host_.reset();
        container_.reset();
        LocalizationService::resetForTesting();
        DataExportTest::TearDown();
    }
    // Shows the page for biz-1 and user "owner", with only the rights left to the caller. The
    // overrides replace the signed-in state, so no login is needed, and exports land in the
    // temporary folder.
    DataExportScreen* open(PermissionService rights, QSize size = { 420, 800 })
    {
        container_ = std::make_unique<ProviderContainer>(std::vector<Override> {
            appDatabaseProvider.overrideWithValue(db_.get()),
            permissionServiceProvider.overrideWithValue(rights),
            currentBusinessIdProvider.overrideWithValue(QStringLiteral("biz-1")),
            currentUserIdProvider.overrideWithValue(std::optional<QString>(QStringLiteral("owner"))),
            userProfileStreamProvider.overrideWithValue(RoleProfile(QVariantMap { { "firstName", "Amina" } })),
        });
        host_ = std::make_unique<OverlayHost>();
        auto* screen = new DataExportScreen(*container_, [] {}, dir_.filePath(QStringLiteral("Downloads")));
        host_->setPage(screen);
        host_->resize(size);
        host_->show();
        return screen;
    }
    void snapshot(const QString& name)
    {
        QDir().mkpath(QStringLiteral(KIVORA_TEST_SCREENSHOTS_DIR));
        // The slash is joined by literal concatenation, so the macro must expand to a string
        // literal. The result of saving is ignored; a picture that can't be written doesn't fail a
        // test.
        host_->grab().save(QStringLiteral(KIVORA_TEST_SCREENSHOTS_DIR "/") + name + QStringLiteral(".png"));
    }
    std::unique_ptr<ProviderContainer> container_;
    std::unique_ptr<OverlayHost> host_;
};

TEST_F(DataExportScreenTest, DefaultsProgressAndTheFileShown)
{
    DataExportScreen* screen = open(PermissionService::owner());
    for (const char* type : { "invoices", "customers", "expenses", "inventory", "accounts" })
        EXPECT_TRUE(host_->findChild<QCheckBox*>(QLatin1String(type) + QStringLiteral("CheckBox"))->isChecked()) << type;
    // Settings is the one kind left unticked when the page opens.
    EXPECT_FALSE(host_->findChild<QCheckBox*>(QStringLiteral("settingsCheckBox"))->isChecked());
    EXPECT_EQ(screen->format(), QStringLiteral("json"));
    snapshot(QStringLiteral("data_export_en_420"));
    QTest::mouseClick(host_->findChild<QPushButton*>(QStringLiteral("csvFormatButton")), Qt::LeftButton);
    EXPECT_EQ(screen->format(), QStringLiteral("csv"));
    // The task is held, not awaited, so the checks below see the page in the middle of an export.
    // The 30% label is the figure for the gathering phase.
    auto task = screen->handleExport();
    EXPECT_TRUE(screen->isExporting());
    EXPECT_FALSE(host_->findChild<QPushButton*>(QStringLiteral("downloadNowButton"))->isEnabled());
    EXPECT_EQ(host_->findChild<QPushButton*>(QStringLiteral("downloadNowButton"))->text(), QStringLiteral("Exporting..."));
    EXPECT_EQ(host_->findChild<QLabel*>(QStringLiteral("exportPercentLabel"))->text(), QStringLiteral("30%"));
    snapshot(QStringLiteral("data_export_progress_en_420"));
    // After the wait the page must hold the path, the file must exist, and the label must show the
    // same path in full.
    waitForTask(std::move(task));
    ASSERT_TRUE(screen->exportedPath().has_value());
    EXPECT_TRUE(screen->exportedPath()->endsWith(QStringLiteral(".csv")));
    EXPECT_TRUE(QFile::exists(*screen->exportedPath()));
    EXPECT_EQ(host_->findChild<QLabel*>(QStringLiteral("exportPathLabel"))->text(), *screen->exportedPath());
    snapshot(QStringLiteral("data_export_done_en_420"));
}

// The page at open, while exporting and when done, in both languages at both widths.
TEST_F(DataExportScreenTest, PicturesInBothLanguagesAtBothWidths)
{
    for (const AppLanguage language : { AppLanguage::english, AppLanguage::swahili }) {
        // Switched before the page is opened, so the page is built in the language under test.
        waitForTask(LocalizationService::changeLanguage(language));
        const QString lang = language == AppLanguage::swahili ? QStringLiteral("sw") : QStringLiteral("en");
        for (const QSize size : { QSize(1280, 800), QSize(420, 800) }) {
            // Gives names such as _sw_420, which keep the twelve pictures apart: two languages,
            // two widths and three moments.
            const QString suffix = QStringLiteral("_%1_%2").arg(lang).arg(size.width());
            SCOPED_TRACE(suffix.toStdString());
            DataExportScreen* screen = open(PermissionService::owner(), size);
            snapshot(QStringLiteral("data_export") + suffix);
            auto task = screen->handleExport();
            ASSERT_TRUE(screen->isExporting());
            snapshot(QStringLiteral("data_export_progress") + suffix);
            waitForTask(std::move(task));
            ASSERT_TRUE(screen->exportedPath().has_value());
            snapshot(QStringLiteral("data_export_done") + suffix);
            // Clears this round's file so the next combination starts without it.
            QFile::remove(*screen->exportedPath());
        }
    }
}

TEST_F(DataExportScreenTest, WithoutTheRightNothingIsWritten)
{
    DataExportScreen* screen = open(PermissionService::forMember({}, DataScope::all));
    // No exception is expected out of the page's task, in contrast to the service, which throws
    // ExportRefused. The page has to deal with the refusal itself.
    waitForTask(screen->handleExport());
    EXPECT_FALSE(screen->exportedPath().has_value());
    // Stricter than the service test above: not even an empty folder may be made.
    EXPECT_FALSE(QDir(dir_.filePath(QStringLiteral("Downloads"))).exists());
}

} // namespace
} // namespace kivora::test
