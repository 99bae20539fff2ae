/*
 * Drives the create, edit and delete form through real widgets against the server of
 * BusinessCloud. SetUp builds the cloud, the database, the picture chooser and the container and
 * waits until biz-b is active; a test then calls show() for the host and the flow, and open() for
 * the sheet. Results are read back from the stored documents, the toast and the container, while
 * the hooks only count or record their calls. The second fixture reuses all of this with the
 * manage screen as the page.
 */
#include "business_cloud.h"

#include "core/database/app_database.h"
#include "core/platform/cloud_app.h"
#include "core/providers/business_context_providers.h"
#include "core/services/business_profile_service.h"
#include "core/services/file_upload_service.h"
#include "core/services/online_guard.h"
#include "core/sync/sync_providers.h"
#include "features/business/data/business_profile_repository.h"
#include "features/business/presentation/business_form_sheet.h"
#include "features/business/presentation/business_form_views.h"
#include "features/business/presentation/manage_businesses_screen.h"
#include "file_dialogs_plugin.h"
#include "shared/widgets/overlay/app_sheet.h"
#include "shared/widgets/overlay/overlay_entry.h"
#include "shared/widgets/overlay/overlay_host.h"
#include "shared/widgets/toast/app_notification.h"

#include <QCheckBox>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace kivora::test {
namespace {

// The device's picture chooser: answers with the prepared path, none = cancelled.
class FakeChooser final : public plugins::FileDialogService {
public:
    std::optional<QStringList> answer;
    // Replies before show() returns, so picking a logo needs no window and no further input.
    void show(const plugins::FileDialogRequest&, Answer reply) override { reply(answer); }
};

// Holds everything a form test needs. The members build on one another in the order SetUp creates
// them, so TearDown releases them by hand instead of leaving it to the destructor.
class BusinessFormFlowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        useAppLook();
        cloud_ = std::make_unique<BusinessCloud>(QStringLiteral("biz-b"));
        server_ = cloud_->server.get();
        db_ = std::make_unique<AppDatabase>(cloud_->dir.filePath(QStringLiteral("kivora_db.sqlite")));
        // The guard's factory and the container's provider share this one object, so a change to
        // kinds_ reaches both. Capturing the shared pointer instead of the fixture keeps the
        // source alive for as long as the factory holds it.
        auto connection = connection_;
        OnlineGuard::setConnectivitySourceFactory([connection] { return connection; });
        // The plugin below takes ownership; chooser_ stays as a borrowed pointer for setting the
        // answer and is valid until dialogs_ is reset.
        chooser_ = new FakeChooser;
        dialogs_ = std::make_unique<plugins::FileDialogsPlugin>(
            cloud_->clients->messenger().handle(), std::unique_ptr<plugins::FileDialogService>(chooser_));
        std::vector<Override> overrides = cloud_->overrides();
        overrides.push_back(appDatabaseProvider.overrideWithValue(db_.get()));
        overrides.push_back(connectivitySourceProvider.overrideWithValue(
            std::shared_ptr<ConnectivitySource>(connection)));
        overrides.push_back(
            fileDialogsProvider.overrideWithValue(FileDialogsClient(&cloud_->clients->messenger())));
        container_ = std::make_unique<ProviderContainer>(std::move(overrides));
        // The callback does nothing. The subscription is held so that the provider has a listener
        // for the whole test, and it is closed before the container goes.
        currentIds_ = container_->listen(
            currentBusinessIdProvider, nullptr, [](const auto&, const auto&) {}, false);
        // The selection reaches the container asynchronously. Without this wait a test could start
        // with no active business and take another path when saving.
        ASSERT_TRUE(spinUntil([this] { return current() == QStringLiteral("biz-b"); }, 10000));
        useUploads(false);
    }
    void TearDown() override
    {
        // The environment's functions hold pointers into the cloud clients and to network_, so it
        // is withdrawn before either is destroyed.
        FileUploadService::setEnvironment(std::nullopt);
        // The screen and the flow were given a reference to the container, so the widgets go
        // first.
        host_.reset();
        currentIds_.close();
        container_.reset();
        dialogs_.reset();
        // The condition is never true, so this simply runs the event loop for 50 ms. Work queued
        // by the steps above can finish while the database is still open.
        spinUntil([] { return false; }, 50);
        db_->close();
        cloud_.reset();
    }
    // Uploads go to the stand-in; with a bad token it refuses them.
    void useUploads(bool badToken)
    {
        FileUploadService::Environment env;
        CloudAuth* auth = &cloud_->clients->auth();
        CloudApp* app = &cloud_->clients->app();
        // The user counts as signed in even in the bad-token case, so an upload gets as far as the
        // server and is refused there.
        env.isSignedIn = [auth] { return auth->currentUser().has_value(); };
        if (badToken)
            env.idToken = [](bool) -> QCoro::Task<QString> { co_return QStringLiteral("not-a-token"); };
        else
            env.idToken = [auth](bool refresh) { return auth->idToken(refresh); };
        env.baseUrl = [app] { return app->uploadBaseUrl(); };
        env.mayCarryCredentials = [app](const QUrl& url) { return app->mayCarryCredentials(url); };
        env.network = &network_;
        FileUploadService::setEnvironment(env);
    }
    // Builds a new host, page and flow on each call, so a test can run it once per case. The
    // default size is narrow; the tests pass a width of 1280 to get the side panel.
    void show(QSize size = { 420, 800 })
    {
        host_ = std::make_unique<OverlayHost>();
        screen_ = new QWidget;
        screen_->setStyleSheet(QStringLiteral("background: white;"));
        host_->setPage(screen_);
        host_->resize(size);
        host_->show();
        // None of these hooks touches the cloud. A delete only notes the id in deleted_ and leaves
        // the document where it is.
        BusinessFormHooks hooks;
        hooks.reload = [this]() -> QCoro::Task<void> {
            ++reloads_;
            co_return;
        };
        // Read at the moment of asking, so a test can flip canDelete_ between two taps on the same
        // sheet.
        hooks.ensureCanDelete = [this] { return canDelete_; };
        hooks.deleteBusiness = [this](QString id) -> QCoro::Task<void> {
            deleted_ << id;
            co_return;
        };
        flow_ = new BusinessFormFlow(*container_, screen_, hooks);
    }
    // Fetches from the cloud on each call, so it includes whatever a test has just written to the
    // business documents.
    std::optional<QVariantMap> profile()
    {
        const BusinessProfileRepository repository(container_->read(cloudDocumentsProvider));
        return waitForTask(repository.fetchForManaging(cloud_->uid));
    }
    // An id that is not found gives nullopt, which open() would take as a request for a new
    // business, so a mistyped id shows up as an empty create form.
    std::optional<ManagedBusiness> entry(const QString& id)
    {
        for (const ManagedBusiness& b : BusinessEntries::forManaging(profile())) {
            if (b.id == id)
                return b;
        }
        return std::nullopt;
    }
    BusinessFormSheet* open(std::optional<ManagedBusiness> business, std::optional<QVariantMap> p = std::nullopt)
    {
        // The returned task is not waited for; the visible sheet is the sign that opening worked.
        // On a timeout the pointer may be null, so callers assert it before use.
        flow_->open(p ? p : profile(), business);
        BusinessFormSheet* sheet = nullptr;
        EXPECT_TRUE(spinUntil([&] {
            sheet = host_->findChild<BusinessFormSheet*>();
            return sheet && sheet->isVisible();
        }, 5000));
        return sheet;
    }
    // Opens a picker of the sheet and taps the row showing `label`.
    void pickRow(std::function<void()> openPicker, const QString& label)
    {
        openPicker();
        FormPickerSheet* picker = nullptr;
        ASSERT_TRUE(spinUntil([&] {
            picker = host_->findChild<FormPickerSheet*>();
            return picker && picker->isVisible();
        }, 5000));
        // The row is found by its label in the model and picked by index, so it need not be
        // scrolled into view.
        const QList<FormPickItem>& items = picker->model()->items();
        for (int row = 0; row < items.size(); ++row) {
            if (items[row].label == label) {
                picker->pick(row);
                // Waits until the picker is destroyed, because the next search by type could
                // otherwise find the one that is still closing.
                ASSERT_TRUE(spinUntil([&] { return host_->findChild<FormPickerSheet*>() == nullptr; }, 5000));
                return;
            }
        }
        // This leaves only pickRow. The calling test records the failure and carries on with its
        // next line.
        FAIL() << "no row " << label.toStdString();
    }
    // True once the sheet is destroyed, not merely hidden. The long limit leaves room for a
    // complete save against the server.
    bool sheetGone()
    {
        return spinUntil([this] { return host_->findChild<BusinessFormSheet*>() == nullptr; }, 10000);
    }
    QString toastText() { return shownToastText(); }
    bool toastShows(const QString& text)
    {
        return spinUntil([&] { return toastText().contains(text); }, 10000);
    }
    QVariantMap stored(const QString& path) { return waitForTask(cloud_->doc(path).get()).data(); }
    void snapshot(const QString& name)
    {
        // Runs the event loop for a fixed 400 ms so that what is still changing on screen can
        // settle before the grab.
        spinUntil([] { return false; }, 400);
        QDir().mkpath(QStringLiteral(KIVORA_TEST_SCREENSHOTS_DIR));
        host_->grab().save(QStringLiteral(KIVORA_TEST_SCREENSHOTS_DIR "/") + name + QStringLiteral(".png"));
    }
    // A provider without a value yields an empty string, so comparing it with an id just fails and
    // a spinning wait goes on.
    QString current() { return container_->read(currentBusinessIdProvider).valueOr(QString()); }
    // Without data this draws a real 800 by 600 PNG. With data the bytes are written as they are,
    // whatever the file extension claims.
    QString picture(const QString& name, const QByteArray& data = {})
    {
        const QString path = cloud_->dir.filePath(name);
        if (data.isEmpty()) {
            QImage image(800, 600, QImage::Format_RGB32);
            image.fill(QColor(0x1A, 0x6E, 0x8A));
            EXPECT_TRUE(image.save(path, "PNG"));
        } else {
            QFile f(path);
            EXPECT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(data);
        }
        return path;
    }

    std::unique_ptr<BusinessCloud> cloud_;
    // Borrowed from cloud_, for its switches and base URL.
    cloud::CloudServer* server_ = nullptr;
    std::unique_ptr<AppDatabase> db_;
    std::shared_ptr<TestConnection> connection_ = std::make_shared<TestConnection>();
    FakeChooser* chooser_ = nullptr;
    std::unique_ptr<plugins::FileDialogsPlugin> dialogs_;
    std::unique_ptr<ProviderContainer> container_;
    Subscription currentIds_;
    // A plain member, so it outlives the upload environment that TearDown withdraws.
    QNetworkAccessManager network_;
    std::unique_ptr<OverlayHost> host_;
    QWidget* screen_ = nullptr;
    BusinessFormFlow* flow_ = nullptr;
    int reloads_ = 0;
    bool canDelete_ = true;
    QStringList deleted_;
};

