/*
 * Drives the customer detail sheet, and the info, edit, reminder and payment sheets around it,
 * through their widgets, then checks labels, stored rows, audit entries and launched links. The
 * base fixture builds a provider container with identity, rights, sync, invoices and payments
 * replaced, plus an overlay host that the sheets open in; two derived fixtures add fake PDF
 * actions and cash accounts. A test seeds rows, opens a sheet, clicks widgets by object name and
 * then polls the event loop, because saves and provider updates arrive after the click returns.
 * Rows have to be seeded before opening, since the sheet is given the stored customer. Several
 * tests also save screenshots, which are written but not compared with anything.
 */
#include "app_look.h"
#include "customers_fixture.h"
#include "fake_platform.h"
#include "messenger.h"

#include "core/data/memory_preferences_store.h"
#include "core/platform/links_client.h"
#include "core/providers/business_context_providers.h"
#include "core/providers/client_providers.h"
#include "core/services/localization_service.h"
#include "core/session/session_providers.h"
#include "core/sync/sync_providers.h"
#include "features/customer/data/customer_providers.h"
#include "features/customer/presentation/widgets/customer_activity_tab.h"
#include "features/customer/presentation/widgets/customer_balance_card.h"
#include "features/customer/presentation/widgets/customer_detail_sheet.h"
#include "features/customer/presentation/widgets/customer_info_sheet.h"
#include "features/customer/presentation/widgets/customer_reminders.h"
#include "features/customer/presentation/widgets/customer_tags_card.h"
#include "features/customer/presentation/widgets/supplier_payables_card.h"
#include "features/debt/data/debt_operations.h"
#include "features/debt/data/debt_providers.h"
#include "features/debt/presentation/screens/debt_detail_screen.h"
#include "features/debt/presentation/widgets/customer_pay_debt_sheet.h"
#include "features/finance/presentation/widgets/payment_account_chips.h"
#include "features/invoice/data/invoice_providers.h"
#include "shared/widgets/kit/banner_and_reminders.h"
#include "shared/widgets/overlay/overlay_host.h"
#include "shared/widgets/toast/app_notification.h"
#include "shared/widgets/tour/page_tour.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

using namespace kivora;
using namespace kivora::testing;

namespace {

// The permission override watches this state, so a test can change rights while a sheet is open.
// The value lives in each test's container, so every test starts again as owner.
const StateProvider<PermissionService> rights(
    QStringLiteral("detailSheetRights"), [](Ref) { return PermissionService::owner(); });
// Holds an AsyncValue rather than a plain list so that a test can keep the invoices in their
// loading state. The payments below are a plain list because their override pushes them into a
// stream.
const StateProvider<AsyncValue<QList<QVariantMap>>> invoiceMaps(QStringLiteral("detailSheetInvoices"),
    [](Ref) { return AsyncValue<QList<QVariantMap>>::data({}); });
const StateProvider<QList<QVariantMap>> paymentMaps(
    QStringLiteral("detailSheetPayments"), [](Ref) { return QList<QVariantMap> {}; });

// Runs the event loop until the condition holds or the time is up. The condition is tested first,
// so one that is already true returns without handling any event. A condition that always returns
// false turns the call into a fixed pause, which several tests use when nothing is expected to
// happen.
bool waitUntil(const std::function<bool()>& done, int timeoutMs = 3000)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // The short sleep keeps the loop from spinning at full load and gives other threads time
        // to finish their work.
        QThread::msleep(2);
    }
    return true;
}

// Base fixture for all tests here. Its helpers look widgets up under the overlay host, so they
// find anything opened on top of the page, whichever sheet created it.
class CustomerDetailSheetTest : public CustomersTest {
public:
    void SetUp() override
    {
        CustomersTest::SetUp();
        test::useAppLook();
        // The deleter does nothing because prefs is a member of the fixture; an ordinary shared
        // pointer would try to delete it.
        PreferencesStore::setInstance(std::shared_ptr<PreferencesStore>(&prefs, [](PreferencesStore*) {}));
        // Set before any sheet is built, so that a page tour does not start over the widgets the
        // tests click.
        prefs.setBool(TourKeys::autoStartDisabled, true);
        AppDatabase* database = &db();
        // One clock goes to both sync and the offline policy, so moving the fixture's time forward
        // also ages the offline state.
        const MicrosClock clock = time.clock();
        // A copy of the shared pointer goes into the logger's callback, which keeps the vector
        // alive for as long as a logger may still write to it.
        auto sink = audits;
        container = std::make_unique<ProviderContainer>(std::vector<Override> {
            appDatabaseProvider.overrideWithValue(database),
            syncClockProvider.overrideWithValue(clock),
            offlinePolicyProvider.overrideWith([database, clock](Ref) {
                return std::make_unique<OfflinePolicyNotifier>(*database, clock);
            }),
            syncServiceProvider.overrideWithValue(std::shared_ptr<SyncService>()),
            isOnlineProvider.overrideWithValue(false),
            cloudDocumentsProvider.overrideWithValue(CloudDocuments()),
            currentUserIdProvider.overrideWith([](Ref) { return std::optional<QString>(QStringLiteral("uid-1")); }),
            tenantOwnerUidProvider.overrideWith([](Ref) { return std::optional<QString>(QStringLiteral("owner-1")); }),
            permissionServiceProvider.overrideWith([](Ref ref) { return ref.watch(rights); }),
            currentBusinessIdProvider.overrideWith([](Ref, StreamSink<QString> sink) { sink.add(QString::fromLatin1(kShop)); }),
            customerAuditLoggerProvider.overrideWith([sink](Ref) {
                // Audit entries land in the vector instead of a real log, in the order they are
                // made, so tests can compare the whole sequence.
                return std::make_shared<CustomerAuditLogger>(
                    [sink](const CustomerAuditEntry& e) { sink->push_back(e); }, QStringLiteral("owner-1"),
                    QString::fromLatin1(kShop), QStringLiteral("uid-1"));
            }),
            customerInvoicesProvider.overrideWith([](const QString&) {
                // The customer id is ignored: every customer gets the same invoices. Watching the
                // state means a later set reaches a sheet that is already open.
                return [](Ref ref) { return ref.watch(invoiceMaps); };
            }),
            customerPaymentsProvider.overrideWith([](const QString&) {
                // The payments provider is a stream, so the watched list is added to its sink;
                // setting new payments runs this again and sends the new list.
                return [](Ref ref, StreamSink<QList<QVariantMap>> sink) { sink.add(ref.watch(paymentMaps)); };
            }),
        });
        host = std::make_unique<OverlayHost>();
        host->setPage(new QWidget);
    }
    void TearDown() override
    {
        // The host goes before the container, because its sheets and the list listener tied to it
        // still refer to the container's providers.
        host.reset();
        container.reset();
        // The language notifier is shared by the whole process, so a test that switched to Swahili
        // would otherwise change the texts the next test compares.
        LocalizationService::languageNotifier().setValue(AppLanguage::english);
        CustomersTest::TearDown();
    }

