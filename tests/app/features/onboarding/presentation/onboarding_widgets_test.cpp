// The shared sign-in pieces driven as a person would: PIN boxes, the SMS code step on a manual
// clock, the country sheet by keyboard, the frame across the wide threshold and the UI trace.
#include "core/services/localization_service.h"
#include "features/onboarding/presentation/splash_screen.h"
#include "features/onboarding/presentation/widgets/country_picker_sheet.h"
#include "features/onboarding/presentation/widgets/onboarding_form_pieces.h"
#include "features/onboarding/presentation/widgets/otp_verify_body.h"
#include "shared/services/ui_trace.h"
#include "shared/theme/colour_contrast.h"
#include "shared/widgets/overlay/overlay_host.h"
#include "shared/widgets/sign_in/onboarding_controls.h"
#include "shared/widgets/sign_in/onboarding_layout.h"
#include "shared/widgets/sign_in/onboarding_timer.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QVBoxLayout>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace kivora;

namespace {

// Checks the sign-in widgets from the outside: tests send key and mouse events or resize a window,
// then read back text, focus, geometry and callback results. Work that finishes through the event
// loop needs processEvents() before its outcome is checked, and tests that read hasFocus()
// activate their window first. The code-step tests share a fixture that replaces real time with
// OnboardingTimer's manual clock and records what the body asks to send and verify. The country
// sheet tests start a coroutine, act on the open sheet, then pump events until the coroutine has
// stored its result.
class ManualClock : public ::testing::Test {
protected:
    // The switch is static, so it reaches beyond this fixture. TearDown puts the real clock back
    // even when a test stops at a failed ASSERT, so later tests in the same process don't inherit
    // a clock that stands still.
    void SetUp() override { OnboardingTimer::useManualClock(true); }
    void TearDown() override { OnboardingTimer::useManualClock(false); }
};

// Joins the non-empty label texts inside the named banner with '|', so a title and a message come
// back as "title|message" and one label comes back alone. A banner that is missing or not visible
// gives an empty string.
QString bannerText(QWidget* root, const char* name)
{
    auto* banner = root->findChild<QWidget*>(QString::fromLatin1(name));
    // isVisible() is also false while a parent is hidden, so the root must be shown before this
    // can find any text.
    if (!banner || !banner->isVisible())
        return {};
    QStringList texts;
    for (QLabel* l : banner->findChildren<QLabel*>())
        if (!l->text().isEmpty())
            texts << l->text();
    return texts.join(u'|');
}

} // namespace

TEST(PinDotsInputTest, CompletesOnceBeforeTheChangeAndKeepsOnlyAsciiDigits)
{
    PinDotsInput input(QStringLiteral("pin"), 4);
    input.resize(300, 70);
    input.show();
    // Both callbacks write to one list, so the comparison checks their order as well as their
    // values.
    QStringList events;
    input.onCompleted = [&] { events << QStringLiteral("completed"); };
    input.onChanged = [&](const QString& t) { events << t; };
    QTest::keyClicks(input.lineEdit(), QStringLiteral("12"));
    // The index counts from zero: after "12" the box that pops is the second one.
    EXPECT_EQ(input.poppingBox(), 1);
    // The x is dropped without a change event, so the list goes from "123" straight to the fourth
    // digit, where "completed" comes before "1234".
    QTest::keyClicks(input.lineEdit(), QStringLiteral("3x4"));
    EXPECT_EQ(events, (QStringList { "1", "12", "123", "completed", "1234" }));
    events.clear();
    // Going from four digits to three reports a change but no completion.
    QTest::keyClick(input.lineEdit(), Qt::Key_Backspace);
    EXPECT_EQ(events, QStringList { "123" });

    // A paste of several digits (with other scripts' digits and letters) pops only the last box.
    input.clear();
    // U+0663 counts as a digit in Unicode, so a plain isDigit() test would let it through. Only 9,
    // 8 and 7 remain, and the last filled box has index 2.
    input.lineEdit()->setText(QString::fromUtf8("9٣a8 7"));
    EXPECT_EQ(input.text(), QStringLiteral("987"));
    EXPECT_EQ(input.poppingBox(), 2);
    // Text that is too long is cut at the number of boxes and keeps its first digits.
    input.lineEdit()->setText(QStringLiteral("123456"));
    EXPECT_EQ(input.text(), QStringLiteral("1234"));
}

