/*
 * Drives the settings screens, sheets and dialogs as real widgets against a local cloud server, a
 * database file and an in-memory preferences store. The fixture builds these once per test, gives
 * them to the screens through provider overrides, and hosts one page at a time in an OverlayHost.
 * Tests find widgets by object name, click or type, and then spin the event loop until a toast, a
 * route or a stored value shows the effect. Language and motion settings are process-wide, so they
 * are reset before and after each test. Many steps also save a picture, which is not compared with
 * anything.
 */
#include "../business/business_cloud.h"

#include "core/data/memory_preferences_store.h"
#include "core/database/app_database.h"
#include "core/platform/cloud_exception.h"
#include "core/providers/client_providers.h"
#include "core/routing/router.h"
#include "core/services/localization_service.h"
#include "core/services/motion_service.h"
#include "core/session/session_providers.h"
#include "core/sync/sync_providers.h"
#include "core/constants/deployment_links.h"
#include "features/settings/data/pin_change_service.h"
#include "features/settings/presentation/widgets/settings_widgets.h"
#include "features/settings/presentation/screens/account_details_screen.h"
#include "features/settings/presentation/screens/legal_compliance_screen.h"
#include "features/settings/presentation/screens/settings_screen.h"
#include "features/settings/presentation/widgets/change_pin_sheet.h"
#include "shared/routing/placeholder_page.h"
#include "shared/widgets/overlay/app_sheet.h"
#include "shared/widgets/overlay/overlay_host.h"

