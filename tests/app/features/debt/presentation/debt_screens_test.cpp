/*
 * Drives the debt screens as a user would, on a test database and a clock the tests control. Debts
 * are seeded through the save operation, open() puts a tracking screen into an overlay host, and
 * the tests click and type into widgets found by object name. Results are read back from the list
 * models, the stored debts, the balances and accounts, and the sync queue. Much of the work
 * finishes on the event loop, so a test waits for a condition before it looks. The last test needs
 * no screen and checks how the list model reports changes.
 */
#include "app_look.h"
#include "fake_platform.h"
#include "ledger_fixture.h"
#include "messenger.h"

#include "core/data/memory_preferences_store.h"
#include "core/platform/links_client.h"
#include "core/providers/business_context_providers.h"
#include "core/providers/client_providers.h"
#include "core/services/localization_service.h"
#include "core/session/session_providers.h"
#include "core/sync/sync_providers.h"
#include "features/customer/data/customer_providers.h"
#include "features/debt/data/debt_providers.h"
#include "features/debt/presentation/screens/add_debt_screen.h"
#include "features/debt/presentation/screens/debt_detail_screen.h"
#include "features/debt/presentation/screens/debt_tracking_screen.h"
#include "features/debt/presentation/widgets/debt_card_delegate.h"
#include "features/finance/presentation/widgets/payment_account_chips.h"
#include "features/invoice/presentation/receipt/receipt_pdf_service.h"
#include "shared/widgets/kit/banner_and_reminders.h"
#include "shared/widgets/kit/customer_picker_field.h"
#include "shared/widgets/kit/responsive_card_list.h"
#include "shared/widgets/overlay/overlay_entry.h"
#include "shared/widgets/overlay/overlay_host.h"
#include "shared/widgets/toast/app_notification.h"
#include "shared/widgets/tour/page_tour.h"

#include <QAbstractItemModelTester>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabBar>
#include <QTest>
#include <QThread>

#include <algorithm>

#include <gtest/gtest.h>

using namespace kivora;
using namespace kivora::testing;

namespace {

// The permission override in SetUp watches this state, so setRights() can change the rights while
// the container lives. It starts with the owner's rights.
const StateProvider<PermissionService> testRights(
    QStringLiteral("debtsUiRights"), [](Ref) { return PermissionService::owner(); });

// Keeps the event loop running until the condition holds, since loading, saving and closing sheets
// finish there. The condition is tried before the clock, so one that already holds returns at
// once. A timeout gives false and records no failure by itself; wrap the call in ASSERT_TRUE or
// EXPECT_TRUE where it matters.
bool waitUntil(const std::function<bool()>& done, int timeoutMs = 5000)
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

using Tab = DebtTrackingLogic::Tab;

// 2025-03-10 09:00 in Dar es Salaam (the customers fixture's clock).
class DebtScreensTest : public LedgerTest {
public:
    // The base set-up has to come first, because the overrides below use its database and its
    // clock.
    void SetUp() override
    {
        LedgerTest::SetUp();
        test::useAppLook();
        // prefs is a member of the fixture, so the shared pointer gets a deleter that does
        // nothing; a normal one would try to free memory that was not allocated on its own.
        PreferencesStore::setInstance(std::shared_ptr<PreferencesStore>(&prefs, [](PreferencesStore*) {}));
        prefs.setBool(TourKeys::autoStartDisabled, true);
        // Locals that the factory below captures by value, because it can run after SetUp has
        // returned.
        AppDatabase* database = &db();
        const MicrosClock clock = time.clock();
        // The sync service is a null pointer, so tests look for saved changes in the local queue,
        // through queued(). User and tenant owner share one uid.
        container = std::make_unique<ProviderContainer>(std::vector<Override> {
            appDatabaseProvider.overrideWithValue(database),
            syncClockProvider.overrideWithValue(clock),
            offlinePolicyProvider.overrideWith([database, clock](Ref) {
                return std::make_unique<OfflinePolicyNotifier>(*database, clock);
            }),
            syncServiceProvider.overrideWithValue(std::shared_ptr<SyncService>()),
            cloudDocumentsProvider.overrideWithValue(CloudDocuments()),
            currentUserIdProvider.overrideWith([](Ref) { return std::optional<QString>(QStringLiteral("uid-1")); }),
            tenantOwnerUidProvider.overrideWith([](Ref) { return std::optional<QString>(QStringLiteral("uid-1")); }),
            permissionServiceProvider.overrideWith([](Ref ref) { return ref.watch(testRights); }),
            currentBusinessIdProvider.overrideWith(
                [](Ref, StreamSink<QString> sink) { sink.add(QString::fromLatin1(kShop)); }),
        });
    }
    // The host goes before the container, because the screens inside it were built on that
    // container. The language notifier is shared by the whole process, so a test that switched to
    // Swahili would otherwise change the texts the next one expects.
    void TearDown() override
    {
        host.reset();
        container.reset();
        LocalizationService::languageNotifier().setValue(AppLanguage::english);
        LedgerTest::TearDown();
    }