TEST(PinDotsInputTest, DisabledRowTakesNoFocus)
{
    QWidget window;
    auto* other = new QLineEdit(&window);
    auto* input = new PinDotsInput(QStringLiteral("pin"), 4, &window);
    input->setGeometry(0, 40, 300, 70);
    window.resize(320, 120);
    window.show();
    // Qt reports hasFocus() only for a widget in the active window, so without this the focus
    // checks would say nothing about the row.
    QApplication::setActiveWindow(&window);
    other->setFocus();
    input->setEnabled(false);
    QTest::mouseClick(input->lineEdit(), Qt::LeftButton);
    EXPECT_FALSE(input->lineEdit()->hasFocus());
    input->setEnabled(true);
    // The same row takes the focus once enabled, which shows that being disabled was what kept it
    // out before.
    input->focusInput();
    EXPECT_TRUE(input->lineEdit()->hasFocus());
}

TEST(PinDotsInputTest, TypingAlwaysLandsAndAFullRowStartsAgain)
{
    const struct {
        const char* what;
        const char* before;
        int cursor; // where a click left the cursor; -1 for the end
        bool selectAll;
        Qt::Key key;
        const char* after;
    } cases[] = {
        { "a digit on a full row starts a new entry", "1234", -1, false, Qt::Key_5, "5" },
        { "the same with the cursor clicked to the front", "1234", 0, false, Qt::Key_5, "5" },
        { "a cursor in the middle still types at the end", "12", 1, false, Qt::Key_3, "123" },
        { "a selected full row is typed over", "1234", -1, true, Qt::Key_7, "7" },
        { "a letter on a full row changes nothing", "1234", -1, false, Qt::Key_A, "1234" },
        { "backspace on a full row takes the last digit", "1234", 0, false, Qt::Key_Backspace, "123" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PinDotsInput input(QStringLiteral("pin"), 4);
        input.resize(300, 70);
        input.show();
        // The starting text is set before onCompleted is attached, so filling the row from code
        // can't add to the count below.
        input.setText(QString::fromLatin1(c.before));
        if (c.cursor >= 0)
            input.lineEdit()->setCursorPosition(c.cursor);
        if (c.selectAll)
            input.lineEdit()->selectAll();
        int completed = 0;
        input.onCompleted = [&] { ++completed; };
        QTest::keyClick(input.lineEdit(), c.key);
        EXPECT_EQ(input.text(), QString::fromLatin1(c.after));
        // No case may report completion. The typed results have at most three digits, and the
        // refused letter leaves "1234" full without announcing it a second time.
        EXPECT_EQ(completed, 0);
    }
}

TEST(PinDotsInputTest, FocusComesBackAfterTheRowWasBusy)
{
    QWidget window;
    auto* other = new QLineEdit(&window);
    auto* input = new PinDotsInput(QStringLiteral("pin"), 4, &window);
    input->setGeometry(0, 40, 300, 70);
    window.resize(320, 120);
    window.show();
    QApplication::setActiveWindow(&window);
    input->focusInput();
    ASSERT_TRUE(input->lineEdit()->hasFocus());
    // A check disables the row and takes its focus; the focus returns with the row.
    input->setEnabled(false);
    EXPECT_FALSE(input->lineEdit()->hasFocus());
    // Qt may pass the focus to another widget when the focused one is disabled, so the row has to
    // remember that it held the focus and take it back here.
    input->setEnabled(true);
    EXPECT_TRUE(input->lineEdit()->hasFocus());
    // Asked for while disabled: given once enabled.
    other->setFocus();
    input->setEnabled(false);
    input->focusInput();
    input->setEnabled(true);
    EXPECT_TRUE(input->lineEdit()->hasFocus());
    // Not taken back from a field the person went to meanwhile.
    input->setEnabled(false);
    // Setting the focus explicitly stands for the person's own choice, and that choice outranks
    // the row's claim to get its focus back.
    other->setFocus();
    input->setEnabled(true);
    EXPECT_TRUE(other->hasFocus());
}

TEST(OnboardingFieldTest, AShownMessageFollowsTheTextAndGoesOnceItIsValid)
{
    OnboardingField field(QStringLiteral("firstName"), QStringLiteral("First name"), QString());
    // The validator returns the message to show, or nullopt for valid text. It trims first, so a
    // text of spaces only counts as empty.
    field.setValidator([](const QString& t) -> std::optional<QString> {
        if (t.trimmed().isEmpty())
            return QStringLiteral("Name is required.");
        if (t.trimmed().size() < 2)
            return QStringLiteral("Name must be at least 2 characters.");
        return std::nullopt;
    });
    field.show();
    // No check while typing before the first one.
    field.lineEdit()->setText(QStringLiteral("A"));
    // "A" would fail the two-character rule, but validate() has not run yet, so no message may
    // show.
    EXPECT_EQ(field.error(), std::nullopt);
    field.lineEdit()->clear();
    EXPECT_EQ(field.validate(), std::optional<QString>(QStringLiteral("Name is required.")));
    QTest::keyClicks(field.lineEdit(), QStringLiteral("A"));
    EXPECT_EQ(field.error(), std::optional<QString>(QStringLiteral("Name must be at least 2 characters.")));
    QTest::keyClicks(field.lineEdit(), QStringLiteral("sha"));
    EXPECT_EQ(field.error(), std::nullopt);
    // Three deletions turn "Asha" back into "A", which the validator refuses. The message went
    // away once the text was valid, so the field is back to staying quiet until validate() runs
    // again.
    QTest::keyClick(field.lineEdit(), Qt::Key_Backspace);
    QTest::keyClick(field.lineEdit(), Qt::Key_Backspace);
    QTest::keyClick(field.lineEdit(), Qt::Key_Backspace);
    EXPECT_EQ(field.error(), std::nullopt) << "a cleared message does not come back by typing";
}

// Stands in for the code step's backend. By default a send succeeds and a code is refused. The
// callbacks point back at the fixture, so a body must be destroyed before it; the tests hold
// theirs in local variables.
class OtpBodyTest : public ManualClock {
protected:
    int sends = 0;
    // Both answers are read when a callback runs, so a test can change them after the body has
    // been built.
    bool sendAnswer = true;
    bool verifyAnswer = false;
    QStringList verified;

    // Builds and shows a body with the phone, error and online state already in place before
    // events run, because the error and the online state decide whether a first code is sent.
    std::unique_ptr<OtpVerifyBody> make(std::optional<QString> error, bool online = true)
    {
        OtpVerifyBody::Callbacks callbacks;
        callbacks.onSend = [this]() -> QCoro::Task<bool> {
            ++sends;
            co_return sendAnswer;
        };
        callbacks.onVerify = [this](QString code) -> QCoro::Task<bool> {
            verified << code;
            co_return verifyAnswer;
        };
        auto body = std::make_unique<OtpVerifyBody>(callbacks);
        body->setPhone(QStringLiteral("+255712345678"));
        body->setErrorMessage(error);
        body->setOnline(online);
        body->resize(420, 500);
        body->show();
        // Two passes, because handling the first batch of events can queue more work.
        QApplication::processEvents();
        QApplication::processEvents();
        return body;
    }
};

TEST_F(OtpBodyTest, SendsAtFirstUnlessAnErrorShowsAndWaitsAfterAFailedSend)
{
    auto quiet = make(QStringLiteral("Phone verification expired."));
    EXPECT_EQ(sends, 0);
    EXPECT_EQ(quiet->secondsLeft(), 0);
    // With an error showing, nothing was sent and no wait is running, so the person can ask for a
    // code at once.
    EXPECT_TRUE(quiet->resendButton()->isEnabled());

    sendAnswer = false;
    auto body = make(std::nullopt);
    EXPECT_EQ(sends, 1);
    // The send failed, yet the full 180 seconds still start, so a failure doesn't open the way to
    // rapid retries.
    EXPECT_EQ(body->secondsLeft(), 180);
    EXPECT_FALSE(body->resendButton()->isEnabled());
    EXPECT_EQ(body->resendButton()->text(), QStringLiteral("Resend code in 3:00"));
    // 180 - 115 leaves 65 seconds, shown as 1:05 with the seconds padded to two digits. The next
    // 65 seconds bring the wait to exactly zero, where the button turns on.
    OnboardingTimer::advance(115'000);
    EXPECT_EQ(body->resendButton()->text(), QStringLiteral("Resend code in 1:05"));
    OnboardingTimer::advance(65'000);
    EXPECT_EQ(body->secondsLeft(), 0);
    EXPECT_TRUE(body->resendButton()->isEnabled());
    QTest::mouseClick(body->resendButton(), Qt::LeftButton);
    EXPECT_EQ(sends, 2);
    EXPECT_EQ(body->secondsLeft(), 180);
}

TEST_F(OtpBodyTest, RefusedCodeEmptiesTheBoxesUntilTheNextDigit)
{
    auto body = make(std::nullopt);
    // The sixth digit starts the check by itself; no button is pressed.
    QTest::keyClicks(body->codeInput()->lineEdit(), QStringLiteral("123456"));
    QApplication::processEvents();
    EXPECT_EQ(verified, QStringList { "123456" });
    EXPECT_TRUE(body->codeError());
    // Emptying the boxes changes their text too, but that must not count as typing, or the error
    // would vanish as soon as it appeared. The 7 typed below is what clears it.
    EXPECT_TRUE(body->codeInput()->text().isEmpty());
    EXPECT_TRUE(body->codeInput()->hasError());
    EXPECT_EQ(bannerText(body.get(), "errorBanner"), QStringLiteral("Incorrect code. Please try again."));
    QTest::keyClicks(body->codeInput()->lineEdit(), QStringLiteral("7"));
    EXPECT_FALSE(body->codeError());
    EXPECT_TRUE(bannerText(body.get(), "errorBanner").isEmpty());
}

TEST_F(OtpBodyTest, TheCodeBoxesHaveTheFocusAtFirstAndAfterARefusal)
{
    auto body = make(std::nullopt);
    QLineEdit* code = body->codeInput()->lineEdit();
    // focusWidget() on the body gives the child that would hold the focus, even in a window that
    // is not active, so this test needs no setActiveWindow().
    EXPECT_EQ(body->focusWidget(), code);
    // The screen is busy while the code is checked, which disables the boxes.
    body->setBusy(true);
    EXPECT_NE(body->focusWidget(), code);
    body->setBusy(false);
    QTest::keyClicks(code, QStringLiteral("123456"));
    // Events run while the boxes are disabled, so the refusal has to leave the focus to be
    // restored when busy ends.
    body->setBusy(true);
    QApplication::processEvents();
    body->setBusy(false);
    EXPECT_TRUE(body->codeError());
    EXPECT_EQ(body->focusWidget(), code);
    QTest::keyClicks(code, QStringLiteral("4"));
    EXPECT_EQ(body->codeInput()->text(), QStringLiteral("4"));
}

TEST_F(OtpBodyTest, OfflineSendsNothingAndKeepsResendOff)
{
    auto body = make(std::nullopt, false);
    EXPECT_EQ(sends, 0);
    // Unlike the error case, where resend is enabled at once, being offline keeps it off although
    // nothing was sent.
    EXPECT_FALSE(body->resendButton()->isEnabled());
    EXPECT_EQ(bannerText(body.get(), "offlineBanner"),
        QStringLiteral("No internet connection|Please connect to the internet and try again."));
    // The banner is already on screen, so changing the language has to replace its texts in place.
    body->setSwahili(true);
    EXPECT_EQ(bannerText(body.get(), "offlineBanner"),
        QStringLiteral("Hakuna mtandao|Tafadhali unganisha mtandao na ujaribu tena."));
}

TEST(CountryPickerSheetTest, SearchDownEnterPicks)
{
    OverlayHost host;
    host.setPage(new QWidget);
    host.resize(420, 800);
    host.show();
    QApplication::setActiveWindow(&host);
    std::optional<PhoneCountry> picked;
    bool done = false;
    // Everything is passed as a parameter, not captured. The lambda is a temporary that is gone
    // while the coroutine still waits for a pick, whereas parameters live in the coroutine's
    // frame. The references point to locals of the test, which outlive the wait.
    [](QWidget* h, std::optional<PhoneCountry>& out, bool& finished) -> QCoro::Task<> {
        out = co_await CountryPickerSheet::pickPhoneCountry(h, CountryPickerLogic::phoneCountries(), false);
        finished = true;
    }(host.page(), picked, done);
    QApplication::processEvents();
    QApplication::processEvents();
    auto* sheet = host.findChild<CountryPickerSheet*>();
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->searchField()->hasFocus());
    QTest::keyClicks(sheet->searchField(), QStringLiteral("+1"));
    EXPECT_EQ(sheet->model()->rowCount(), 2);
    // The first Down is sent to the search field and hands the focus to the list. The second goes
    // to the list itself, and Return picks the row it reached.
    QTest::keyClick(sheet->searchField(), Qt::Key_Down);
    EXPECT_TRUE(sheet->listView()->hasFocus());
    QTest::keyClick(sheet->listView(), Qt::Key_Down);
    QTest::keyClick(sheet->listView(), Qt::Key_Return);
    // The result may need several event passes to reach the coroutine. The limit of ten makes a
    // lost result fail at the ASSERT below instead of hanging the test.
    for (int i = 0; i < 10 && !done; ++i)
        QApplication::processEvents();
    ASSERT_TRUE(done);
    ASSERT_TRUE(picked.has_value());
    EXPECT_EQ(picked->name, QStringLiteral("Canada"));
}

TEST(CountryPickerSheetTest, DismissedGivesNothingAndBusinessMarksTheCurrent)
{
    OverlayHost host;
    host.setPage(new QWidget);
    host.resize(1280, 800);
    host.show();
    // Starts with a value, so an empty result at the end proves that the dismissed sheet's answer
    // was really written.
    std::optional<Country> picked { Country { "XX", "x" } };
    bool done = false;
    [](QWidget* h, std::optional<Country>& out, bool& finished) -> QCoro::Task<> {
        out = co_await CountryPickerSheet::pickBusinessCountry(h, QStringLiteral("KE"), true);
        finished = true;
    }(host.page(), picked, done);
    QApplication::processEvents();
    auto* sheet = host.findChild<CountryPickerSheet*>();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->searchField()->placeholderText(), QString::fromUtf8("Tafuta nchi…"));
    // -1 means that no row is marked; the ASSERT below stops the test before that could be used as
    // a row index.
    int current = -1;
    for (int r = 0; r < sheet->model()->rowCount(); ++r)
        if (sheet->model()->index(r).data(CountryListModel::currentRole).toBool())
            current = r;
    ASSERT_GE(current, 0);
    EXPECT_EQ(sheet->model()->index(current).data(CountryListModel::isoCodeRole).toString(), QStringLiteral("KE"));
    host.topOverlay()->back();
    for (int i = 0; i < 10 && !done; ++i)
        QApplication::processEvents();
    ASSERT_TRUE(done);
    EXPECT_FALSE(picked.has_value());
}

TEST(OnboardingPageTest, ContentMovesBetweenSheetAndCardAndSurvives)
{
    OnboardingPage page(QImage(200, 100, QImage::Format_RGB32));
    auto* field = new QLineEdit(page.contentWidget());
    page.column()->addWidget(field);
    page.resize(420, 800);
    page.show();
    field->setText(QStringLiteral("kept"));
    EXPECT_FALSE(page.sheet()->isWideLayout());
    // At a height of 800 the hero takes 46 percent, 368 pixels. The sheet starts at its lowest
    // extent, 0.58, so its top is at 800 - 464 = 336 and it overlaps the hero by 32 pixels.
    EXPECT_EQ(page.hero()->geometry(), QRect(0, 0, 420, 368));
    EXPECT_EQ(page.sheet()->panelRect().translated(page.sheet()->pos()).top(), 336);
    // Extents are clamped to the range 0.58 to 0.8, so 0.95 becomes 0.8 and 0.1 becomes 0.58.
    page.sheet()->setExtent(0.95);
    EXPECT_DOUBLE_EQ(page.sheet()->extent(), 0.8);
    page.sheet()->setExtent(0.1);
    EXPECT_DOUBLE_EQ(page.sheet()->extent(), 0.58);
    page.resize(1000, 800);
    EXPECT_TRUE(page.sheet()->isWideLayout());
    // panelRect() is relative to the sheet widget, so it is moved by the sheet's position to
    // compare it in page coordinates.
    const QRect card = page.sheet()->panelRect().translated(page.sheet()->pos());
    // The card is 420 wide and starts at x = 544, leaving 36 pixels on the right and at the
    // bottom. The hero below is 520 wide, so a gap of 24 separates the two.
    EXPECT_EQ(card, QRect(1000 - 36 - 420, 72, 420, 800 - 72 - 36));
    EXPECT_EQ(page.hero()->geometry(), QRect(0, 0, 1000 - 420 - 36 - 24, 800));
    // The same line edit is read after the switch, so the content must be moved between layouts,
    // not rebuilt.
    EXPECT_EQ(field->text(), QStringLiteral("kept"));
}

TEST(OnboardingPageTest, TheCardAndItsShadowFitInsideTheWindowAtEverySize)
{
    // The braces matter: with parentheses, C++ would read this line as the declaration of a
    // function.
    OnboardingPage page { QImage() };
    page.show();
    for (const QSize size : { QSize(420, 640), QSize(839, 700), QSize(840, 640), QSize(1280, 720),
             QSize(1920, 1080), QSize(2560, 1440) }) {
        SCOPED_TRACE(size.width());
        page.resize(size);
        QCoreApplication::processEvents();
        const QRect window(QPoint(0, 0), size);
        // The sheet widget holds the panel and the room its shadow is painted in.
        EXPECT_TRUE(window.contains(page.sheet()->geometry())) << page.sheet()->geometry().right();
        const QRect panel = page.sheet()->panelRect().translated(page.sheet()->pos());
        EXPECT_TRUE(window.contains(panel));
        if (page.sheet()->isWideLayout()) {
            // QRect::right() is the last pixel inside, on both rectangles, so the difference is
            // the true margin. At a width of 1000 it would be 999 - 963 = 36.
            EXPECT_GE(window.right() - panel.right(), 24);
            EXPECT_GE(window.bottom() - panel.bottom(), 24);
        }
    }
}

TEST(OnboardingPageTest, ABannerThatMakesTheContentScrollMovesNoRowSideways)
{
    OnboardingPage page { QImage() };
    auto* pin = new PinDotsInput(QStringLiteral("pin"), 4);
    auto* banner = new OnboardingErrorBanner(QStringLiteral("Incorrect PIN. Please try again."));
    // An explicit hide() keeps the banner hidden when the page is shown, so the first measurement
    // is taken without it.
    banner->hide();
    page.column()->addWidget(pin);
    page.column()->addWidget(banner);
    page.column()->addWidget(new QLabel(QStringLiteral("row")));
    page.resize(420, 640);
    page.show();
    QCoreApplication::processEvents();
    auto* bar = page.findChild<QWidget*>(QStringLiteral("onboardingSheetScrollBar"));
    ASSERT_NE(bar, nullptr);
    ASSERT_FALSE(bar->isVisible()) << "the content fits before the banner";
    // Position and size are stored in page coordinates, so a shift anywhere between the page and
    // the row shows up.
    const QRect before(pin->mapTo(&page, QPoint(0, 0)), pin->size());
    banner->show();
    for (int i = 0; i < 8; ++i)
        page.column()->addWidget(new QLabel(QStringLiteral("more")));
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    const QRect after(pin->mapTo(&page, QPoint(0, 0)), pin->size());
    EXPECT_TRUE(bar->isVisible()) << "the content scrolls now";
    // Only the left edge and the width are compared; rows may move vertically, but the scroll bar
    // must not take width from them.
    EXPECT_EQ(after.left(), before.left());
    EXPECT_EQ(after.width(), before.width());
}

TEST(SplashLookTest, TheSmallTextsAreReadableOnTheWholeBackdrop)
{
    const SplashScreen::Colours c = SplashScreen::colours();
    // Each text colour must reach the minimum against both backdrop colours, so changing either
    // one is covered.
    for (const QColor& backdrop : { c.backdropTop, c.backdropBottom }) {
        SCOPED_TRACE(backdrop.name().toStdString());
        EXPECT_GE(ColourContrast::ratio(c.tagline, backdrop), ColourContrast::minimumForText);
        EXPECT_GE(ColourContrast::ratio(c.version, backdrop), ColourContrast::minimumForText);
    }
}

TEST(UiTraceTest, NamesEveryVisibleWidgetButNeverText)
{
    QWidget root;
    root.setObjectName(QStringLiteral("root"));
    auto* secret = new QLineEdit(&root);
    secret->setObjectName(QStringLiteral("pinLineEdit"));
    // The text is a distinctive value to search for: the trace may give the field's object name
    // and class but not these digits.
    secret->setText(QStringLiteral("4321"));
    auto* hidden = new QLineEdit(&root);
    hidden->setObjectName(QStringLiteral("hiddenLineEdit"));
    // Hidden explicitly, so showing the root doesn't show it and its name must be missing from the
    // snapshot.
    hidden->hide();
    root.resize(200, 100);
    root.show();
    QApplication::setActiveWindow(&root);
    secret->setFocus();
    UiTrace trace(QString(), &root, nullptr);
    const QByteArray line = trace.snapshot();
    EXPECT_TRUE(line.contains("\"focus\":\"pinLineEdit\"")) << line.constData();
    EXPECT_TRUE(line.contains("\"class\":\"QLineEdit\""));
    EXPECT_FALSE(line.contains("hiddenLineEdit"));
    EXPECT_FALSE(line.contains("4321"));
}
