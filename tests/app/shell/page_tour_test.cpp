/*
 * Drives a guided tour over a small page of three buttons and a text field, and checks when it
 * starts by itself, what moves it from step to step and where its text goes. Most tests go through
 * the fixture: it installs an in-memory preferences store and zeroes the tour's delays, a tour is
 * started by replay or auto-start, clicks go to the overlay, and the step index, clicks and stored
 * keys are read back. Store, timing and reduced motion are process-wide, so TearDown resets them
 * for the next test. The placement tests at the end call the overlay's static geometry and colour
 * functions and need no page.
 */
#include "core/data/memory_preferences_store.h"
#include "core/services/motion_service.h"
#include "shared/theme/colour_contrast.h"
#include "shared/widgets/overlay/overlay_host.h"
#include "shared/widgets/tour/onboarding_journey.h"
#include "shared/widgets/tour/page_tour.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

namespace kivora {
namespace {

// Work queued while one pass runs may be handled only in a later one, so a single processEvents()
// could stop halfway through a step change. This does not wait for time to pass; where that
// matters the tests use QTest::qWaitFor.
void spin()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

class PageTourTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        PreferencesStore::setInstance(prefs_);
        saved_ = PageTour::timing();
        // A reference to the shared timing, so the zeroes below take effect for the whole process.
        // The copy in saved_ has to be taken before these writes, or TearDown would restore
        // zeroes.
        PageTour::Timing& t = PageTour::timing();
        t.retryMs = 0;
        t.firstStepDelayMs = 0;
        t.debounceMs = 0;
        auto* page = new QWidget;
        auto* column = new QVBoxLayout(page);
        // Each key serves twice: as the object name that widget() looks up and as the target name
        // a TourStep points to. The fixed 120 x 40 size lets a test work out a button's centre as
        // (60, 20).
        for (const char* key : { "first", "second", "third" }) {
            auto* b = new QPushButton(QLatin1String(key), page);
            b->setObjectName(QLatin1String(key));
            b->setFixedSize(120, 40);
            PageTour::setTarget(b, QLatin1String(key));
            column->addWidget(b, 0, Qt::AlignHCenter);
            // key is captured by value; it points to a string literal, so it stays valid after the
            // loop ends.
            QObject::connect(b, &QPushButton::clicked, [this, key] { clicked_ << QLatin1String(key); });
        }
        field_ = new QLineEdit(page);
        PageTour::setTarget(field_, QStringLiteral("field"));
        column->addWidget(field_);
        host_.setPage(page);
        host_.resize(400, 700);
        host_.show();
        // Qt gives a widget keyboard focus only while its window is active, and the input-step
        // tests depend on focus.
        QApplication::setActiveWindow(&host_);
        spin();
    }
    void TearDown() override
    {
        // The tour goes first and its pending events run while the fixture's store, zero delays
        // and page are still in place; only then is the shared state put back.
        PageTour::remove();
        spin();
        PageTour::timing() = saved_;
        MotionService::reducedMotionNotifier().setValue(false);
        PreferencesStore::setInstance(nullptr);
    }
    TourStep step(const char* target) const
    {
        TourStep s;
        s.target = QLatin1String(target);
        s.title = QStringLiteral("Title ") + QLatin1String(target);
        s.description = QStringLiteral("What it does.");
        return s;
    }
    QList<TourStep> three() const { return { step("first"), step("second"), step("third") }; }
    // Goes through replay, which needs no preference key and is not held back by the auto-start
    // switch. A failed ASSERT leaves only this helper, and the calling test carries on.
    void start(QList<TourStep> steps, std::function<void()> done = {})
    {
        PageTour::replay(host_.page(), std::move(steps), std::move(done));
        spin();
        ASSERT_TRUE(PageTour::isShowing());
    }
    // A tap at the centre of the hole (or elsewhere on the tour).
    void tapTour(std::optional<QPoint> at = std::nullopt)
    {
        // The click is sent to the overlay, not to the button beneath, so an entry in clicked_
        // proves that the overlay passed the tap on.
        TourOverlay* tour = PageTour::current();
        ASSERT_NE(tour, nullptr);
        ASSERT_TRUE(tour->hole().has_value());
        QTest::mouseClick(tour, Qt::LeftButton, {}, at.value_or(tour->hole()->center().toPoint()));
        spin();
    }
    // The hole is an optional that stays empty until the target has been measured. The result says
    // whether that happened within two seconds, so callers should assert it.
    bool spinUntilMeasured()
    {
        return QTest::qWaitFor([] { return PageTour::current() && PageTour::current()->hole(); }, 2000);
    }
    // Finds the three buttons by object name. The text field has none and is reached through
    // field_.
    QWidget* widget(const char* name) { return host_.findChild<QWidget*>(QLatin1String(name)); }