    // Saves through DebtSaveOperation rather than by SQL, so the customer's balance moves as well,
    // which the payment test relies on. The id comes from the saved debt, as the one passed in can
    // be empty.
    QString seedDebt(Debt::Fields f)
    {
        DebtSaveOperation op;
        return await(op.save(Debt(f), context())).id();
    }
    QString seedReceivable(const QString& customer, double amount, const char* due, double rate = 0)
    {
        return seedDebt(receivable(customer, amount, QString::fromLatin1(due), 0, rate).fields());
    }
    // A payable carries a party name but no customer id, so no customer's balance is tied to it.
    QString seedPayable(const QString& name, double amount, const char* due)
    {
        Debt::Fields f;
        f.partyName = name;
        f.type = DebtType::payable;
        f.originalAmount = amount;
        f.dueDate = QString::fromLatin1(due);
        f.createdAt = QStringLiteral("2025-03-01T09:00:00.000");
        return seedDebt(f);
    }
    // On 10 March 2025 Amina is 37 days late and baraka's debt is not due yet. The suppliers are 1
    // day late, 5 days ahead and more than a week ahead, one for each payable group. The
    // lower-case baraka sorts after Amina in code-unit order.
    void seedShop()
    {
        amina = addCustomer(QStringLiteral("Amina"));
        baraka = addCustomer(QStringLiteral("baraka"));
        seedReceivable(amina, 150000, "2025-02-01");
        seedReceivable(baraka, 20000, "2025-03-20", 5);
        seedPayable(QStringLiteral("Supplier Mwanza"), 200000, "2025-03-09");
        seedPayable(QStringLiteral("Supplier Dodoma"), 30000, "2025-03-15");
        seedPayable(QStringLiteral("Supplier Arusha"), 45000, "2025-05-01");
    }

    // A second call replaces the host, so pointers to the former screen, its models and its
    // widgets must not be used after it.
    DebtTrackingScreen& open(QSize size = { 420, 800 })
    {
        host = std::make_unique<OverlayHost>();
        screen = new DebtTrackingScreen(*container);
        host->setPage(screen);
        host->resize(size);
        host->show();
        settle();
        // The result is not checked, because some tests open a shop without open debts. There this
        // runs for its full 1.5 seconds and the test goes on.
        waitUntil([this] { return screen->logic().items(Tab::receivables).size() + screen->logic().items(Tab::payables).size() > 0; }, 1500);
        settle();
        return *screen;
    }
    // Gives the display text of each model row, group headers included, so three payables in three
    // groups make six rows.
    QStringList rows(Tab tab) const
    {
        QStringList out;
        DebtListModel* m = screen->model(tab);
        for (int i = 0; i < m->rowCount(); ++i)
            out << m->index(i).data().toString();
        return out;
    }
    // Looks below the host and gives null when no widget of that type has the name. Tests use the
    // null to see that a button is absent or a sheet has closed.
    template <class T = QWidget> T* find(const char* name) const
    {
        return host->findChild<T*>(QString::fromLatin1(name));
    }
    // Waits for the widget to be visible, since a sheet may still be opening. A failed ASSERT
    // leaves this helper but not the calling test, whose later steps still run. Buttons get
    // click(), which does nothing while they are disabled.
    void click(const char* name)
    {
        QWidget* w = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (w = find(name)) && w->isVisible(); })) << name;
        if (auto* b = qobject_cast<QAbstractButton*>(w))
            b->click();
        else
            QTest::mouseClick(w, Qt::LeftButton);
        settle();
    }
    // Selecting all first makes the keys replace the old text. Key events pass through the field's
    // own input rules, which the digits-only check of the amount field relies on.
    void type(const char* name, const QString& text)
    {
        QLineEdit* e = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (e = find<QLineEdit>(name)) != nullptr; })) << name;
        e->setFocus();
        e->selectAll();
        QTest::keyClicks(e, text);
        settle();
    }
    void picture(const QString& name)
    {
        // A condition that never holds turns waitUntil into a pause of 450 ms during which events
        // are still handled. The image is saved for viewing; no test compares it.
        waitUntil([] { return false; }, 450); // sheets and toasts end their motion
        settle();
        QApplication::processEvents();
        QDir().mkpath(QStringLiteral(KIVORA_TEST_SCREENSHOTS_DIR));
        host->grab().save(QStringLiteral(KIVORA_TEST_SCREENSHOTS_DIR "/") + name + QStringLiteral(".png"));
    }
    // Joins the texts of all labels in the current toast, so a test need not know which label
    // holds the message. Without a toast the result is empty, and tests look for a part of the
    // text with contains().
    QString toastText() const
    {
        QStringList texts;
        if (QWidget* toast = AppNotification::current())
            for (QLabel* l : toast->findChildren<QLabel*>())
                texts << l->text();
        return texts.join(QLatin1Char('|'));
    }
    // A missing label reads as empty text, so a comparison with the expected words fails cleanly
    // instead of reaching through a null pointer.
    QString labelText(const char* name) const
    {
        auto* l = find<QLabel>(name);
        return l ? l->text() : QString();
    }
    DebtDetailScreen* detail() const { return find<DebtDetailScreen>("debtDetailScreen"); }
    bool openDetail(const QString& id)
    {
        screen->openDetail(id);
        return waitUntil([this] { return detail() != nullptr; });
    }
    AddDebtScreen* addSheet() const { return find<AddDebtScreen>("addDebtScreen"); }
    // Counts sync queue entries by entity and operation. A change saved twice would show here as
    // one entry too many.
    int queued(const char* entity, const char* op)
    {
        int n = 0;
        for (const SyncQueueTableData& e : entries())
            if (e.entityType == QLatin1String(entity) && e.operation == QLatin1String(op))
                ++n;
        return n;
    }
    // A deleted debt is marked and its row stays in the table, so the flag is read rather than the
    // row count.
    bool isDeleted(const QString& id)
    {
        return run([id](Connection& c) {
            return c.scalar(QStringLiteral("SELECT is_deleted FROM debts WHERE id = ?"), { id }).toInt() == 1;
        });
    }
    void setRights(PermissionService rights) { testRights.set(*container, rights); }

    // Declared before the container and the host, so it is destroyed after both.
    MemoryPreferencesStore prefs;
    std::unique_ptr<ProviderContainer> container;
    std::unique_ptr<OverlayHost> host;
    // Null until open() runs, and pointing at another screen after each further call.
    DebtTrackingScreen* screen = nullptr;
    QString amina;
    QString baraka;
};

} // namespace