#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace kivora::test {
namespace {

// A store whose deletes fail, as where no secret service runs.
class FailingSecretStore final : public plugins::SecretStore {
public:
    // Reading reports "nothing stored" without an error, so just writing and deleting fail. The
    // answer is posted to the event loop, so callers get it after read() has returned, as with a
    // real asynchronous store.
    void read(const QString&, ReadAnswer answer) override
    {
        QTimer::singleShot(0, [answer] { answer(std::nullopt, std::nullopt); });
    }
    void write(const QString&, const QString&, WriteAnswer answer) override { fail(answer); }
    void remove(const QString&, WriteAnswer answer) override { fail(answer); }

private:
    // Shared by write and remove. The answer is copied into the lambda because the reference would
    // be gone by the time the timer fires.
    static void fail(const WriteAnswer& answer)
    {
        QTimer::singleShot(0, [answer] { answer(plugins::SecretStoreError { QStringLiteral("unavailable"), QString() }); });
    }
};

// A derived sign-in password for tests: the real one needs the build's secrets.
QString testPassword(const QString& phone, const QString& pin)
{
    // Only the digits of the phone count, so "+255 712 345 678" and "255712345678" with PIN 1234
    // both give "test-pw-255712345678:1234". Tests rely on this when they sign in with a
    // differently written number.
    QString digits;
    for (QChar c : phone) {
        if (c.isDigit())
            digits += c;
    }
    return QStringLiteral("test-pw-") + digits + u':' + pin;
}

// GoogleTest creates a new fixture object for each test, so counters and lists such as tours_ and
// launched_ start empty without being reset.
class SettingsScreensTest : public ::testing::Test {
protected:
    // The order matters: the preferences store must be installed and the user document written
    // before a screen can load them, and makeContainer needs the cloud and the database to exist.
    void SetUp() override
    {
        useAppLook();
        LocalizationService::resetForTesting();
        MotionService::resetForTesting();
        prefs_ = std::make_shared<MemoryPreferencesStore>();
        PreferencesStore::setInstance(prefs_);
        cloud_ = std::make_unique<BusinessCloud>(QStringLiteral("biz-b"));
        // waitForTask blocks until the write is done, so the first page opened already finds this
        // profile. openSettings relies on the name "Amina Juma" from here.
        waitForTask(cloud_->doc(QStringLiteral("users/") + cloud_->uid)
                        .set({ { QStringLiteral("firstName"), QStringLiteral("Amina") },
                                 { QStringLiteral("lastName"), QStringLiteral("Juma") },
                                 { QStringLiteral("name"), QStringLiteral("Amina Juma") },
                                 { QStringLiteral("email"), QStringLiteral("amina@duka.co.tz") },
                                 { QStringLiteral("phone"), QStringLiteral("+255712345678") } },
                            true));
        db_ = std::make_unique<AppDatabase>(cloud_->dir.filePath(QStringLiteral("kivora_db.sqlite")));
        makeContainer({});
        std::vector<Route> routes;
        // Just the two places these tests end up in are registered: the settings page itself and
        // the phone entry that switching accounts leads to.
        routes.push_back(Route::page(QStringLiteral("/settings"), PageKind::primary, false, nullptr));
        routes.push_back(Route::page(QStringLiteral("/phone"), PageKind::auth, false, nullptr));
        Router::Options options;
        options.initialLocation = QStringLiteral("/settings");
        router_ = std::make_unique<Router>(std::move(routes), options);
    }
    // Tears down from the user inwards: widgets first, as the screens hold references to the
    // router and the container, then those two, and the database and cloud last.
    void TearDown() override
    {
        host_.reset();
        router_.reset();
        container_.reset();
        // The condition is never true, so this simply runs the event loop for 50 ms. Work still
        // posted by the destroyed objects can finish while the database is open.
        spinUntil([] { return false; }, 50);
        db_->close();
        cloud_.reset();
        LocalizationService::resetForTesting();
        MotionService::resetForTesting();
    }
    // Replaces the container, since overrides are handed over when it is constructed. Any page
    // built on the old container has to go first, so the host is dropped here and the caller must
    // open a page again.
    void makeContainer(std::vector<Override> extra)
    {
        host_.reset();
        container_.reset();
        std::vector<Override> overrides = cloud_->overrides();
        overrides.push_back(appDatabaseProvider.overrideWithValue(db_.get()));
        overrides.push_back(connectivitySourceProvider.overrideWithValue(std::shared_ptr<ConnectivitySource>(connection_)));
        overrides.push_back(preferencesStoreProvider.overrideWithValue(prefs_.get()));
        for (auto& o : extra)
            overrides.push_back(std::move(o));
        container_ = std::make_unique<ProviderContainer>(std::move(overrides));
    }
    // Builds a new host and settings page on the current container and returns once the profile
    // has loaded. The hooks record what the page asks for, so no browser or real subpage is
    // opened.
    SettingsScreen& openSettings(QSize size = { 420, 800 })
    {
        host_ = std::make_unique<OverlayHost>();
        SettingsScreen::Hooks hooks;
        // The address is recorded before the result is given, so launched_ also counts attempts
        // that are told to fail through launchWorks_.
        hooks.launch = [this](QUrl url) -> QCoro::Task<bool> {
            launched_ << url;
            co_return launchWorks_;
        };
        hooks.replayTour = [this] { ++tours_; };
        hooks.buildPage = [this](const QString& page, Router&) -> QWidget* {
            pages_ << page;
            return new PlaceholderPage(page);
        };
        settings_ = new SettingsScreen(*container_, *router_, hooks);
        host_->setPage(settings_);
        host_->resize(size);
        host_->show();
        // The name appears after the document has arrived from the cloud, so it marks the page as
        // ready. A test that changes the stored name must not call openSettings afterwards without
        // adapting this.
        EXPECT_TRUE(spinUntil([this] { return profileName() == QStringLiteral("Amina Juma"); }, 10000));
        return *settings_;
    }
    // Gives the first widget of that name and type that would show inside the host, or null.
    // Callers that dereference the result directly count on the widget being there already.
    template <typename T = QWidget> T* visible(const QString& name)
    {
        // Not one of an overlay that is closing: its buttons no longer answer.
        for (T* w : host_->findChildren<T*>(name)) {
            const OverlayEntry* entry = OverlayEntry::of(w);
            if (w->isVisibleTo(host_.get()) && !(entry && entry->isClosing()))
                return w;
        }
        return nullptr;
    }
    // Waits up to five seconds for the widget, so a tap can directly follow the step that opens a
    // sheet or dialog. The ASSERT leaves just this helper: the calling test goes on after a
    // failure.
    void tap(const QString& name)
    {
        QWidget* w = nullptr;
        ASSERT_TRUE(spinUntil([&] { return (w = visible(name)) != nullptr; }, 5000)) << name.toStdString();
        QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(w->width() / 2, w->height() / 2));
    }
    // An empty result means that the card is not there yet, which lets openSettings poll this
    // safely while the page is being built.
    QString profileName()
    {
        QWidget* header = visible(QStringLiteral("profileCardButton"));
        return header ? header->accessibleName() : QString();
    }
    // Matches part of the text of the toast on screen now. An earlier toast with the same words
    // would satisfy it at once, so tests that expect a repeat replace the toast first.
    bool toastSays(const QString& text)
    {
        return spinUntil([&] { return shownToastText().contains(text); }, 5000);
    }
    // The 450 ms of event loop lets opening animations and toasts move on before the grab. The
    // result of save() is not checked, so an unwritable directory does not fail a test.
    void snapshot(const QString& name)
    {
        spinUntil([] { return false; }, 450);
        QDir().mkpath(QStringLiteral(KIVORA_TEST_SCREENSHOTS_DIR));
        host_->grab().save(QStringLiteral(KIVORA_TEST_SCREENSHOTS_DIR "/") + name + QStringLiteral(".png"));
    }
    // Unlike openSettings this does not wait for data, so callers wait for the page's own loaded
    // state. Replacing the host destroys the page shown before, along with its sheets.
    void showPage(QWidget* page, QSize size = { 420, 800 })
    {
        host_ = std::make_unique<OverlayHost>();
        host_->setPage(page);
        host_->resize(size);
        host_->show();
    }
    // Signs the stand-in's client in as a phone account whose password comes from `pin`.
    QString signInPhoneAccount(const QString& pin)
    {
        // The client is already signed in as the fixture's own user and has to leave that account
        // first. The digits in the email match those testPassword takes from the spaced number.
        // The returned uid lets a test prove later that the account is still the same.
        waitForTask(cloud_->clients->auth().signOut());
        return cloud_->clients->signIn(QStringLiteral("p255712345678@phone.kivora.test"),
            testPassword(QStringLiteral("+255 712 345 678"), pin));
    }