    std::shared_ptr<MemoryPreferencesStore> prefs_ = std::make_shared<MemoryPreferencesStore>();
    PageTour::Timing saved_;
    OverlayHost host_;
    QLineEdit* field_ = nullptr;
    QStringList clicked_;
};

TEST_F(PageTourTest, AutoStartsOncePerKeyAndNeverAfterItIsDisabled)
{
    const QString key = QStringLiteral("page_tour_seen_test_v1");
    const struct {
        const char* what;
        bool seen;
        bool disabled;
        const char* firstTarget;
        bool starts;
        bool keySet;
    } cases[] = {
        { "fresh: starts and marks its key", false, false, "first", true, true },
        { "seen before", true, false, "first", false, true },
        { "auto-start disabled", false, true, "first", false, false },
        { "first target never shows: tried again next visit", false, false, "missing", false, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The store lives as long as the whole test, so both keys are cleared to keep one case's
        // result out of the next.
        prefs_->remove(key);
        prefs_->remove(TourKeys::autoStartDisabled);
        if (c.seen)
            prefs_->setBool(key, true);
        if (c.disabled)
            prefs_->setBool(TourKeys::autoStartDisabled, true);
        QList<TourStep> steps = three();
        // No widget on the page is registered as "missing", so in that case the search for the
        // first target must give up. The other cases keep "first".
        steps.first().target = QLatin1String(c.firstTarget);
        auto run = PageTour::maybeAutoStart(host_.page(), key, steps);
        spin();
        // Giving up on a missing target can take longer than one spin(), so the test waits for the
        // run to finish before it looks at the outcome.
        ASSERT_TRUE(QTest::qWaitFor([&] { return run.isReady(); }, 2000));
        EXPECT_EQ(PageTour::isShowing(), c.starts);
        EXPECT_EQ(prefs_->getBool(key).value_or(false), c.keySet);
        // A tour left on screen would stop the next case's auto-start and make isShowing() true
        // for the wrong reason.
        PageTour::remove();
        spin();
    }
}

TEST_F(PageTourTest, AnotherTourOnScreenStopsAutoStartWithoutMarkingItsKey)
{
    start(three());
    TourOverlay* first = PageTour::current();
    auto run = PageTour::maybeAutoStart(host_.page(), QStringLiteral("other_v1"), { step("second") });
    spin();
    EXPECT_TRUE(run.isReady());
    // Comparing pointers shows that the running tour was kept, not replaced by a new one. The
    // check after it is stricter than value_or(false): the key must not have been written at all.
    EXPECT_EQ(PageTour::current(), first);
    EXPECT_FALSE(prefs_->getBool(QStringLiteral("other_v1")).has_value());
}

TEST_F(PageTourTest, TheHighlightedControlWorksAndMovesTheTourOnOutsideNothingReacts)
{
    int completed = 0;
    start(three(), [&] { ++completed; });
    TourOverlay* tour = PageTour::current();
    EXPECT_EQ(tour->currentIndex(), 0);
    // The button's box in the host's coordinates. The hole is 10 larger on each side, so a 120 x
    // 40 button gets a 140 x 60 hole.
    const QRectF firstBox(widget("first")->mapTo(&host_, QPoint()), widget("first")->size());
    EXPECT_EQ(*tour->hole(), firstBox.adjusted(-10, -10, 10, 10));

    // A tap on another button, outside the hole, reaches nothing.
    const QPoint onThird = widget("third")->mapTo(&host_, QPoint(60, 20));
    tapTour(onThird);
    EXPECT_TRUE(clicked_.isEmpty());
    EXPECT_EQ(tour->currentIndex(), 0);

    tapTour();
    EXPECT_EQ(clicked_, QStringList { "first" }) << "the tap works the control";
    EXPECT_EQ(tour->currentIndex(), 1);
    // Back is a button of the overlay itself, so pressing it changes the step without adding to
    // clicked_.
    QTest::mouseClick(tour->findChild<QPushButton*>(QStringLiteral("pageTourBack")), Qt::LeftButton);
    spin();
    EXPECT_EQ(tour->currentIndex(), 0);
    // clicked_ is not cleared, so this second tap on the first button adds another "first" to the
    // list checked at the end.
    tapTour();
    // The third target goes before its step comes: the step is skipped and the tour still
    // completes.
    widget("third")->hide();
    tapTour();
    EXPECT_EQ(clicked_, (QStringList { "first", "first", "second" }));
    EXPECT_EQ(completed, 1);
    spin();
    EXPECT_FALSE(PageTour::isShowing());
}

TEST_F(PageTourTest, SkippingEndsTheJourneyAndStopsEveryLaterAutoStart)
{
    OnboardingJourney::prime();
    int completed = 0;
    start(three(), [&] { ++completed; });
    QTest::mouseClick(PageTour::current()->findChild<QPushButton*>(QStringLiteral("pageTourSkip")), Qt::LeftButton);
    spin();
    EXPECT_FALSE(PageTour::isShowing());
    EXPECT_EQ(completed, 0);
    EXPECT_FALSE(OnboardingJourney::isInProgress());
    // An empty optional does not equal true, so this also proves that the flag was stored.
    EXPECT_EQ(prefs_->getBool(TourKeys::autoStartDisabled), true);
    // The key is new, so the stored flag alone must be what holds this tour back.
    auto run = PageTour::maybeAutoStart(host_.page(), QStringLiteral("never_seen_v1"), three());
    spin();
    EXPECT_FALSE(PageTour::isShowing()) << "not even a tour never seen";
    // A replay still works.
    start(three());
}

TEST_F(PageTourTest, AnInputStepMovesOnOnlyOnceItsFieldHoldsText)
{
    TourStep input = step("field");
    // This turns a plain step into an input step: the tap that would move a plain step on now just
    // puts the cursor in the field.
    input.inputController = field_;
    start({ input, step("first") });
    TourOverlay* tour = PageTour::current();
    tapTour();
    EXPECT_EQ(tour->currentIndex(), 0) << "a tap into the field does not move on";
    EXPECT_TRUE(field_->hasFocus());
    field_->setText(QStringLiteral("   "));
    spin();
    EXPECT_EQ(tour->currentIndex(), 0) << "blanks are no text";
    field_->setText(QStringLiteral("Sugar 1kg"));
    spin();
    EXPECT_EQ(tour->currentIndex(), 1);
}

TEST_F(PageTourTest, FocusNodesMustEachHaveHadFocusAndFilledFieldsWaitForAChange)
{
    auto* second = new QLineEdit(host_.page());
    host_.page()->layout()->addWidget(second);
    spin();
    TourStep stock = step("field");
    stock.inputControllers = { field_, second };
    stock.focusNodes = { field_, second };
    // Filled before the tour starts, while the second field is filled after the step is showing.
    // That later change meets the text condition, which leaves focus as the one thing still
    // holding the step.
    field_->setText(QStringLiteral("5"));
    start({ stock, step("first") });
    TourOverlay* tour = PageTour::current();
    ASSERT_TRUE(spinUntilMeasured());
    second->setText(QStringLiteral("2"));
    spin();
    EXPECT_EQ(tour->currentIndex(), 0) << "both hold text, neither had focus";
    field_->setFocus();
    spin();
    EXPECT_EQ(tour->currentIndex(), 0) << "only one had focus";
    // Focusing the second field takes focus from the first, yet the step moves on: what counts is
    // that each node has had focus, not that it has it now.
    second->setFocus();
    spin();
    EXPECT_EQ(tour->currentIndex(), 1);

    // Fields already filled when the step starts: no move until a change or a tap.
    TourStep filled = step("field");
    filled.inputController = field_;
    // Replaces the tour still on screen from the first half, so the current overlay is fetched
    // again below.
    start({ filled, step("first") });
    tour = PageTour::current();
    ASSERT_TRUE(spinUntilMeasured());
    spin();
    EXPECT_EQ(tour->currentIndex(), 0);
    tapTour();
    EXPECT_EQ(tour->currentIndex(), 1);
}

TEST_F(PageTourTest, TextGoesAboveALowTargetAndBelowAHighOne)
{
    const QSizeF window(400, 800);
    // Text sits 26 from the hole, on the side away from the nearer window half. Hole 600 to 660
    // has its centre at 630, past 400, so a 100 high block starts at 600 - 26 - 100 = 474. Hole
    // 440 to 500 with a 400 high block would give 14, which is raised to 56. The arrow starts at
    // the block's edge facing the hole, so there it is 56 + 400 = 456, and its x stays between 48
    // and 352.
    const struct {
        const char* what;
        QRectF hole;
        double blockHeight;
        double top;
        QPointF arrow;
    } cases[] = {
        { "lower half: above", QRectF(100, 600, 100, 60), 100, 600 - 26 - 100, QPointF(150, 574) },
        { "upper half: below", QRectF(100, 100, 100, 60), 100, 186, QPointF(150, 186) },
        { "exactly the middle: below", QRectF(100, 370, 100, 60), 100, 456, QPointF(150, 456) },
        { "near the top: clamped to 56", QRectF(0, 440, 20, 60), 400, 56, QPointF(48, 456) },
        { "near the bottom: kept 26 above the edge", QRectF(330, 700, 80, 80), 100, 574, QPointF(352, 674) },
        { "taller than the window: top 56", QRectF(100, 100, 100, 60), 900, 56, QPointF(150, 56) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const TourTextLayout layout = TourOverlay::textLayoutFor(c.hole, window, c.blockHeight);
        EXPECT_EQ(layout.left, 24);
        // 400 less a margin of 24 on either side.
        EXPECT_EQ(layout.width, 352);
        EXPECT_DOUBLE_EQ(layout.top, c.top);
        EXPECT_EQ(layout.arrowStart, c.arrow);
    }
    EXPECT_EQ(TourOverlay::stepNumber(1), QString::fromUtf8("\xE2\x91\xA0"));
    // Ten still gets a single symbol; eleven falls back to digits and a full stop.
    EXPECT_EQ(TourOverlay::stepNumber(10), QString::fromUtf8("\xE2\x91\xA9"));
    EXPECT_EQ(TourOverlay::stepNumber(11), QStringLiteral("11."));
}

TEST_F(PageTourTest, ReducedMotionShowsTheTourAtOnceWithoutItsGlow)
{
    for (const bool reduced : { false, true }) {
        SCOPED_TRACE(reduced);
        // Set before the tour starts, because the entry fade and the glow are expected to follow
        // it from the first moment.
        MotionService::reducedMotionNotifier().setValue(reduced);
        start(three());
        TourOverlay* tour = PageTour::current();
        // The entry check below needs the fade to be still under way, so a longer wait between
        // start() and here would break the case without reduced motion.
        EXPECT_EQ(tour->glowRunning(), !reduced);
        if (reduced)
            EXPECT_EQ(tour->entryValue(), 1.0);
        else
            EXPECT_LT(tour->entryValue(), 1.0) << "still fading in";
        PageTour::remove();
        spin();
    }
}

} // namespace
} // namespace kivora

