/*
 * Checks the success burst, the animation spot, the rate dialog and Tab order inside overlays, and
 * saves pictures of the new elements. The burst tests never wait: they own the clock variable,
 * move it and call advance. Each fixture builds on the one before: the first sets fonts, motion
 * and assets, the next adds preferences, a counted review call and an overlay host, and the last
 * adds the theme and a picture helper. Dialog tests act on the widgets while the dialog's task is
 * pending and then await it.
 */
#include "core/data/memory_preferences_store.h"
#include "messenger.h"
#include "core/constants/app_assets.h"
#include "core/platform/links_client.h"
#include "core/services/app_rating_service.h"
#include "core/services/localization_service.h"
#include "core/services/motion_service.h"
#include "shared/theme/app_theme.h"
#include "shared/widgets/kit/kit_elements.h"
#include "shared/theme/app_fonts.h"
#include "shared/widgets/kit/emotional_lottie_spot.h"
#include "shared/widgets/kit/emotional_success_burst.h"
#include "shared/widgets/kit/lottie_spot.h"
#include "shared/widgets/kit/material_icons.h"
#include "shared/widgets/kit/pin_and_flag.h"
#include "shared/widgets/tour/page_tour.h"
#include "shared/widgets/overlay/overlay_host.h"
#include "shared/widgets/rate_app_dialog.h"

#include "../../core/services/wait_for_task.h"

