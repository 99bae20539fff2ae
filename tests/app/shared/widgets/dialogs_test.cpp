/*
 * Checks the date picker and the confirm dialog, first the range rule as a plain function and then
 * the dialogs themselves inside an overlay host. Opening a dialog returns a task that stays
 * pending while the test finds controls by object name and clicks or types. Awaiting the task then
 * gives the answer. Motion and language are global settings, so the fixture resets both after each
 * test.
 */
#include "../../core/services/wait_for_task.h"

#include "core/services/localization_service.h"
#include "core/services/motion_service.h"
#include "shared/widgets/kit/confirm_dialog.h"
#include "shared/widgets/kit/date_picker_dialog.h"
#include "shared/widgets/overlay/overlay_host.h"

#include <QAbstractItemView>
#include <QCalendarWidget>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace kivora {
namespace {

TEST(DatePickerDialogTest, TheStartIsMovedIntoTheRange)
{
    const QDate jan2020(2020, 1, 1);
    const QDate today(2026, 12, 19);
    // The first three dates go in and the last two are expected back. A start of 2019-06-01 lies
    // before 2020-01-01 and moves up to it, and 2027-01-02 lies past 2026-12-19 and moves down to
    // it. If the last day comes before the first, the range shrinks to the first day alone. An
    // invalid last day means no upper limit and comes back invalid.
    const struct {
        QDate initial, first, last;
        QDate start, rangeLast;
    } cases[] = {
        { QDate(2026, 3, 5), jan2020, today, QDate(2026, 3, 5), today },
        { QDate(2019, 6, 1), jan2020, today, jan2020, today },
        { QDate(2027, 1, 2), jan2020, today, today, today },
        { jan2020, jan2020, today, jan2020, today }, // the bounds themselves are offered
        { QDate(2026, 1, 1), today, jan2020, today, today }, // a last day before the first
        { QDate(2030, 1, 1), jan2020, QDate(), QDate(2030, 1, 1), QDate() }, // an open end
    };
    for (const auto& c : cases) {
        const auto r = DatePickerDialog::rangeFor(c.initial, c.first, c.last);
        EXPECT_EQ(r.start, c.start) << c.initial.toString(Qt::ISODate).toStdString();
        EXPECT_EQ(r.last, c.rangeLast) << c.initial.toString(Qt::ISODate).toStdString();
    }
    // With no initial date, today is used. The range ends on 2021-01-01, so on any later day the
    // result is that date and the test does not depend on the calendar.
    const auto noStart = DatePickerDialog::rangeFor(QDate(), jan2020, QDate(2021, 1, 1));
    EXPECT_EQ(noStart.start, QDate(2021, 1, 1)) << "today, moved into a range that ended before it";
}

class DialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        MotionService::reducedMotionNotifier().setValue(true);
        host_.resize(420, 760);
        host_.setPage(new QWidget);
        host_.show();
    }
    // The month name test changes the language and relies on this to put it back.
    void TearDown() override
    {
        MotionService::resetForTesting();
        LocalizationService::resetForTesting();
    }
    // Searches the whole widget tree under the host and gives null when nothing matches, so a
    // result should be checked before it is used.
    template <class T> T* find(const char* name) { return host_.findChild<T*>(QString::fromLatin1(name)); }
    QWidget* page() { return host_.page(); }

    OverlayHost host_;
};

TEST_F(DialogTest, ThePickerOffersOnlyItsRangeAndPicksWithEnter)
{
    // The initial date is before the range, so the calendar must open on its first day,
    // 2020-01-01.
    auto task = DatePickerDialog::pick(page(), QDate(2019, 5, 5), QDate(2020, 1, 1), QDate(2026, 12, 19));
    auto* calendar = find<QCalendarWidget>("datePickerCalendar");
    ASSERT_TRUE(calendar);
    ASSERT_TRUE(find<QWidget>("datePickerDialog"));
    EXPECT_EQ(calendar->minimumDate(), QDate(2020, 1, 1));
    EXPECT_EQ(calendar->maximumDate(), QDate(2026, 12, 19));
    EXPECT_EQ(calendar->selectedDate(), QDate(2020, 1, 1));
    calendar->setSelectedDate(QDate(2019, 12, 31)); // outside: refused
    EXPECT_EQ(calendar->selectedDate(), QDate(2020, 1, 1));
    // A leap day, well inside the range, to be accepted as it stands.
    calendar->setSelectedDate(QDate(2024, 2, 29));
    // The calendar draws its days in a child item view. The key is sent there, because that view
    // holds the focus when a user moves among the days.
    QWidget* days = calendar->findChild<QAbstractItemView*>();
    ASSERT_TRUE(days);
    days->setFocus();
    QTest::keyClick(days, Qt::Key_Return);
    // Return on the selected day ends the task with that date, without a click on the OK button.
    EXPECT_EQ(test::waitForTask(std::move(task)), std::optional<QDate>(QDate(2024, 2, 29)));
}

