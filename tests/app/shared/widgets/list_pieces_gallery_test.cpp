// Pictures of the shared list pieces under screenshots/uikit/ in the build folder, in the
// program's look, for a person to check. A picture of one colour fails: nothing was drawn.
#include "list_fixture.h"

#include "app_look.h"
#include "core/services/localization_service.h"
#include "core/services/motion_service.h"
#include "shared/widgets/kit/confirm_dialog.h"
#include "shared/widgets/kit/date_picker_dialog.h"
#include "shared/widgets/kit/list_swipe_card.h"
#include "shared/widgets/kit/pos_tile_delegate.h"
#include "shared/widgets/kit/responsive_card_list.h"
#include "shared/widgets/kit/silent_refresh.h"
#include "shared/widgets/overlay/overlay_host.h"

#include <QDir>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace kivora {
namespace {

using test::ListRowsModel;

// The folder is created on each call because QImage::save makes no missing directories. Without
// the environment variable the pictures go below the current directory, so a run by hand still
// works.
QString screenshotDir()
{
    const QString dir = qEnvironmentVariable("KIVORA_TEST_BINARY_DIR", QDir::currentPath())
        + QStringLiteral("/screenshots/uikit");
    QDir().mkpath(dir);
    return dir;
}

// Compares every third pixel of every third line with the top-left one and stops at the first
// difference. An image with no pixels never enters the loops and so counts as one colour.
bool hasSeveralColours(const QImage& image)
{
    for (int y = 0; y < image.height(); y += 3)
        for (int x = 0; x < image.width(); x += 3)
            if (image.pixel(x, y) != image.pixel(0, 0))
                return true;
    return false;
}

// Pending layout and paint events are delivered first, so the grab shows the widget settled. Both
// checks are EXPECT, so a blank picture is still written and can be looked at.
void save(QWidget* widget, const QString& name)
{
    QCoreApplication::processEvents();
    const QImage image = widget->grab().toImage();
    EXPECT_TRUE(hasSeveralColours(image)) << name.toStdString() << " drew nothing";
    EXPECT_TRUE(image.save(screenshotDir() + QLatin1Char('/') + name + QStringLiteral(".png")));
}

// Reduced motion makes state changes such as hover jump to their end, so a picture taken straight
// afterwards doesn't catch a half-finished fade. It is set before a test builds its widgets.
class ListGalleryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::useAppLook();
        MotionService::reducedMotionNotifier().setValue(true);
    }
    void TearDown() override
    {
        // Language and motion outlive a single test, so they are put back here, which also runs
        // after a failed ASSERT has left the test body early.
        MotionService::resetForTesting();
        LocalizationService::resetForTesting();
    }

    // A host of `size` whose page is the list, on the app's page background.
    std::unique_ptr<OverlayHost> hostWith(QSize size, ResponsiveCardList*& list)
    {
        // The caller must keep the returned host: the pointer handed back through `list` lives
        // only as long as the page under it.
        auto host = std::make_unique<OverlayHost>();
        AppTheme::applyToFrame(host.get());
        auto* page = new QWidget;
        page->setObjectName(QStringLiteral("galleryPage"));
        auto* col = new QVBoxLayout(page);
        col->setContentsMargins(0, 0, 0, 0);
        list = new ResponsiveCardList;
        list->setCardDelegate(new test::CardDelegate);
        list->setTileDelegate(new PosTileDelegate);
        list->setBottomSpace(120);
        list->setModel(&model_);
        col->addWidget(list);
        host->setPage(page);
        host->resize(size);
        host->show();
        // Lets the new size reach the list, since its mode follows from the width and callers
        // assert the mode next.
        QCoreApplication::processEvents();
        return host;
    }

    static QList<test::ListRow> shopRows()
    {
        // The hand-written rows hold the awkward cases: a name too long for one line, a zero
        // amount, an empty third field and a row with its last flag set.
        QList<test::ListRow> rows {
            { "c1", "Asha Mwakyusa", "+255 712 345 678", "TSh 45,000", false },
            { "c2", "Baraka Hardware & General Supplies Limited of Kariakoo Market", "Kariakoo", "TSh 1,250,000", false },
            { "c3", "Mama Ntilie", "+255 754 000 111", "TSh 0", false },
            { "c4", "Juma Said", "", "TSh 8,500", true },
            { "c5", "Neema Shop", "Arusha", "TSh 310,000", false },
        };
        // Fills up to 24 rows. The amount is i * 3 put before ",000", from "TSh 18,000" to "TSh
        // 72,000", so one separator is enough.
        for (int i = 6; i <= 24; ++i)
            rows.append({ QStringLiteral("c%1").arg(i), QStringLiteral("Customer %1").arg(i),
                QStringLiteral("Mwanza"), QStringLiteral("TSh %1,000").arg(i * 3), false });
        return rows;
    }

    // Shared by the hosts of a test. As a fixture member it outlives them, since they are locals
    // of the test body.
    ListRowsModel model_ { shopRows() };
};