#include <QApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace kivora {
namespace {

// Handling one event can post others, so a few rounds let short chains settle. The fixed count
// means it also ends when events keep coming.
void spin()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

// The ease-out curve worked out on its own: solve x(s) = v on the Bézier with control points
// (0, 0) and (0.58, 1), then give y(s).
double easeOutByBisection(double v)
{
    // The first control point is (0, 0), so its term drops out of both sums. Only the second
    // point, with x 0.58 and y 1, and the end point (1, 1) are left.
    const auto x = [](double s) { return 3 * (1 - s) * s * s * 0.58 + s * s * s; };
    const auto y = [](double s) { return 3 * (1 - s) * s * s + s * s * s; };
    // On 0 to 1 x only rises, so the wanted s always lies between lo and hi. Sixty halvings narrow
    // the gap to the limit of a double. For v = 0.5 this gives s of about 0.626 and a result of
    // about 0.685.
    double lo = 0, hi = 1;
    for (int i = 0; i < 60; ++i) {
        const double mid = (lo + hi) / 2;
        (x(mid) < v ? lo : hi) = mid;
    }
    return y((lo + hi) / 2);
}

// Alpha of the burst's painting at a point (the widget paints on a transparent box).
int alphaAt(QWidget& w, QPoint at)
{
    // The image starts out transparent and the window background is not among the render flags, so
    // any alpha found comes from what the widget paints.
    QImage image(w.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    w.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return qAlpha(image.pixel(at));
}

// The same picture that alphaAt samples, kept whole for tests that look at many pixels without
// rendering each time.
QImage rendered(QWidget& w)
{
    QImage image(w.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    w.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

class FeedbackTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { AppFonts::ensureLoaded(); }
    void SetUp() override
    {
        MotionService::resetForTesting();
        // The assets are read from the source tree, so the tests do not depend on the working
        // directory.
        AppAssets::setRoot(QStringLiteral(KIVORA_SOURCE_DIR "/assets"));
    }
    void TearDown() override { MotionService::resetForTesting(); }
};

// ---- The burst.

TEST_F(FeedbackTest, BurstFramesFollowTheCurveTheRingsAndTheSparkles)
{
    struct Case {
        // Raw progress in time, from 0 at the start to 1 at the end, before the easing is applied.
        double v;
    };
    for (const Case c : { Case { 0 }, Case { 0.25 }, Case { 0.5 }, Case { 0.8 }, Case { 1 } }) {
        SCOPED_TRACE(c.v);
        const double t = easeOutByBisection(c.v);
        const double f = 1 - t;
        // At v = 0.5, t is about 0.685. The outer ring should then measure 28 + 24 * 0.685, about
        // 44.4, with an opacity of 0.7 * 0.315, about 0.22.
        const EmotionalSuccessBurst::Frame frame = EmotionalSuccessBurst::frameAt(c.v);
        EXPECT_NEAR(frame.outerDiameter, 28 + 24 * t, 0.01);
        EXPECT_NEAR(frame.innerDiameter, 18 + 16 * t, 0.01);
        EXPECT_NEAR(frame.outerOpacity, 0.7 * f, 0.005);
        EXPECT_NEAR(frame.innerOpacity, 0.9 * f, 0.005);
        EXPECT_NEAR(frame.sparkleOpacity, f, 0.005);
        EXPECT_NEAR(frame.groupOpacity, f, 0.005);
        // The sparkles start at 0.6 of their offset and end at 1.1 of it, a little beyond. At v =
        // 0.5 the factor is about 0.94, which puts the first one some 22.6 above the centre.
        const double spread = 0.6 + 0.5 * t;
        EXPECT_NEAR(frame.sparkles[0].y(), -24 * spread, 0.02);
        EXPECT_NEAR(frame.sparkles[2].x(), 24 * spread, 0.02);
        EXPECT_NEAR(frame.sparkles[3].x(), -22 * spread, 0.02);
        EXPECT_NEAR(frame.sparkles[4].y(), -16 * spread, 0.02);
    }
    // The curve is the ease-out one, not a plain line: half the time is well past half the way.
    EXPECT_GT(EmotionalSuccessBurst::frameAt(0.5).outerDiameter, 28 + 24 * 0.65);
}

TEST_F(FeedbackTest, BurstPlaysOncePerTriggerChangeOnItsClock)
{
    qint64 now = 1000;
    EmotionalSuccessBurst burst(QColor(0xE5, 0xAC, 0x00), 7);
    // The clock reads the local variable by reference, so time stands still until the test moves
    // it.
    burst.setClock([&] { return now; });
    burst.show();
    const QPoint centre(EmotionalSuccessBurst::boxSize / 2, EmotionalSuccessBurst::boxSize / 2);
    // A ring of 28 has a radius of 14, so a point 13 from the centre falls on its border line.
    const QPoint onFirstOuterRing = centre + QPoint(13, 0);
    // Before any change: the full first frame (outer ring of 28 drawn at full strength).
    EXPECT_FALSE(burst.isPlaying());
    EXPECT_GT(alphaAt(burst, onFirstOuterRing), 40);

    burst.setTrigger(7);
    EXPECT_FALSE(burst.isPlaying()) << "an equal trigger plays nothing";

    burst.setTrigger(8);
    EXPECT_TRUE(burst.isPlaying());
    // 260 ms giving a progress of 0.5 means a full run of 520 ms.
    now += 260;
    burst.advance();
    EXPECT_NEAR(burst.progress(), 0.5, 1e-9);
    // Half-way the ring has moved outwards past its first place.
    now += 200;
    burst.advance();
    // 460 of the 520 ms have gone by, so the burst is still running when the next change arrives.
    EXPECT_TRUE(burst.isPlaying());
    // A change while playing starts from the first frame again.
    burst.setTrigger(9);
    // The restart shows at once, before the next advance.
    EXPECT_DOUBLE_EQ(burst.progress(), 0);
    // Exactly the full duration already counts as finished.
    now += EmotionalSuccessBurst::durationMs;
    burst.advance();
    EXPECT_FALSE(burst.isPlaying());
    EXPECT_DOUBLE_EQ(burst.progress(), 1);
    // Every pixel is looked at, since a leftover could be anywhere in the box.
    const QImage after = rendered(burst);
    bool anything = false;
    for (int y = 0; y < after.height(); ++y)
        for (int x = 0; x < after.width(); ++x)
            anything = anything || qAlpha(after.pixel(x, y)) != 0;
    EXPECT_FALSE(anything) << "after a burst nothing is left";

    // The same value again after the end is no change, so nothing is replayed.
    burst.setTrigger(9);
    EXPECT_FALSE(burst.isPlaying());
}

TEST_F(FeedbackTest, BurstUnderReducedMotionIsAStillRingAndSwitchesAtOnce)
{
    EmotionalSuccessBurst burst(QColor(0xE5, 0xAC, 0x00));
    burst.show();
    EXPECT_FALSE(burst.isStill());
    MotionService::reducedMotionNotifier().setValue(true);
    // No events are run between the change and this check, so the widget must react to the setting
    // directly.
    EXPECT_TRUE(burst.isStill());
    const QImage still = rendered(burst);
    const QPoint centre(EmotionalSuccessBurst::boxSize / 2, EmotionalSuccessBurst::boxSize / 2);
    // The 28 ring at 35 %: its border is there, faint; nothing out where the big ring would be.
    const int ring = qAlpha(still.pixel(centre + QPoint(13, 0)));
    // 35 % of 255 is about 89. The wide limits leave room for how the border is smoothed at this
    // pixel.
    EXPECT_GT(ring, 30);
    EXPECT_LT(ring, 140);
    // The outer ring grows to 52, a radius of 26, so a point 25 out would be painted if that ring
    // were drawn.
    EXPECT_EQ(qAlpha(still.pixel(centre + QPoint(25, 0))), 0);
    MotionService::reducedMotionNotifier().setValue(false);
    EXPECT_FALSE(burst.isStill());
}

TEST_F(FeedbackTest, BurstTakesNoPointerInput)
{
    EmotionalSuccessBurst burst(Qt::red);
    // Clicks pass through to whatever lies beneath, so a burst laid over a button does not block
    // it.
    EXPECT_TRUE(burst.testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_EQ(burst.focusPolicy(), Qt::NoFocus);
}

// ---- The animation spot.

TEST_F(FeedbackTest, SpotPlaysTheAssetAndUnderReducedMotionShowsTheHalfSizeAmberIcon)
{
    EmotionalLottieSpot spot(EmotionalLottieScene::dashboard, 64, true);
    spot.show();
    ASSERT_FALSE(spot.isStill());
    ASSERT_NE(spot.animation(), nullptr);
    EXPECT_TRUE(spot.animation()->isLoaded()) << "the asset ships under its name";
    EXPECT_TRUE(spot.animation()->isPlaying());

    MotionService::reducedMotionNotifier().setValue(true);
    spin();
    EXPECT_TRUE(spot.isStill());
    // The switch drops the animation, so a pointer taken from the spot earlier must not be used
    // after it.
    EXPECT_EQ(spot.animation(), nullptr) << "no animation is loaded";
    const QImage image = rendered(spot);
    // Grows to the smallest rectangle around all fully opaque pixels.
    QRect painted;
    QColor sample;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb px = image.pixel(x, y);
            // Smoothed edge pixels are partly transparent. Leaving them out keeps both the bounds
            // and the colour sample to the solid part of the icon.
            if (qAlpha(px) == 255) {
                painted |= QRect(x, y, 1, 1);
                sample = QColor::fromRgba(px);
            }
        }
    }
    ASSERT_FALSE(painted.isEmpty());
    // Half of 64 is 32, and centring leaves (64 - 32) / 2 = 16 on each side.
    EXPECT_TRUE(QRect(16, 16, 32, 32).contains(painted)) << "icon of 32 centred in 64";
    // A lone speck would also lie inside the rectangle, so the icon must have a real width as
    // well.
    EXPECT_GT(painted.width(), 16);
    EXPECT_EQ(sample.red(), 0xFF);
    EXPECT_NEAR(sample.green(), 0xC1, 8);
    EXPECT_LT(sample.blue(), 40);

    MotionService::reducedMotionNotifier().setValue(false);
    spin();
    EXPECT_FALSE(spot.isStill());
    // Turning motion back on must bring an animation back and start it, not just remove the icon.
    EXPECT_TRUE(spot.animation() && spot.animation()->isPlaying());
}

TEST_F(FeedbackTest, EveryScenesStillIconIsInTheIconFont)
{
    // The scenes are listed by hand, so a scene added to the enum has to be added here to be
    // covered.
    for (auto scene : { EmotionalLottieScene::greeting, EmotionalLottieScene::dashboard,
             EmotionalLottieScene::verified, EmotionalLottieScene::celebrate,
             EmotionalLottieScene::growth }) {
        EXPECT_TRUE(MaterialIcons::has(EmotionalLottieSpot::stillIconOf(scene)))
            << EmotionalLottieSpot::stillIconOf(scene).toStdString();
    }
}

// ---- The rate dialog.

class RateDialogTest : public FeedbackTest {
protected:
    void SetUp() override
    {
        // Must come first: the base set-up resets the motion service and would undo the reduced
        // motion switched on next.
        FeedbackTest::SetUp();
        MotionService::reducedMotionNotifier().setValue(true);
        PreferencesStore::setInstance(prefs_);
        AppRatingService::Environment env;
        // A fixed time keeps the stored prompt time the same in every run.
        env.clock = [] { return qint64(1'750'000'000'000'000); };
        env.reviewAvailable = []() -> QCoro::Task<bool> { co_return true; };
        // Counts the calls instead of opening a real review. It uses the fixture through this,
        // which is why TearDown clears the environment before the fixture goes.
        env.requestReview = [this]() -> QCoro::Task<void> {
            ++reviews_;
            co_return;
        };
        env.links = std::make_shared<LinksClient>(&messenger_);
        AppRatingService::setEnvironment(env);
        auto* page = new QWidget;
        auto* layout = new QVBoxLayout(page);
        pageButton_ = new QPushButton(QStringLiteral("page"), page);
        layout->addWidget(pageButton_);
        host_.setPage(page);
        host_.resize(420, 800);
        host_.show();
        // Qt reports a focus widget only for an active window, and the Tab tests read it after
        // each key.
        QApplication::setActiveWindow(&host_);
        spin();
    }
    void TearDown() override
    {
        AppRatingService::setEnvironment(std::nullopt);
        PreferencesStore::setInstance(nullptr);
        FeedbackTest::TearDown();
    }
    // Null while no rate dialog is in the host, so tests assert on it before use.
    RateAppDialog* dialog() const { return host_.findChild<RateAppDialog*>(); }
    bool open() const { return host_.topOverlay() != nullptr; }

    // Created with the fixture, so it is already there when SetUp installs it as the shared store.
    std::shared_ptr<MemoryPreferencesStore> prefs_ = std::make_shared<MemoryPreferencesStore>();
    engine::Messenger messenger_;
    OverlayHost host_;
    QPushButton* pageButton_ = nullptr;
    int reviews_ = 0;
};

TEST_F(RateDialogTest, OpeningCountsThePromptAndTheBarrierIsMaybeLater)
{
    bool done = false;
    // The lambda is kept in a variable, because a coroutine lambda reads its captures from the
    // closure, which must live until the task has ended.
    auto run = [&]() -> QCoro::Task<> {
        co_await RateAppDialog::show(pageButton_);
        done = true;
    };
    auto task = run();
    spin();
    ASSERT_NE(dialog(), nullptr);
    // The prompt is counted when the dialog opens, before there is any answer, so a dismissed
    // dialog counts too.
    EXPECT_EQ(prefs_->getInt(QStringLiteral("rating_prompt_count")), 1);
    EXPECT_TRUE(prefs_->getInt(QStringLiteral("rating_last_prompted_at")).has_value());
    EXPECT_FALSE(done);

    // A tap on the barrier, away from the card.
    QTest::mouseClick(host_.topOverlay(), Qt::LeftButton, {}, QPoint(10, 10));
    test::waitForTask(std::move(task));
    EXPECT_TRUE(done);
    EXPECT_EQ(reviews_, 0);
    // Dismissing leaves the rated flag unset, so it does not pass for a rating.
    EXPECT_FALSE(prefs_->getBool(QStringLiteral("rating_has_rated")).value_or(false));
}

TEST_F(RateDialogTest, HoverPreviewsTheMoodButTheButtonFollowsTheChoice)
{
    RateAppDialog d;
    // The stars' signals are emitted directly, so the test needs no pointer positions and no
    // visible dialog.
    emit d.star(2)->chosen(2);
    emit d.star(5)->hovered(5);
    // Two stars are chosen and five hovered: the label and the filled stars preview five, while
    // the button text stays with the chosen two.
    EXPECT_EQ(d.findChild<QLabel*>(QStringLiteral("rateMoodLabel"))->text(), "I love it!");
    EXPECT_TRUE(d.star(5)->isFilled());
    EXPECT_EQ(d.mainButton()->text(), "Tell us what to improve");
    emit d.star(5)->left(5);
    // After the pointer leaves, the display falls back to the choice of two, so the third star is
    // empty again.
    EXPECT_FALSE(d.star(3)->isFilled());
    EXPECT_EQ(d.findChild<QLabel*>(QStringLiteral("rateMoodLabel"))->text(), "Could be better");
}

TEST_F(RateDialogTest, ThreeStarsThankWithoutTheStoreFourStarsCloseAndReview)
{
    struct Case {
        int stars;
        bool review;
    };
    for (const Case c : { Case { 3, false }, Case { 4, true } }) {
        SCOPED_TRACE(c.stars);
        // A new store for each round keeps the prompt count at 1 and the rated flag unset at the
        // start.
        prefs_ = std::make_shared<MemoryPreferencesStore>();
        PreferencesStore::setInstance(prefs_);
        reviews_ = 0;
        auto task = RateAppDialog::show(pageButton_);
        spin();
        RateAppDialog* d = dialog();
        ASSERT_NE(d, nullptr);
        // No star is chosen yet, so there is nothing to send.
        EXPECT_FALSE(d->mainButton()->isEnabled());
        QTest::mouseClick(d->star(c.stars), Qt::LeftButton);
        ASSERT_TRUE(d->mainButton()->isEnabled());
        QTest::mouseClick(d->mainButton(), Qt::LeftButton);
        spin();
        // With three stars the dialog stays open on its thank-you view until OK is clicked. With
        // four it closes by itself, so there is no further button to press.
        if (!c.review) {
            EXPECT_TRUE(open()) << "the thank-you view stays";
            EXPECT_TRUE(d->thankYouView()->isVisible());
            EXPECT_FALSE(d->ratingView()->isVisible());
            QTest::mouseClick(d->okButton(), Qt::LeftButton);
        }
        test::waitForTask(std::move(task));
        spin();
        EXPECT_FALSE(open());
        EXPECT_EQ(reviews_, c.review ? 1 : 0);
        // The rated flag goes with the store review: it is set for four stars and left unset for
        // three.
        EXPECT_EQ(prefs_->getBool(QStringLiteral("rating_has_rated")).value_or(false), c.review);
        EXPECT_EQ(prefs_->getInt(QStringLiteral("rating_prompt_count")), 1);
    }
}

TEST_F(RateDialogTest, TabWalksTheDialogInReadingOrderAndEveryControlHasAName)
{
    auto task = RateAppDialog::show(pageButton_);
    spin();
    RateAppDialog* d = dialog();
    ASSERT_NE(d, nullptr);
    d->star(5)->setFocus();
    // Choosing a star enables the main button. While disabled it would be skipped by Tab and
    // missing from the walk.
    QTest::mouseClick(d->star(5), Qt::LeftButton);
    d->star(1)->setFocus();
    QStringList walk { QApplication::focusWidget()->objectName() };
    // Five stars and two buttons make seven stops, so the seventh Tab comes back to the first
    // star.
    for (int i = 0; i < 7; ++i) {
        // The key goes to whichever widget has the focus now, since each Tab moves it.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        walk << QApplication::focusWidget()->objectName();
    }
    EXPECT_EQ(walk,
        QStringList({ "rateStar1Button", "rateStar2Button", "rateStar3Button", "rateStar4Button",
            "rateStar5Button", "rateMainButton", "rateLaterButton", "rateStar1Button" }));
    for (QWidget* w : d->findChildren<QWidget*>()) {
        if (w->isVisible() && w->focusPolicy() != Qt::NoFocus) {
            const auto* b = qobject_cast<QPushButton*>(w);
            // A control passes if it has an accessible name or is a button with visible text,
            // which a screen reader can read out.
            EXPECT_FALSE(w->accessibleName().isEmpty() && (!b || b->text().isEmpty()))
                << w->objectName().toStdString();
        }
    }
    // The keyboard chooses a star too.
    d->star(3)->setFocus();
    QTest::keyClick(d->star(3), Qt::Key_Space);
    EXPECT_EQ(d->logic().chosen(), 3);
    // Escape closes the dialog, so the task can be awaited and is not left pending.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    test::waitForTask(std::move(task));
}


// ---- Tab inside the top overlay: the PIN row and the tour.

TEST_F(RateDialogTest, TabWalksThePinRowInOrderInsideItsOverlay)
{
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("pinRow"));
    auto* layout = new QHBoxLayout(row);
    QList<PinDigitBox*> boxes;
    for (int i = 0; i < 4; ++i) {
        auto* box = new PinDigitBox(row);
        // The line edit inside the box takes the focus, so that is the widget that needs the name.
        box->lineEdit()->setObjectName(QStringLiteral("pin%1LineEdit").arg(i));
        boxes << box;
        layout->addWidget(box);
    }
    OverlayEntry* entry = host_.open(OverlayKind::dialog, row);
    spin();
    boxes[0]->lineEdit()->setFocus();
    QStringList walk { QApplication::focusWidget()->objectName() };
    // Four Tabs over four boxes end on the first one again, so the focus never gets out to the
    // page's button.
    for (int i = 0; i < 4; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        walk << QApplication::focusWidget()->objectName();
    }
    EXPECT_EQ(walk, QStringList({ "pin0LineEdit", "pin1LineEdit", "pin2LineEdit", "pin3LineEdit", "pin0LineEdit" }));
    for (PinDigitBox* box : boxes)
        EXPECT_FALSE(box->lineEdit()->accessibleName().isEmpty());
    entry->close();
}

TEST_F(RateDialogTest, TabWalksTheTourInReadingOrderAndStaysInIt)
{
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    auto* before = new QPushButton(QStringLiteral("before"), page);
    before->setObjectName(QStringLiteral("beforeButton"));
    auto* target = new QPushButton(QStringLiteral("target"), page);
    target->setObjectName(QStringLiteral("targetButton"));
    target->setFixedSize(120, 40);
    // Registers the widget under a name, by which a tour step finds it later.
    PageTour::setTarget(target, QStringLiteral("target"));
    auto* second = new QPushButton(QStringLiteral("second"), page);
    PageTour::setTarget(second, QStringLiteral("second"));
    column->addWidget(before);
    column->addStretch(1);
    column->addWidget(target, 0, Qt::AlignHCenter);
    column->addWidget(second, 0, Qt::AlignHCenter);
    column->addStretch(1);
    host_.setPage(page);
    // Deletes the replaced page now. Its button went with it, so pageButton_ must not be used from
    // here on.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The timing is one shared object handed out by reference, so a copy is kept to restore at the
    // end.
    const PageTour::Timing saved = PageTour::timing();
    PageTour::timing().retryMs = 0;
    PageTour::timing().firstStepDelayMs = 0;
    TourStep one;
    one.target = QStringLiteral("target");
    one.title = QStringLiteral("Sell");
    one.description = QStringLiteral("Start a sale here.");
    TourStep two = one;
    two.target = QStringLiteral("second");
    PageTour::replay(page, { one, two });
    // There is no current tour until the replay has started, and no hole until the first target is
    // found, so both are waited for.
    ASSERT_TRUE(QTest::qWaitFor([] { return PageTour::current() && PageTour::current()->hole(); }, 2000));
    // On the second step Back shows too.
    PageTour::current()->advance();
    ASSERT_TRUE(QTest::qWaitFor([] { return PageTour::current()->hole().has_value(); }, 2000));
    const QList<QWidget*> chain = PageTour::current()->focusChain();
    ASSERT_EQ(chain.size(), 3);
    // The focus starts on a page control behind the tour, so the first Tab must pull it into the
    // tour's own controls.
    before->setFocus();
    QList<QWidget*> walk;
    // Three controls and four Tabs: the walk has to return to the first one and never reach the
    // page.
    for (int i = 0; i < 4; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        walk << QApplication::focusWidget();
    }
    EXPECT_EQ(walk, (QList<QWidget*> { chain[0], chain[1], chain[2], chain[0] }))
        << "the page's other controls are not reached";
    EXPECT_FALSE(walk.contains(before));
    for (int i = 1; i < chain.size(); ++i) {
        // Global positions are compared because the controls need not share a parent.
        const QPoint a = chain[i - 1]->mapToGlobal(QPoint());
        const QPoint b = chain[i]->mapToGlobal(QPoint());
        // Each control must be lower than the one before it or, on the same row, not to its left.
        EXPECT_TRUE(a.y() < b.y() || (a.y() == b.y() && a.x() <= b.x())) << "reading order";
    }
    for (QWidget* w : chain) {
        const auto* b = qobject_cast<QPushButton*>(w);
        EXPECT_FALSE(w->accessibleName().isEmpty() && (!b || b->text().isEmpty()));
    }
    PageTour::remove();
    spin();
    PageTour::timing() = saved;
}

// ---- Pictures of the new elements: phone and desktop width, both languages, fixed frames.

bool hasSeveralColours(const QImage& image)
{
    // A null or tiny image counts as blank, and returning early keeps the first pixel read within
    // bounds.
    if (image.isNull() || image.width() < 2 || image.height() < 2)
        return false;
    // Every second pixel in both directions is compared with the corner one. That is enough to
    // tell a drawn page from a blank one, and the search stops at the first difference.
    const QRgb first = image.pixel(0, 0);
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2)
            if (image.pixel(x, y) != first)
                return true;
    return false;
}

class FeedbackGallery : public RateDialogTest {
protected:
    // This hides the base fixture's function of the same name and only this one is run, so it has
    // to call the base itself to get the fonts loaded.
    static void SetUpTestSuite()
    {
        FeedbackTest::SetUpTestSuite();
        AppTheme::applyToApplication(*qApp);
    }
    void TearDown() override
    {
        LocalizationService::resetForTesting();
        RateDialogTest::TearDown();
    }
    // A page holding `element` in a card on the dashboard's light background.
    static QWidget* pageWith(QWidget* element, const QString& caption)
    {
        auto* page = new QWidget;
        page->setObjectName(QStringLiteral("galleryPage"));
        // A plain widget does not paint its palette background by itself, so the colour set below
        // would not show without this.
        page->setAutoFillBackground(true);
        QPalette pal = page->palette();
        pal.setColor(QPalette::Window, QColor::fromRgba(AppColors::surface));
        page->setPalette(pal);
        auto* col = new QVBoxLayout(page);
        col->setContentsMargins(24, 24, 24, 24);
        col->addWidget(makeTextLabel(caption, 18, 700, QColor::fromRgba(AppColors::navy)));
        col->addWidget(element, 0, Qt::AlignHCenter);
        // The stretch takes up the spare height and keeps the caption and element at the top.
        col->addStretch(1);
        return page;
    }
    void save(const QString& name)
    {
        // The page replaced last goes by deleteLater, which a plain event spin does not run.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        spin();
        const QImage image = host_.grab().toImage();
        // Catches a page that came out as one flat colour, which would otherwise be saved as a
        // valid picture.
        EXPECT_TRUE(hasSeveralColours(image)) << name.toStdString() << " drew nothing";
        const QString dir = QStringLiteral(KIVORA_TEST_SCREENSHOTS_DIR);
        // Creates missing parent folders too and does no harm if the folder is already there.
        QDir().mkpath(dir);
        EXPECT_TRUE(image.save(dir + u'/' + name + QStringLiteral(".png"))) << name.toStdString();
    }
};

TEST_F(FeedbackGallery, BurstSpotAndRateDialog)
{
    AppTheme::applyToFrame(&host_);
    // Two sizes and two languages make four rounds of seven pictures, 28 in all. The suffix, such
    // as "_420_sw", keeps rounds from overwriting each other's files.
    for (const QSize size : { QSize(420, 800), QSize(1280, 800) }) {
        for (const AppLanguage language : { AppLanguage::english, AppLanguage::swahili }) {
            // Set before the pages are built, because the captions are translated at the moment
            // they are made.
            LocalizationService::languageNotifier().setValue(language);
            const QString suffix = QStringLiteral("_%1_%2").arg(size.width()).arg(
                language == AppLanguage::swahili ? QStringLiteral("sw") : QStringLiteral("en"));
            host_.resize(size);

            MotionService::reducedMotionNotifier().setValue(false);
            // The burst's clock refers to this variable, so the burst must not outlive the round.
            // It is replaced when the spot's page is set.
            qint64 now = 0;
            auto* burst = new EmotionalSuccessBurst(QColor(0xE5, 0xAC, 0x00));
            burst->setClock([&now] { return now; });
            host_.setPage(pageWith(burst, LocalizationService::tr("Sale saved", "Mauzo yamehifadhiwa")));
            burst->setTrigger(1);
            // 90 of 520 ms is about 17 % of the run, early enough for the rings and sparkles to be
            // clearly visible.
            now = 90;
            burst->advance();
            save(QStringLiteral("emotional_success_burst") + suffix);
            // The same burst turns into its still form in place, so both pictures come from one
            // page.
            MotionService::reducedMotionNotifier().setValue(true);
            save(QStringLiteral("emotional_success_burst_still") + suffix);

            // Motion must be on again before the spot is made, or there would be no animation to
            // take a frame from.
            MotionService::reducedMotionNotifier().setValue(false);
            auto* spot = new EmotionalLottieSpot(EmotionalLottieScene::dashboard, 160, true);
            host_.setPage(pageWith(spot, LocalizationService::tr("Good morning", "Habari za asubuhi")));
            spin();
            ASSERT_NE(spot->animation(), nullptr);
            // A fixed frame makes the picture independent of how long the animation has been
            // running.
            spot->animation()->showFrame(60);
            save(QStringLiteral("emotional_lottie_spot") + suffix);
            MotionService::reducedMotionNotifier().setValue(true);
            save(QStringLiteral("emotional_lottie_spot_still") + suffix);

            // An empty element gives a plain page for the dialog to lie over. Reduced motion stays
            // on from the step before.
            host_.setPage(pageWith(new QWidget, LocalizationService::tr("Dashboard", "Dashibodi")));
            auto task = RateAppDialog::show(host_.page());
            spin();
            RateAppDialog* d = dialog();
            ASSERT_NE(d, nullptr);
            save(QStringLiteral("rate_app_dialog") + suffix);
            QTest::mouseClick(d->star(4), Qt::LeftButton);
            save(QStringLiteral("rate_app_dialog_four_stars") + suffix);
            // The choice moves from four stars down to two, because sending four would close the
            // dialog and never show the thank-you view.
            QTest::mouseClick(d->star(2), Qt::LeftButton);
            QTest::mouseClick(d->mainButton(), Qt::LeftButton);
            save(QStringLiteral("rate_app_dialog_thank_you") + suffix);
            QTest::mouseClick(d->okButton(), Qt::LeftButton);
            test::waitForTask(std::move(task));
        }
    }
}

} // namespace
} // namespace kivora