    std::shared_ptr<MemoryPreferencesStore> prefs_;
    std::unique_ptr<BusinessCloud> cloud_;
    std::unique_ptr<AppDatabase> db_;
    std::shared_ptr<TestConnection> connection_ = std::make_shared<TestConnection>();
    std::unique_ptr<ProviderContainer> container_;
    std::unique_ptr<Router> router_;
    std::unique_ptr<OverlayHost> host_;
    // Not owned: the page belongs to host_ and dies with it. After showPage or makeContainer this
    // pointer must not be used until openSettings sets it again.
    SettingsScreen* settings_ = nullptr;
    QList<QUrl> launched_;
    bool launchWorks_ = true;
    int tours_ = 0;
    QStringList pages_;
};

// A pick has three effects to check: the toast in the newly chosen language, the service's current
// language, and the stored key. The open page must also retranslate itself without being reopened.
TEST_F(SettingsScreensTest, LanguageChangesAndEachPickSaysSoInTheChosenLanguage)
{
    openSettings();
    snapshot(QStringLiteral("settings_en_420"));
    tap(QStringLiteral("languageButton"));
    ASSERT_TRUE(spinUntil([this] { return visible(QStringLiteral("languagePickerSheet")) != nullptr; }, 5000));
    snapshot(QStringLiteral("language_sheet_en_420"));
    tap(QStringLiteral("languageSwahiliButton"));
    EXPECT_TRUE(toastSays(QStringLiteral("Lugha imebadilishwa kuwa Kiswahili")));
    EXPECT_EQ(LocalizationService::language(), AppLanguage::swahili);
    EXPECT_EQ(prefs_->getString(LocalizationService::languageKey), QStringLiteral("sw"));
    // The row's title is polled because the page redraws its texts in its own time after the
    // language has changed.
    ASSERT_TRUE(spinUntil([this] {
        auto* row = visible<SettingTile>(QStringLiteral("switchAccountButton"));
        return row && row->title() == QStringLiteral("Badili Akaunti");
    }, 5000));
    EXPECT_EQ(visible<SettingTile>(QStringLiteral("languageButton"))->subtitle(), QStringLiteral("Kiswahili"));
    snapshot(QStringLiteral("settings_sw_420"));

    // The same language again is stored again and still answered.
    prefs_->remove(LocalizationService::languageKey);
    // Puts a neutral text in place of the first answer. Without it the next check would pass on
    // the old toast even if the second pick said nothing.
    AppNotification::showVia(host_.get(), QStringLiteral("-"));
    tap(QStringLiteral("languageButton"));
    tap(QStringLiteral("languageSwahiliButton"));
    EXPECT_TRUE(toastSays(QStringLiteral("Lugha imebadilishwa kuwa Kiswahili")));
    EXPECT_EQ(prefs_->getString(LocalizationService::languageKey), QStringLiteral("sw"));

    tap(QStringLiteral("languageButton"));
    tap(QStringLiteral("languageEnglishButton"));
    EXPECT_TRUE(toastSays(QStringLiteral("Language changed to English")));
    // The busy flag has to be cleared after the last pick, or the language row would stay blocked.
    EXPECT_FALSE(settings_->isLanguageBusy());
}

