/*
 * Drives the real expense list screen inside an OverlayHost, with expenses saved through the
 * repository and clicks sent to its widgets. A test seeds expenses, calls open(), which builds a
 * new host and screen and waits for rows or the empty state, then acts and reads the model, labels
 * or database. Loads, dialogs and toasts finish later than the call that starts them, so steps are
 * followed by settle() or waitUntil(). The language notifier is shared by the whole process and is
 * put back after each test.
 */
#include "app_look.h"
#include "provider_fixture.h"

#include "core/services/localization_service.h"
#include "features/finance/data/finance_providers.h"
#include "features/finance/presentation/screens/expense_detail_screen.h"
#include "features/finance/presentation/screens/expense_list_screen.h"
#include "features/finance/presentation/widgets/category_pill_delegate.h"
#include "features/finance/presentation/widgets/expense_row_delegate.h"
#include "shared/widgets/kit/responsive_card_list.h"
#include "shared/widgets/overlay/overlay_entry.h"
#include "shared/widgets/overlay/overlay_host.h"
#include "shared/widgets/toast/app_notification.h"
#include "shared/widgets/tour/page_tour.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace kivora;
using namespace kivora::testing;

namespace {

// Runs the event loop in short turns on the test's own thread, because timers, queued calls and
// animations stand still while it sleeps. The condition is tried before the elapsed time, so one
// that already holds returns true at once. False means the limit passed.
bool waitUntil(const std::function<bool()>& done, int timeoutMs = 10000)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    return true;
}

// Joins the non-empty labels below the widget in child order, hidden ones included. A null widget
// gives an empty string, so a missing panel fails the comparison instead of crashing the test.
QString labelTexts(QWidget* widget)
{
    QStringList texts;
    if (widget)
        for (QLabel* l : widget->findChildren<QLabel*>())
            if (!l->text().isEmpty())
                texts << l->text();
    return texts.join(QLatin1Char('|'));
}

// The month of the fixture's clock is March 2026.
class ExpenseListScreenTest : public ProviderTest {
public:
    void SetUp() override
    {
        ProviderTest::SetUp();
        test::useAppLook();
        setBusiness(kShop);
    }
    void TearDown() override
    {
        // The screen was built on c(), so the host goes before the base fixture is torn down. The
        // language is static and outlives the test; left in Swahili, it would change the texts the
        // next test expects.
        host.reset();
        LocalizationService::languageNotifier().setValue(AppLanguage::english);
        ProviderTest::TearDown();
    }

    // Saves through the repository, as the app does, and returns the id that deleteExpense()
    // takes.
    QString add(const char* category, const char* amount, const char* date, const char* note = "",
        const char* status = "approved", const char* receipt = "")
    {
        Expense::Fields f;
        f.category = QString::fromLatin1(category);
        f.amount = QString::fromLatin1(amount);
        f.date = QString::fromLatin1(date);
        f.note = QString::fromUtf8(note);
        f.status = QString::fromLatin1(status);
        f.receiptUrl = QString::fromLatin1(receipt);
        const auto repo = c().read(expenseRepositoryProvider);
        // Without this step two saves could carry the same creation time and their order in the
        // list would be open.
        time.advance(1'000'000); // newest created first
        return await(repo->save(Expense(f)));
    }
    // Four expenses fall in March, one of them rejected and one with a receipt; the fifth belongs
    // to February and shows that months are kept apart. The March ones are added in date order, so
    // here creation order and date order agree.
    void seedMonth()
    {
        add("rent", "250000", "2026-03-01", "Shop rent");
        add("transport", "12600", "2026-03-04", "", "approved", "https://files.example/r1.jpg");
        add("supplies", "5000", "2026-03-09", "Bags", "rejected");
        add("office_supplies", "1234567.6", "2026-03-10", "Printer");
        add("utilities", "40000", "2026-02-20", "Power");
    }

