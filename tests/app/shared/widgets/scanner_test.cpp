/*
 * Tests two scanner screens fed by a keyboard-style reader, which types a code and Enter into the
 * focused field. The basket screen passes each accepted code to an asynchronous lookup and gathers
 * the entries until Done returns them, while the single-code screen finishes with its first code.
 * HeldLookup stands in for the lookup and can pause it, and the fixture counts the alerts that the
 * screens raise through a process-wide hook.
 */
#include "core/services/localization_service.h"
#include "core/services/motion_service.h"
#include "shared/widgets/overlay/overlay_host.h"
#include "shared/widgets/overlay/overlay_result.h"
#include "shared/widgets/scanner/scanner_screens.h"

#include "../../core/services/wait_for_task.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace kivora {
namespace {

// A lookup the test completes by hand, to hold it "running".
struct HeldLookup {
    QStringList asked;
    // Empty until a held lookup has been started, so it may be called only after a code has gone
    // in with hold set.
    std::function<void()> release;
    bool hold = false;
    // The returned function keeps a pointer to this object, which must therefore outlive the
    // screen using it. The code is taken by value because a reference could dangle while the
    // coroutine is suspended.
    PosScannerScreen::Lookup fn()
    {
        return [this](QString code) -> QCoro::Task<std::optional<PosCartEntry>> {
            asked << code;
            if (hold) {
                OverlayResult gate;
                // The copy shares its state with the gate being awaited, so completing it from the
                // test resumes the lookup.
                release = [gate]() mutable { gate.complete(QVariant()); };
                co_await gate;
            }
            if (code == "unknown")
                co_return std::nullopt;
            co_return PosCartEntry { code, "Item " + code, 1500, 1 };
        };
    }
};

class ScannerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        MotionService::reducedMotionNotifier().setValue(true);
        // The hook is global and points into this fixture, so TearDown replaces it with an empty
        // function, after the host and its screens are gone.
        ScannerHooks::instance().alert = [this] { ++alerts; };
        host = std::make_unique<OverlayHost>();
        host->setPage(new QWidget);
        host->resize(420, 800);
        host->show();
        host->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(host.get()));
    }
    void TearDown() override
    {
        host.reset();
        QCoreApplication::processEvents();
        MotionService::resetForTesting();
        ScannerHooks::instance().alert = [] {};
    }
    // A keyboard-wedge reader: the characters, fast, then Enter, into the focused field.
    static void wedge(QLineEdit* field, const QString& code)
    {
        QTest::keyClicks(field, code);
        QTest::keyClick(field, Qt::Key_Return);
    }
    // Looked up anew on each call, so the test holds no pointer to a screen that may have closed.
    PosScannerScreen* posScreen() { return host->findChild<PosScannerScreen*>(); }

    std::unique_ptr<OverlayHost> host;
    int alerts = 0;
};

TEST_F(ScannerTest, WedgeCodesAreTrimmedAndGatherInTheBasket)
{
    HeldLookup lookup;
    auto result = PosScannerScreen::show(host.get(), lookup.fn(), "Scan items");
    PosScannerScreen* screen = posScreen();
    ASSERT_NE(screen, nullptr);
    QLineEdit* field = screen->input()->field();
    EXPECT_EQ(QApplication::focusWidget(), field) << "the code field has the focus at once";
    wedge(field, "  6001  ");
    EXPECT_EQ(lookup.asked, QStringList({ "6001" }));
    EXPECT_TRUE(field->text().isEmpty());
    wedge(field, "   ");
    EXPECT_EQ(lookup.asked.size(), 1) << "a blank code passes nothing";
    EXPECT_EQ(QApplication::focusWidget(), field);
    wedge(field, "6001");
    EXPECT_EQ(lookup.asked.size(), 1) << "within 600 ms the same code counts once";
    // Going just past the repeat window makes the same code count as a second item. It raises the
    // quantity of the existing entry to 2 and adds no new row.
    QTest::qWait(PosScannerScreen::repeatWindowMs + 20);
    wedge(field, "6001");
    // A code that is not found leaves the basket and the banner as they were, and the alert is its
    // one trace here.
    wedge(field, "unknown");
    ASSERT_EQ(screen->basket().size(), 1);
    EXPECT_EQ(screen->basket()[0].quantity, 2);
    EXPECT_EQ(alerts, 1) << "a miss is heard";
    EXPECT_EQ(screen->bannerText(), "Item 6001");
    screen->findChild<QPushButton*>("scannerDoneButton")->click();
    const QList<PosCartEntry> basket = test::waitForTask(std::move(result));
    ASSERT_EQ(basket.size(), 1);
    EXPECT_EQ(basket[0].quantity, 2);
}

TEST_F(ScannerTest, ACodeWhileALookupRunsIsDroppedButHeard)
{
    HeldLookup lookup;
    lookup.hold = true;
    auto result = PosScannerScreen::show(host.get(), lookup.fn(), "Scan");
    QLineEdit* field = posScreen()->input()->field();
    wedge(field, "111");
    ASSERT_TRUE(posScreen()->isBusy());
    // The second code is not queued: after the release the basket holds just the entry for 111.
    wedge(field, "222");
    EXPECT_EQ(lookup.asked, QStringList({ "111" }));
    EXPECT_EQ(alerts, 1);
    lookup.release();
    // Releasing the gate resumes the lookup through the event loop, so the busy state does not
    // clear inside release().
    EXPECT_TRUE(QTest::qWaitFor([&] { return !posScreen()->isBusy(); }, 2000));
    EXPECT_EQ(posScreen()->basket().size(), 1);
    // The back action leaves without the basket.
    QTest::keyClick(field, Qt::Key_Escape);
    // The basket held one entry, but leaving with Escape returns an empty list. Callers get items
    // only through Done.
    EXPECT_TRUE(test::waitForTask(std::move(result)).isEmpty());
}

TEST_F(ScannerTest, SingleCodeScreenTakesTheFirstCodeOnly)
{
    auto result = BarcodeScannerScreen::show(host.get(), "Scan barcode");
    auto* screen = host->findChild<BarcodeScannerScreen*>();
    ASSERT_NE(screen, nullptr);
    wedge(screen->input()->field(), " 123 ");
    // Sent without waiting in between, as a fast reader would. The result is already fixed as the
    // trimmed "123", and a later code must not replace it.
    wedge(screen->input()->field(), "456");
    EXPECT_EQ(test::waitForTask(std::move(result)), std::optional<QString>("123"));
}

TEST(PosScannerTextsTest, CompactMoneyAndCounts)
{
    // Amounts below 1000 are written out, larger ones are shortened to K or M, and a decimal
    // appears only when needed: 1K but 1.5M.
    const std::pair<double, QString> money[] = {
        { 999, "TSh 999" },
        { 1000, "TSh 1K" },
        { 1500000, "TSh 1.5M" },
        { 0, "TSh 0" },
    };
    for (const auto& [amount, text] : money)
        EXPECT_EQ(PosScannerScreen::compactMoney(amount), text) << amount;
    EXPECT_EQ(PosScannerScreen::countLine(1), "1 item added");
    EXPECT_EQ(PosScannerScreen::countLine(3), "3 items added");
    LocalizationService::languageNotifier().setValue(AppLanguage::swahili);
    EXPECT_EQ(PosScannerScreen::countLine(3), "3 bidhaa zimeongezwa");
    // The language is process-wide, so leaving Swahili set would change the texts seen by later
    // tests.
    LocalizationService::resetForTesting();
}

} // namespace
} // namespace kivora