// Runs on the wide layout and checks each control by its effect outside the page: the motion
// service, the hook counters, the launched addresses and the router.
TEST_F(SettingsScreensTest, MotionTourAndLinks)
{
    openSettings({ 1280, 800 });
    snapshot(QStringLiteral("settings_en_1280"));
    // Only the switch reacts, not the row around it.
    QWidget* row = visible(QStringLiteral("reducedMotionRow"));
    ASSERT_NE(row, nullptr);
    // x = 30 lies near the left end of the row, on its text rather than on the switch. The short
    // spin that follows gives a wrong reaction time to show before the flag is read.
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(30, row->height() / 2));
    spinUntil([] { return false; }, 100);
    EXPECT_FALSE(MotionService::reducedMotionEnabled());
    tap(QStringLiteral("reducedMotionSwitch"));
    EXPECT_TRUE(toastSays(QStringLiteral("Reduced motion enabled")));
    EXPECT_TRUE(MotionService::reducedMotionEnabled());
    EXPECT_EQ(prefs_->getBool(MotionService::reducedMotionKey), true);

    tap(QStringLiteral("tourReplayButton"));
    EXPECT_EQ(tours_, 1);

    tap(QStringLiteral("posHandheldButton"));
    tap(QStringLiteral("desktopAppButton"));
    // Both taps start coroutines, so the list is awaited. The two tiles then have to lead to the
    // same https address.
    ASSERT_TRUE(spinUntil([this] { return launched_.size() == 2; }, 3000));
    EXPECT_EQ(launched_[0], launched_[1]);
    EXPECT_EQ(launched_[0].scheme(), QStringLiteral("https"));

    launchWorks_ = false;
    tap(QStringLiteral("facebookLinkButton"));
    EXPECT_TRUE(toastSays(QStringLiteral("Could not open link right now.")));
    // The third entry proves that the launcher was really asked and that the message comes from
    // its refusal, not from an earlier check.
    EXPECT_EQ(launched_.size(), 3);
    // A plain http address is never handed to the launcher.
    AppNotification::showVia(host_.get(), QStringLiteral("-"));
    // Calls the page directly, as its tiles offer no plain http address. The neutral toast before
    // it makes the message new, and the count staying at 3 shows that the launcher was not
    // reached.
    waitForTask(settings_->openExternalLink(QUrl(QStringLiteral("http://kivora.example"))));
    EXPECT_TRUE(toastSays(QStringLiteral("Could not open link right now.")));
    EXPECT_EQ(launched_.size(), 3);

    // The legal page is put on top of the stack, so going back returns to settings. The size is
    // taken before the tap because the check is about growth by one, not about a fixed depth.
    const size_t before = router_->pages().size();
    tap(QStringLiteral("legalComplianceButton"));
    EXPECT_EQ(router_->pages().size(), before + 1);
}

// Opens the page twice: first with the fixture's permissions, then as a member. The export and
// audit rows must go, while deleting one's own account stays available.
TEST_F(SettingsScreensTest, OnlyTheOwnerSeesTheDataTools)
{
    openSettings();
    EXPECT_NE(visible(QStringLiteral("exportDataButton")), nullptr);
    EXPECT_NE(visible(QStringLiteral("auditLogButton")), nullptr);
    // The member holds an empty permission set but the widest data scope, which shows that scope
    // alone does not bring the tools back. openSettings is needed again because makeContainer
    // destroyed the page.
    makeContainer({ permissionServiceProvider.overrideWithValue(PermissionService::forMember({}, DataScope::all)) });
    openSettings();
    EXPECT_EQ(visible(QStringLiteral("exportDataButton")), nullptr);
    EXPECT_EQ(visible(QStringLiteral("auditLogButton")), nullptr);
    EXPECT_NE(visible(QStringLiteral("deleteAccountButton")), nullptr);
}

// Cancel must leave both the session and the route untouched. Confirm must do both: move to the
// phone entry with its switch flag, and sign out.
TEST_F(SettingsScreensTest, SwitchAccountAsksThenGoesToPhoneEntryInSwitchMode)
{
    openSettings();
    tap(QStringLiteral("switchAccountButton"));
    ASSERT_TRUE(spinUntil([this] { return visible(QStringLiteral("dialogCancelButton")) != nullptr; }, 5000));
    snapshot(QStringLiteral("sign_out_dialog_en_420"));
    tap(QStringLiteral("dialogCancelButton"));
    // Lets the cancelled flow finish first, since a sign-out started by mistake would otherwise go
    // unnoticed by the checks below.
    spinUntil([this] { return !settings_->isSwitching(); }, 3000);
    EXPECT_TRUE(cloud_->clients->auth().currentUser().has_value());
    EXPECT_EQ(router_->location(), QStringLiteral("/settings"));

    tap(QStringLiteral("switchAccountButton"));
    tap(QStringLiteral("dialogConfirmButton"));
    ASSERT_TRUE(spinUntil([this] { return router_->location() == QStringLiteral("/phone"); }, 10000));
    EXPECT_EQ(router_->state().extraEntry(QStringLiteral("switchAccount")), QVariant(true));
    // Sign-out has its own wait because it may finish after the route has changed.
    EXPECT_TRUE(spinUntil([this] { return !cloud_->clients->auth().currentUser().has_value(); }, 10000));
}