    // May be called again within a test, for another size or language. The former host is then
    // replaced, so pointers taken from the earlier screen must be looked up anew.
    ExpenseListScreen& open(QSize size = { 420, 800 })
    {
        host = std::make_unique<OverlayHost>();
        screen = new ExpenseListScreen(c());
        host->setPage(screen);
        host->resize(size);
        host->show();
        settle();
        // A month may rightly have no rows, so the empty state ends the wait too.
        waitUntil([this] { return model()->rowCount() > 0 || emptyShown(); });
        return *screen;
    }
    ExpenseListModel* model() const { return screen->model(); }
    QStringList titles() const
    {
        QStringList out;
        for (int i = 0; i < model()->rowCount(); ++i)
            out << model()->index(i).data(ExpenseListModel::titleRole).toString();
        return out;
    }
    bool emptyShown() const
    {
        auto* empty = screen->findChild<QWidget*>(QStringLiteral("expenseEmptyState"));
        // isVisibleTo() asks whether the widget would show along with the screen, so the answer
        // doesn't depend on the host window itself.
        return empty && empty->isVisibleTo(screen);
    }
    QString stats() const
    {
        return labelTexts(screen->findChild<QWidget*>(QStringLiteral("expenseStatsPill")));
    }
    QString month() const
    {
        return screen->findChild<QLabel*>(QStringLiteral("expenseMonthLabel"))->text();
    }
    QToolButton* arrow(const char* name) const
    {
        return screen->findChild<QToolButton*>(QString::fromLatin1(name));
    }
    void tapPill(int row)
    {
        auto* view = screen->findChild<QListView*>(QStringLiteral("expenseCategoryPillView"));
        // The pill has to be scrolled into view before its rectangle is read: scrolling moves it,
        // and a click outside the viewport would miss.
        view->scrollTo(screen->pillModel()->index(row));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
            view->visualRect(screen->pillModel()->index(row)).center());
        settle();
    }
    // Answers the dialog that a running deleteExpense() has opened. The asserts end just this
    // helper and not the calling test, though the test is still marked as failed.
    void answerDialog(bool yes)
    {
        ASSERT_TRUE(waitUntil([this] {
            return host->findChild<QPushButton*>(QStringLiteral("dialogConfirmButton")) != nullptr;
        }));
        QTest::mouseClick(host->findChild<QPushButton*>(
                              QString::fromLatin1(yes ? "dialogConfirmButton" : "dialogCancelButton")),
            Qt::LeftButton);
        // Waits until the dialog is gone, so that a second call can't mistake the old button for
        // that of the next dialog.
        ASSERT_TRUE(waitUntil([this] {
            return host->findChild<QPushButton*>(QStringLiteral("dialogConfirmButton")) == nullptr;
        }));
    }
    // Asks the database itself, so a row that merely vanished from the model doesn't pass for a
    // deleted one. Rows marked as deleted are not counted.
    int storedExpenses()
    {
        return run([](Connection& conn) {
            return conn.scalar(QStringLiteral("SELECT COUNT(*) FROM expenses WHERE is_deleted = 0")).toInt();
        });
    }
    // Saves the whole host, overlays included, as a picture to look at; nothing compares it. A
    // later picture of the same name replaces it, which is why the loops put language and width
    // into the name.
    void picture(const QString& name)
    {
        QTest::qWait(450); // sheets and panels slide in
        settle();
        QApplication::processEvents();
        QDir().mkpath(QStringLiteral(KIVORA_TEST_SCREENSHOTS_DIR));
        host->grab().save(QStringLiteral(KIVORA_TEST_SCREENSHOTS_DIR "/") + name + QStringLiteral(".png"));
    }

    std::unique_ptr<OverlayHost> host;
    ExpenseListScreen* screen = nullptr;
};

TEST_F(ExpenseListScreenTest, ShowsTheMonthWithItsFiguresNewestFirst)
{
    seedMonth();
    open();
    // In Warning mode the testers log a broken model rule and don't fail the test by themselves.
    QAbstractItemModelTester tester(model(), QAbstractItemModelTester::FailureReportingMode::Warning);
    QAbstractItemModelTester pillTester(screen->pillModel(), QAbstractItemModelTester::FailureReportingMode::Warning);
    EXPECT_EQ(month(), "March 2026");
    // "Transport" stands in for an empty note; the other titles are the notes. Spent is 250,000 +
    // 12,600 + 1,234,567.6 = 1,497,167.6, shortened to 1.5M.
    EXPECT_EQ(titles(), (QStringList { "Printer", "Bags", "Transport", "Shop rent" }));
    // Spent leaves the rejected 5,000 out; Entries counts it.
    EXPECT_EQ(stats(), "TZS 1.5M|Spent|4|Entries|1|Receipts");
    EXPECT_EQ(model()->index(0).data(ExpenseListModel::amountTextRole).toString(), "TZS 1,234,568");
    EXPECT_EQ(model()->index(0).data(ExpenseListModel::subtitleRole).toString(),
        QString::fromUtf8("Office Supplies \u00B7 10/03/2026"));
    EXPECT_EQ(model()->index(0).data(ExpenseListModel::colorRole).value<QColor>().rgba(), 0xFF64748Bu);
    EXPECT_TRUE(model()->index(2).data(ExpenseListModel::hasReceiptRole).toBool());

    for (const auto& [language, suffix] : { std::pair { AppLanguage::english, "en" }, { AppLanguage::swahili, "sw" } }) {
        // Set before open(), so the screen is built in this language.
        LocalizationService::languageNotifier().setValue(language);
        for (const QSize size : { QSize(420, 800), QSize(1280, 800) }) {
            open(size);
            picture(QStringLiteral("list_%1_%2").arg(QString::fromLatin1(suffix)).arg(size.width()));
        }
    }
    EXPECT_EQ(month(), "March 2026"); // English in Swahili too
    EXPECT_EQ(stats(), "TZS 1.5M|Imetumika|4|Rekodi|1|Risiti");
}

