// Pictures of every registration screen and step, in English and Swahili on a wide window and
// in English on a narrow one, written to screenshots/onboarding/ in the build folder. Places
// come from the stand-in's place endpoints; a picture of one colour fails.
#include "registration_screens_fixture.h"

#include "cloud_server.h"
#include "core/constants/app_assets.h"
#include "core/services/geo_lookup_service.h"
#include "core/services/lookup_service.h"
#include "features/onboarding/presentation/onboarding_images.h"
#include "shared/widgets/sign_in/onboarding_layout.h"

#include <QDir>
#include <QNetworkAccessManager>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <stdexcept>

namespace kivora::test {
namespace {

// `suffix` ends the file name of each picture, so two rows of one list must not share a suffix:
// the later picture would overwrite the earlier one.
struct Variant {
    const char* suffix;
    QSize size;
    bool swahili;
};

const QList<Variant> variants {
    { "en_wide", { 1280, 800 }, false },
    { "sw_wide", { 1280, 800 }, true },
    { "en_narrow", { 420, 800 }, false },
};

// Compares every seventh pixel, across and down, with the top-left corner and stops at the first
// that differs. An image of 420 by 800 pixels needs at most 60 * 115 = 6900 reads. A null image
// has no rows, so the answer is false; detail lying wholly between the sampled pixels is not
// noticed.
bool hasSeveralColours(const QImage& image)
{
    for (int y = 0; y < image.height(); y += 7) {
        for (int x = 0; x < image.width(); x += 7) {
            if (image.pixel(x, y) != image.pixel(0, 0))
                return true;
        }
    }
    return false;
}

class RegistrationScreenshots : public RegistrationScreensTest {
protected:
    void SetUp() override
    {
        RegistrationScreensTest::SetUp();
        AppAssets::setRoot(QStringLiteral(KIVORA_SOURCE_DIR) + "/assets");
        OnboardingImages::clearForTesting();
        // A failed ASSERT here leaves SetUp and skips the test body, but TearDown still runs, so
        // it has to cope with a `server` that was not created yet.
        ASSERT_TRUE(dir.isValid());
        cloud::CloudServerOptions options;
        options.dataDir = dir.path();
        server = std::make_unique<cloud::CloudServer>(options);
        ASSERT_TRUE(server->start());
        // Comes after start() because freshPlaces reads the server's base address when it is
        // called and keeps a copy.
        freshPlaces();
        // No cloud copy of the districts: the built-in table.
        LookupService::setDocumentReader([](QString) -> QCoro::Task<DocumentSnapshot> {
            // The co_return below is not reached, but it makes the lambda a coroutine, so the
            // exception ends up in the task and not in the call that creates it.
            throw std::runtime_error("offline");
            co_return DocumentSnapshot();
        });
    }
    // The place lookup with nothing remembered, in memory or in the preferences.
    void freshPlaces()
    {
        // A new store per call keeps places saved for one variant from answering the next, which
        // would leave no loading state to picture.
        prefs = std::make_shared<MemoryPreferencesStore>();
        PreferencesStore::setInstance(prefs);
        GeoLookupService::Environment env;
        env.network = &network;
        env.baseUrl = [base = server->baseUrl()] { return QUrl(base.toString() + "/v1"); };
        env.apiKey = [] { return QStringLiteral("screens-key"); };
        env.mayCarryCredentials = [](const QUrl& url) { return url.host() == "127.0.0.1"; };
        GeoLookupService::setEnvironment(env);
    }
    void TearDown() override
    {
        // The screens go first, while the place lookup, its network manager and the server still
        // exist.
        RegistrationScreensTest::TearDown();
        // The environment holds a plain pointer to `network`, a member of this fixture, so it must
        // be dropped before the fixture is destroyed.
        GeoLookupService::setEnvironment(std::nullopt);
        LookupService::setDocumentReader({});
        server.reset();
    }