TEST_F(SettingsScreensTest, SwitchAccountSignsOutWhenTheRoleCacheCannotBeCleared)
{
    // The old plugin is destroyed first on purpose. A plain assignment would construct the new one
    // while the old one is still attached to the same messenger.
    cloud_->storage.reset();
    cloud_->storage = std::make_unique<plugins::SecureStoragePlugin>(
        cloud_->clients->messenger().handle(), std::make_unique<FailingSecretStore>());
    openSettings();
    tap(QStringLiteral("switchAccountButton"));
    tap(QStringLiteral("dialogConfirmButton"));
    // Each write and delete now answers with the "unavailable" error, yet the flow must reach the
    // phone entry and end the session. A storage failure must not keep the old user signed in.
    ASSERT_TRUE(spinUntil([this] { return router_->location() == QStringLiteral("/phone"); }, 10000));
    EXPECT_TRUE(spinUntil([this] { return !cloud_->clients->auth().currentUser().has_value(); }, 10000));
}

TEST_F(SettingsScreensTest, SwitchAccountTellsHowManyChangesAreStillUnsent)
{
    // Going offline before the page opens keeps the queued row from being sent, so the count is
    // still 1 when the dialog asks for it.
    connection_->kinds_ = { QStringLiteral("none") };
    // Inserts straight into the table, so one pending change exists without going through any
    // expense screen.
    waitForTask(db_->run([](Connection& c) {
        c.execute(QStringLiteral("INSERT INTO sync_queue (operation_id, entity_type, entity_id, operation, payload, "
                                 "status, created_at, updated_at, checksum, local_version) VALUES ('op-1', 'expense', 'x1', 'create', '{}', "
                                 "'pending', 1, 1, 'x', 1)"));
        return 0;
    }));
    openSettings();
    // The count provider reads the database asynchronously and valueOr(0) covers the time before
    // its first value. The tap must wait for 1, or the dialog could open without the warning.
    ASSERT_TRUE(spinUntil([this] { return container_->read(pendingSyncCountProvider).valueOr(0) == 1; }, 10000));
    tap(QStringLiteral("switchAccountButton"));
    ASSERT_TRUE(spinUntil([this] { return visible(QStringLiteral("dialogCancelButton")) != nullptr; }, 10000));
    bool warned = false;
    // Searches the visible labels by text rather than by object name. One change must use the
    // singular sentence.
    for (QLabel* l : host_->findChildren<QLabel*>()) {
        if (l->isVisibleTo(host_.get()) && l->text().contains(QStringLiteral("1 change has not reached the cloud yet.")))
            warned = true;
    }
    EXPECT_TRUE(warned);
    snapshot(QStringLiteral("sign_out_unsent_dialog_en_420"));
    tap(QStringLiteral("dialogCancelButton"));
}

// Walks one form through loading, a refused save, an accepted save and typing. The document is
// then read back to see what was changed and what was left alone.
TEST_F(SettingsScreensTest, AccountDetailsWriteTheFourKeysAndNothingOfTheIdentity)
{
    // Adds a key the form knows nothing about. It must still read "keep" at the end, which would
    // fail if the save replaced the document instead of merging into it.
    waitForTask(cloud_->doc(QStringLiteral("users/") + cloud_->uid).set({ { QStringLiteral("plan"), QStringLiteral("keep") } }, true));
    // Remembered before the save, because the email on the sign-in account must not follow the one
    // on the document.
    const QString identityEmail = cloud_->clients->auth().currentUser()->email;
    auto* screen = new AccountDetailsScreen(*container_, [] {});
    showPage(screen);
    ASSERT_TRUE(spinUntil([screen] { return screen->isLoaded(); }, 10000));
    EXPECT_EQ(visible<QLineEdit>(QStringLiteral("firstNameLineEdit"))->text(), QStringLiteral("Amina"));
    EXPECT_EQ(visible<QLabel>(QStringLiteral("phoneLabel"))->text(), QStringLiteral("+255712345678"));
    snapshot(QStringLiteral("account_details_en_420"));

    // A first name of spaces stops the save with its message.
    visible<QLineEdit>(QStringLiteral("firstNameLineEdit"))->setText(QStringLiteral("  "));
    tap(QStringLiteral("saveChangesButton"));
    EXPECT_EQ(visible<QLabel>(QStringLiteral("firstNameLineEditErrorLabel"))->text(), QStringLiteral("First name is required"));
    // A refused field stops before any write begins, so the screen must not be left in its saving
    // state.
    EXPECT_FALSE(screen->isSaving());

    visible<QLineEdit>(QStringLiteral("firstNameLineEdit"))->setText(QStringLiteral("Amina"));
    visible<QLineEdit>(QStringLiteral("lastNameLineEdit"))->setText(QStringLiteral("   "));
    // Only the letter case changes: it is stored on the document, never sent to the identity.
    visible<QLineEdit>(QStringLiteral("emailLineEdit"))->setText(QStringLiteral("Amina@Duka.co.tz"));
    tap(QStringLiteral("saveChangesButton"));
    EXPECT_TRUE(toastSays(QStringLiteral("Account details saved.")));
    // Reads from the cloud again instead of trusting the form. The blank last name entered above
    // must have emptied "lastName", and "name" must have lost "Juma" with it.
    const QVariantMap doc = waitForTask(cloud_->doc(QStringLiteral("users/") + cloud_->uid).get()).data();
    EXPECT_EQ(doc.value("firstName"), QStringLiteral("Amina"));
    EXPECT_EQ(doc.value("lastName"), QString());
    EXPECT_EQ(doc.value("name"), QStringLiteral("Amina"));
    EXPECT_EQ(doc.value("email"), QStringLiteral("Amina@Duka.co.tz"));
    EXPECT_EQ(doc.value("plan"), QStringLiteral("keep"));
    EXPECT_EQ(cloud_->clients->auth().currentUser()->email, identityEmail);

    // Typing capitalises each word and keeps the cursor.
    auto* last = visible<QLineEdit>(QStringLiteral("lastNameLineEdit"));
    last->clear();
    last->setFocus();
    // keyClicks sends one key at a time, so capitalising runs after each letter. If it moved the
    // cursor, later letters would land in the wrong place. "Van Der" has 7 characters, so the
    // cursor ends behind the last one.
    QTest::keyClicks(last, QStringLiteral("van der"));
    EXPECT_EQ(last->text(), QStringLiteral("Van Der"));
    EXPECT_EQ(last->cursorPosition(), 7);
}