TEST_F(BusinessFormFlowTest, ANewBusinessWithNameAndCityBecomesTheActiveOne)
{
    show();
    BusinessFormSheet* sheet = open(std::nullopt);
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->logoButton()->initial(), QStringLiteral("B"));
    // The district depends on the city, so it stays locked until one is picked.
    EXPECT_FALSE(sheet->districtSelector()->isEnabled());
    EXPECT_EQ(sheet->districtSelector()->shownText(), QStringLiteral("Select city first"));
    EXPECT_EQ(sheet->deleteButton(), nullptr);
    snapshot(QStringLiteral("business_form_create"));

    QTest::keyClicks(sheet->nameField(), QStringLiteral("Neema Boutique"));
    EXPECT_EQ(sheet->logoButton()->initial(), QStringLiteral("N"));
    // The type search looks in both languages' names.
    sheet->pickType();
    FormPickerSheet* types = nullptr;
    ASSERT_TRUE(spinUntil([&] {
        types = host_->findChild<FormPickerSheet*>();
        return types && types->isVisible();
    }, 5000));
    // Leading spaces and letter case do not matter, and the Swahili "kinyozi" finds the row that
    // is labelled in English. A word without a match leaves the list empty.
    const struct {
        const char* query;
        QStringList labels;
    } searches[] = { { " SALON", { "Salon & Barber" } }, { "kinyozi", { "Salon & Barber" } },
        { "zzz", {} } };
    for (const auto& c : searches) {
        types->onSearch(QString::fromUtf8(c.query));
        QStringList labels;
        for (const FormPickItem& item : types->model()->items())
            labels << item.label;
        EXPECT_EQ(labels, c.labels) << c.query;
    }
    // An empty query brings the full list back for the picture.
    types->onSearch(QString());
    snapshot(QStringLiteral("business_form_type_picker"));
    types->onSearch(QStringLiteral("salon"));
    // The index counts rows of the filtered list, where the salon is the only one left.
    types->pick(0);
    ASSERT_TRUE(spinUntil([&] { return host_->findChild<FormPickerSheet*>() == nullptr; }, 5000));
    EXPECT_EQ(sheet->typeSelector()->shownText(), QStringLiteral("Salon & Barber"));
    pickRow([sheet] { sheet->pickCity(); }, QStringLiteral("Arusha"));
    EXPECT_TRUE(sheet->districtSelector()->isEnabled());
    EXPECT_EQ(sheet->citySelector()->shownText(), QStringLiteral("Arusha"));
    QTest::mouseClick(sheet->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(sheetGone());
    ASSERT_TRUE(toastShows(QStringLiteral("Business added.")));

    // The id is created during the save, so the test learns it from the user document, which also
    // proves that the new business was selected there.
    const QString id = stored(QStringLiteral("users/") + cloud_->uid).value("selectedBusinessId").toString();
    EXPECT_EQ(id.size(), 20);
    // The container follows the user document with a delay, hence the wait instead of a direct
    // comparison.
    EXPECT_TRUE(spinUntil([&] { return current() == id; }, 10000));
    const QVariantMap doc = stored(QStringLiteral("businesses/") + id);
    // The exact key set matters: the website and hours fields are written although nothing was
    // entered for them, while a skipped district or logo adds no key.
    QStringList keys = doc.keys();
    keys.sort();
    EXPECT_EQ(keys, (QStringList { "businessCategory", "businessName", "city", "createdAt", "hasWebsite",
                        "ownerName", "ownerUid", "updatedAt", "website", "websiteInterest", "websiteUrl",
                        "workingHours" }));
    EXPECT_EQ(doc.value("businessName"), QStringLiteral("Neema Boutique"));
    EXPECT_EQ(doc.value("businessCategory"), QStringLiteral("Salon & Barber"));
    EXPECT_EQ(doc.value("ownerUid"), cloud_->uid);
    EXPECT_EQ(reloads_, 1);
}