TEST_F(DebtScreensTest, TabsShowTheOpenDebtsWithTotalsAndPayableGroups)
{
    seedShop();
    open();
    // The testers check the models' indexes and signals as they change. In Warning mode they log
    // what they find and do not stop the test.
    QAbstractItemModelTester recTester(screen->model(Tab::receivables), QAbstractItemModelTester::FailureReportingMode::Warning);
    QAbstractItemModelTester payTester(screen->model(Tab::payables), QAbstractItemModelTester::FailureReportingMode::Warning);
    EXPECT_EQ(rows(Tab::receivables), (QStringList { "Amina", "baraka" }));
    // Overdue, due this week, upcoming; each header counts its group.
    EXPECT_EQ(rows(Tab::payables), (QStringList { "Overdue  (1)", "Supplier Mwanza", "Due This Week  (1)",
                                       "Supplier Dodoma", "Upcoming  (1)", "Supplier Arusha" }));
    // Receivables are 150,000 + 20,000 = 170,000, payables 200,000 + 30,000 + 45,000 = 275,000,
    // and the net is the difference of 105,000. The even 170,000 also shows that baraka's 5% has
    // added nothing yet.
    QStringList pill;
    for (QLabel* l : find("debtStatsPill")->findChildren<QLabel*>())
        pill << l->text();
    EXPECT_TRUE(pill.contains("TZS 170,000")) << pill.join('|').toStdString();
    EXPECT_TRUE(pill.contains("TZS 275,000")) << pill.join('|').toStdString();
    EXPECT_TRUE(pill.contains("TZS 105,000")) << pill.join('|').toStdString();
    // The add button follows the tab.
    EXPECT_EQ(find<QPushButton>("addDebtButton")->text(), "Add Receivable");
    click("payablesTabButton");
    EXPECT_EQ(screen->tab(), Tab::payables);
    EXPECT_EQ(find<QPushButton>("addDebtButton")->text(), "Add Payable");

    // The language is set before open(), so each new screen is built in it. A new screen starts on
    // the receivables tab, which is why the second picture needs setTab() and the first does not.
    for (const auto& [language, suffix] : { std::pair { AppLanguage::english, "en" }, { AppLanguage::swahili, "sw" } }) {
        LocalizationService::languageNotifier().setValue(language);
        for (const QSize size : { QSize(420, 800), QSize(1280, 800) }) {
            open(size);
            picture(QStringLiteral("receivables_%1_%2").arg(QString::fromLatin1(suffix)).arg(size.width()));
            screen->setTab(Tab::payables);
            picture(QStringLiteral("payables_%1_%2").arg(QString::fromLatin1(suffix)).arg(size.width()));
        }
    }
}

TEST_F(DebtScreensTest, SearchFilterAndEmptyStates)
{
    seedShop();
    open();
    screen->setSearchOpen(true);
    type("debtSearchLineEdit", QStringLiteral("zzz"));
    // isVisibleTo() tells whether the widget would show once the screen does, so the answer does
    // not depend on the window being on display.
    EXPECT_TRUE(find("receivablesEmptyState")->isVisibleTo(screen));
    QStringList texts;
    for (QLabel* l : find("receivablesEmptyState")->findChildren<QLabel*>())
        texts << l->text();
    EXPECT_TRUE(texts.contains("No results for \"zzz\"")) << texts.join('|').toStdString();
    picture(QStringLiteral("search_empty_en_420"));
    // Closing the search also drops its query, so both receivables are back.
    screen->setSearchOpen(false);
    EXPECT_EQ(rows(Tab::receivables).size(), 2);

    click("debtFilterButton");
    // The oldest receivable is Amina's at 37 days, so 90+ matches nothing. The chip sits in the
    // filter sheet, and Apply follows before the screen's bucket is read.
    click("debtBucketChip_90+");
    click("debtFilterApplyButton");
    picture(QStringLiteral("filter_chip_en_420"));
    EXPECT_EQ(screen->bucket(), "90+");
    EXPECT_TRUE(find("debtBucketChip")->isVisibleTo(screen));
    // Only the bucket emptied the list: the settled state.
    texts.clear();
    for (QLabel* l : find("receivablesEmptyState")->findChildren<QLabel*>())
        texts << l->text();
    EXPECT_TRUE(texts.contains("You're all settled up!"));
    EXPECT_EQ(rows(Tab::payables).size(), 6); // payables never filtered by bucket
    click("debtFilterButton");
    picture(QStringLiteral("filter_sheet_en_420"));
    click("debtFilterResetButton");
    click("debtFilterApplyButton");
    EXPECT_EQ(screen->bucket(), "");
    EXPECT_EQ(screen->sort(), DebtTrackingLogic::Sort::nameAz);
}