// If saving were possible after a failed load, the unfilled fields would overwrite the stored name
// and email, since a save writes all four keys.
TEST_F(SettingsScreensTest, AFailedLoadLeavesSaveDisabled)
{
    // The server must stop before the screen is created, so that its first read already fails.
    cloud_->server->stop();
    auto* screen = new AccountDetailsScreen(*container_, [] {});
    showPage(screen);
    // Waits for loading to end rather than for isLoaded, which stays false here. The limit is
    // generous because an unreachable server can take a while to be reported.
    ASSERT_TRUE(spinUntil([screen] { return !screen->isLoading(); }, 30000));
    EXPECT_TRUE(toastSays(QStringLiteral("Could not load your details.")));
    EXPECT_FALSE(visible<QPushButton>(QStringLiteral("saveChangesButton"))->isEnabled());
    EXPECT_FALSE(screen->isLoaded());
}

// The rule has to hold for typed keys and for text inserted as a whole, as the two reach the field
// in different ways.
TEST_F(SettingsScreensTest, PinFieldsTakeFourAsciiDigitsOnly)
{
    auto service = std::make_shared<PinChangeService>(&cloud_->clients->auth(), testPassword);
    auto* sheet = new ChangePinSheet(service, QStringLiteral("+255712345678"));
    showPage(sheet);
    auto* current = visible<QLineEdit>(QStringLiteral("currentPinLineEdit"));
    current->setFocus();
    // The "a" is dropped, 1 to 4 fill the field, and 5 and 6 no longer fit.
    QTest::keyClicks(current, QStringLiteral("1a23456"));
    EXPECT_EQ(current->text(), QStringLiteral("1234"));
    current->clear();
    // Pasted or composed text passes the same check: other scripts' digits are refused.
    current->insert(QStringLiteral("12"));
    // This character is a digit in Unicode terms, so a check built on QChar::isDigit would let it
    // in. The field must keep "12" and go on accepting ASCII digits afterwards.
    current->insert(QString::fromUtf8("٣"));
    EXPECT_EQ(current->text(), QStringLiteral("12"));
    QTest::keyClicks(current, QStringLiteral("345"));
    EXPECT_EQ(current->text(), QStringLiteral("1234"));
    EXPECT_EQ(current->echoMode(), QLineEdit::Password);
}