TEST_F(BusinessFormFlowTest, OpensOnlyOnlineAndAsAPanelOnAWideWindow)
{
    connection_->kinds_ = { QStringLiteral("none") };
    show({ 1280, 800 });
    // Waiting for the whole task makes the next check meaningful: opening has finished and still
    // no sheet exists.
    waitForTask(flow_->open(profile()));
    EXPECT_EQ(host_->findChild<BusinessFormSheet*>(), nullptr);
    connection_->kinds_ = { QStringLiteral("wifi") };
    BusinessFormSheet* sheet = open(std::nullopt);
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(AppSheetScope::isSidePanelOf(sheet));
    snapshot(QStringLiteral("business_form_create_wide"));
}

TEST_F(BusinessFormFlowTest, EditingWritesBackTheCarriedLinksAndKeepsTheSelection)
{
    waitForTask(cloud_->doc(QStringLiteral("businesses/biz-a"))
                    .set({ { "facebook", "facebook.com/dukalamama" }, { "district", "Meru" } }, true));
    show({ 1280, 800 });
    BusinessFormSheet* sheet = open(entry(QStringLiteral("biz-a")));
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->nameField()->text(), QStringLiteral("Duka la Mama"));
    EXPECT_EQ(sheet->districtSelector()->shownText(), QStringLiteral("Meru"));
    EXPECT_NE(sheet->deleteButton(), nullptr);
    EXPECT_TRUE(AppSheetScope::isSidePanelOf(sheet));
    snapshot(QStringLiteral("business_form_edit_wide"));

    // The spaces are trimmed on saving, but unlike the Facebook link this address gets no scheme.
    sheet->websiteField()->setText(QStringLiteral(" dukalamama.co.tz "));
    sheet->websiteInterestBox()->click();
    // Another city drops the district.
    pickRow([sheet] { sheet->pickCity(); }, QStringLiteral("Moshi"));
    EXPECT_EQ(sheet->districtSelector()->shownText(), QStringLiteral("Select district (optional)"));
    sheet->pickDistrict(); // Moshi has no districts: nothing opens
    // Gives a picker time to appear, so that finding none is not just a matter of looking too
    // early.
    spinUntil([] { return false; }, 100);
    EXPECT_EQ(host_->findChild<FormPickerSheet*>(), nullptr);
    // Slows the server's answers so that the save is still running while the checks below look at
    // the locked sheet.
    server_->switches().setDelayMs(300);
    QTest::mouseClick(sheet->saveButton(), Qt::LeftButton);
    // One save at a time: both buttons wait for it.
    EXPECT_TRUE(sheet->isSaving());
    EXPECT_FALSE(sheet->saveButton()->isEnabled());
    EXPECT_FALSE(sheet->cancelButton()->isEnabled());
    OverlayEntry::of(sheet)->back(); // Escape waits too
    EXPECT_FALSE(OverlayEntry::of(sheet)->isClosing());
    // So does a tap beside the panel: closing now would lose the save's follow-up.
    QTest::mouseClick(OverlayEntry::of(sheet), Qt::LeftButton, {}, QPoint(100, 400));
    EXPECT_FALSE(OverlayEntry::of(sheet)->isClosing());
    ASSERT_TRUE(sheetGone());
    // Back to normal speed before the documents are read.
    server_->switches().setDelayMs(0);
    ASSERT_TRUE(toastShows(QStringLiteral("Business updated.")));

    const QVariantMap doc = stored(QStringLiteral("businesses/biz-a"));
    EXPECT_EQ(doc.value("facebook"), QStringLiteral("https://facebook.com/dukalamama"));
    EXPECT_EQ(doc.value("websiteUrl"), QStringLiteral("dukalamama.co.tz"));
    EXPECT_EQ(doc.value("website"), QStringLiteral("dukalamama.co.tz"));
    EXPECT_TRUE(doc.value("hasWebsite").toBool());
    EXPECT_TRUE(doc.value("websiteInterest").toBool());
    EXPECT_EQ(doc.value("city"), QStringLiteral("Moshi"));
    // A merge: the district stays as it was, since the form wrote none.
    EXPECT_EQ(doc.value("district"), QStringLiteral("Meru"));
    // Editing biz-a leaves the selection alone because biz-b was already active.
    EXPECT_EQ(stored(QStringLiteral("users/") + cloud_->uid).value("selectedBusinessId"), QStringLiteral("biz-b"));
    EXPECT_EQ(current(), QStringLiteral("biz-b"));
}