TEST_F(DebtScreensTest, AddAReceivableWithInterestOnce)
{
    amina = addCustomer(QStringLiteral("Amina"));
    open();
    EXPECT_TRUE(find("receivablesEmptyState")->isVisibleTo(screen));
    picture(QStringLiteral("receivables_empty_en_420"));
    click("addDebtButton");
    ASSERT_TRUE(waitUntil([this] { return addSheet() != nullptr; }));
    AddDebtScreen* sheet = addSheet();
    // Nothing typed: only the amount's message.
    click("saveDebtButton");
    EXPECT_EQ(labelText("debtAmountErrorLabel"), "Amount required");
    // The party is looked at after the amount, so its message stays hidden while the amount is
    // still wrong.
    EXPECT_FALSE(find("debtPartyErrorLabel")->isVisible());
    // The letter, the minus and the dot are dropped, and the six digits left read 100000.
    type("debtAmountLineEdit", QStringLiteral("1a0-0.000")); // digits only
    EXPECT_EQ(find<QLineEdit>("debtAmountLineEdit")->text(), "100000");
    click("saveDebtButton");
    EXPECT_EQ(labelText("debtPartyErrorLabel"), "Select who owes you");
    // Sets the customer directly instead of working through the picker. The choice also has to
    // clear the message left by the last press.
    sheet->selectCustomer(PickerCustomer { amina, QStringLiteral("Amina"), QStringLiteral("0712Amina"), {} });
    EXPECT_FALSE(find("debtPartyErrorLabel")->isVisible());
    click("interestSwitch");
    type("interestRateLineEdit", QStringLiteral("inf"));
    click("saveDebtButton");
    EXPECT_EQ(labelText("interestRateErrorLabel"), "Enter a rate");
    type("interestRateLineEdit", QStringLiteral("10"));
    sheet->pickLoanDate(); // the picker limits: at most today
    click("datePickerCancelButton");
    EXPECT_FALSE(find("interestPreviewLabel")->isVisible()); // loan date today: no preview
    picture(QStringLiteral("add_interest_en_420"));
    // Two presses: one debt.
    find<QPushButton>("saveDebtButton")->click();
    // Called before the event loop runs again, so the sheet still exists and the first save has
    // not closed it yet. save() has to notice that; a second run would double the debt, its queue
    // entry and the balance of 100,000.
    sheet->save();
    ASSERT_TRUE(waitUntil([this] { return addSheet() == nullptr; }));
    ASSERT_TRUE(waitUntil([this] { return rows(Tab::receivables).size() == 1; }));
    EXPECT_EQ(count(QStringLiteral("debts")), 1);
    EXPECT_EQ(queued("debt", "create"), 1);
    EXPECT_DOUBLE_EQ(balance(amina), 100000);
    const Debt stored = screen->logic().items(Tab::receivables)[0].debt;
    EXPECT_DOUBLE_EQ(stored.interestRatePercent(), 10);
    // The date picker was cancelled, so the loan date is still the test clock's today.
    EXPECT_EQ(stored.loanDate(), "2025-03-10");
    EXPECT_EQ(stored.createdBy(), "uid-1");
}

TEST_F(DebtScreensTest, CreditLimitTestsTheCurrentBalance)
{
    amina = addCustomer(QStringLiteral("Amina"), 30000);
    // The limit goes straight into the table before open() loads the customers. The room is 50,000
    // − 30,000 = 20,000, one shilling less than the amount typed below.
    exec("UPDATE customers SET credit_limit = 50000 WHERE id = 'c-Amina'");
    open();
    click("addDebtButton");
    ASSERT_TRUE(waitUntil([this] { return addSheet() != nullptr; }));
    addSheet()->selectCustomer(PickerCustomer { amina, QStringLiteral("Amina"), {}, {} });
    type("debtAmountLineEdit", QStringLiteral("20001"));
    click("saveDebtButton");
    EXPECT_TRUE(waitUntil([this] {
        return toastText().contains(QStringLiteral("Credit limit exceeded. Amina can only borrow TZS 20000 more."));
    }));
    EXPECT_EQ(count(QStringLiteral("debts")), 0);
    // The balance rose after the customer was picked: the current record counts.
    exec("UPDATE customers SET balance = 40000 WHERE id = 'c-Amina'");
    // A change made by SQL goes past the repository, so it has to be announced by hand. The wait
    // then makes sure the list holds 40,000 before saving: with the old balance 20,000 would just
    // fit and a debt would be written.
    container->read(customerRepositoryProvider)->notifyChanged();
    waitUntil([this] {
        const auto v = container->read(customerListProvider);
        return v.hasValue() && !v.value()->empty() && v.value()->front().balanceAmount() == 40000;
    });
    type("debtAmountLineEdit", QStringLiteral("20000"));
    click("saveDebtButton");
    EXPECT_TRUE(waitUntil([this] { return toastText().contains(QStringLiteral("borrow TZS 10000 more")); }));
    EXPECT_EQ(count(QStringLiteral("debts")), 0);
}