    // `now` keeps the frame as it is (a list still loading).
    void snap(const QString& name, const Variant& v, bool now = false)
    {
        // Settling runs the event loop, which could deliver the awaited answer and replace the
        // loading state before the picture is taken.
        if (!now)
            settle();
        const QString folder = QStringLiteral(KIVORA_BUILD_DIR) + "/screenshots/onboarding";
        // QImage::save does not create folders, so without this the first picture of a new build
        // could not be written.
        QDir().mkpath(folder);
        const QImage image = host->grab().toImage();
        // EXPECT and not ASSERT: the one-colour picture is still saved, where it can be looked at,
        // and the remaining steps still run.
        EXPECT_TRUE(hasSeveralColours(image)) << name.toStdString();
        // The name "business" with the first variant gives business_en_wide.png.
        EXPECT_TRUE(image.save(folder + u'/' + name + u'_' + v.suffix + ".png"));
    }
    // Scrolls the sheet so that `widget` shows.
    void reveal(const QString& name)
    {
        // Without a sheet or a widget of that name nothing scrolls and nothing fails; the picture
        // then shows the sheet as it stood. The 40 is the margin kept above and below the widget.
        auto* sheet = host->findChild<OnboardingSheet*>();
        QWidget* w = find(name);
        if (sheet && w)
            sheet->scrollArea()->ensureWidgetVisible(w, 0, 40);
    }
    // Waits for the stand-in's answer.
    void waitUntil(const std::function<bool()>& done)
    {
        // At most 2000 waits of 5 ms, about ten seconds, with the event loop running in each so
        // that replies can arrive. Running out of time is not reported here: the caller simply
        // goes on.
        for (int i = 0; i < 2000 && !done(); ++i) {
            QTest::qWait(5);
        }
    }
    void language(const Variant& v)
    {
        // The tests call this after start and before show, so the screen is built with its
        // language already chosen.
        notifier().selectLanguage(v.swahili ? AppLanguage::swahili : AppLanguage::english);
    }