TEST_F(BusinessFormFlowTest, EditingWithoutAnActiveBusinessMakesItActive)
{
    // The merge clears only the selected id; defaultContext still names biz-b from the setup, and
    // saving biz-c must select it all the same.
    waitForTask(cloud_->doc(QStringLiteral("users/") + cloud_->uid)
                    .set({ { "selectedBusinessId", QVariant() } }, true));
    show();
    BusinessFormSheet* sheet = open(entry(QStringLiteral("biz-c")));
    ASSERT_TRUE(sheet);
    snapshot(QStringLiteral("business_form_edit"));
    QTest::mouseClick(sheet->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(toastShows(QStringLiteral("Business updated.")));
    // Read directly after the toast, so the selection has to be stored by the time the message
    // shows.
    EXPECT_EQ(stored(QStringLiteral("users/") + cloud_->uid).value("selectedBusinessId"), QStringLiteral("biz-c"));
}

TEST_F(BusinessFormFlowTest, RefusedSavesKeepTheSheetOpen)
{
    show();
    BusinessFormSheet* sheet = open(std::nullopt);
    ASSERT_TRUE(sheet);
    QTest::keyClicks(sheet->nameField(), QStringLiteral("Neema Boutique"));
    QTest::mouseClick(sheet->saveButton(), Qt::LeftButton); // no city
    ASSERT_TRUE(toastShows(QStringLiteral("Business name and city are required.")));
    EXPECT_FALSE(sheet->isSaving());

    pickRow([sheet] { sheet->pickCity(); }, QStringLiteral("Mwanza"));
    // The connection still reports Wi-Fi, so the online check passes and the save fails at the
    // request itself. This is a different path from setting kinds_ to "none".
    server_->switches().setOffline(true);
    QTest::mouseClick(sheet->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(toastShows(QStringLiteral("Could not save business right now. Please try again.")));
    EXPECT_FALSE(sheet->isSaving());
    // The same pointer proves that the sheet stayed open instead of being closed and opened again,
    // and the typed name is still there for another try.
    EXPECT_EQ(host_->findChild<BusinessFormSheet*>(), sheet);
    EXPECT_EQ(sheet->nameField()->text(), QStringLiteral("Neema Boutique"));
    // The list is reloaded only after a save that worked; neither refusal counts.
    EXPECT_EQ(reloads_, 0);
}

TEST_F(BusinessFormFlowTest, LogoUploadOutcomes)
{
    // In the second row the picked file cannot be decoded, in the third the picture is fine but
    // the token is refused. Both must still save the other fields.
    const struct {
        const char* what;
        bool undecodable;
        bool refused;
        bool uploaded;
    } cases[] = { { "a picture", false, false, true }, { "a file that is no picture", true, false, false },
        { "the upload service refuses", false, true, false } };
    const QString before = QStringLiteral("https://cdn.example/old.jpg");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from the old logo address, because the first one replaces it.
        waitForTask(cloud_->doc(QStringLiteral("businesses/biz-b")).set({ { "logoUrl", before } }, true));
        useUploads(c.refused);
        show();
        BusinessFormSheet* sheet = open(entry(QStringLiteral("biz-b")));
        ASSERT_TRUE(sheet);
        chooser_->answer = QStringList { c.undecodable ? picture(QStringLiteral("notes.png"), "plain text")
                                                       : picture(QStringLiteral("logo.png")) };
        waitForTask(sheet->pickLogo());
        // A file that cannot be decoded shows no preview, yet the sheet remembers the failed
        // choice: saving it ends in the logo warning.
        EXPECT_EQ(sheet->logoButton()->showsPicture(), !c.undecodable);
        sheet->nameField()->setText(QStringLiteral("Kariakoo Traders Ltd"));
        QTest::mouseClick(sheet->saveButton(), Qt::LeftButton);
        ASSERT_TRUE(sheetGone());
        const QString toast = c.uploaded ? QStringLiteral("Business updated.")
                                         : QStringLiteral("Logo upload failed. Business saved without logo change.");
        EXPECT_TRUE(toastShows(toast)) << toastText().toStdString();
        const QVariantMap doc = stored(QStringLiteral("businesses/biz-b"));
        // The new name is stored in all three cases, whatever became of the logo.
        EXPECT_EQ(doc.value("businessName"), QStringLiteral("Kariakoo Traders Ltd"));
        if (c.uploaded) {
            const QString url = doc.value("logoUrl").toString();
            EXPECT_TRUE(url.startsWith(server_->baseUrl().toString() + QStringLiteral("/v1/files/")));
            // What was uploaded is the re-encoded logo, not the picked file.
            QNetworkReply* reply = network_.get(QNetworkRequest(QUrl(url)));
            ASSERT_TRUE(spinUntil([reply] { return reply->isFinished(); }, 10000));
            QImage uploaded;
            EXPECT_TRUE(uploaded.loadFromData(reply->readAll(), "JPEG"));
            // The 800 by 600 picture is scaled to a width of 512, and 600 * 512 / 800 gives the
            // height of 384.
            EXPECT_EQ(uploaded.size(), QSize(512, 384));
            reply->deleteLater();
        } else {
            // A failed upload must leave the earlier address in place, not clear it.
            EXPECT_EQ(doc.value("logoUrl"), before);
        }
        host_.reset();
    }
}

TEST_F(BusinessFormFlowTest, AFailedMakeActivePutsTheSelectionBack)
{
    show();
    BusinessFormSheet* sheet = open(std::nullopt);
    ASSERT_TRUE(sheet);
    QTest::keyClicks(sheet->nameField(), QStringLiteral("Neema Boutique"));
    pickRow([sheet] { sheet->pickCity(); }, QStringLiteral("Dodoma"));
    // The cloud goes away right after the business document was written.
    QObject guard;
    QObject::connect(&BusinessProfileService::updatedNotifier(), &ValueNotifierBase::changed, &guard,
        [this] { server_->switches().setOffline(true); });
    QTest::mouseClick(sheet->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(toastShows(QStringLiteral("Could not switch business. Please try again.")));
    // The business itself was saved, so the list is reloaded even though switching to it failed.
    EXPECT_EQ(reloads_, 1);
    // While a switch is under way the new id sits in a pending override. It has to be cleared
    // after the failure, or current() would go on showing a business that was never selected.
    EXPECT_TRUE(spinUntil([this] { return !container_->read(pendingBusinessIdOverrideProvider).has_value(); }, 10000));
    EXPECT_EQ(current(), QStringLiteral("biz-b"));
    // The server must answer again before the stored selection can be read.
    server_->switches().setOffline(false);
    EXPECT_EQ(stored(QStringLiteral("users/") + cloud_->uid).value("selectedBusinessId"), QStringLiteral("biz-b"));
}

TEST_F(BusinessFormFlowTest, DeletingFromTheFormAsksForTheExactName)
{
    show();
    // With deleting refused by the hook, the tap must not bring up the confirmation; the short
    // wait below gives it the chance to appear.
    canDelete_ = false;
    BusinessFormSheet* sheet = open(entry(QStringLiteral("biz-a")));
    ASSERT_TRUE(sheet);
    sheet->deleteButton()->click();
    spinUntil([] { return false; }, 100);
    EXPECT_EQ(host_->findChild<QLineEdit*>(QStringLiteral("confirmBusinessNameField")), nullptr);

    canDelete_ = true;
    sheet->deleteButton()->click();
    QLineEdit* typed = nullptr;
    ASSERT_TRUE(spinUntil([&] {
        typed = host_->findChild<QLineEdit*>(QStringLiteral("confirmBusinessNameField"));
        return typed && typed->isVisible();
    }, 5000));
    auto* confirm = host_->findChild<QPushButton*>(QStringLiteral("deletePermanentlyButton"));
    // Letter case counts and part of the name is not enough, but spaces around it are ignored.
    const struct {
        const char* text;
        bool enabled;
    } cases[] = { { "duka la mama", false }, { "Duka la", false }, { " Duka la Mama ", true } };
    for (const auto& c : cases) {
        typed->setText(QString::fromUtf8(c.text));
        EXPECT_EQ(confirm->isEnabled(), c.enabled) << c.text;
    }
    snapshot(QStringLiteral("business_form_delete_confirm"));
    confirm->click();
    ASSERT_TRUE(sheetGone());
    // The hook may run after the sheet has gone, hence the wait. Comparing the whole list also
    // proves that it was called once.
    EXPECT_TRUE(spinUntil([this] { return deleted_ == QStringList { "biz-a" }; }, 5000));
    // The flow leaves any reload after a delete to the hook; it does not ask for one itself.
    EXPECT_EQ(reloads_, 0);
}

} // namespace
} // namespace kivora::test