TEST_F(ExpenseListScreenTest, MonthArrowsStopAtTheCurrentMonth)
{
    seedMonth();
    open();
    EXPECT_FALSE(arrow("nextMonthButton")->isEnabled());
    QTest::mouseClick(arrow("previousMonthButton"), Qt::LeftButton);
    settle();
    EXPECT_EQ(month(), "February 2026");
    EXPECT_EQ(titles(), QStringList { "Power" });
    EXPECT_TRUE(arrow("nextMonthButton")->isEnabled());
    // Three clicks with no settling between them: each has to step from the month chosen last,
    // whether or not it has loaded. February less three crosses the year to November 2025.
    for (int i = 0; i < 3; ++i)
        QTest::mouseClick(arrow("previousMonthButton"), Qt::LeftButton);
    settle();
    EXPECT_EQ(month(), "November 2025");
    EXPECT_TRUE(emptyShown());
    QTest::mouseClick(arrow("nextMonthButton"), Qt::LeftButton);
    settle();
    EXPECT_EQ(month(), "December 2025");
}

// The tour's controls keep off the header's month row, and a toast shown meanwhile stays on
// top but moves off the tour's card and controls.
TEST_F(ExpenseListScreenTest, TheTourLeavesTheMonthRowAndAToastLeavesTheTour)
{
    seedMonth();
    for (const QSize size : { QSize(420, 800), QSize(1280, 800) }) {
        SCOPED_TRACE(size.width());
        open(size);
        TourStep step;
        step.target = QStringLiteral("expenses_tour_fab");
        step.title = QStringLiteral("Log an Expense");
        step.description = QStringLiteral("Tap here to record what you spend.");
        PageTour::replay(screen, { step });
        ASSERT_TRUE(waitUntil([] { return PageTour::current() && PageTour::current()->hole(); }));
        TourOverlay* tour = PageTour::current();
        // Screen and tour widgets have different parents, so their rectangles can be compared only
        // once they are mapped to the host.
        const auto inHost = [this](QWidget* w) {
            return QRect(w->mapTo(host.get(), QPoint(0, 0)), w->size());
        };
        auto* skip = tour->findChild<QWidget*>(QStringLiteral("pageTourSkip"));
        auto* month = screen->findChild<QWidget*>(QStringLiteral("expenseMonthLabel"));
        ASSERT_TRUE(skip && month);
        EXPECT_FALSE(inHost(skip).intersects(inHost(month)));
        EXPECT_TRUE(QRect(QPoint(0, 0), host->size()).contains(inHost(skip)));

        AppNotification::success(screen, QStringLiteral("Cash activated"));
        QWidget* toast = AppNotification::current();
        ASSERT_NE(toast, nullptr);
        // Until the motion is over, the toast's geometry is just a point on its way.
        QTest::qWait(AppNotification::motionMs + 100);
        // The tour gives these rectangles in its own coordinates, hence the shift by its position.
        // toAlignedRect() rounds outwards, so an overlap of part of a pixel still counts.
        const QRect card = tour->cardGeometry().toAlignedRect().translated(tour->pos());
        const QRect controls = tour->controlsGeometry().toAlignedRect().translated(tour->pos());
        // A null rectangle intersects nothing, so the checks below would pass for a card that was
        // never laid out.
        ASSERT_FALSE(card.isEmpty());
        EXPECT_FALSE(toast->geometry().intersects(card));
        EXPECT_FALSE(toast->geometry().intersects(controls));
        EXPECT_TRUE(QRect(QPoint(0, 0), host->size()).contains(toast->geometry()));
        picture(QStringLiteral("list_tour_toast_en_%1").arg(size.width()));
        // current() is static: a tour left over would satisfy the wait of the next size at once.
        PageTour::remove();
        settle();
    }
}