    // Stores one customer and returns its id, which is "c-" plus the name. Two calls with the same
    // name in one test therefore write the same row.
    QString seed(const QString& name, double balance, double limit = 0, QStringList tags = {})
    {
        Customer::Fields f;
        f.id = QStringLiteral("c-") + name;
        f.name = name;
        // The spaces and dashes are deliberate input for the link tests, which expect them to be
        // gone from the launched addresses.
        f.phone = QStringLiteral("+255 712-345-678");
        f.email = QStringLiteral("juma@duka.tz");
        f.address = QStringLiteral("Kariakoo, Dar es Salaam");
        f.tags = std::move(tags);
        f.creditLimit = limit;
        const Customer customer(f);
        const CustomerDao* dao = &db().customerDao();
        run([dao, customer, balance](Connection& c) {
            CustomersTableCompanion row = CustomerMapper::toCompanion(customer, kShop, 1, 1, 5, QStringLiteral("synced"), 1);
            // The balance is put straight on the row, so no debt, payment or audit entry stands
            // behind it. Tests that need a matching debt add one themselves.
            row.balance = balance;
            dao->upsert(c, row);
        });
        return f.id;
    }
    // Writes a debt owed to the given party. Calling it again with the same id replaces the row,
    // which is how a test marks a debt as paid from outside the sheet.
    void payable(const QString& party, double amount, double paid = 0, const QString& id = QStringLiteral("p-1"))
    {
        Debt::Fields debt;
        debt.id = id;
        // The name is the same for every party, so a card that shows the right debts must have
        // matched them by party id.
        debt.partyName = QStringLiteral("Juma");
        debt.partyId = party;
        debt.type = DebtType::payable;
        debt.originalAmount = amount;
        debt.paidAmount = paid;
        debt.note = QStringLiteral("Sugar, 20 bags");
        debt.dueDate = QStringLiteral("2025-04-01");
        const DebtDao* debts = &db().debtDao();
        run([debts, debt](Connection& c) {
            debts->upsert(c, DebtMapper::toCompanion(Debt(debt), kShop, 1, 1, 5, QStringLiteral("synced")));
        });
    }
    // Reads the row afresh on each call, so it can be polled after a save. The row must exist,
    // because the result is dereferenced without a check.
    Customer stored(const QString& id) { return CustomerMapper::fromRow(*customerRow(id)); }

    // Shows the host, waits for the customer list to have a value, then opens the sheet on the
    // stored customer. The result is null if no sheet was found before the wait ran out, so tests
    // that depend on it assert it first.
    CustomerDetailSheet* open(const QString& id, QSize size = { 420, 800 })
    {
        host->resize(size);
        host->show();
        // The list is live before the sheet opens, as it is when opened from the list.
        container->listen(customerListProvider, host.get(), [](const auto&, const auto&) {});
        waitUntil([this] { return container->read(customerListProvider).hasValue(); });
        showCustomerDetailSheet(host.get(), *container, stored(id), links);
        CustomerDetailSheet* sheet = nullptr;
        waitUntil([&] { return (sheet = find<CustomerDetailSheet>("customerDetailSheet")) && sheet->isVisible(); });
        settle();
        return sheet;
    }
    // Searches the whole tree under the host and returns the first match, or null when the name is
    // absent or the widget has another type.
    template <class T = QWidget> T* find(const char* name) const
    {
        return host->findChild<T*>(QString::fromLatin1(name));
    }
    // A widget counts as shown when neither it nor a parent below the host is hidden. A missing
    // widget gives false too, so expecting false covers both a hidden card and one that was never
    // built.
    bool shown(const char* name) const
    {
        QWidget* w = find(name);
        return w && w->isVisibleTo(host.get());
    }
    // A missing label reads as empty text, so comparing with a non-empty string also proves that
    // the label exists.
    QString text(const char* name) const
    {
        auto* l = find<QLabel>(name);
        return l ? l->text() : QString();
    }
    void click(const char* name)
    {
        QWidget* w = nullptr;
        // A failed assertion here ends only this helper, not the test that called it; the streamed
        // name tells which widget was missing.
        ASSERT_TRUE(waitUntil([&] { return (w = find(name)) && w->isVisible(); })) << name;
        // Buttons are clicked through their own method, which does nothing when they are disabled.
        // Other widgets, such as the contact rows, get a real mouse click at their centre.
        if (auto* b = qobject_cast<QAbstractButton*>(w))
            b->click();
        else
            QTest::mouseClick(w, Qt::LeftButton);
        settle();
    }
    // Looks for the tag property rather than the button's text. Returns null for a tag with no
    // chip, such as a custom one shown as a pill.
    QPushButton* chip(const char* tag) const
    {
        for (QPushButton* b : host->findChildren<QPushButton*>())
            if (b->property("tag").toString() == QLatin1String(tag))
                return b;
        return nullptr;
    }
    // Joins all labels of the current toast with a bar, so an exact comparison passes only when
    // the toast has that single text. Empty when no toast is up.
    QString toastText() const
    {
        QStringList texts;
        if (QWidget* toast = AppNotification::current())
            for (QLabel* l : toast->findChildren<QLabel*>())
                texts << l->text();
        return texts.join(QLatin1Char('|'));
    }
    // Turns each entry into "action:value", using the new value if there is one and otherwise the
    // previous one, as in "tag_added:VIP". An entry with neither, or with a value that has no text
    // form, ends at the colon, as in "customer_updated:".
    QStringList auditActions() const
    {
        QStringList out;
        for (const auto& e : *audits)
            out << e.action + QLatin1Char(':')
                    + (e.newValue ? e.newValue->toString() : e.previousValue ? e.previousValue->toString() : QString());
        return out;
    }
    void picture(const QString& name)
    {
        // A fixed pause, so that animations and late updates are over before the picture is taken.
        waitUntil([] { return false; }, 450);
        settle();
        QDir().mkpath(QStringLiteral(KIVORA_TEST_SCREENSHOTS_DIR));
        host->grab().save(QStringLiteral(KIVORA_TEST_SCREENSHOTS_DIR "/") + name + QStringLiteral(".png"));
    }
    // Marks the policy offline and then moves the clock on 48 hours. The order matters: the time
    // has to pass after the marking for the policy to see a long offline spell. Tests call this
    // before a save they expect to be refused.
    void goOffline()
    {
        OfflinePolicyNotifier* offline = container->read(offlinePolicyProvider);
        await(offline->markOffline());
        time.advance(48 * kHourMicros);
    }

    MemoryPreferencesStore prefs;
    std::shared_ptr<std::vector<CustomerAuditEntry>> audits = std::make_shared<std::vector<CustomerAuditEntry>>();
    std::unique_ptr<ProviderContainer> container;
    std::unique_ptr<OverlayHost> host;
    // Declared before links, which keeps a pointer to it. Members are destroyed in reverse order,
    // so the client lets go before the messenger is gone.
    engine::Messenger messenger;
    std::shared_ptr<LinksClient> links = std::make_shared<LinksClient>(&messenger);
};