namespace kivora::test {
namespace {

// Runs the form from the real manage screen instead of a blank page. Tests call showScreen() in
// place of show(), so flow_ and the counting hooks of the base class stay unused here.
class ManageScreenFormTest : public BusinessFormFlowTest {
protected:
    ManageBusinessesScreen& showScreen()
    {
        host_ = std::make_unique<OverlayHost>();
        screen_ = new ManageBusinessesScreen(*container_);
        host_->setPage(screen_);
        host_->resize(420, 800);
        host_->show();
        // The list is filled asynchronously, so the screen is ready only when it has loaded and
        // shows at least one business.
        EXPECT_TRUE(spinUntil([this] { return screen().isLoaded() && !screen().listed().empty(); }, 10000));
        return screen();
    }
    // The cast holds only after showScreen(), since the base show() puts a plain widget into
    // screen_.
    ManageBusinessesScreen& screen() { return *static_cast<ManageBusinessesScreen*>(screen_); }
};

TEST_F(ManageScreenFormTest, AddAndEditOpenTheFormAndTheListFollows)
{
    showScreen();
    auto* add = host_->findChild<QPushButton*>(QStringLiteral("addBusinessButton"));
    ASSERT_TRUE(add);
    snapshot(QStringLiteral("manage_businesses_add_button"));
    QTest::mouseClick(add, Qt::LeftButton);
    BusinessFormSheet* sheet = nullptr;
    ASSERT_TRUE(spinUntil([&] {
        sheet = host_->findChild<BusinessFormSheet*>();
        return sheet && sheet->isVisible();
    }, 5000));
    EXPECT_FALSE(sheet->isEditing());
    QTest::keyClicks(sheet->nameField(), QStringLiteral("Tanga Fresh"));
    pickRow([sheet] { sheet->pickCity(); }, QStringLiteral("Tanga"));
    QTest::mouseClick(sheet->saveButton(), Qt::LeftButton);
    // Three shops come from the setup and the fourth is the one just saved. The screen has to pick
    // it up without being reopened.
    ASSERT_TRUE(spinUntil([this] { return screen().all().size() == 4u; }, 10000));
    EXPECT_TRUE(toastShows(QStringLiteral("Business added.")));
    // The new business is the active one and listed first.
    EXPECT_TRUE(spinUntil([this] { return screen().listed().front().name == QStringLiteral("Tanga Fresh"); }, 10000));

    screen().openActions(QStringLiteral("biz-a"));
    QPushButton* edit = nullptr;
    ASSERT_TRUE(spinUntil([&] {
        edit = host_->findChild<QPushButton*>(QStringLiteral("editBusinessButton"));
        return edit && edit->isVisible();
    }, 5000));
    snapshot(QStringLiteral("manage_businesses_actions"));
    QTest::mouseClick(edit, Qt::LeftButton);
    // Asks for editing mode as well, because the sheet used for adding may not be destroyed yet
    // and would otherwise be taken for this one.
    ASSERT_TRUE(spinUntil([&] {
        sheet = host_->findChild<BusinessFormSheet*>();
        return sheet && sheet->isVisible() && sheet->isEditing();
    }, 5000));
    EXPECT_EQ(sheet->nameField()->text(), QStringLiteral("Duka la Mama"));
}

} // namespace
} // namespace kivora::test
