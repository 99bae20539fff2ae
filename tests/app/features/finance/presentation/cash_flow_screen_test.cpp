/*
 * Drives the cash flow screen against a seeded repository and compares what it shows with plain
 * string lists. Each test seeds or selects a business, opens the screen in a fresh overlay host,
 * and reads it back through the helpers that flatten the header pill, the account strip and the
 * transaction rows. Writes and clicks take effect asynchronously, so they are followed by settling
 * before anything is compared. The language notifier is shared by the whole process, so a test may
 * switch it freely and the teardown puts it back to English.
 */
#include "app_look.h"
#include "provider_fixture.h"

#include "core/services/localization_service.h"
#include "features/finance/data/cash_flow_providers.h"
#include "features/finance/data/finance_providers.h"
#include "features/finance/presentation/screens/cash_flow_screen.h"
#include "features/finance/presentation/widgets/cash_flow_rows.h"
#include "ledger/payment_method_accounts.h"
#include "shared/widgets/kit/kit_elements.h"
#include "shared/widgets/overlay/overlay_host.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace kivora;
using namespace kivora::testing;

namespace {

using Kind = CashFlowBodyModel::RowKind;

// Fixture clock: 15 March 2026.
class CashFlowScreenTest : public ProviderTest {
public:
    void SetUp() override
    {
        ProviderTest::SetUp();
        test::useAppLook();
    }
    void TearDown() override
    {
        // The host goes first, so that the screen is gone before the language changes under it and
        // before the base fixture takes down the container it was built on.
        host.reset();
        LocalizationService::languageNotifier().setValue(AppLanguage::english);
        ProviderTest::TearDown();
    }

    // The balances that follow: Cash 1000 + 15000 - 5000 + 70 = 11,070, shown as 11K; Bank 5000 -
    // 2,500,000 + 5000 = -2,490,000, shown as -2.5M; Droo 999. Only the three March entries belong
    // to the clock's month; the February and December ones are there for paging back.
    void seedShop()
    {
        setBusiness(kShop);
        repo = c().read(cashRepositoryProvider);
        ASSERT_TRUE(repo);
        await(repo->activateMethodAccount(PaymentMethodAccounts::specForAccountId("pm_cash")->toAccount(1000)));
        await(repo->activateMethodAccount(PaymentMethodAccounts::specForAccountId("pm_bank")->toAccount(5000)));
        // The drawer is a custom account, so its id is made on saving and has to be kept for the
        // entries that name it.
        drawerId = await(repo->saveAccount(account({}, "Droo", 0)));
        add(CashTransactionType::deposit, 15000, {}, "pm_cash", "2026-03-02", "Sales");
        add(CashTransactionType::withdrawal, 2'500'000, "pm_bank", {}, "2026-03-11", "Rent");
        add(CashTransactionType::transfer, 5000, "pm_cash", "pm_bank", "2026-03-10", "Banking");
        add(CashTransactionType::deposit, 999, {}, drawerId, "2026-02-27", "Float");
        add(CashTransactionType::deposit, 70, {}, "pm_cash", "2025-12-31", "Old year");
        settle();
    }
    // Saves one entry and waits for it. An empty from or to means that side has no account, as in
    // a deposit or a withdrawal; a transfer fills both.
    void add(const QString& type, double amount, const QString& from, const QString& to,
        const QString& date, const QString& description)
    {
        CashTransaction t = transaction(type, amount, from, to);
        await(repo->addTransaction(t.copyWith({ .description = description, .date = date })));
    }

    // May be called more than once in a test: the new host replaces the old one and screen is
    // pointed at the new page, so pointers taken from an earlier page must not be used afterwards.
    // The wait for the strip to load is capped at 50 rounds, so a strip that never loads shows up
    // as a failed comparison and not as a hang.
    CashFlowScreen& open(QSize size = { 420, 800 })
    {
        host = std::make_unique<OverlayHost>();
        screen = new CashFlowScreen(c());
        host->setPage(screen);
        host->resize(size);
        host->show();
        for (int i = 0; i < 50 && screen->stripModel()->isLoading(); ++i)
            settle();
        settle();
        return *screen;
    }
    // Lists the label texts in the order findChildren returns them, which gives figure, caption,
    // figure, caption. The tests index into this: 0 is the inflow figure and 1 its caption.
    QStringList pill() const
    {
        QStringList texts;
        for (QLabel* l : screen->findChild<HeaderStatsPill*>()->findChildren<QLabel*>())
            texts << l->text();
        return texts;
    }
    // Skips the body's other row kinds, such as headings and the empty state, and joins title,
    // detail and amount with a bar, so that one string checks a whole row.
    QStringList transactions() const
    {
        QStringList out;
        const CashFlowBodyModel* m = screen->bodyModel();
        for (int i = 0; i < m->rowCount(); ++i)
            if (m->kindAt(i) == Kind::transaction) {
                const QModelIndex ix = m->index(i);
                out << ix.data().toString() + QLatin1Char('|') + ix.data(CashFlowBodyModel::detailRole).toString()
                        + QLatin1Char('|') + ix.data(CashFlowBodyModel::amountRole).toString();
            }
        return out;
    }
    // An activated slot reads as name and balance, an unactivated one as "locked" and the name, so
    // that one list checks order, state and amount together.
    QStringList strip() const
    {
        QStringList out;
        const AccountStripModel* m = screen->stripModel();
        for (int i = 0; i < m->rowCount(); ++i) {
            const QModelIndex ix = m->index(i);
            out << (ix.data(AccountStripModel::activatedRole).toBool()
                        ? ix.data().toString() + QLatin1Char(' ') + ix.data(AccountStripModel::balanceRole).toString()
                        : QStringLiteral("locked ") + ix.data().toString());
        }
        return out;
    }
    QToolButton* button(const char* name) const
    {
        return screen->findChild<QToolButton*>(QString::fromLatin1(name));
    }
    void click(const char* name)
    {
        QTest::mouseClick(button(name), Qt::LeftButton);
        settle();
        settle();
    }
    // Settles and handles pending events first, so that the grab shows the finished layout. The
    // folder is created when needed and a picture of the same name is overwritten.
    void picture(const QString& name)
    {
        settle();
        QApplication::processEvents();
        QDir().mkpath(QStringLiteral(KIVORA_TEST_SCREENSHOTS_DIR));
        host->grab().save(QStringLiteral(KIVORA_TEST_SCREENSHOTS_DIR "/") + name + QStringLiteral(".png"));
    }