TEST_F(DialogTest, OkPicksCancelAndEscapeGiveNone)
{
    // The dialog is there as soon as the call returns, so its button can be clicked without
    // running events first.
    auto ok = DatePickerDialog::pick(page(), QDate(2026, 3, 5), QDate(2020, 1, 1), QDate(2026, 12, 19));
    QTest::mouseClick(find<QPushButton>("datePickerOkButton"), Qt::LeftButton);
    EXPECT_EQ(test::waitForTask(std::move(ok)), std::optional<QDate>(QDate(2026, 3, 5)));

    // The dialogs use the same object names, so each task is awaited before the next dialog opens.
    auto cancel = DatePickerDialog::pick(page(), QDate(2026, 3, 5), QDate(2020, 1, 1), QDate(2026, 12, 19));
    // A date is picked before Cancel to show that the choice is dropped and not returned.
    find<QCalendarWidget>("datePickerCalendar")->setSelectedDate(QDate(2026, 3, 9));
    QTest::mouseClick(find<QPushButton>("datePickerCancelButton"), Qt::LeftButton);
    EXPECT_EQ(test::waitForTask(std::move(cancel)), std::nullopt);

    auto escape = DatePickerDialog::pick(page(), QDate(2026, 3, 5), QDate(2020, 1, 1), QDate(2026, 12, 19));
    // Escape is sent to the overlay itself, not to a control inside the dialog.
    QTest::keyClick(host_.topOverlay(), Qt::Key_Escape);
    EXPECT_EQ(test::waitForTask(std::move(escape)), std::nullopt);
}

TEST_F(DialogTest, MonthNamesFollowTheLanguage)
{
    // The language is set before the dialog is opened, so that it is built with Swahili texts and
    // locale.
    LocalizationService::languageNotifier().setValue(AppLanguage::swahili);
    auto task = DatePickerDialog::pick(page(), QDate(2026, 3, 5), QDate(2020, 1, 1), QDate(2026, 12, 19));
    auto* calendar = find<QCalendarWidget>("datePickerCalendar");
    ASSERT_TRUE(calendar);
    EXPECT_EQ(calendar->locale().language(), QLocale::Swahili);
    EXPECT_EQ(calendar->locale().monthName(3), QStringLiteral("Machi"));
    EXPECT_EQ(find<QPushButton>("datePickerCancelButton")->text(), QStringLiteral("Ghairi"));
    // The answer does not matter here, but the dialog is closed and its task awaited so that
    // nothing stays pending when the host goes away.
    QTest::mouseClick(find<QPushButton>("datePickerCancelButton"), Qt::LeftButton);
    test::waitForTask(std::move(task));
}

TEST_F(DialogTest, ConfirmIsTrueOnlyForTheConfirmButton)
{
    const struct {
        const char* how;
        bool answer;
    } cases[] = { { "confirm", true }, { "cancel", false }, { "escape", false }, { "barrier", false } };
    for (const auto& c : cases) {
        auto task = ConfirmDialog::ask(page(), QStringLiteral("Delete <b>Asha</b>?"),
            QStringLiteral("This cannot be undone."), QStringLiteral("Cancel"), QStringLiteral("Delete"), true);
        // Stops the test if the dialog did not open, since the clicks below would use null
        // pointers.
        ASSERT_TRUE(find<QPushButton>("dialogConfirmButton"));
        const QString how = QString::fromLatin1(c.how);
        // The last branch clicks at (4, 4), in the corner of the overlay and outside the dialog's
        // card, which counts as a click on the barrier.
        if (how == "confirm")
            QTest::mouseClick(find<QPushButton>("dialogConfirmButton"), Qt::LeftButton);
        else if (how == "cancel")
            QTest::mouseClick(find<QPushButton>("dialogCancelButton"), Qt::LeftButton);
        else if (how == "escape")
            QTest::keyClick(host_.topOverlay(), Qt::Key_Escape);
        else
            QTest::mouseClick(host_.topOverlay(), Qt::LeftButton, {}, QPoint(4, 4));
        EXPECT_EQ(test::waitForTask(std::move(task)), c.answer) << c.how;
        // Lets events left by the closed dialog run before the next round looks up the same object
        // names.
        QCoreApplication::processEvents();
    }
}

} // namespace
} // namespace kivora