// Builds a member who can view customers plus whatever is listed, so an empty list is the least a
// member in these tests can have.
PermissionService member(std::initializer_list<AppPermission> extra)
{
    PermissionSet all { AppPermission::viewCustomers };
    for (AppPermission p : extra)
        all.insert(p);
    return PermissionService::forMember(all, DataScope::all);
}

} // namespace

TEST_F(CustomerDetailSheetTest, FollowsAnEditAndAPaymentMadeElsewhere)
{
    // A balance of 1,500 against a limit of 1,000 puts the customer over the limit from the start,
    // so the label can be seen to disappear later.
    const QString id = seed(QStringLiteral("Juma Ally"), 1'500, 1'000);
    CustomerDetailSheet* sheet = open(id);
    ASSERT_TRUE(sheet);
    EXPECT_EQ(text("detailInitialsLabel"), QStringLiteral("JA"));
    EXPECT_EQ(text("detailBalanceLabel"), QStringLiteral("TZS 1,500"));
    EXPECT_TRUE(shown("detailOverLimitLabel"));
    EXPECT_TRUE(shown("balanceCard") && shown("editCustomerButton") && shown("callCustomerButton"));

    auto repository = container->read(customerRepositoryProvider);
    // Saved through the repository and not through the sheet, so the new name can reach the header
    // only by way of the customer list.
    await(repository->save(stored(id).copyWith({ .name = QStringLiteral("Juma Traders") })));
    ASSERT_TRUE(waitUntil([this] { return text("detailNameLabel") == QStringLiteral("Juma Traders"); }));
    // 1,500 less 1,500 leaves zero. That one change must clear the header, the balance card, the
    // over-limit label and the reminder row together.
    await(repository->adjustBalance(id, -1'500));
    ASSERT_TRUE(waitUntil([this] { return text("detailBalanceLabel") == QStringLiteral("All clear"); }));
    EXPECT_FALSE(shown("detailOverLimitLabel"));
    EXPECT_EQ(text("balanceAmountLabel"), QStringLiteral("All clear"));
    EXPECT_FALSE(shown("detailReminderRow"));

    // A customer the list no longer holds stays as last seen.
    await(repository->remove(id));
    // Waits until the list itself is empty; without this the checks below could pass simply
    // because the removal had not arrived yet.
    ASSERT_TRUE(waitUntil([this] {
        const auto list = container->read(customerListProvider);
        return list.hasValue() && list.value()->empty();
    }));
    settle();
    EXPECT_EQ(sheet->current().name(), QStringLiteral("Juma Traders"));
    EXPECT_EQ(text("detailNameLabel"), QStringLiteral("Juma Traders"));
}

TEST_F(CustomerDetailSheetTest, AMemberSeesOnlyWhatTheirRightsAllow)
{
    const QString id = seed(QStringLiteral("Neema"), 40'000, 100'000);
    // With a balance, a limit and a payable in place, the cards checked below are hidden because
    // of rights and not for lack of content.
    payable(id, 5'000);
    // Set before opening, so the sheet's first build already runs with the reduced rights.
    rights.set(*container, member({}));
    open(id);
    for (const char* hidden : { "balanceCard", "insightsCard", "payablesCard", "detailBalanceLabel", "editCustomerButton" })
        EXPECT_FALSE(shown(hidden)) << hidden;
    EXPECT_TRUE(shown("contactCard") && shown("tagsCard") && shown("quickCallButton"));
    picture(QStringLiteral("detail_member_420_en"));

    // Debts but no credit: the limit is text only.
    rights.set(*container, member({ AppPermission::viewDebt, AppPermission::manageCustomers }));
    // The rights changed while the sheet was open, so it has to rebuild its cards without being
    // opened again.
    ASSERT_TRUE(waitUntil([this] { return shown("balanceCard"); }));
    EXPECT_TRUE(shown("editCustomerButton"));
    EXPECT_FALSE(shown("editCreditLimitButton"));
    EXPECT_EQ(text("creditLimitReadOnlyLabel"), QStringLiteral("Credit limit: TZS 100,000"));
}

TEST_F(CustomerDetailSheetTest, TagsSaveOneAtATimeAndAuditEachChangeOnce)
{
    const QString id = seed(QStringLiteral("Baraka"), 0);
    open(id);
    chip("VIP")->click();
    ASSERT_TRUE(waitUntil([&] { return stored(id).tags() == QStringList { "VIP" }; }));
    // The row and the audit entry are awaited separately, so the test does not depend on which
    // comes first. The next tap starts only when both are in.
    ASSERT_TRUE(waitUntil([&] { return audits->size() == 1; }));
    chip("VIP")->click();
    ASSERT_TRUE(waitUntil([&] { return stored(id).tags().isEmpty() && audits->size() == 2; }));
    EXPECT_EQ(auditActions(), (QStringList { "tag_added:VIP", "tag_removed:VIP" }));

    // Two quick taps: the second waits for the first and is compared with what it stored.
    audits->clear();
    chip("VIP")->click();
    chip("Jumla")->click();
    // The wait accepts two or more entries, and the exact comparison after settling then fails if
    // a third one turns up. Losing the first tap would leave only "Jumla" stored.
    ASSERT_TRUE(waitUntil([&] { return stored(id).tags() == QStringList({ "VIP", "Jumla" }) && audits->size() >= 2; }));
    settle();
    EXPECT_EQ(auditActions(), (QStringList { "tag_added:VIP", "tag_added:Jumla" }));

    // A custom tag compares exactly: "vip" is a pill beside the VIP chip.
    click("customTagToggleButton");
    // The spaces around the word must be trimmed before saving, since the stored tag is expected
    // to be plain "vip".
    QTest::keyClicks(find<QLineEdit>("customTagLineEdit"), QStringLiteral("  vip "));
    click("addTagButton");
    ASSERT_TRUE(waitUntil([&] { return stored(id).tags() == QStringList({ "VIP", "Jumla", "vip" }); }));
    EXPECT_FALSE(find<CustomerTagsCard>("tagsCard")->isInputOpen());
    EXPECT_EQ(text("customTagLabel"), QStringLiteral("vip"));
    // A chip that gained its check mark is laid out at its new width.
    EXPECT_GE(chip("VIP")->width(), chip("VIP")->sizeHint().width());
    // A scroll bar limits the value to its maximum, so a large number means the bottom whatever
    // the content's height.
    find<QScrollArea>("overviewScrollArea")->verticalScrollBar()->setValue(10'000);
    picture(QStringLiteral("detail_tags_420_en"));
}

TEST_F(CustomerDetailSheetTest, AFailedTagSaveShowsTheStoredTags)
{
    const QString id = seed(QStringLiteral("Asha"), 0, 0, { QStringLiteral("Jumla") });
    CustomerDetailSheet* sheet = open(id);
    goOffline();
    // The tap has to fail on saving, not on the widget: the chip is live and the offline policy
    // refuses the write.
    chip("VIP")->click();
    EXPECT_TRUE(waitUntil([this] { return toastText() == QStringLiteral("Update failed"); }));
    // After the failure the sheet's working tags, the chips and the stored row must all agree on
    // "Jumla" alone, and nothing may be audited.
    EXPECT_EQ(sheet->workingTags(), QStringList { "Jumla" });
    EXPECT_FALSE(chip("VIP")->isChecked());
    EXPECT_TRUE(chip("Jumla")->isChecked());
    EXPECT_EQ(stored(id).tags(), QStringList { "Jumla" });
    EXPECT_TRUE(audits->empty());
}

TEST_F(CustomerDetailSheetTest, CreditLimitSetClearedAndRefusedOffline)
{
    // Owing 30,000 without a limit gives nothing to measure the debt against, so the usage bar is
    // absent at first.
    const QString id = seed(QStringLiteral("Omari"), 30'000);
    open(id);
    EXPECT_FALSE(shown("creditUsageBar"));
    click("editCreditLimitButton");
    auto* field = find<QLineEdit>("creditLimitLineEdit");
    // Typed key by key so the field's input filter applies: the letter and the comma are dropped
    // and 50000 remains.
    QTest::keyClicks(field, QStringLiteral("5a0,000"));
    EXPECT_EQ(field->text(), QStringLiteral("50000")); // digits only
    click("saveCreditLimitButton");
    ASSERT_TRUE(waitUntil([&] { return stored(id).creditLimit() == 50'000; }));
    EXPECT_TRUE(waitUntil([this] { return toastText() == QStringLiteral("Credit limit updated"); }));
    ASSERT_TRUE(waitUntil([this] { return shown("creditUsageBar"); }));
    // 50,000 less the 30,000 owed leaves 20,000, which this label shows in short form.
    EXPECT_EQ(text("creditAvailableLabel"), QStringLiteral("TZS 20K"));
    EXPECT_EQ(auditActions(), QStringList { "credit_limit_changed:50000" });
    picture(QStringLiteral("detail_balance_limit_420_en"));

    click("editCreditLimitButton");
    // Saving an empty field is accepted and stores zero, which stands for no limit.
    find<QLineEdit>("creditLimitLineEdit")->clear();
    click("saveCreditLimitButton");
    ASSERT_TRUE(waitUntil([&] { return stored(id).creditLimit() == 0; }));

    goOffline();
    click("editCreditLimitButton");
    // The field opens empty when the limit is zero, so the typed digits are its whole content, as
    // the last check relies on.
    QTest::keyClicks(find<QLineEdit>("creditLimitLineEdit"), QStringLiteral("9000"));
    click("saveCreditLimitButton");
    EXPECT_TRUE(waitUntil([this] { return toastText() == QStringLiteral("Update failed"); }));
    EXPECT_EQ(stored(id).creditLimit(), 0.0);
    EXPECT_FALSE(shown("creditUsageBar"));
    EXPECT_EQ(find<QLineEdit>("creditLimitLineEdit")->text(), QStringLiteral("9000")); // what was typed stays
}

TEST_F(CustomerDetailSheetTest, PayablesCardFollowsTheDebtList)
{
    const QString id = seed(QStringLiteral("Supplier Sam"), 0);
    payable(id, 50'000, 10'000);
    // This debt belongs to another party, so it must add neither a row nor its 9,000 to the total.
    payable(QStringLiteral("someone-else"), 9'000, 0, QStringLiteral("p-2"));
    open(id);
    ASSERT_TRUE(waitUntil([this] { return shown("payablesCard"); }));
    auto* card = find<SupplierPayablesCard>("payablesCard");
    // Watches the model for inconsistent signals during the updates that follow. In this mode it
    // logs warnings and does not fail the test.
    QAbstractItemModelTester tester(card->model(), QAbstractItemModelTester::FailureReportingMode::Warning);
    ASSERT_EQ(card->model()->rowCount(), 1);
    // 50,000 less the 10,000 already paid: the card totals what is still open, not the original
    // amount.
    EXPECT_EQ(text("payablesTotalLabel"), QStringLiteral("TZS 40,000"));
    picture(QStringLiteral("detail_payables_420_en"));

    payable(id, 50'000, 50'000); // paid in full elsewhere
    settle();
    for (QLabel* l : host->findChildren<QLabel*>(QStringLiteral("paymentAmountErrorLabel")))
        qWarning("DBG label '%s' %d", qPrintable(l->text()), int(l->isVisible()));
    qWarning("DBG sheets %d chips %d", int(host->findChildren<QWidget*>(QStringLiteral("recordPaymentSheet")).size()), int(host->findChildren<PaymentAccountChips*>().size()));
    for (auto* b : host->findChildren<ValidationBanner*>())
        qWarning("DBG banner %s '%s'", qPrintable(b->objectName()), qPrintable(b->message()));
    // A settled debt leaves the list, and without rows the whole card hides instead of showing a
    // zero total.
    EXPECT_TRUE(waitUntil([this] { return !shown("payablesCard"); }));
}

TEST_F(CustomerDetailSheetTest, ActivityTabShowsInvoicesAndPaymentsNewestFirst)
{
    const QString id = seed(QStringLiteral("Zawadi"), 12'000);
    // Set before opening, so the tab's first state is the skeleton. With data already there it
    // would go straight to the empty or filled view.
    invoiceMaps.set(*container, AsyncValue<QList<QVariantMap>>::loading());
    CustomerDetailSheet* sheet = open(id);
    click("activityTabButton");
    auto* tab = sheet->findChild<CustomerActivityTab*>();
    ASSERT_TRUE(tab);
    EXPECT_EQ(tab->current()->objectName(), QStringLiteral("activitySkeletonArea"));
    // Invoices and payments are now both empty, which is a different state from loading and has
    // its own area.
    invoiceMaps.set(*container, AsyncValue<QList<QVariantMap>>::data({}));
    ASSERT_TRUE(waitUntil([&] { return tab->current()->objectName() == QStringLiteral("activityEmptyArea"); }));

    QAbstractItemModelTester tester(tab->model(), QAbstractItemModelTester::FailureReportingMode::Warning);
    QList<QVariantMap> invoices;
    // Dates go back two days per step, so invoice 0 is from now and invoice 29 from 58 days ago.
    // Thirty rows are enough to make the list scroll.
    for (int i = 0; i < 30; ++i)
        invoices.append({ { QStringLiteral("id"), QStringLiteral("inv-%1").arg(i) },
            { QStringLiteral("invoiceNumber"), QStringLiteral("INV-%1").arg(100 + i) },
            { QStringLiteral("status"), i % 3 == 0 ? QStringLiteral("paid") : QStringLiteral("overdue") },
            { QStringLiteral("totalAmount"), 1'000.0 * (i + 1) },
            { QStringLiteral("invoiceDate"), now().addDays(-2 * i).toString(Qt::ISODate) } });
    invoiceMaps.set(*container, AsyncValue<QList<QVariantMap>>::data(invoices));
    ASSERT_TRUE(waitUntil([&] { return tab->model()->rowCount() == 30; }));
    EXPECT_EQ(tab->current(), tab->listView());
    tab->listView()->verticalScrollBar()->setValue(80);
    settle();
    // Scrolling the list down shrinks the sheet's header to 56; back at the top it is 112 again,
    // as checked further down.
    EXPECT_EQ(sheet->headerHeight(), 56);

    // A payment arrives at the top; the rows below stay where they were.
    paymentMaps.set(*container, { { { QStringLiteral("amount"), 5'000 }, { QStringLiteral("method"), QStringLiteral("mpesa") },
                                    { QStringLiteral("paidAt"), now().addSecs(60).toString(Qt::ISODate) } } });
    ASSERT_TRUE(waitUntil([&] { return tab->model()->rowCount() == 31; }));
    EXPECT_EQ(tab->model()->entries().front().title, QStringLiteral("Debt Payment"));
    tab->listView()->verticalScrollBar()->setValue(0);
    settle();
    EXPECT_EQ(sheet->headerHeight(), 112);
    picture(QStringLiteral("detail_activity_420_en"));
}

TEST_F(CustomerDetailSheetTest, ContactRowsCopyAndLinksCarryOnlyDigits)
{
    const QString id = seed(QStringLiteral("Mary Ann"), 0);
    QStringList launched;
    // Must be in place before a link is tapped, because it answers the calls the links client
    // sends over the messenger.
    test::FakeChannel channel(messenger, QStringLiteral("kivora/links"),
        [&](const MethodCall& call, plugins::MethodResultPtr result) {
            // The question whether a link can be opened is answered but not recorded, so the list
            // holds just the links that were launched.
            if (call.method != QLatin1String("canLaunch"))
                launched.append(call.arguments.toMap().value(QStringLiteral("url")).toString());
            result->success(true);
        });
    open(id);
    click("quickCallButton");
    click("quickWhatsAppButton");
    click("quickMessageButton");
    ASSERT_TRUE(waitUntil([&] { return launched.size() == 3; }));
    // The phone and SMS links keep the leading plus, while the WhatsApp link takes the bare
    // digits.
    EXPECT_EQ(launched, (QStringList { "tel:+255712345678", "https://wa.me/255712345678", "sms:+255712345678" }));
    click("contactAddressRow");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("Kariakoo, Dar es Salaam"));
    EXPECT_TRUE(waitUntil([this] { return toastText().contains(QStringLiteral("Address copied")); }));
}

TEST_F(CustomerDetailSheetTest, TheFullEditSheetHandsBackTheSavedRecord)
{
    const QString id = seed(QStringLiteral("Halima"), 0, 25'000);
    CustomerDetailSheet* sheet = open(id);
    click("editCustomerButton");
    auto* name = find<QLineEdit>("editCustomerNameLineEdit");
    // The lookup is repeated inside the wait because the edit sheet may not be built yet when the
    // first one runs. The limit field is fetched only after this, when the sheet is sure to exist.
    ASSERT_TRUE(waitUntil([&] { return (name = find<QLineEdit>("editCustomerNameLineEdit")) && name->isVisible(); }));
    auto* limit = find<QLineEdit>("editCustomerCreditLimitLineEdit");
    // Both characters go to a field holding 25000 and both are refused, so the text stays as it
    // was.
    QTest::keyClicks(limit, QStringLiteral(",x"));
    EXPECT_EQ(limit->text(), QStringLiteral("25000")); // the full sheet takes digits only
    name->setText(QStringLiteral("Halima Stores"));
    click("saveEditCustomerButton");
    ASSERT_TRUE(waitUntil([&] { return stored(id).name() == QStringLiteral("Halima Stores"); }));
    // The detail sheet's own record must change too, not just the row, so that its next action
    // starts from the saved values.
    EXPECT_TRUE(waitUntil([&] { return sheet->current().name() == QStringLiteral("Halima Stores"); }));
    EXPECT_TRUE(waitUntil([this] { return !find("editCustomerSheet"); }));
    EXPECT_EQ(text("detailNameLabel"), QStringLiteral("Halima Stores"));
    // The edit sheet closes without its own success message when it was opened from here.
    EXPECT_FALSE(toastText().contains(QStringLiteral("Customer updated")));
    EXPECT_EQ(auditActions(), QStringList { "customer_updated:" });
}

TEST_F(CustomerDetailSheetTest, ViewFullProfileOpensTheSheetFromTheInfoSheet)
{
    const QString id = seed(QStringLiteral("Rehema"), 3'000);
    host->resize(420, 800);
    host->show();
    // The same preparation as in open(), done by hand because this test starts from the info
    // sheet.
    container->listen(customerListProvider, host.get(), [](const auto&, const auto&) {});
    waitUntil([this] { return container->read(customerListProvider).hasValue(); });
    CustomerInfoSheet::open(host.get(), *container, stored(id), true, true, links);
    ASSERT_TRUE(waitUntil([this] { return shown("viewFullProfileButton"); }));
    EXPECT_TRUE(shown("infoReminderRow"));
    click("viewFullProfileButton");
    // Both conditions are awaited together: the detail sheet has to be up and the info sheet gone
    // from the widget tree, not merely hidden.
    ASSERT_TRUE(waitUntil([this] { return shown("customerDetailSheet") && !find("customerInfoSheet"); }));
}

TEST_F(CustomerDetailSheetTest, Pictures)
{
    // 120,000 owed against a limit of 100,000 gives the pictures an over-limit card, and the
    // payable adds a card with 30,000 still open.
    const QString id = seed(QStringLiteral("Zawadi Shop Ltd"), 120'000, 100'000, { QStringLiteral("VIP"), QStringLiteral("Corporate") });
    payable(id, 35'000, 5'000);
    QList<QVariantMap> invoices;
    for (int i = 0; i < 8; ++i)
        invoices.append({ { QStringLiteral("id"), QStringLiteral("inv-%1").arg(i) },
            { QStringLiteral("invoiceNumber"), QStringLiteral("INV-%1").arg(200 + i) },
            { QStringLiteral("status"), i % 2 ? QStringLiteral("paid") : QStringLiteral("partial") },
            { QStringLiteral("totalAmount"), 15'000.0 * (i + 1) },
            { QStringLiteral("lineItems"), QVariantList { QVariantMap {}, QVariantMap {} } },
            { QStringLiteral("invoiceDate"), now().addDays(-5 * i - 3).toString(Qt::ISODate) } });
    invoiceMaps.set(*container, AsyncValue<QList<QVariantMap>>::data(invoices));
    paymentMaps.set(*container, { { { QStringLiteral("amount"), 20'000 }, { QStringLiteral("method"), QStringLiteral("cash") },
                                    { QStringLiteral("note"), QStringLiteral("Partial payment") },
                                    { QStringLiteral("paidAt"), now().addDays(-1).toString(Qt::ISODate) } } });
    for (const AppLanguage language : { AppLanguage::english, AppLanguage::swahili }) {
        // The language is switched before the sheet opens, so that all its texts are built in it.
        LocalizationService::languageNotifier().setValue(language);
        const QString lang = language == AppLanguage::english ? QStringLiteral("en") : QStringLiteral("sw");
        for (const QSize size : { QSize(420, 800), QSize(1280, 800) }) {
            CustomerDetailSheet* sheet = open(id, size);
            ASSERT_TRUE(sheet);
            const QString tag = QString::number(size.width()) + QLatin1Char('_') + lang;
            picture(QStringLiteral("detail_overview_") + tag);
            sheet->findChild<QScrollArea*>(QStringLiteral("overviewScrollArea"))->verticalScrollBar()->setValue(10'000);
            picture(QStringLiteral("detail_overview_scrolled_") + tag);
            sheet->showTab(1);
            picture(QStringLiteral("detail_activity_") + tag);
            QTest::keyClick(sheet, Qt::Key_Escape);
            waitUntil([this] { return !find("customerDetailSheet"); });
            // If Escape has not removed the sheet in time, its parent is deleted instead. An old
            // sheet left in the tree would be found first by the next open().
            if (find("customerDetailSheet"))
                find("customerDetailSheet")->parentWidget()->deleteLater();
            waitUntil([this] { return !find("customerDetailSheet"); });
        }
    }
}

namespace {

// Replaces the PDF actions, so a reminder's statement can be checked without opening a dialog or a
// viewer.
class CustomerRemindersTest : public CustomerDetailSheetTest {
public:
    void SetUp() override
    {
        CustomerDetailSheetTest::SetUp();
        // pdfActions() hands out a reference to shared state, so the real actions are kept here
        // and put back in TearDown; otherwise later tests would call into a destroyed fixture.
        saved = CustomerReminders::pdfActions();
        // Notes the subject and the statement before it fails or returns, so a failed attempt is
        // counted as well. Because this is a coroutine, the exception is kept in the task and
        // surfaces where the caller awaits it.
        CustomerReminders::pdfActions().share = [this](ReceiptPdfInputs in, QString subject) -> QCoro::Task<bool> {
            shared.append(subject);
            statements.append(in.sale);
            if (shareFails)
                throw std::runtime_error("no save dialog");
            co_return shareSaved;
        };
        CustomerReminders::pdfActions().open = [this](ReceiptPdfInputs in) -> QCoro::Task<void> {
            statements.append(in.sale);
            co_return;
        };
    }
    void TearDown() override
    {
        CustomerReminders::pdfActions() = saved;
        CustomerDetailSheetTest::TearDown();
    }
    void remind(const char* button)
    {
        click(button);
        waitUntil([] { return false; }, 150);
    }

    CustomerReminders::PdfActions saved;
    QStringList shared;
    QList<QVariantMap> statements;
    // What the share action reports back: true for a saved statement, false for a dialog that was
    // dismissed.
    bool shareSaved = true;
    // Makes the share action throw, which is a separate case from a dismissal: a failure shows a
    // message.
    bool shareFails = false;
};

} // namespace

TEST_F(CustomerRemindersTest, EachChannelRecordsOnlyAReminderThatWentOut)
{
    const QString id = seed(QStringLiteral("Juma"), 8'000);
    invoiceMaps.set(*container, AsyncValue<QList<QVariantMap>>::data({ { { QStringLiteral("invoiceNumber"), QStringLiteral("INV-9") },
        { QStringLiteral("status"), QStringLiteral("partial") }, { QStringLiteral("totalAmount"), 8'000 },
        { QStringLiteral("invoiceDate"), QStringLiteral("2025-03-05T10:00:00") } } }));
    // Captured by reference, so changing it halfway makes the same channel start refusing links.
    bool opens = true;
    QStringList launched;
    test::FakeChannel channel(messenger, QStringLiteral("kivora/links"),
        [&](const MethodCall& call, plugins::MethodResultPtr result) {
            if (call.method != QLatin1String("canLaunch"))
                launched.append(call.arguments.toMap().value(QStringLiteral("url")).toString());
            result->success(opens);
        });
    open(id);
    // The buttons are taken by position: 0 is WhatsApp, 1 is SMS and 2 is PDF. A new order in the
    // row would break the presses below.
    auto buttons = find<QWidget>("detailReminderRow")->findChildren<QPushButton*>();
    ASSERT_EQ(buttons.size(), 3);
    const auto press = [&](int i) {
        buttons[i]->click();
        // A fixed pause, because some presses must record nothing and so offer no condition to
        // wait for.
        waitUntil([] { return false; }, 200);
    };

    press(1); // SMS
    ASSERT_EQ(launched.size(), 1);
    EXPECT_TRUE(launched[0].startsWith(QStringLiteral("sms:+255712345678?body=")));
    // Asterisks mark bold text in WhatsApp but would appear as plain characters in an SMS, so the
    // SMS body must not carry them. The address is decoded first, since an encoded one would hide
    // them.
    EXPECT_FALSE(QUrl::fromPercentEncoding(launched[0].toUtf8()).contains(QLatin1Char('*')));
    EXPECT_TRUE(QUrl::fromPercentEncoding(launched[0].toUtf8()).contains(QStringLiteral("Invoice INV-9")));
    EXPECT_EQ(auditActions(), QStringList { "reminder_sent:sms" });
    opens = false;
    press(1);
    EXPECT_TRUE(waitUntil([this] { return toastText().contains(QStringLiteral("Could not open the SMS app.")); }));
    // Still the one entry from the first press: a reminder whose app did not open is not recorded.
    EXPECT_EQ(audits->size(), 1u);

    audits->clear();
    press(0); // WhatsApp: the statement is saved to share
    ASSERT_EQ(shared, QStringList { "Debt Reminder Juma" });
    EXPECT_EQ(statements[0].value(QStringLiteral("invoiceNumber")).toString(), QStringLiteral("Invoice INV-9"));
    EXPECT_EQ(auditActions(), QStringList { "reminder_sent:whatsapp" });
    shareSaved = false; // dismissed: nothing recorded
    press(0);
    // The count stays at the one reminder that was shared, here after a dismissal and again below
    // after an error.
    EXPECT_EQ(audits->size(), 1u);
    shareFails = true;
    press(0);
    EXPECT_TRUE(waitUntil([this] { return toastText().contains(QStringLiteral("Could not open WhatsApp.")); }));
    EXPECT_EQ(audits->size(), 1u);

    audits->clear();
    press(2); // PDF
    // shareFails is still set at this point, so the recorded entry also shows that the PDF button
    // does not depend on the share action.
    EXPECT_EQ(auditActions(), QStringList { "reminder_sent:pdf" });
}

TEST_F(CustomerRemindersTest, NothingOwedOrNoPhoneSendsNothing)
{
    Customer::Fields f;
    f.id = QStringLiteral("c-nophone");
    f.name = QStringLiteral("No Phone");
    // This customer is never stored. The reminder functions work on the record and the amount they
    // are given.
    const Customer noPhone(f);
    host->resize(420, 800);
    host->show();
    // Money is owed here, so the missing phone number is the only reason to stop.
    CustomerReminders::sendPdf(host.get(), *container, noPhone, 5'000);
    EXPECT_TRUE(waitUntil([this] { return toastText().contains(QStringLiteral("No phone number on file.")); }));
    CustomerReminders::sendWhatsApp(host.get(), *container, stored(seed(QStringLiteral("Clear"), 0)), 0);
    EXPECT_TRUE(waitUntil([this] { return toastText().contains(QStringLiteral("No outstanding balance")); }));
    // Leaves time for a late share or open call to show up, so that the empty lists below mean
    // something.
    waitUntil([] { return false; }, 100);
    EXPECT_TRUE(statements.isEmpty());
    EXPECT_TRUE(audits->empty());
}

namespace {

// Adds cash accounts and debts with matching balances, so a payment can be followed through the
// customer, the debt and the account.
class CustomerPayDebtTest : public CustomerDetailSheetTest {
public:
    void SetUp() override
    {
        // Runs first because the inserts below need the database it prepares. Each account's name
        // is its id without the first three characters, so "pm_cash" is named "cash".
        CustomerDetailSheetTest::SetUp();
        // Two accounts, so the chips choose none by themselves.
        for (const char* account : { "pm_cash", "pm_bank" })
            exec(QStringLiteral("INSERT INTO cash_accounts (id, business_id, name, type, balance, created_at, updated_at)"
                                " VALUES (?, ?, ?, 'Cash', 0, 0, 0)"),
                { QString::fromLatin1(account), QString::fromLatin1(kShop), QString::fromLatin1(account).mid(3) });
    }
    // A customer owing `owed` on one receivable.
    QString owing(const QString& name, double owed)
    {
        // The customer's balance and the debt get the same amount; a payment is expected to lower
        // both, so they must agree at the start.
        const QString id = seed(name, owed);
        Debt::Fields d;
        // Tests rebuild this id from the name, as in "r-Juma", when they read the paid amount.
        d.id = QStringLiteral("r-") + name;
        d.partyId = id;
        d.partyName = name;
        d.originalAmount = owed;
        d.dueDate = QStringLiteral("2025-03-01");
        const DebtDao* debts = &db().debtDao();
        run([debts, d](Connection& c) {
            debts->upsert(c, DebtMapper::toCompanion(Debt(d), kShop, 1, 1, 5, QStringLiteral("synced")));
        });
        return id;
    }
    // Reads only pm_cash, the account that fill() picks.
    double account()
    {
        return run([](Connection& c) {
            return c.scalar(QStringLiteral("SELECT balance FROM cash_accounts WHERE id = 'pm_cash'")).toReal();
        });
    }
    double paidOn(const QString& debtId)
    {
        return run([debtId](Connection& c) {
            return c.scalar(QStringLiteral("SELECT paid_amount FROM debts WHERE id = ?"), { debtId }).toReal();
        });
    }
    // Waits for the payment sheet to appear. The result is null if none was found in time, so
    // callers assert it before using the sheet.
    CustomerPayDebtSheet* paySheet()
    {
        CustomerPayDebtSheet* sheet = nullptr;
        waitUntil([&] { return (sheet = find<CustomerPayDebtSheet>("customerPayDebtSheet")) && sheet->isVisible(); });
        return sheet;
    }
    // Needs an open payment sheet. Old text is cleared first, and the amount is typed with key
    // events so the field treats it as user input. Without pickAccount the account choice stays as
    // it is.
    void fill(const QString& amount, bool pickAccount = true)
    {
        auto* field = find<QLineEdit>("paymentAmountLineEdit");
        field->clear();
        QTest::keyClicks(field, amount);
        if (pickAccount) {
            auto* chips = paySheet()->chips();
            // The account chips can arrive later than the sheet, so the chip is awaited before it
            // is clicked.
            ASSERT_TRUE(waitUntil([chips] { return chips->chipButton(QStringLiteral("pm_cash")) != nullptr; }));
            QTest::mouseClick(chips->chipButton(QStringLiteral("pm_cash")), Qt::LeftButton);
            settle();
        }
    }
};

} // namespace

TEST_F(CustomerPayDebtTest, AnOverpaymentFromTheDetailSheetLeavesReserveCredit)
{
    const QString id = owing(QStringLiteral("Juma"), 5'000);
    open(id);
    click("detailPayDebtButton");
    ASSERT_TRUE(paySheet());
    EXPECT_EQ(text("payDebtOutstandingLabel"), QStringLiteral("Outstanding balance: TZS 5,000"));
    fill(QStringLiteral("7000"));
    click("confirmPaymentButton");
    ASSERT_TRUE(waitUntil([this] { return !find("customerPayDebtSheet"); }));
    EXPECT_TRUE(waitUntil([this] { return toastText().contains(QStringLiteral("Payment recorded successfully")); }));
    // Of the 7,000 paid, 5,000 settles the debt and 2,000 is left over, so the balance goes below
    // zero. The debt's paid amount stops at 5,000, while the account receives the full 7,000.
    EXPECT_DOUBLE_EQ(balance(id), -2'000);
    EXPECT_DOUBLE_EQ(paidOn(QStringLiteral("r-Juma")), 5'000);
    EXPECT_DOUBLE_EQ(account(), 7'000);
    ASSERT_FALSE(audits->empty());
    EXPECT_EQ(audits->back().newValue->toString(), QStringLiteral("balance:-2000.0"));
    // A negative balance is shown as a positive credit with a plus sign, and the pay button goes
    // away because nothing is owed.
    ASSERT_TRUE(waitUntil([this] { return text("balanceAmountLabel") == QStringLiteral("+TZS 2,000"); }));
    EXPECT_EQ(text("balanceCaptionLabel"), QStringLiteral("Reserve Credit"));
    EXPECT_FALSE(shown("detailPayDebtButton"));
}

TEST_F(CustomerPayDebtTest, AFailureKeepsTheSheetAndASecondPressRecordsOnce)
{
    const QString id = owing(QStringLiteral("Asha"), 5'000);
    open(id);
    click("detailPayDebtButton");
    CustomerPayDebtSheet* sheet = paySheet();
    ASSERT_TRUE(sheet);

    click("confirmPaymentButton"); // nothing typed, no account: only the amount's message
    EXPECT_EQ(text("paymentAmountErrorLabel"), QStringLiteral("Enter amount"));
    EXPECT_TRUE(find<ValidationBanner>("payDebtBanner")->message().isEmpty());
    // Zero is refused with a different message from an empty field, and still before the missing
    // account is mentioned.
    fill(QStringLiteral("0"), false);
    click("confirmPaymentButton");
    EXPECT_EQ(text("paymentAmountErrorLabel"), QStringLiteral("Invalid amount"));
    fill(QStringLiteral("2000"), false);
    click("confirmPaymentButton");
    // Only with a valid amount does the check reach the account, and that message goes to the
    // banner instead of the field.
    EXPECT_EQ(find<ValidationBanner>("payDebtBanner")->message(), QStringLiteral("Select a payment account"));
    picture(QStringLiteral("pay_debt_banner_420_en"));

    goOffline();
    fill(QStringLiteral("2000"));
    click("confirmPaymentButton");
    EXPECT_TRUE(waitUntil([this] { return toastText().contains(QStringLiteral("Failed to record payment")); }));
    // The same sheet object is still open, with its text and an enabled button, so the user can
    // try again without typing anything anew.
    EXPECT_EQ(paySheet(), sheet);
    EXPECT_EQ(find<QLineEdit>("paymentAmountLineEdit")->text(), QStringLiteral("2000"));
    EXPECT_TRUE(find<QPushButton>("confirmPaymentButton")->isEnabled());
    EXPECT_FALSE(toastText().contains(QStringLiteral("successfully")));
    EXPECT_DOUBLE_EQ(balance(id), 5'000);

    // Back online, two presses record once.
    await(container->read(offlinePolicyProvider)->markOnline());
    // No event is handled between the two clicks, so the second arrives before the first payment
    // can finish. Recording both would leave 1,000 owed and 4,000 in the account, in place of
    // 3,000 and 2,000.
    find<QPushButton>("confirmPaymentButton")->click();
    find<QPushButton>("confirmPaymentButton")->click();
    ASSERT_TRUE(waitUntil([this] { return !find("customerPayDebtSheet"); }));
    settle();
    EXPECT_DOUBLE_EQ(balance(id), 3'000);
    EXPECT_DOUBLE_EQ(account(), 2'000);
}

TEST_F(CustomerPayDebtTest, FromTheInfoSheetTheSheetClosesWithoutAToast)
{
    const QString id = owing(QStringLiteral("Rehema"), 4'000);
    host->resize(420, 800);
    host->show();
    container->listen(customerListProvider, host.get(), [](const auto&, const auto&) {});
    waitUntil([this] { return container->read(customerListProvider).hasValue(); });
    // Opened from here and not from the detail sheet, because the payment sheet behaves
    // differently: it closes without a success message.
    CustomerInfoSheet::open(host.get(), *container, stored(id), true, true, links);
    click("payDebtButton");
    ASSERT_TRUE(paySheet());
    fill(QStringLiteral("4000"));
    click("confirmPaymentButton");
    ASSERT_TRUE(waitUntil([this] { return !find("customerPayDebtSheet"); }));
    EXPECT_DOUBLE_EQ(balance(id), 0);
    EXPECT_FALSE(toastText().contains(QStringLiteral("Payment recorded")));
    EXPECT_TRUE(waitUntil([this] { return !shown("payDebtButton"); })); // the info sheet follows the list
}

TEST_F(CustomerPayDebtTest, NothingOpensWithoutADebt)
{
    const QString id = seed(QStringLiteral("Clear"), 0);
    CustomerDetailSheet* sheet = open(id);
    EXPECT_FALSE(shown("detailPayDebtButton"));
    // Called directly because the button is hidden. The method itself has to refuse a customer who
    // owes nothing.
    sheet->showPayDebtSheet();
    settle();
    EXPECT_FALSE(find("customerPayDebtSheet"));
}

TEST_F(CustomerPayDebtTest, APayableRowOpensItsDebtAndAPaymentThereShrinksTheCard)
{
    const QString id = seed(QStringLiteral("Supplier Sam"), 0);
    payable(id, 50'000, 10'000);
    // Paying a supplier takes money out of the account, so it gets enough to cover the 40,000 paid
    // below.
    exec(QStringLiteral("UPDATE cash_accounts SET balance = 100000 WHERE id = 'pm_cash'"));
    open(id);
    ASSERT_TRUE(waitUntil([this] { return shown("payablesCard"); }));
    auto* view = find<QListView>("payablesListView");
    // An item view takes mouse input on its viewport, so the click goes there, at the centre of
    // the first row.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(view->model()->index(0, 0)).center());
    DebtDetailScreen* detail = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (detail = host->findChild<DebtDetailScreen*>()) && detail->isVisible(); }));
    EXPECT_EQ(detail->debt().id(), QStringLiteral("p-1"));
    settle();
    // One click must open exactly one screen, not a second one on top of the first.
    EXPECT_EQ(host->findChildren<DebtDetailScreen*>().size(), 1);
    // Paid off there (the operation its payment sheet runs); the card follows the debt list.
    DebtPaymentOperation pay;
    // 40,000 is exactly what is left of 50,000 after the earlier 10,000, so the debt is settled
    // and its row disappears.
    await(pay.record({ .debtId = QStringLiteral("p-1"), .amount = 40'000, .accountId = QStringLiteral("pm_cash") },
        container->read(ledgerContextProvider)));
    EXPECT_TRUE(waitUntil([this] { return !shown("payablesCard"); }));
}

// Draws the balance card by itself, without a sheet or container, once per state and language.
TEST_F(CustomerDetailSheetTest, BalanceCardStatePictures)
{
    struct State {
        const char* name;
        double balance, limit;
        bool mayEdit;
    };
    // The states cover no debt, credit in the customer's favour, debt above the limit, debt within
    // it and debt without one. The last two also show the card for a user who may not edit the
    // limit.
    const State states[] = {
        { "clear", 0, 0, true },
        { "credit", -2'000, 50'000, true },
        { "over_limit", 120'000, 100'000, true },
        { "within_limit", 30'000, 100'000, false },
        { "no_limit", 45'000, 0, false },
    };
    QDir().mkpath(QStringLiteral(KIVORA_TEST_SCREENSHOTS_DIR));
    for (const AppLanguage language : { AppLanguage::english, AppLanguage::swahili }) {
        LocalizationService::languageNotifier().setValue(language);
        for (const State& s : states) {
            CustomerBalanceCard::Actions actions;
            // Empty callbacks stand in for the actions, since the card is only drawn here and no
            // button is pressed.
            actions.payDebt = [] {};
            actions.whatsApp = actions.sms = actions.pdf = [] {};
            CustomerBalanceCard card(actions);
            card.setState(s.balance, s.limit, s.mayEdit);
            // The height is asked for after the state is set, because the rows that are visible
            // differ from state to state.
            card.resize(388, card.sizeHint().height());
            card.show();
            settle();
            // The pay button depends on the balance alone: it shows for the three positive ones
            // and stays hidden for zero and for -2,000, whatever the limit or the right to edit.
            EXPECT_EQ(card.findChild<QPushButton*>(QStringLiteral("detailPayDebtButton"))->isVisibleTo(&card), s.balance > 0) << s.name;
            card.grab().save(QStringLiteral(KIVORA_TEST_SCREENSHOTS_DIR "/detail_balance_") + QLatin1String(s.name)
                + (language == AppLanguage::english ? QStringLiteral("_en.png") : QStringLiteral("_sw.png")));
        }
    }
}