TEST_F(ExpenseListScreenTest, ACategoryPillFiltersTheRowsButNotTheFigures)
{
    seedMonth();
    open();
    // Row 0 is the pill that shows everything, so the categories start at row 1.
    ASSERT_EQ(screen->pillModel()->index(1).data().toString(), "Rent");
    tapPill(1);
    EXPECT_EQ(screen->filter(), QStringLiteral("rent"));
    EXPECT_EQ(titles(), QStringList { "Shop rent" });
    EXPECT_EQ(stats(), "TZS 1.5M|Spent|4|Entries|1|Receipts");
    tapPill(1); // the selected pill again clears the filter
    EXPECT_EQ(screen->filter(), std::nullopt);
    EXPECT_EQ(model()->rowCount(), 4);

    tapPill(3); // salaries: none this month
    ASSERT_TRUE(emptyShown());
    EXPECT_EQ(labelTexts(screen->findChild<QWidget*>(QStringLiteral("expenseEmptyState"))),
        "No Salaries expenses|Tap + to log a purchase or bill.");
    picture(QStringLiteral("list_empty_filter_en_420"));
    tapPill(0);
    EXPECT_EQ(model()->rowCount(), 4);

    LocalizationService::languageNotifier().setValue(AppLanguage::swahili);
    open();
    tapPill(1);
    // The filter outlives the change of month: February holds just the power bill, so with rent
    // still chosen nothing is left to show.
    QTest::mouseClick(arrow("previousMonthButton"), Qt::LeftButton);
    settle();
    ASSERT_TRUE(emptyShown());
    EXPECT_EQ(labelTexts(screen->findChild<QWidget*>(QStringLiteral("expenseEmptyState"))),
        "Hakuna matumizi ya Kodi|Bonyeza + kurekodi ununuzi au bili.");
}

TEST_F(ExpenseListScreenTest, ASaveElsewhereShowsInPlace)
{
    seedMonth();
    open();
    // The spies start after open(), so the first load isn't counted. One insert and no reset means
    // that the model took in the new row in place; a reset would cost the view its scroll position
    // and selection.
    QSignalSpy resets(model(), &QAbstractItemModel::modelReset);
    QSignalSpy inserts(model(), &QAbstractItemModel::rowsInserted);
    add("marketing", "3000", "2026-03-12", "Flyers");
    settle();
    ASSERT_TRUE(waitUntil([this] { return model()->rowCount() == 5; }));
    EXPECT_EQ(titles().first(), "Flyers");
    EXPECT_EQ(inserts.count(), 1);
    EXPECT_EQ(resets.count(), 0);
}

TEST_F(ExpenseListScreenTest, DeleteAsksFirstAndKeepsTheExpenseWhenRefused)
{
    const QString id = add("rent", "250000", "2026-03-01", "Shop rent");
    open();
    ASSERT_EQ(model()->rowCount(), 1);

    // The call returns while its dialog is still open, so the same thread can go on and answer it.
    auto deleting = screen->deleteExpense(id);
    answerDialog(false);
    settle();
    EXPECT_EQ(storedExpenses(), 1);

    // Offline for 48 hours: writes are refused until the next sync.
    OfflinePolicyNotifier* policy = c().read(offlinePolicyProvider);
    await(policy->initialize());
    // Going offline comes first and the clock moves afterwards, so the full 48 hours lie between
    // it and the delete. No real time passes.
    await(policy->markOffline());
    time.advance(48 * kHourMicros);
    deleting = screen->deleteExpense(id);
    answerDialog(true);
    ASSERT_TRUE(waitUntil([] { return AppNotification::current() != nullptr; }));
    EXPECT_TRUE(labelTexts(AppNotification::current()).contains("Could not delete. Try again."));
    // The refusal must leave both the stored expense and its row as they were, although the user
    // confirmed.
    EXPECT_EQ(storedExpenses(), 1);
    EXPECT_EQ(model()->rowCount(), 1);
}