// Runs the whole change: a wrong current PIN, the right one, then sign-in with the old and the new
// PIN. The uid is compared along the way, as the account must stay the same.
TEST_F(SettingsScreensTest, PinChangeOnTheStandInThenSignInTakesOnlyTheNewPin)
{
    const QString uid = signInPhoneAccount(QStringLiteral("1234"));
    // The service derives passwords with the same function signInPhoneAccount used. With another
    // one the correct PIN would be refused too.
    auto service = std::make_shared<PinChangeService>(&cloud_->clients->auth(), testPassword);
    host_ = std::make_unique<OverlayHost>();
    auto* page = new QWidget;
    host_->setPage(page);
    host_->resize(420, 800);
    host_->show();
    AppSheetOptions options;
    options.backgroundColor = Qt::white;
    // Opened as a real sheet over an empty page rather than shown as a page, because closing
    // itself after success is part of what is checked.
    OverlayEntry* entry = openAppSheet(page, [service] {
        return new ChangePinSheet(service, QStringLiteral("+255 712 345 678"));
    }, options);
    ASSERT_NE(entry, nullptr);
    // Clears before typing, since a field that already holds four digits takes no more and the old
    // PIN would remain.
    auto type = [this](const char* field, const char* text) {
        auto* e = visible<QLineEdit>(QLatin1String(field));
        e->clear();
        QTest::keyClicks(e, QLatin1String(text));
    };
    auto* sheet = host_->findChild<ChangePinSheet*>();
    ASSERT_NE(sheet, nullptr);

    // A wrong current PIN is refused by the identity service and changes nothing.
    type("currentPinLineEdit", "0000");
    type("newPinLineEdit", "5678");
    type("confirmPinLineEdit", "5678");
    // Calls submit() directly and waits for it, so the error text is final when it is read. After
    // the refusal the sheet stays open for another try.
    waitForTask(sheet->submit());
    EXPECT_EQ(sheet->errorText(), QStringLiteral("Current PIN is incorrect."));
    snapshot(QStringLiteral("change_pin_sheet_error_en_420"));

    // Only the current PIN is typed again: the other two fields must have kept 5678 through the
    // failed attempt for the next submit to pass.
    type("currentPinLineEdit", "1234");
    waitForTask(sheet->submit());
    EXPECT_TRUE(toastSays(QStringLiteral("Login PIN updated.")));
    // Closing destroys the sheet, so the sheet pointer must not be used from here on.
    EXPECT_TRUE(spinUntil([this] { return host_->findChild<ChangePinSheet*>() == nullptr; }, 5000));
    EXPECT_EQ(cloud_->clients->auth().currentUser()->uid, uid);

    CloudAuth& auth = cloud_->clients->auth();
    waitForTask(auth.signOut());
    const QString email = QStringLiteral("p255712345678@phone.kivora.test");
    // Stays empty if the old PIN is still accepted, and that is what the check after the catch
    // would report.
    QString oldCode;
    try {
        waitForTask(auth.signInWithEmailAndPassword(email, testPassword(QStringLiteral("255712345678"), QStringLiteral("1234"))));
    } catch (const CloudException& e) {
        oldCode = e.code();
    }
    EXPECT_FALSE(oldCode.isEmpty());
    // This phone is written without plus sign and spaces, unlike the one given to the sheet. Both
    // give the same digits and so the same password.
    const CloudUser back = waitForTask(
        auth.signInWithEmailAndPassword(email, testPassword(QStringLiteral("255712345678"), QStringLiteral("5678"))));
    EXPECT_EQ(back.uid, uid);
}

// Needs no container, as the legal screen takes just its callbacks. It is opened once in English
// and again after a change to Swahili.
TEST_F(SettingsScreensTest, LegalTilesOpenOnTheirOwnAndTheSheetsHoldTheTexts)
{
    auto* screen = new LegalComplianceScreen([] {}, [](const QString&) {});
    showPage(screen);
    snapshot(QStringLiteral("legal_en_420"));
    QWidget* brela = visible(QStringLiteral("regulatorTile_BRELA"));
    QWidget* tra = visible(QStringLiteral("regulatorTile_TRA"));
    // The point (40, 20) lies near the tile's top left corner, on the part that stays in place
    // when the tile unfolds.
    QTest::mouseClick(brela, Qt::LeftButton, {}, QPoint(40, 20));
    QTest::mouseClick(tra, Qt::LeftButton, {}, QPoint(40, 20));
    auto texts = [this] {
        int open = 0;
        for (QLabel* l : host_->findChildren<QLabel*>(QStringLiteral("regulatorText")))
            open += l->isVisibleTo(host_.get()) ? 1 : 0;
        return open;
    };
    // Two visible texts mean that opening the second tile did not fold the first.
    EXPECT_EQ(texts(), 2);
    tap(QStringLiteral("termsButton"));
    ASSERT_TRUE(spinUntil([this] { return visible(QStringLiteral("legalTextSheet")) != nullptr; }, 5000));
    const QString body = visible<QLabel>(QStringLiteral("legalTextBodyLabel"))->text();
    EXPECT_TRUE(body.startsWith(QStringLiteral("By using Kivora, you agree to the following:\n\n1. Eligibility:")));
    EXPECT_TRUE(body.endsWith(QStringLiteral("Contact: ") + DeploymentLinks::supportEmail()));
    // Plain text keeps the line breaks of the long texts and shows characters such as < as they
    // are, instead of reading them as markup.
    EXPECT_EQ(visible<QLabel>(QStringLiteral("legalTextBodyLabel"))->textFormat(), Qt::PlainText);
    snapshot(QStringLiteral("legal_terms_sheet_en_420"));

    // The screen is built again after the change, so its texts come from the new language. The
    // list below fixes both the wording and the order of the section headings.
    waitForTask(LocalizationService::changeLanguage(AppLanguage::swahili));
    auto* sw = new LegalComplianceScreen([] {}, [](const QString&) {});
    showPage(sw, { 1280, 800 });
    QStringList heads;
    for (QLabel* l : host_->findChildren<QLabel*>(QStringLiteral("legalSectionHeader")))
        heads << l->text();
    EXPECT_EQ(heads, (QStringList { "MFUMO WA KISHERIA", "ULINZI WA DATA", "TAARIFA ZA VAT NA KODI", "HAKI ZAKO" }));
    snapshot(QStringLiteral("legal_sw_1280"));
    tap(QStringLiteral("privacyPolicyButton"));
    ASSERT_TRUE(spinUntil([this] { return visible(QStringLiteral("legalTextSheet")) != nullptr; }, 5000));
    EXPECT_TRUE(visible<QLabel>(QStringLiteral("legalTextBodyLabel"))->text().startsWith(
        QStringLiteral("Kivora (\"sisi\", \"yetu\") inakusanya")));
    snapshot(QStringLiteral("legal_privacy_sheet_sw_1280"));
}

