/*
 * Drives the sheet for picking another business with real clicks and key presses on a host widget.
 * Each test opens it with show(), which hands back a task, acts on a widget found by object name,
 * and then waits for the task to read the outcome: a business id, a request for the management
 * screen, or nothing. Each loop pass ends by waiting until the sheet has left the host, because
 * the next pass looks up the same names again.
 */
#include "app_look.h"
#include "wait_for_task.h"

#include "core/services/localization_service.h"
#include "features/business/presentation/business_switcher_sheet.h"
#include "shared/widgets/overlay/overlay_host.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace kivora::test {
namespace {

class BusinessSwitcherSheetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        useAppLook();
        host_.setPage(new QLabel(QStringLiteral("page")));
        host_.resize(420, 800);
        host_.show();
    }

    // Exact object-name lookup through the whole host. A miss gives null, which the tests use both
    // to prove that a widget exists and to see that the sheet has gone.
    template <class W = QWidget> W* find(const QString& name) { return host_.findChild<W*>(name); }

    std::vector<ShellBusiness> businesses() const
    {
        return { { QStringLiteral("biz-a"), QStringLiteral("Duka"), QStringLiteral("Retail"),
                     QStringLiteral("Arusha"), QString() },
            { QStringLiteral("biz-b"), QStringLiteral("Kariakoo"), QStringLiteral("Wholesale"),
                QStringLiteral("Dar"), QString() },
            // A row whose profile entry lost its id picks nothing.
            { QString(), QStringLiteral("Broken"), QString(), QString(), QString() } };
    }

    OverlayHost host_;
};

TEST_F(BusinessSwitcherSheetTest, ReportsThePickAndLeavesTheActingToTheCaller)
{
    const struct {
        const char* what;
        // The row names end in the business id, so the row with the empty id is plain
        // "businessRow_".
        const char* tapped; // the button tapped; none = escape
        std::optional<BusinessSwitcherChoice> expected;
    } cases[] = {
        { "a row gives its id", "businessRow_biz-b",
            BusinessSwitcherChoice { QStringLiteral("biz-b"), false } },
        { "the button asks for the management screen", "manageBusinessesButton",
            BusinessSwitcherChoice { QString(), true } },
        { "a row without an id picks nothing", "businessRow_", std::nullopt },
        { "escape dismisses", nullptr, std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto shown = BusinessSwitcherSheet::show(
            host_.page(), businesses(), QStringLiteral("biz-a"), true);
        // There is no wait here: show() must have put the sheet on the host by the time it returns
        // its task.
        ASSERT_NE(find(QStringLiteral("businessSwitcherSheet")), nullptr);
        if (c.tapped) {
            auto* button = find<QPushButton>(QLatin1String(c.tapped));
            ASSERT_NE(button, nullptr);
            QTest::mouseClick(button, Qt::LeftButton);
        } else {
            QTest::keyClick(find(QStringLiteral("businessSwitcherSheet")), Qt::Key_Escape);
        }
        // The task finishes only through the tap or the escape above, so it is awaited after the
        // input, not before.
        EXPECT_EQ(waitForTask(std::move(shown)), c.expected);
        // A closing sheet may linger after its task is done. Without this wait the next pass could
        // find and click the old one.
        ASSERT_TRUE(QTest::qWaitFor(
            [this] { return find(QStringLiteral("businessSwitcherSheet")) == nullptr; }, 3000));
    }
}

TEST_F(BusinessSwitcherSheetTest, ChecksTheShownBusinessAndLocksTheRowsWhileAChangeRuns)
{
    for (const bool enabled : { true, false }) {
        SCOPED_TRACE(enabled);
        auto shown = BusinessSwitcherSheet::show(
            host_.page(), businesses(), QStringLiteral("biz-b"), enabled);
        auto* active = find<QPushButton>(QStringLiteral("businessRow_biz-b"));
        auto* other = find<QPushButton>(QStringLiteral("businessRow_biz-a"));
        ASSERT_NE(active, nullptr);
        ASSERT_NE(other, nullptr);
        // The mark is a child of the row, so searching from each row proves which one carries it.
        EXPECT_NE(active->findChild<QLabel*>(QStringLiteral("activeBusinessCheck")), nullptr);
        EXPECT_EQ(other->findChild<QLabel*>(QStringLiteral("activeBusinessCheck")), nullptr);
        EXPECT_EQ(other->accessibleName(), QStringLiteral("Duka"));
        EXPECT_EQ(other->isEnabled(), enabled);
        // Only the rows follow the enabled flag; the way to the management screen stays open in
        // both passes.
        EXPECT_TRUE(find<QPushButton>(QStringLiteral("manageBusinessesButton"))->isEnabled());
        QTest::mouseClick(other, Qt::LeftButton);
        if (enabled) {
            // The extra parentheses keep the macro from splitting its arguments at the comma
            // inside the braces.
            EXPECT_EQ(waitForTask(std::move(shown)),
                (BusinessSwitcherChoice { QStringLiteral("biz-a"), false }));
        } else {
            // The click on the disabled row changed nothing, so the task is still pending and
            // needs the escape to finish.
            QTest::keyClick(find(QStringLiteral("businessSwitcherSheet")), Qt::Key_Escape);
            EXPECT_EQ(waitForTask(std::move(shown)), std::nullopt) << "a locked row picks nothing";
        }
        ASSERT_TRUE(QTest::qWaitFor(
            [this] { return find(QStringLiteral("businessSwitcherSheet")) == nullptr; }, 3000));
    }
}

TEST_F(BusinessSwitcherSheetTest, RowsNameTheTypeInTheLanguageNotItsStoredValue)
{
    const struct {
        AppLanguage language;
        const char* subtitle;
    } cases[] = { { AppLanguage::english, "Retail Shop • Arusha" },
        { AppLanguage::swahili, "Duka la Rejareja • Arusha" } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.subtitle);
        // The language is set through a static notifier and outlasts the sheet, hence the reset
        // after the loop.
        LocalizationService::languageNotifier().setValue(c.language);
        std::vector<ShellBusiness> list = businesses();
        // Lower case as stored, unlike the "Retail" of the shared list. The search for "retail"
        // below is case-sensitive, so the English "Retail Shop" does not trip it while a leaked
        // stored value would.
        list[0].category = QStringLiteral("retail");
        auto shown = BusinessSwitcherSheet::show(host_.page(), list, QStringLiteral("biz-a"), true);
        auto* row = find<QPushButton>(QStringLiteral("businessRow_biz-a"));
        ASSERT_NE(row, nullptr);
        QStringList texts;
        for (QLabel* l : row->findChildren<QLabel*>())
            texts << l->text();
        // The list lookup needs one label with exactly this text; the joined string is for the
        // message and for the substring check that follows.
        EXPECT_TRUE(texts.contains(QString::fromUtf8(c.subtitle))) << texts.join(u'|').toStdString();
        EXPECT_FALSE(texts.join(u'|').contains(QStringLiteral("retail")));
        QTest::keyClick(find(QStringLiteral("businessSwitcherSheet")), Qt::Key_Escape);
        waitForTask(std::move(shown));
        ASSERT_TRUE(QTest::qWaitFor(
            [this] { return find(QStringLiteral("businessSwitcherSheet")) == nullptr; }, 3000));
    }
    LocalizationService::resetForTesting();
}

} // namespace
} // namespace kivora::test