TEST_F(DebtScreensTest, WriteOffFromTheDetailSheet)
{
    seedShop();
    open();
    const QString id = screen->logic().items(Tab::receivables)[0].debt.id();
    ASSERT_TRUE(openDetail(id));
    picture(QStringLiteral("detail_receivable_en_420"));
    click("writeOffButton");
    auto* confirm = find<QPushButton>("confirmWriteOffButton");
    ASSERT_TRUE(confirm);
    EXPECT_FALSE(confirm->isEnabled());
    // A reason is required, and choosing one enables the button. Index 1 is "Customer insolvent",
    // as the stored reason below shows.
    find<QComboBox>("writeOffReasonComboBox")->setCurrentIndex(1);
    EXPECT_TRUE(confirm->isEnabled());
    find<QPlainTextEdit>("writeOffNoteTextEdit")->setPlainText(QStringLiteral("  moved away "));
    picture(QStringLiteral("writeoff_dialog_en_420"));
    confirm->click();
    ASSERT_TRUE(waitUntil([this] { return detail() == nullptr; }));
    // The stored reason joins the choice and the trimmed note with a dash, and the date is the
    // test clock's day without a time. Writing off takes the full 150,000 out of Amina's balance.
    const Debt after = storedDebt(id);
    EXPECT_TRUE(after.isWrittenOff());
    EXPECT_EQ(after.writeOffReason(), QString::fromUtf8("Customer insolvent \u2014 moved away"));
    EXPECT_EQ(after.writtenOffAt(), "2025-03-10");
    EXPECT_DOUBLE_EQ(balance(amina), 0);
    EXPECT_TRUE(waitUntil([this] { return rows(Tab::receivables) == QStringList { "baraka" }; }));
}

TEST_F(DebtScreensTest, EditAWrittenOffDebtKeepsItsWriteOff)
{
    amina = addCustomer(QStringLiteral("Amina"));
    const QString id = seedReceivable(amina, 50000, "2025-03-01");
    DebtWriteOffOperation off;
    // Done before the sheet exists, so the edit starts from a debt that no longer counts in
    // Amina's balance.
    await(off.writeOff(id, QStringLiteral("Other"), {}, context()));
    open();
    // The sheet reads the customer list once, when it opens.
    ASSERT_TRUE(waitUntil([this] { return container->read(customerListProvider).hasValue(); }));
    // Built without a host or a parent, so widgets are looked up below the sheet itself and the
    // test deletes it at the end. With the customer list not loaded yet, the party would start
    // empty.
    auto* sheet = new AddDebtScreen(*container, true, storedDebt(id));
    sheet->resize(420, 760);
    sheet->show();
    settle();
    // There is no toggle on an edit, so the debt stays on the side it was created on.
    EXPECT_FALSE(sheet->findChild<QPushButton*>(QStringLiteral("receivableToggleButton")));
    auto* amount = sheet->findChild<QLineEdit*>(QStringLiteral("debtAmountLineEdit"));
    EXPECT_EQ(amount->text(), "50000");
    amount->setText(QStringLiteral("60000"));
    await(sheet->save());
    const Debt after = storedDebt(id);
    // The amount rises by 10,000, but a written-off debt adds nothing to the customer's balance,
    // which has to stay at 0.
    EXPECT_DOUBLE_EQ(after.originalAmount(), 60000);
    EXPECT_TRUE(after.isWrittenOff());
    EXPECT_EQ(after.status(), DebtStatus::writtenOff);
    EXPECT_DOUBLE_EQ(balance(amina), 0);
    delete sheet;
}

TEST_F(DebtScreensTest, DeleteFromDetailAndList)
{
    seedShop();
    open();
    const QString first = screen->logic().items(Tab::receivables)[0].debt.id();
    // Three payments of 1,000 bring Amina's balance from 150,000 to 147,000 and put 3,000 into
    // cash.
    for (int i = 0; i < 3; ++i) {
        DebtPaymentOperation pay;
        await(pay.record({ .debtId = first, .amount = 1000, .accountId = "pm_cash" }, context()));
    }
    ASSERT_TRUE(openDetail(first));
    ASSERT_TRUE(waitUntil([this] { return labelText("debtPaymentCountLabel") == QStringLiteral("3 payments"); }))
        << labelText("debtPaymentCountLabel").toStdString();
    picture(QStringLiteral("detail_payments_en_420"));
    click("deleteDebtButton");
    click("dialogCancelButton");
    // The cancelled dialog has to be gone before delete is pressed again, or the next click could
    // find the old dialog's button.
    ASSERT_TRUE(waitUntil([this] { return find("dialogConfirmButton") == nullptr; }));
    EXPECT_FALSE(isDeleted(first));
    click("deleteDebtButton");
    click("dialogConfirmButton");
    ASSERT_TRUE(waitUntil([this] { return detail() == nullptr; }));
    EXPECT_TRUE(isDeleted(first));
    EXPECT_EQ(queued("debt", "delete"), 1);
    // The payments are deleted along with the debt, with one queue entry each. The balance loses
    // the 147,000 still open, while the 3,000 received remains in the cash account.
    EXPECT_EQ(queued("debt_payment", "delete"), 3);
    EXPECT_DOUBLE_EQ(balance(amina), 0);
    EXPECT_DOUBLE_EQ(account(QStringLiteral("pm_cash")), 3000); // the money stays

    // From the list: a payable, no balance moves.
    screen->setTab(Tab::payables);
    const QString payable = screen->logic().items(Tab::payables)[0].debt.id();
    screen->deleteDebt(payable);
    click("dialogConfirmButton");
    EXPECT_TRUE(waitUntil([this, payable] { return isDeleted(payable); }));
    // Six rows become four, because the payable was alone in its group and the header goes with
    // it.
    EXPECT_TRUE(waitUntil([this] { return rows(Tab::payables).size() == 4; }));
}