// Each page, sheet and dialog of these screens as a picture, in both languages at both widths.
TEST_F(SettingsScreensTest, PicturesInBothLanguagesAtBothWidths)
{
    // Two languages at two widths give four passes. The pictures are for looking at: what can fail
    // here is a page, sheet or dialog that does not open or close.
    const QSize sizes[] = { { 1280, 800 }, { 420, 800 } };
    for (const AppLanguage language : { AppLanguage::english, AppLanguage::swahili }) {
        waitForTask(LocalizationService::changeLanguage(language));
        const QString lang = language == AppLanguage::swahili ? QStringLiteral("sw") : QStringLiteral("en");
        for (const QSize size : sizes) {
            // Gives for instance "_sw_420", which keeps the passes from overwriting each other's
            // files. SCOPED_TRACE adds it to failures, as the same lines run four times.
            const QString suffix = QStringLiteral("_%1_%2").arg(lang).arg(size.width());
            SCOPED_TRACE(suffix.toStdString());

            openSettings(size);
            snapshot(QStringLiteral("settings") + suffix);
            tap(QStringLiteral("languageButton"));
            QWidget* sheet = nullptr;
            ASSERT_TRUE(spinUntil([&] { return (sheet = visible(QStringLiteral("languagePickerSheet"))) != nullptr; }, 5000));
            snapshot(QStringLiteral("language_sheet") + suffix);
            // Closes the sheet without a pick, since a tap on a language would change it for the
            // rest of the pass.
            OverlayEntry::closeOf(sheet);
            // visible() skips overlays that are closing, so this is met as soon as closing begins
            // and the next tap cannot hit the old sheet.
            ASSERT_TRUE(spinUntil([this] { return visible(QStringLiteral("languagePickerSheet")) == nullptr; }, 5000));
            tap(QStringLiteral("switchAccountButton"));
            ASSERT_TRUE(spinUntil([this] { return visible(QStringLiteral("dialogCancelButton")) != nullptr; }, 5000));
            snapshot(QStringLiteral("sign_out_dialog") + suffix);
            // Cancelling is essential: confirming would sign the user out, and the account page
            // and later passes need the session.
            tap(QStringLiteral("dialogCancelButton"));
            ASSERT_TRUE(spinUntil([this] { return !settings_->isSwitching(); }, 5000));

            auto* details = new AccountDetailsScreen(*container_, [] {});
            showPage(details, size);
            ASSERT_TRUE(spinUntil([details] { return details->isLoaded(); }, 10000));
            snapshot(QStringLiteral("account_details") + suffix);
            auto service = std::make_shared<PinChangeService>(&cloud_->clients->auth(), testPassword);
            AppSheetOptions options;
            options.backgroundColor = Qt::white;
            // The sheet is just pictured and not submitted, so the account keeps its password
            // across the passes. The lambda holds the service by shared_ptr, which keeps it alive
            // for the sheet.
            ASSERT_NE(openAppSheet(details, [service] {
                return new ChangePinSheet(service, QStringLiteral("+255 712 345 678"));
            }, options), nullptr);
            ASSERT_TRUE(spinUntil([this] { return visible(QStringLiteral("changePinSheet")) != nullptr; }, 5000));
            snapshot(QStringLiteral("change_pin_sheet") + suffix);

            // Replacing the host also removes the PIN sheet left open above, so it needs no
            // closing of its own.
            showPage(new LegalComplianceScreen([] {}, [](const QString&) {}), size);
            snapshot(QStringLiteral("legal") + suffix);
            tap(QStringLiteral("termsButton"));
            ASSERT_TRUE(spinUntil([this] { return visible(QStringLiteral("legalTextSheet")) != nullptr; }, 5000));
            snapshot(QStringLiteral("legal_terms_sheet") + suffix);
        }
    }
}

} // namespace
} // namespace kivora::test