    std::shared_ptr<const SyncCashRepository> repo;
    QString drawerId;
    std::unique_ptr<OverlayHost> host;
    CashFlowScreen* screen = nullptr;
};

TEST_F(CashFlowScreenTest, ShowsTheMonthsFiguresAccountsAndRows)
{
    seedShop();
    open();
    // The testers watch the models through every later change in this test, and Fatal ends the run
    // at the first broken signal or index, where a plain comparison would only see the end result.
    QAbstractItemModelTester bodyTester(screen->bodyModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    QAbstractItemModelTester stripTester(screen->stripModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);

    EXPECT_EQ(screen->monthText(), QStringLiteral("Mar 2026"));
    // The page opens on the clock's own month, and there is no paging into the future.
    EXPECT_FALSE(button("nextMonthButton")->isEnabled());
    // Position: every balance; the transfer counts in neither Inflow nor Outflow.
    EXPECT_EQ(pill(), (QStringList { "TZS 15K", "Inflow", "TZS 2.5M", "Outflow", "-TZS 2.5M", "Position" }));
    // The method accounts are stored under their Swahili labels and shown in the language in use.
    EXPECT_EQ(strip(),
        (QStringList { "Cash TZS 11K", "locked M-Pesa", "Bank -TZS 2.5M", "locked Card", "Droo TZS 999" }));
    // Newest date first, not the order of saving: Rent of the 11th was added before Banking of the
    // 10th. A transfer carries no sign, since it neither adds nor takes money overall.
    EXPECT_EQ(transactions(),
        (QStringList { "Rent|From: Bank • 2026-03-11|-TZS 2.5M", "Banking|Cash → Bank • 2026-03-10|TZS 5K",
            "Sales|To: Cash • 2026-03-02|+TZS 15K" }));
    picture(QStringLiteral("cashflow_en_420"));

    // A change of language while the page is shown redraws it.
    const auto shownLabel = [this](const char* text) {
        // Only labels that would be visible with the screen count, so a hidden label with the old
        // text does not pass for a shown one.
        for (QLabel* l : screen->findChildren<QLabel*>())
            if (l->text() == QString::fromUtf8(text) && l->isVisibleTo(screen))
                return true;
        return false;
    };
    EXPECT_TRUE(shownLabel("Cash Flow"));
    LocalizationService::languageNotifier().setValue(AppLanguage::swahili);
    settle();
    EXPECT_TRUE(shownLabel("Mtiririko"));
    EXPECT_FALSE(shownLabel("Cash Flow"));
    EXPECT_EQ(pill(), (QStringList { "TZS 15K", "Mapato", "TZS 2.5M", "Matumizi", "-TZS 2.5M", "Hali" }));
    EXPECT_EQ(strip(),
        (QStringList { "Taslimu TZS 11K", "locked M-Pesa", "Benki -TZS 2.5M", "locked Kadi", "Droo TZS 999" }));
    EXPECT_EQ(transactions(),
        (QStringList { "Rent|Kutoka: Benki • 2026-03-11|-TZS 2.5M", "Banking|Taslimu → Benki • 2026-03-10|TZS 5K",
            "Sales|Kwa: Taslimu • 2026-03-02|+TZS 15K" }));
    EXPECT_EQ(screen->findChild<QPushButton*>(QStringLiteral("addTransactionButton"))->text(), QStringLiteral("Ongeza Muamala"));
    EXPECT_EQ(button("prevMonthButton")->toolTip(), QStringLiteral("Mwezi uliopita"));
    EXPECT_EQ(screen->bodyModel()->index(0).data().toString(), QStringLiteral("Akaunti Zangu"));
    LocalizationService::languageNotifier().setValue(AppLanguage::english);
    settle();
    EXPECT_EQ(screen->findChild<QPushButton*>(QStringLiteral("addTransactionButton"))->text(), QStringLiteral("Add Transaction"));

    // Back a month, and across the year.
    click("prevMonthButton");
    EXPECT_EQ(screen->monthText(), QStringLiteral("Feb 2026"));
    EXPECT_TRUE(button("nextMonthButton")->isEnabled());
    EXPECT_EQ(transactions(), (QStringList { "Float|To: Droo • 2026-02-27|+TZS 999" }));
    // Two steps back from February lead to December 2025, so the year has to change along with the
    // month.
    click("prevMonthButton");
    click("prevMonthButton");
    EXPECT_EQ(screen->monthText(), QStringLiteral("Dec 2025"));
    EXPECT_EQ(transactions(), (QStringList { "Old year|To: Cash • 2025-12-31|+TZS 70" }));
    click("nextMonthButton");
    EXPECT_EQ(screen->monthText(), QStringLiteral("Jan 2026"));
    EXPECT_TRUE(transactions().isEmpty());
    EXPECT_EQ(screen->bodyModel()->kindAt(CashFlowBodyModel::firstTransactionRow), Kind::empty);
    // Only the month's own figures are compared. Position covers all balances whatever month is
    // shown, so it is not 0 here.
    EXPECT_EQ(pill().mid(0, 4), (QStringList { "TZS 0", "Inflow", "TZS 0", "Outflow" }));
    picture(QStringLiteral("cashflow_empty_month_en_420"));
}

TEST_F(CashFlowScreenTest, FollowsWritesInPlace)
{
    seedShop();
    open();
    QAbstractItemModelTester bodyTester(screen->bodyModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    QAbstractItemModelTester stripTester(screen->stripModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    QListView* stripView = screen->findChild<QListView*>(QStringLiteral("accountStripListView"));
    ASSERT_TRUE(stripView);

    // A new method account turns its slot in place; the others keep their places.
    await(repo->activateMethodAccount(PaymentMethodAccounts::specForAccountId("pm_mpesa")->toAccount(25000)));
    // The strip then shows 25,000 + 800 = 25,800 as 26K. Inflow becomes 15,000 + 800 = 15,800,
    // shown as 16K: the opening 25,000 is a balance and not a deposit.
    add(CashTransactionType::deposit, 800, {}, "pm_mpesa", "2026-03-12", "Till");
    // Stops as soon as the fourth March row has arrived, and after 20 rounds at the latest.
    for (int i = 0; i < 20 && transactions().size() < 4; ++i)
        settle();
    EXPECT_EQ(strip(), (QStringList { "Cash TZS 11K", "M-Pesa TZS 26K", "Bank -TZS 2.5M", "locked Card", "Droo TZS 999" }));
    EXPECT_EQ(transactions().value(0), QStringLiteral("Till|To: M-Pesa • 2026-03-12|+TZS 800"));
    EXPECT_EQ(pill().value(0), QStringLiteral("TZS 16K"));
    // The strip's widget survives the body's updates.
    EXPECT_EQ(screen->findChild<QListView*>(QStringLiteral("accountStripListView")), stripView);
    EXPECT_TRUE(stripView->isVisibleTo(screen));
}

TEST_F(CashFlowScreenTest, WithoutAccountsFourActivationCardsAndTheEmptyState)
{
    setBusiness(kShop);
    open();
    EXPECT_EQ(strip(), (QStringList { "locked Cash", "locked M-Pesa", "locked Bank", "locked Card" }));
    EXPECT_EQ(pill(), (QStringList { "TZS 0", "Inflow", "TZS 0", "Outflow", "TZS 0", "Position" }));
    EXPECT_EQ(screen->bodyModel()->kindAt(CashFlowBodyModel::firstTransactionRow), Kind::empty);

    // The language is changed before the second open, so this page is built in Swahili from the
    // start and not redrawn into it.
    LocalizationService::languageNotifier().setValue(AppLanguage::swahili);
    open();
    EXPECT_EQ(strip(), (QStringList { "locked Taslimu", "locked M-Pesa", "locked Benki", "locked Kadi" }));
    EXPECT_EQ(screen->monthText(), QStringLiteral("Mar 2026"));
    EXPECT_EQ(pill().value(1), QStringLiteral("Mapato"));
}

TEST_F(CashFlowScreenTest, Screenshots)
{
    seedShop();
    for (const auto& [language, suffix] : { std::pair { AppLanguage::english, "en" }, { AppLanguage::swahili, "sw" } }) {
        LocalizationService::languageNotifier().setValue(language);
        for (const QSize size : { QSize(420, 800), QSize(1280, 800) }) {
            // Each combination gets its own host and page, so no layout is carried over from the
            // other width.
            open(size);
            picture(QStringLiteral("cashflow_%1_%2").arg(QString::fromLatin1(suffix)).arg(size.width()));
        }
    }
}

} // namespace