TEST_F(ListGalleryTest, CardsInOneAndTwoColumns)
{
    ResponsiveCardList* list = nullptr;
    auto narrow = hostWith({ 400, 700 }, list);
    ASSERT_EQ(list->mode(), ResponsiveCardList::Mode::singleColumn);
    save(narrow.get(), QStringLiteral("card_list_one_column"));
    // Points `list` at the second view while the first host still exists. At 800 wide two cards of
    // (800 - 32 - 12) / 2 = 378 fit.
    auto twoColumns = hostWith({ 800, 480 }, list);
    ASSERT_EQ(list->mode(), ResponsiveCardList::Mode::gridCards);
    save(twoColumns.get(), QStringLiteral("card_list_two_columns"));
}

TEST_F(ListGalleryTest, TileGrid)
{
    ResponsiveCardList* list = nullptr;
    auto host = hostWith({ 1280, 800 }, list);
    ASSERT_EQ(list->mode(), ResponsiveCardList::Mode::tiles);
    list->onTap = [](const QModelIndex&) {};
    // The cast holds because hostWith installs a PosTileDelegate. An action is needed for the
    // hovered tile to have a menu to offer.
    static_cast<PosTileDelegate*>(list->tileDelegate())->actions.onEdit = [](const QString&) {};
    test::sendMouse(list->viewport(), QEvent::MouseMove, list->visualRect(model_.index(2)).center(), Qt::NoButton,
        Qt::NoButton);
    save(host.get(), QStringLiteral("tile_grid_1280x800"));
}

TEST_F(ListGalleryTest, SwipePanes)
{
    // A new host for each count, so no pane is left from the turn before. One action means delete
    // alone; two add edit. Row 1 has the long name.
    for (int actions : { 1, 2 }) {
        ResponsiveCardList* list = nullptr;
        auto host = hostWith({ 400, 360 }, list);
        auto* swipe = new ListSwipeCard(list);
        swipe->onDelete = [](const QString&) {};
        if (actions == 2)
            swipe->onEdit = [](const QString&) {};
        swipe->open(model_.index(1));
        save(host.get(), QStringLiteral("swipe_pane_%1_action%2").arg(actions).arg(actions == 2 ? "s" : ""));
    }
    // Set before the view and pane are built. TearDown puts the language back.
    LocalizationService::languageNotifier().setValue(AppLanguage::swahili);
    ResponsiveCardList* list = nullptr;
    auto host = hostWith({ 400, 360 }, list);
    auto* swipe = new ListSwipeCard(list);
    swipe->onEdit = [](const QString&) {};
    swipe->onDelete = [](const QString&) {};
    swipe->open(model_.index(0));
    save(host.get(), QStringLiteral("swipe_pane_sw"));
}

TEST_F(ListGalleryTest, RefreshBadge)
{
    ResponsiveCardList* list = nullptr;
    auto host = hostWith({ 400, 300 }, list);
    // The work ends at once and is never started here; the badge is switched on and turned by hand
    // to give the same picture on each run.
    auto* refresh = new SilentRefresh(list, []() -> QCoro::Task<void> { co_return; });
    refresh->badge()->setActive(true);
    refresh->badge()->setAngle(40);
    save(host.get(), QStringLiteral("refresh_badge"));
}

TEST_F(ListGalleryTest, DatePickerInBothLanguagesAndTheConfirmDialog)
{
    for (AppLanguage language : { AppLanguage::english, AppLanguage::swahili }) {
        LocalizationService::languageNotifier().setValue(language);
        ResponsiveCardList* list = nullptr;
        auto host = hostWith({ 420, 760 }, list);
        // The chosen day lies between the two limits. The result isn't read, only kept until the
        // scope ends.
        auto pick = DatePickerDialog::pick(list, QDate(2026, 3, 5), QDate(2020, 1, 1), QDate(2026, 12, 19));
        save(host.get(), language == AppLanguage::english ? QStringLiteral("date_picker_en") : QStringLiteral("date_picker_sw"));
        host->topOverlay()->close();
    }
    // The loop ends in Swahili, so the language is reset before the dialog with English texts is
    // built.
    LocalizationService::resetForTesting();
    ResponsiveCardList* list = nullptr;
    auto host = hostWith({ 420, 760 }, list);
    auto ask = ConfirmDialog::ask(list, QStringLiteral("Delete customer?"),
        QStringLiteral("Asha Mwakyusa and her history will be removed."), QStringLiteral("Cancel"),
        QStringLiteral("Delete"), true);
    save(host.get(), QStringLiteral("confirm_dialog_destructive"));
    host->topOverlay()->close();
}

} // namespace
} // namespace kivora
