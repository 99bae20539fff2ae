// The four registration screens over the real onboarding notifier and a service the test
// answers: the forms' refusals and what they store, the set-up steps, back, the one-start rule
// and the failures the notifier reports.
#include "registration_screens_fixture.h"

#include "core/services/callable_function_exception.h"
#include "features/onboarding/presentation/screens/business_details_views.h"
#include "shared/widgets/sign_in/onboarding_controls.h"
#include "shared/widgets/toast/app_notification.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QUrlQuery>

#include <gtest/gtest.h>

namespace kivora::test {
namespace {

TEST_F(RegistrationScreensTest, NewOwnerDetailsRefuseThenStoreTrimmed)
{
    // The draft does hold an address, yet the field below starts empty; that makes the e-mail the
    // one reason for the first refusal.
    start(draftAt(OnboardingStep::newUserInfo));
    show<NewUserInfoScreen>();
    // The names come back; the e-mail is typed again.
    EXPECT_EQ(find<QLineEdit>("firstNameLineEdit")->text(), "Asha");
    EXPECT_EQ(find<QLineEdit>("emailLineEdit")->text(), "");
    click("newUserContinueButton");
    EXPECT_TRUE(texts().contains("Email is required."));
    EXPECT_TRUE(went.isEmpty());

    // Two fields are wrong in different ways and the e-mail is right, so both name messages must
    // appear after a single press.
    type("firstNameLineEdit", " A ");
    type("lastNameLineEdit", "Mu5hi");
    type("emailLineEdit", "asha@duka.tz");
    click("newUserContinueButton");
    EXPECT_TRUE(texts().contains("Name must be at least 2 characters."));
    EXPECT_TRUE(texts().contains("Name must not contain numbers."));
    // Still the draft's name: a refused form stores nothing, not even the fields that were valid.
    EXPECT_EQ(state().firstName, "Asha");
    EXPECT_TRUE(went.isEmpty());
    // Each message sits under its own field and goes once that field holds a valid name.
    EXPECT_EQ(find<OnboardingField>("lastNameField")->error(),
        std::optional<QString>("Name must not contain numbers."));
    // No press of Continue here. The corrected field drops its own message while typing, and the
    // first name keeps its message because " A " is still too short.
    type("lastNameLineEdit", "Mushi");
    EXPECT_FALSE(texts().contains("Name must not contain numbers."));
    EXPECT_TRUE(texts().contains("Name must be at least 2 characters."));
    EXPECT_EQ(find<OnboardingField>("lastNameField")->error(), std::nullopt);

    type("firstNameLineEdit", "  Amina ");
    type("lastNameLineEdit", "Mushi");
    type("emailLineEdit", " amina@duka.tz ");
    // The keyboard's done key in the e-mail field is Continue.
    QTest::keyClick(find<QLineEdit>("emailLineEdit"), Qt::Key_Return);
    settle();
    EXPECT_EQ(state().firstName, "Amina");
    EXPECT_EQ(state().email, "amina@duka.tz");
    EXPECT_EQ(state().currentStep, OnboardingStep::businessDetails);
    // Moving on also hands the state to the service as a draft.
    ASSERT_TRUE(service->savedDraft.has_value());
    // One entry for the whole test, so none of the refused attempts navigated.
    EXPECT_EQ(went, QStringList { "/business" });
}

TEST_F(RegistrationScreensTest, NewOwnerDetailsNumberRowAndBack)
{
    start(draftAt(OnboardingStep::newUserInfo));
    auto& screen = show<NewUserInfoScreen>();
    EXPECT_EQ(find<QLabel>("enteredNumberLabel")->text(), "+255712345678");
    // Back leads to phone entry, where the number shown in the row was given.
    screen.triggerBack();
    EXPECT_EQ(went, QStringList { "/phone" });

    OnboardingDraft blank = draftAt(OnboardingStep::newUserInfo);
    blank.phone = QStringLiteral("   ");
    // A second start replaces the container, so the blank number comes from the new draft and
    // nothing is left of the first flow. A number made of spaces counts as none, and the row is
    // then absent.
    start(blank);
    show<NewUserInfoScreen>();
    EXPECT_EQ(find<QWidget>("enteredNumberWidget"), nullptr);
}

TEST_F(RegistrationScreensTest, BusinessDetailsRefuseTogetherAndWriteNothing)
{
    start(draftAt(OnboardingStep::businessDetails));
    show<BusinessDetailsScreen>();
    EXPECT_EQ(find<QLabel>("greetingLabel")->text(), "Hellow Asha");
    // Nothing has been entered, so one press must bring out both messages and mark the selector
    // too.
    click("businessNextButton");
    EXPECT_TRUE(texts().contains("Business name is required."));
    EXPECT_TRUE(texts().contains("Please select a business type."));
    EXPECT_TRUE(find<TapSelector>("businessTypeSelectorButton")->hasError());
    // The type is still missing. The name's message changes from required to too short, since " A
    // " trims to one letter.
    type("businessNameLineEdit", " A ");
    click("businessNextButton");
    EXPECT_TRUE(texts().contains("Business name must be at least 2 characters."));
    // The draft for this step has no business name, so an empty one here means that neither
    // refused press wrote to the state.
    EXPECT_EQ(state().businessName, "");
    EXPECT_EQ(state().currentStep, OnboardingStep::businessDetails);
    EXPECT_TRUE(went.isEmpty());
}

TEST_F(RegistrationScreensTest, BusinessDetailsStoreWhatTheFormHolds)
{
    OnboardingDraft draft = draftAt(OnboardingStep::businessDetails);
    // Without a first name the greeting has to use its fallback.
    draft.firstName.clear();
    draft.businessName = QStringLiteral("Duka");
    // A type the table does not hold shows as "Other" and is kept as it is.
    draft.businessType = QStringLiteral("bakery");
    // A city without a region is the case where saving must leave the city alone; with a region,
    // the region's name would replace it.
    draft.city = QStringLiteral("Moshi");
    draft.businessCountry = QStringLiteral("TZ");
    start(draft);
    show<BusinessDetailsScreen>();
    EXPECT_EQ(find<QLabel>("greetingLabel")->text(), "Hellow there");
    EXPECT_EQ(find<TapSelector>("businessTypeSelectorButton")->value(), "Other");
    // Spaces count as no website, so the address is stored empty and hasWebsite is false below.
    type("websiteLineEdit", "   ");
    find<QCheckBox>("websiteInterestCheckBox")->click();
    click("businessNextButton");
    EXPECT_EQ(state().businessType, "bakery");
    EXPECT_EQ(state().websiteUrl, "");
    EXPECT_FALSE(state().hasWebsite);
    EXPECT_TRUE(state().websiteInterest);
    // No region: the owner's city stays.
    EXPECT_EQ(state().businessRegion, "");
    EXPECT_EQ(state().city, "Moshi");
    EXPECT_EQ(state().currentStep, OnboardingStep::pinSetup);
    // The ticked interest is also kept in the preferences, outside the onboarding state.
    EXPECT_EQ(prefs->getBool("pending_website_interest"), true);
    EXPECT_EQ(went, QStringList { "/security" });

    // Back again: unticking stores false, the offer's flag stays for the dashboard.
    went.clear();
    // The same container with a new screen: the tick seen next can only come from the stored
    // state.
    show<BusinessDetailsScreen>();
    EXPECT_TRUE(find<QCheckBox>("websiteInterestCheckBox")->isChecked());
    // A click on the sentence toggles the tick.
    auto* row = find<QCheckBox>("websiteInterestCheckBox")->parentWidget();
    // The point lies four pixels from the right edge at half height, on the sentence and away from
    // the box itself.
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(row->width() - 4, row->height() / 2));
    type("websiteLineEdit", "  https://duka.tz ");
    click("businessNextButton");
    EXPECT_FALSE(state().websiteInterest);
    EXPECT_EQ(state().websiteUrl, "https://duka.tz");
    EXPECT_TRUE(state().hasWebsite);
    EXPECT_EQ(prefs->getBool("pending_website_interest"), true);
}

TEST_F(RegistrationScreensTest, SecuritySetupRunsCodePinAndConfirmation)
{
    start(draftAt(OnboardingStep::pinSetup));
    auto& screen = show<SecuritySetupScreen>();
    EXPECT_EQ(screen.step(), SecurityStep::code);
    // Opening the screen requests the code without any press.
    EXPECT_EQ(service->sends, 1);
    // The sixth digit starts the verification; no button is involved.
    type("otpCodeLineEdit", "123456");
    EXPECT_EQ(screen.step(), SecurityStep::setPin);

    // Offline: the internet notice, the step stays.
    connectivity->set(false);
    // The fourth digit acts like Continue, so this alone runs into the missing connection.
    type("newPinLineEdit", "1234");
    EXPECT_EQ(toasts.size(), 1);
    EXPECT_EQ(screen.step(), SecurityStep::setPin);
    connectivity->set(true);
    // The four digits are already in the field and nothing more is typed, so going on takes the
    // button.
    click("pinContinueButton");
    EXPECT_EQ(screen.step(), SecurityStep::confirm);

    // One digit off: the mismatch banner, the four digits kept; deleting one clears it.
    type("confirmPinLineEdit", "1235");
    EXPECT_TRUE(texts().contains("PINs do not match. Please try again."));
    EXPECT_EQ(find<QLineEdit>("confirmPinLineEdit")->text(), "1235");
    QTest::keyClick(find<QLineEdit>("confirmPinLineEdit"), Qt::Key_Backspace);
    settle();
    EXPECT_FALSE(texts().contains("PINs do not match."));
    // Two digits: the same banner, not a length message.
    type("confirmPinLineEdit", "12");
    // Two digits do not start the comparison by themselves, so the button has to be pressed.
    click("saveAndContinueButton");
    EXPECT_TRUE(texts().contains("PINs do not match. Please try again."));
    // Neither mismatch reached the service.
    EXPECT_EQ(service->registrations, 0);

    // Back: the PIN step with both entries emptied, so the new PIN is typed straight in;
    // back again leaves.
    screen.triggerBack();
    EXPECT_EQ(screen.step(), SecurityStep::setPin);
    EXPECT_EQ(find<QLineEdit>("newPinLineEdit")->text(), "");
    EXPECT_EQ(find<QLineEdit>("confirmPinLineEdit"), nullptr);
    // The focus is moved by a timer, and under the manual clock it fires only when the time is
    // advanced.
    OnboardingTimer::advance(80);
    // Asks the host instead of the application, because a window that is not active has no
    // application focus but still remembers its focused child.
    EXPECT_EQ(host->focusWidget(), find<QLineEdit>("newPinLineEdit"));
    // Sent to the field directly, with two digits so that the step does not move on by itself.
    QTest::keyClicks(find<QLineEdit>("newPinLineEdit"), "98");
    EXPECT_EQ(find<QLineEdit>("newPinLineEdit")->text(), "98");
    screen.triggerBack();
    EXPECT_EQ(went, QStringList { "/business" });
}

TEST_F(RegistrationScreensTest, SecuritySetupRetriesAfterAnExpiredVerification)
{
    start(draftAt(OnboardingStep::pinSetup));
    auto& screen = show<SecuritySetupScreen>();
    type("otpCodeLineEdit", "123456");
    type("newPinLineEdit", "4321");
    // Lets the delayed work after the step change run before the confirmation is used.
    OnboardingTimer::advance(80);
    EXPECT_EQ(screen.step(), SecurityStep::confirm);

    // Queued for the next registration alone; the one after it finds the list empty and succeeds.
    service->registrationFailures << std::make_exception_ptr(CallableFunctionException(
        QStringLiteral("failed-precondition"), QStringLiteral("expired"), {}));
    type("confirmPinLineEdit", "4321");
    // The fourth digit started the registration, and the attempt is counted although it failed.
    EXPECT_EQ(service->registrations, 1);
    // The failure takes back the verification but keeps the confirm flag, so the step is the code
    // now and goes straight to the confirmation after the new code, without asking for the PIN
    // again.
    EXPECT_EQ(screen.step(), SecurityStep::code);
    EXPECT_TRUE(texts().contains("Phone verification expired. Please verify your number again."));
    // A message is showing: no code goes out by itself.
    EXPECT_EQ(service->sends, 1);
    click("resendCodeButton");
    type("otpCodeLineEdit", "123456");
    EXPECT_EQ(screen.step(), SecurityStep::confirm);
    EXPECT_EQ(find<QLineEdit>("confirmPinLineEdit")->text(), "4321");
    // The confirmation was not typed again, so no fourth digit starts the registration and the
    // button is needed.
    click("saveAndContinueButton");
    ASSERT_TRUE(service->registered.has_value());
    EXPECT_EQ(service->registered->pin, "4321");
    EXPECT_EQ(went, QStringList { "/success" });
}

TEST_F(RegistrationScreensTest, SecuritySetupIgnoresASecondStartWhileChecking)
{
    OnboardingDraft draft = draftAt(OnboardingStep::pinSetup);
    start(draft);
    // Set before the screen is built, so that it opens with both entries already in the state.
    notifier().setPin(QStringLiteral("2468"));
    notifier().setConfirmPin(QStringLiteral("2468"));
    auto& screen = show<SecuritySetupScreen>();
    type("otpCodeLineEdit", "123456");
    // A return after a failure shows both entries filled.
    EXPECT_EQ(find<QLineEdit>("newPinLineEdit")->text(), "2468");
    // Set just before the press, so the check made by Continue is the one that stays open.
    connectivity->hold = true;
    // Taken as a baseline, because earlier steps may have made checks of their own.
    const int before = connectivity->checks;
    click("pinContinueButton");
    // Comes while the first check is still waiting. It must be dropped before reaching the
    // connection, so the count rises by one and not by two.
    click("pinContinueButton");
    EXPECT_EQ(connectivity->checks, before + 1);
    // The held check now answers online, and the first press finishes what it began.
    connectivity->release();
    settle();
    EXPECT_EQ(screen.step(), SecurityStep::confirm);
}

TEST_F(RegistrationScreensTest, TeamCardAndStartFresh)
{
    start();
    // An invitation with no name, role or business: the card shows a dash for the business and
    // leaves out the other two labels.
    invite(*service, notifier(),
        { QStringLiteral("m1"), QString(), QString(), QString(), QStringLiteral("o1"),
            QStringLiteral("b1"), QString(), QString() });
    auto& screen = show<TeamMemberSetupScreen>();
    EXPECT_EQ(screen.step(), TeamSetupStep::card);
    EXPECT_EQ(find<QLabel>("invitationBusinessLabel")->text(), QStringLiteral("—"));
    EXPECT_EQ(find<QLabel>("invitationRoleLabel"), nullptr);
    EXPECT_EQ(find<QLabel>("invitationNameLabel"), nullptr);

    click("startFreshButton");
    EXPECT_TRUE(texts().contains("This number has a pending invitation to join a business."));
    auto* create = find<QAbstractButton>("createNewAccountButton");
    // Stops here if the button is not found, since the lines below use the pointer.
    ASSERT_NE(create, nullptr);
    EXPECT_FALSE(create->isEnabled());
    QLabel* sentence = nullptr;
    for (QLabel* l : host->findChildren<QLabel*>()) {
        // The sentence is found by its opening words rather than by an object name, so rewording
        // it needs a change here.
        if (l->text().startsWith("I understand"))
            sentence = l;
    }
    ASSERT_NE(sentence, nullptr);
    // The sentence toggles the tick both ways, and the button follows: enabled when ticked,
    // disabled again when not.
    QTest::mouseClick(sentence, Qt::LeftButton);
    EXPECT_TRUE(create->isEnabled());
    QTest::mouseClick(sentence, Qt::LeftButton);
    EXPECT_FALSE(create->isEnabled());
    // Choosing the invitation closes the question with the membership and the screen unchanged.
    click("claimInvitationButton");
    EXPECT_TRUE(state().isTeamMember);
    EXPECT_TRUE(went.isEmpty());

    // Dismissed: nothing changes either.
    click("startFreshButton");
    host->topOverlay()->back();
    settle();
    EXPECT_TRUE(state().isTeamMember);

    click("startFreshButton");
    find<QCheckBox>("acknowledgeCheckBox")->click();
    click("createNewAccountButton");
    // Confirming ends the membership and moves the flow to the new owner's details, which are then
    // opened.
    EXPECT_FALSE(state().isTeamMember);
    EXPECT_EQ(state().currentStep, OnboardingStep::newUserInfo);
    EXPECT_EQ(went, QStringList { "/new-user" });
}

TEST_F(RegistrationScreensTest, TeamMemberSetsEmailAndPin)
{
    start();
    invite(*service, notifier(), cashierInvite());
    auto& screen = show<TeamMemberSetupScreen>();
    EXPECT_EQ(find<QLabel>("invitationRoleLabel")->text(), "cashier");
    // The invitation names "Juma Ali"; the card shows just the first word.
    EXPECT_EQ(find<QLabel>("invitationNameLabel")->text(), "Juma");
    click("continueAsMemberButton");
    EXPECT_EQ(screen.step(), TeamSetupStep::code);
    // The code is requested on leaving the card, and once.
    EXPECT_EQ(service->sends, 1);
    type("otpCodeLineEdit", "123456");
    EXPECT_EQ(screen.step(), TeamSetupStep::pin);

    // The fourth digit with no e-mail: the e-mail banner, the step stays.
    type("newPinLineEdit", "1357");
    EXPECT_TRUE(texts().contains("Enter a valid email address."));
    EXPECT_EQ(screen.step(), TeamSetupStep::pin);

    // Back to the card and on again: straight to the PIN step, entries kept.
    type("emailLineEdit", " juma@duka.tz ");
    screen.triggerBack();
    EXPECT_EQ(screen.step(), TeamSetupStep::card);
    // The verification is kept across the way back, so the code step is skipped and the member
    // does not have to verify again.
    click("continueAsMemberButton");
    EXPECT_EQ(screen.step(), TeamSetupStep::pin);
    EXPECT_EQ(find<QLineEdit>("newPinLineEdit")->text(), "1357");
    click("pinContinueButton");
    EXPECT_EQ(screen.step(), TeamSetupStep::confirm);
    // Stored trimmed, and as typed: the invitation carried a different address.
    EXPECT_EQ(state().email, "juma@duka.tz");

    // Offline: only the notice, even with a different confirmation.
    connectivity->set(false);
    // The PIN is 1357, so this entry would be refused as a mismatch. The connection is checked
    // first, and therefore only the notice appears.
    type("confirmPinLineEdit", "1111");
    EXPECT_EQ(toasts.size(), 1);
    EXPECT_FALSE(texts().contains("PINs do not match."));
    connectivity->set(true);
    // Online again with the same four digits, so the press now gets as far as the comparison.
    click("saveAndContinueButton");
    EXPECT_TRUE(texts().contains("PINs do not match. Please try again."));
    // The matching fourth digit saves at once, without the button.
    type("confirmPinLineEdit", "1357");
    ASSERT_TRUE(service->memberSetup.has_value());
    EXPECT_EQ(service->memberSetup->email, "juma@duka.tz");
    EXPECT_EQ(service->memberSetup->pin, "1357");
    // The id comes from the invitation, not from anything typed on the screen.
    EXPECT_EQ(service->memberSetup->memberId, "m1");
    EXPECT_EQ(went, QStringList { "/success" });
}

TEST_F(RegistrationScreensTest, HelpOpensTheChatWithEachScreensMessage)
{
    std::optional<QUrl> opened;
    // Records the address instead of opening it and answers false, which leads to the notification
    // checked in the loop. It holds a reference to the local variable above, so it must be removed
    // before the test ends.
    HelpLink::setLauncherForTesting([&opened](QUrl url) -> QCoro::Task<bool> {
        opened = url;
        co_return false;
    });
    struct Case {
        // A function for each row, because the screen to show is a template argument and cannot be
        // stored as a value.
        std::function<void()> show;
        const char* message;
    };
    const QList<Case> cases {
        { [this] { show<NewUserInfoScreen>(); }, "I need help with registration." },
        { [this] { show<BusinessDetailsScreen>(); }, "I need help with my business details." },
        { [this] { show<SecuritySetupScreen>(); }, "I need help setting up my PIN." },
        { [this] { show<TeamMemberSetupScreen>(); }, "I need help with my team invitation." },
    };
    for (const Case& c : cases) {
        // A new container for each screen, all from the same draft, so no screen inherits what the
        // one before it changed.
        start(draftAt(OnboardingStep::pinSetup));
        c.show();
        // Emptied after showing and before the press, so an address from the previous row cannot
        // pass for this one.
        opened.reset();
        click("helpButton");
        ASSERT_TRUE(opened.has_value()) << c.message;
        // Fully decoded, because the message travels percent-encoded in the query and is compared
        // here as readable text.
        const QString text = QUrlQuery(*opened).queryItemValue("text", QUrl::FullyDecoded);
        EXPECT_TRUE(text.startsWith("Hello Kivora Help Desk, ")) << text.toStdString();
        EXPECT_TRUE(text.endsWith(QString::fromUtf8(c.message))) << text.toStdString();
        // Not opened: the screen says so.
        ASSERT_NE(AppNotification::current(), nullptr);
    }
    // The launcher is shared beyond this test, so it is taken out again here.
    HelpLink::setLauncherForTesting({});
}

} // namespace
} // namespace kivora::test