namespace kivora {
namespace {

// The text card and the controls in the room the bars and the panel leave.
TEST(TourPlacementTest, TheCardAndControlsStayOffTheBarsThePanelAndTheTargetsNeighbours)
{
    // Narrower text runs to more lines.
    const auto measure = [](double width) { return std::max(60.0, 16000.0 / width); };
    const QSizeF controls(200, 32);
    for (const QSizeF window : { QSizeF(420, 800), QSizeF(1280, 720), QSizeF(1920, 1080) }) {
        SCOPED_TRACE(window.width());
        const QRectF windowRect(QPointF(0, 0), window);
        const QRectF topBar(12, 4, window.width() - 24, 46);
        const QRectF bottomBar(24, window.height() - 76, window.width() - 48, 60);
        // The cap of 300 applies in all three windows, since 0.72 * 420 is already 302.4. That
        // leaves 120 beside the panel in the narrowest window and 980 in the next.
        const double panelWidth = std::min(0.72 * window.width(), 300.0);
        const QRectF panel(0, 0, panelWidth, window.height());
        // A panel entry in the middle of the window and the rows just above and below it.
        const QRectF hole(0, window.height() / 2 - 29, panelWidth, 58);
        // These rows touch the hole without overlapping it, and QRectF::intersects does not count
        // a shared edge, so a card may end exactly at a row's border.
        const QRectF above(0, hole.top() - 42, panelWidth, 42);
        const QRectF below(0, hole.bottom(), panelWidth, 42);
        // In each case the hole lies on one of the areas to keep out of, so the free area cannot
        // simply be the space around the target.
        const struct {
            const char* what;
            QList<QRectF> keepOut;
            QRectF hole;
            QList<QRectF> neighbours;
        } cases[] = {
            { "a panel entry", { topBar, panel }, hole, { above, below } },
            { "a bottom-bar item", { topBar, bottomBar },
                QRectF(window.width() / 2 - 42, bottomBar.top() - 4, 84, 68), { bottomBar } },
            { "the business pill in the top bar", { topBar, bottomBar },
                QRectF(window.width() - 150, 0, 140, 56), { topBar } },
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            const TourOverlay::FreeArea free = TourOverlay::freeAreaFor(c.hole, window, c.keepOut);
            // The height is passed as a function because the width is known only once the free
            // area is: 200 wide gives 80, and from about 267 upwards the minimum of 60 holds.
            const TourTextLayout layout = TourOverlay::textLayoutIn(c.hole, free, measure);
            const QRectF card = TourOverlay::cardRect(layout);
            EXPECT_TRUE(windowRect.contains(card)) << card.x() << "," << card.y();
            EXPECT_FALSE(card.intersects(c.hole));
            for (const QRectF& n : c.neighbours)
                EXPECT_FALSE(card.intersects(n)) << n.y();
            EXPECT_FALSE(card.intersects(topBar));
            // contains() compares by value, so this picks out the cases that listed the bottom
            // bar.
            if (c.keepOut.contains(bottomBar))
                EXPECT_FALSE(card.intersects(bottomBar));
            // On a window with room beside the panel, the card goes there.
            if (c.keepOut.contains(panel) && window.width() - panelWidth >= 2 * TourOverlay::minFreeWidth)
                EXPECT_GE(card.left(), panel.right());
            // Comes last because the card is one of the things the controls have to avoid.
            const QRectF place = TourOverlay::controlsRectFor(free.rect, card, c.hole, controls);
            EXPECT_TRUE(windowRect.contains(place)) << place.x() << "," << place.y() << " " << place.width() << "x" << place.height() << " free " << free.rect.x() << "," << free.rect.y() << " " << free.rect.width() << "x" << free.rect.height();
            EXPECT_FALSE(place.intersects(topBar)) << "over the business pill";
            EXPECT_FALSE(place.intersects(card));
            EXPECT_FALSE(place.intersects(c.hole));
        }
    }
}

TEST(TourPlacementTest, TheCardsTextsAreReadableOnIt)
{
    const TourOverlay::CardColours c = TourOverlay::cardColours();
    // The ratios below compare plain colours, so they describe what is seen only if nothing shows
    // through the fill.
    EXPECT_EQ(c.fill.alpha(), 255) << "an opaque card does not fade into the scrim";
    EXPECT_GE(ColourContrast::ratio(c.title, c.fill), ColourContrast::minimumForText);
    EXPECT_GE(ColourContrast::ratio(c.description, c.fill), ColourContrast::minimumForText);
}

} // namespace
} // namespace kivora