TEST_F(DebtScreensTest, AMemberWhoMayOnlySeeDebts)
{
    seedShop();
    // Set before open(), so the screen is built with these rights from the start.
    setRights(PermissionService::forMember({ AppPermission::viewDebt }, DataScope::all));
    open();
    EXPECT_FALSE(find("addDebtButton")->isVisibleTo(screen));
    const QString id = screen->logic().items(Tab::receivables)[0].debt.id();
    ASSERT_TRUE(openDetail(id));
    // find() would also return a hidden button, so these four do not exist at all for this member.
    // Reminders need no right to change a debt.
    EXPECT_FALSE(find("recordPaymentButton"));
    EXPECT_FALSE(find("writeOffButton"));
    EXPECT_FALSE(find("deleteDebtButton"));
    EXPECT_FALSE(find("editDebtButton"));
    EXPECT_TRUE(find("smsReminderButton"));
    picture(QStringLiteral("detail_member_en_420"));
    // A delete asked anyway is refused by the operation and writes nothing.
    OverlayEntry::closeOf(detail());
    ASSERT_TRUE(waitUntil([this] { return detail() == nullptr; }));
    screen->deleteDebt(id);
    click("dialogConfirmButton");
    EXPECT_TRUE(waitUntil([this] { return toastText().contains(QStringLiteral("Could not delete entry")); }));
    EXPECT_FALSE(isDeleted(id));
}

TEST_F(DebtScreensTest, Reminders)
{
    amina = addCustomer(QStringLiteral("Amina"));
    Debt::Fields f = receivable(amina, 50000, QStringLiteral("2025-03-01")).fields();
    f.partyPhone = QStringLiteral("0712 345 678");
    f.note = QStringLiteral("3 bags of cement");
    const QString id = seedDebt(f);
    Debt::Fields bad = f;
    // The hyphenated, shorter number is the one that has to be refused. The first number is valid,
    // and its spaces are dropped when the sms link is built.
    bad.partyPhone = QStringLiteral("0712-34");
    const QString badId = seedDebt(bad);
    open();

    // A local messenger with a fake channel takes the platform's place, so links are collected
    // instead of opened. canLaunch merely asks whether a link can be opened and stays out of the
    // list. Each call is answered with true, so the screen goes on to launch.
    engine::Messenger messenger;
    auto links = std::make_shared<LinksClient>(&messenger);
    QStringList launched;
    test::FakeChannel channel(messenger, QStringLiteral("kivora/links"),
        [&](const MethodCall& call, plugins::MethodResultPtr result) {
            if (call.method != QLatin1String("canLaunch"))
                launched.append(call.arguments.toMap().value(QStringLiteral("url")).toString());
            result->success(true);
        });
    int shares = 0;
    bool saveIt = false;
    // pdfActions() hands out one shared object, so its content is kept here and put back at the
    // end. The replacement refers to locals of this test and must not outlive them.
    const DebtDetailScreen::PdfActions saved = DebtDetailScreen::pdfActions();
    // Takes the place of sharing: it counts the calls and reports saveIt as the outcome, so a
    // cancelled and a completed share can be played in turn.
    DebtDetailScreen::pdfActions().share = [&](ReceiptPdfInputs in, QString subject) -> QCoro::Task<bool> {
        ++shares;
        EXPECT_EQ(subject, "Debt Reminder ");
        EXPECT_EQ(in.sale.value(QStringLiteral("type")).toString(), "debt");
        co_return saveIt;
    };

    DebtDetailScreen::open(screen, *container, storedDebt(id), links);
    ASSERT_TRUE(waitUntil([this] { return detail() != nullptr; }));
    // Seeding can leave entries in the queue, so the later counts are relative to this one.
    const int updates = queued("debt", "update");
    click("smsReminderButton");
    ASSERT_TRUE(waitUntil([&] { return launched.size() == 1; }));
    EXPECT_TRUE(launched[0].startsWith(QStringLiteral("sms:0712345678?body="))) << launched[0].toStdString();
    EXPECT_FALSE(launched[0].contains(QLatin1Char('*')));
    // The reminder is recorded on the debt, which queues one update. Waiting for isReminding() to
    // clear keeps the next press from landing in a reminder that is still running.
    EXPECT_TRUE(waitUntil([&] { return queued("debt", "update") == updates + 1 && !detail()->isReminding(); }));
    // Share cancelled: nothing queued; saved: one update.
    click("whatsAppReminderButton");
    EXPECT_TRUE(waitUntil([&] { return shares == 1 && !detail()->isReminding(); }));
    EXPECT_EQ(queued("debt", "update"), updates + 1);
    saveIt = true;
    click("whatsAppReminderButton");
    EXPECT_TRUE(waitUntil([&] { return shares == 2 && queued("debt", "update") == updates + 2; }));
    OverlayEntry::closeOf(detail());
    ASSERT_TRUE(waitUntil([this] { return detail() == nullptr; }));

    DebtDetailScreen::open(screen, *container, storedDebt(badId), links);
    ASSERT_TRUE(waitUntil([this] { return detail() != nullptr; }));
    click("whatsAppReminderButton");
    EXPECT_TRUE(waitUntil([this] { return toastText().contains(QStringLiteral("Invalid phone number.")); }));
    // The number is refused before anything is shared, so the count stays where the first debt
    // left it.
    EXPECT_EQ(shares, 2);
    DebtDetailScreen::pdfActions() = saved;
}