    // Declared before `server` and so destroyed after it: the data folder outlives the server that
    // uses it.
    QTemporaryDir dir;
    std::unique_ptr<cloud::CloudServer> server;
    QNetworkAccessManager network;
};

TEST_F(RegistrationScreenshots, NewOwnerAndBusinessDetails)
{
    for (const Variant& v : variants) {
        freshPlaces();
        start(draftAt(OnboardingStep::newUserInfo));
        language(v);
        show<NewUserInfoScreen>(v.size);
        snap("new_user", v);
        click("newUserContinueButton");
        snap("new_user_refused", v);

        start(draftAt(OnboardingStep::businessDetails));
        language(v);
        auto& screen = show<BusinessDetailsScreen>(v.size);
        snap("business", v);
        click("businessNextButton");
        snap("business_refused", v);

        click("businessTypeSelectorButton");
        snap("business_type_sheet", v);
        type("businessTypeSearchLineEdit", v.swahili ? "duka" : "services");
        snap("business_type_search", v);
        host->topOverlay()->back();
        // Settling also carries out deferred deletes, so the closed sheet is gone before the next
        // step looks widgets up by name.
        settle();
        // Places are chosen on the state itself; the sheets are opened for their pictures and left
        // with back(), without picking a row.
        screen.location()->state().chooseCountry(QStringLiteral("TZ"));

        reveal("regionRowButton");
        click("regionRowButton");
        type("searchPickerLineEdit", "dar");
        snap("business_region_sheet", v);
        host->topOverlay()->back();
        settle();
        screen.location()->state().chooseRegion(QStringLiteral("Dar es Salaam"));
        click("districtRowButton");
        snap("business_district_sheet", v);
        host->topOverlay()->back();
        settle();
        screen.location()->state().chooseDistrict(QStringLiteral("Temeke"));
        reveal("districtRowButton");
        snap("business_location_tanzania", v);

        // Kenya while its regions load, listed, then a region's districts.
        BusinessLocationState& where = screen.location()->state();
        // The choice is not waited for here, so the regions are still loading at the next picture;
        // the status is polled after it.
        auto kenya = where.chooseCountry(QStringLiteral("KE"));
        reveal("districtRowButton");
        snap("business_location_loading", v, true);
        // Regions have to be listed before one is chosen, and likewise the districts below.
        waitUntil([&] { return where.regionStatus() == GeoStatus::ready; });
        auto nairobi = where.chooseRegion(QStringLiteral("Nairobi City"));
        waitUntil([&] { return where.districtStatus() == GeoStatus::ready; });
        where.chooseDistrict(QStringLiteral("Karen"));
        snap("business_location_kenya", v);

        // A country the lookup has no regions for: both names typed, with the hint.
        auto zambia = where.chooseCountry(QStringLiteral("ZM"));
        waitUntil([&] { return where.regionStatus() == GeoStatus::empty; });
        reveal("districtLineEdit");
        snap("business_location_typed", v);
        type("regionLineEdit", "Lusaka");
        reveal("districtLineEdit");
        snap("business_location_typed_region", v);
    }
}

TEST_F(RegistrationScreenshots, SecuritySetupSteps)
{
    for (const Variant& v : variants) {
        start(draftAt(OnboardingStep::pinSetup));
        language(v);
        show<SecuritySetupScreen>(v.size);
        snap("security_code", v);
        // The full code leads to the PIN step by itself; no button is clicked.
        type("otpCodeLineEdit", "123456");
        snap("security_pin", v);
        type("newPinLineEdit", "12");
        click("pinContinueButton");
        snap("security_pin_refused", v);
        // type() selects the old text first, so "1234" replaces "12" and does not become "121234".
        type("newPinLineEdit", "1234");
        // Moves the onboarding timers on by 80 without a real wait; the confirm step follows a
        // full PIN with no click.
        OnboardingTimer::advance(80);
        snap("security_confirm", v);
        type("confirmPinLineEdit", "1239");
        snap("security_confirm_mismatch", v);
    }
}

// The card and its shadow inside the window, messages that go once mended and the PIN step
// after going back, at the phone, laptop and desktop sizes in both languages.
TEST_F(RegistrationScreenshots, FrontDoorAtEverySize)
{
    const QList<Variant> sizes {
        { "en_420x800", { 420, 800 }, false }, { "sw_420x800", { 420, 800 }, true },
        { "en_1280x720", { 1280, 720 }, false }, { "sw_1280x720", { 1280, 720 }, true },
        { "en_1920x1080", { 1920, 1080 }, false }, { "sw_1920x1080", { 1920, 1080 }, true },
    };
    for (const Variant& v : sizes) {
        // The same lines run for six variants, so a failure needs the suffix to tell which one it
        // belongs to.
        SCOPED_TRACE(v.suffix);
        start(draftAt(OnboardingStep::newUserInfo));
        language(v);
        show<NewUserInfoScreen>(v.size);
        // Cleared directly, because type() with an empty text would select the old name but send
        // no key to remove it.
        find<QLineEdit>("lastNameLineEdit")->clear();
        type("emailLineEdit", "asha@duka.tz");
        click("newUserContinueButton");
        EXPECT_EQ(find<OnboardingField>("lastNameField")->error(),
            std::optional<QString>(v.swahili ? "Jina linahitajika." : "Name is required."));
        snap("front_new_user_last_name_refused", v);
        type("lastNameLineEdit", "Mushi");
        // The message goes while the name is typed, before the continue button is clicked again.
        EXPECT_EQ(find<OnboardingField>("lastNameField")->error(), std::nullopt);
        snap("front_new_user_mended", v);
        auto* sheet = host->findChild<OnboardingSheet*>();
        ASSERT_NE(sheet, nullptr);
        // Shared edges count as inside, so a sheet exactly as large as the window passes, while
        // one pixel beyond it fails.
        EXPECT_TRUE(QRect(QPoint(0, 0), v.size).contains(sheet->geometry()));

        start(draftAt(OnboardingStep::pinSetup));
        language(v);
        auto& screen = show<SecuritySetupScreen>(v.size);
        type("otpCodeLineEdit", "123456");
        type("newPinLineEdit", "1234");
        OnboardingTimer::advance(80);
        type("confirmPinLineEdit", "1239");
        snap("front_security_mismatch", v);
        screen.triggerBack();
        OnboardingTimer::advance(80);
        settle();
        // Going back must leave the PIN field empty, not filled with the 1234 typed earlier.
        EXPECT_EQ(find<QLineEdit>("newPinLineEdit")->text(), QString());
        snap("front_security_back_to_pin", v);
    }
}

TEST_F(RegistrationScreenshots, TeamMemberSetupSteps)
{
    for (const Variant& v : variants) {
        // The previous variant ended offline, so the connection is put back before this one
        // starts.
        connectivity->set(true);
        start();
        language(v);
        invite(*service, notifier(), cashierInvite());
        auto& screen = show<TeamMemberSetupScreen>(v.size);
        snap("team_card", v);
        click("startFreshButton");
        snap("team_warning_sheet", v);
        // click() toggles the box wherever a mouse press in the middle of the widget would land.
        find<QCheckBox>("acknowledgeCheckBox")->click();
        snap("team_warning_sheet_ticked", v);
        click("claimInvitationButton");
        click("continueAsMemberButton");
        snap("team_code", v);
        type("otpCodeLineEdit", "123456");
        type("newPinLineEdit", "1357");
        snap("team_pin_refused", v);
        // The PIN 1357 stays in its field; once the address is filled in, the continue button
        // leads to the confirm step.
        type("emailLineEdit", "juma@duka.tz");
        click("pinContinueButton");
        OnboardingTimer::advance(80);
        EXPECT_EQ(screen.step(), TeamSetupStep::confirm);
        snap("team_confirm", v);
        // Cut off only now, so that claiming the invitation and entering the code happen online.
        connectivity->set(false);
        type("confirmPinLineEdit", "1111");
        snap("team_confirm_offline", v);
    }
}

} // namespace
} // namespace kivora::test