TEST_F(ExpenseListScreenTest, DeleteRemovesTheRow)
{
    const QString id = add("rent", "250000", "2026-03-01", "Shop rent");
    add("transport", "1000", "2026-03-02", "Bus");
    open();
    auto deleting = screen->deleteExpense(id);
    answerDialog(true);
    // The row goes once the delete has run its course, so the database and the toast are looked at
    // after this wait.
    ASSERT_TRUE(waitUntil([this] { return model()->rowCount() == 1; }));
    EXPECT_EQ(titles(), QStringList { "Bus" });
    EXPECT_EQ(storedExpenses(), 1);
    ASSERT_TRUE(waitUntil([] { return AppNotification::current() != nullptr; }));
    EXPECT_TRUE(labelTexts(AppNotification::current()).contains("Expense deleted"));
}

TEST_F(ExpenseListScreenTest, ATapOpensTheDetailWhoseDeleteClosesIt)
{
    add("transport", "12600", "2026-03-04", "Boda to market", "approved", "https://files.example/r1.jpg");
    // Saved last but dated earlier, and still expected in row 0: the list goes by creation and not
    // by the expense's date.
    add("rent", "250000", "2026-03-01", "");
    open();
    ASSERT_EQ(model()->rowCount(), 2);
    auto* list = screen->findChild<ResponsiveCardList*>(QStringLiteral("expenseListView"));
    // Searched from the host, since the detail opens as an overlay and not inside the list screen.
    // It is looked up on each call, so it turns null once the detail has closed.
    const auto detail = [this] { return host->findChild<ExpenseDetailScreen*>(QStringLiteral("expenseDetailScreen")); };

    // Item views take mouse events on their viewport, and visualRect() is given in its
    // coordinates.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(model()->index(0)).center());
    ASSERT_TRUE(waitUntil([&] { return detail() != nullptr; }));
    settle();
    // An empty note: the label is the title, and there is no Description row or receipt.
    EXPECT_EQ(detail()->findChild<QLabel*>(QStringLiteral("expenseDetailTitleLabel"))->text(), "Rent");
    EXPECT_FALSE(labelTexts(detail()).contains("Description"));
    EXPECT_FALSE(detail()->findChild<QWidget*>(QStringLiteral("receiptPreviewButton")));
    picture(QStringLiteral("detail_plain_en_420"));
    OverlayEntry::closeOf(detail());
    ASSERT_TRUE(waitUntil([&] { return detail() == nullptr; }));

    for (const auto& [language, suffix] : { std::pair { AppLanguage::english, "en" }, { AppLanguage::swahili, "sw" } }) {
        LocalizationService::languageNotifier().setValue(language);
        for (const QSize size : { QSize(420, 800), QSize(1280, 800) }) {
            open(size);
            list = screen->findChild<ResponsiveCardList*>(QStringLiteral("expenseListView"));
            // Row 1 is the transport expense, the one with a note and a receipt. The detail of the
            // last round, Swahili and 1280 wide, stays open for the checks after the loops.
            auto opening = screen->openDetail(model()->index(1).data(ExpenseListModel::idRole).toString());
            ASSERT_TRUE(waitUntil([&] { return detail() != nullptr; }));
            picture(QStringLiteral("detail_%1_%2").arg(QString::fromLatin1(suffix)).arg(size.width()));
        }
    }
    EXPECT_TRUE(labelTexts(detail()).contains("TZS 12,600"));
    EXPECT_TRUE(labelTexts(detail()).contains("Risiti imeambatishwa"));

    // Deleting from the detail has two effects to wait for: the detail closes, and the list behind
    // it loses the row.
    auto deleting = detail()->deleteExpense();
    answerDialog(true);
    ASSERT_TRUE(waitUntil([&] { return detail() == nullptr; }));
    ASSERT_TRUE(waitUntil([this] { return model()->rowCount() == 1; }));
    EXPECT_EQ(titles(), QStringList { "Kodi" }); // still in Swahili
}

} // namespace

// A shop with no expenses yet: the empty list ends the placeholder.
TEST_F(ExpenseListScreenTest, AShopWithoutExpensesShowsTheEmptyState)
{
    open();
    // open() already waits for rows or the empty state, so this normally holds at the first look.
    EXPECT_TRUE(waitUntil([this] { return emptyShown(); }, 3000));
}