TEST_F(DebtScreensTest, PaymentsFromTheSheetAreRecordedOnce)
{
    amina = addCustomer(QStringLiteral("Amina"));
    const QString id = seedReceivable(amina, 50000, "2025-03-01");
    ASSERT_DOUBLE_EQ(balance(amina), 50000);
    open();
    ASSERT_TRUE(openDetail(id));
    click("recordPaymentButton");
    ASSERT_TRUE(waitUntil([this] { return find("recordPaymentSheet") != nullptr; }));
    EXPECT_EQ(labelText("paymentRemainingLabel"), "Remaining balance: TZS 50,000");
    click("confirmDebtPaymentButton");
    EXPECT_EQ(labelText("paymentAmountErrorLabel"), "Enter amount");
    // The amount is settled first, so nothing is said yet about the missing account.
    EXPECT_EQ(find<ValidationBanner>("paymentAccountBanner")->message(), "");
    type("paymentAmountLineEdit", QStringLiteral("50001"));
    click("confirmDebtPaymentButton");
    EXPECT_EQ(labelText("paymentAmountErrorLabel"), "Exceeds remaining balance");
    type("paymentAmountLineEdit", QStringLiteral("20000"));
    click("confirmDebtPaymentButton");
    EXPECT_EQ(find<ValidationBanner>("paymentAccountBanner")->message(), "Select a payment account");
    auto* chips = find<PaymentAccountChips>("paymentAccountChips");
    // The accounts can arrive after the sheet opens, so the chip may not exist at first and
    // pressing it too early would use a null pointer.
    ASSERT_TRUE(waitUntil([chips] { return chips->chipButton(QStringLiteral("pm_cash")) != nullptr; }));
    QTest::mouseClick(chips->chipButton(QStringLiteral("pm_cash")), Qt::LeftButton);
    settle();
    EXPECT_EQ(find<ValidationBanner>("paymentAccountBanner")->message(), "");

    // Offline for two days: refused, nothing written, the sheet stays with its inputs.
    OfflinePolicyNotifier* policy = container->read(offlinePolicyProvider);
    // The order counts: the policy is marked offline at the current test time, and the clock then
    // moves 48 hours past that moment. No real waiting is involved.
    await(policy->initialize());
    await(policy->markOffline());
    time.advance(48 * kHourMicros);
    click("confirmDebtPaymentButton");
    ASSERT_TRUE(waitUntil([this] {
        return find<ValidationBanner>("paymentSaveBanner")->message() == QStringLiteral("Failed to save payment. Try again.");
    }));
    picture(QStringLiteral("payment_failed_en_420"));
    EXPECT_EQ(count(QStringLiteral("debt_payments")), 0);
    EXPECT_EQ(find<QLineEdit>("paymentAmountLineEdit")->text(), "20000");

    // Back online, two presses: one payment, one deposit.
    await(policy->markOnline());
    // Both presses come before the event loop is run again by the test, so the second meets a save
    // already started. A repeated payment would show as 40,000 in cash and a balance of 10,000.
    find<QPushButton>("confirmDebtPaymentButton")->click();
    find<QPushButton>("confirmDebtPaymentButton")->click();
    ASSERT_TRUE(waitUntil([this] { return find("recordPaymentSheet") == nullptr; }));
    EXPECT_EQ(count(QStringLiteral("debt_payments")), 1);
    EXPECT_DOUBLE_EQ(account(QStringLiteral("pm_cash")), 20000);
    EXPECT_DOUBLE_EQ(balance(amina), 30000);
    EXPECT_DOUBLE_EQ(storedDebt(id).paidAmount(), 20000);
    ASSERT_TRUE(waitUntil([this] { return labelText("debtPaymentCountLabel") == QStringLiteral("1 payment"); }));
    picture(QStringLiteral("detail_after_payment_en_420"));

    // A payable paid from the bank: a withdrawal; no customer balance moves.
    OverlayEntry::closeOf(detail());
    ASSERT_TRUE(waitUntil([this] { return detail() == nullptr; }));
    const QString payable = seedPayable(QStringLiteral("Supplier Mwanza"), 8000, "2025-03-09");
    // The payable is seeded while the screen is open, so the list has to pick up the change
    // without being reopened.
    ASSERT_TRUE(waitUntil([this] { return screen->logic().items(Tab::payables).size() == 1; }));
    ASSERT_TRUE(openDetail(payable));
    click("recordPaymentButton");
    ASSERT_TRUE(waitUntil([this] { return find("recordPaymentSheet") != nullptr; }));
    type("paymentAmountLineEdit", QStringLiteral("8000"));
    // The first payment sheet has closed and its chips went with it, so the pointer is looked up
    // again in the new sheet.
    chips = find<PaymentAccountChips>("paymentAccountChips");
    ASSERT_TRUE(waitUntil([chips] { return chips->chipButton(QStringLiteral("pm_bank")) != nullptr; }));
    QTest::mouseClick(chips->chipButton(QStringLiteral("pm_bank")), Qt::LeftButton);
    settle();
    picture(QStringLiteral("payment_sheet_en_420"));
    click("confirmDebtPaymentButton");
    ASSERT_TRUE(waitUntil([this] { return find("recordPaymentSheet") == nullptr; }));
    // Paying a payable takes money out, so the bank account goes from 0 to −8,000. Amina still
    // owes the 30,000 left after her own payment.
    EXPECT_DOUBLE_EQ(account(QStringLiteral("pm_bank")), -8000);
    EXPECT_EQ(storedDebt(payable).status(), DebtStatus::paid);
    EXPECT_DOUBLE_EQ(balance(amina), 30000);
    // Paid in full: no more Record Payment.
    ASSERT_TRUE(waitUntil([this] { return find("recordPaymentButton") == nullptr; }));
}

TEST(DebtListModelTest, ADeliveryMovesRowsInPlaceAndANewSortOfALongListResets)
{
    // A delivery of n debts from `from`, one of them with a changed amount, and its rows.
    struct Delivery {
        DebtListModel::Items items;
        std::vector<DebtListModel::Row> rows;
    };
    // Ids count up from `from`, so −1 puts a new d-1 above the rows of an earlier delivery. The
    // debt numbered `changed` gets 999 in place of 100. Pass 7 again once d7 has been changed, or
    // its return to 100 would count as another change.
    const auto deliveryOf = [](int n, int changed = -1, int from = 0) {
        auto items = std::make_shared<std::vector<DebtTrackingLogic::Item>>();
        for (int i = from; i < from + n; ++i) {
            Debt::Fields f;
            f.id = QStringLiteral("d%1").arg(i);
            f.partyName = QStringLiteral("Party %1").arg(i);
            f.originalAmount = i == changed ? 999 : 100;
            DebtTrackingLogic::Item item;
            item.debt = Debt(f);
            items->push_back(item);
        }
        Delivery d;
        // The rows are made once the vector is complete, because growing it could move the items.
        // Moving the shared pointer afterwards leaves the items where they are.
        for (const auto& item : *items)
            d.rows.push_back(DebtListModel::Row::debt(item));
        d.items = std::move(items);
        return d;
    };
    const auto set = [](DebtListModel& model, Delivery d) { model.setRows(d.items, std::move(d.rows)); };
    // Fifty rows above the limit, so the rule for long lists applies to a new order.
    const int n = int(DebtListModel::kInPlaceLimit) + 50;
    DebtListModel model;
    QAbstractItemModelTester tester(&model);
    set(model, deliveryOf(n));
    // The spies are attached after the first fill, so its signals are not counted.
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy inserts(&model, &QAbstractItemModel::rowsInserted);

    // The same rows with one changed: that row reports, nothing else moves.
    set(model, deliveryOf(n, 7));
    // One signal whose first and last index are both row 7. A reset would also show the new
    // amount, but views lose their selection on one.
    ASSERT_EQ(changes.size(), 1);
    EXPECT_EQ(changes[0][0].value<QModelIndex>().row(), 7);
    EXPECT_EQ(changes[0][1].value<QModelIndex>().row(), 7);
    EXPECT_EQ(model.itemAt(7).debt.originalAmount(), 999);
    EXPECT_EQ(resets.size(), 0);

    // One more row on top of a long list comes in in place.
    set(model, deliveryOf(n + 1, 7, -1));
    EXPECT_EQ(inserts.size(), 1);
    EXPECT_EQ(resets.size(), 0);
    EXPECT_EQ(model.keyAt(0), QStringLiteral("d-1"));

    // A new order of the long list resets at once; a short list moves in place.
    Delivery reversed = deliveryOf(n + 1, 7, -1);
    std::reverse(reversed.rows.begin(), reversed.rows.end());
    // setReordered() takes the same debts in a new order. Above the limit it resets, where
    // setRows() above brought a row into a list just as long by an insert. The ids run from −1 to
    // n − 1, so the last one is now on top.
    model.setReordered(reversed.items, reversed.rows);
    EXPECT_EQ(resets.size(), 1);
    EXPECT_EQ(model.keyAt(0), QStringLiteral("d%1").arg(n - 1));
    DebtListModel small;
    QAbstractItemModelTester smallTester(&small);
    set(small, deliveryOf(3));
    QSignalSpy smallResets(&small, &QAbstractItemModel::modelReset);
    Delivery smallReversed = deliveryOf(3);
    std::reverse(smallReversed.rows.begin(), smallReversed.rows.end());
    small.setReordered(smallReversed.items, smallReversed.rows);
    // Three rows are below the limit, so they change places without a reset and a view can keep
    // its selection. The ids d0 to d2 are reversed, which puts d2 first.
    EXPECT_EQ(smallResets.size(), 0);
    EXPECT_EQ(small.keyAt(0), QStringLiteral("d2"));
}
