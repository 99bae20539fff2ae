/*
 * Drives the customer list screen, its add, edit and info sheets and the customer picker as real
 * widgets over a test database. The fixtures build on each other: CustomerListScreenTest wires a
 * provider container to the database, the test clock and switchable rights, and the later ones add
 * a dialog, a sheet or a picker field on top. A test seeds rows, opens a page in an overlay host,
 * finds widgets by object name and checks both the texts shown and the rows stored. Updates arrive
 * through the event loop, so most checks after a write or a closing sheet go through waitUntil.
 * Some tests also save pictures, which are not compared with anything.
 */
#include "app_look.h"
#include "fake_platform.h"
#include "messenger.h"
#include "customers_fixture.h"

#include "core/data/memory_preferences_store.h"
#include "core/providers/business_context_providers.h"
#include "core/providers/client_providers.h"
#include "core/services/localization_service.h"
#include "core/session/session_providers.h"
#include "core/sync/sync_providers.h"
#include "features/customer/data/customer_providers.h"
#include "features/customer/presentation/screens/customer_list_screen.h"
#include "features/customer/presentation/widgets/add_customer_dialog.h"
#include "features/customer/presentation/widgets/customer_card_delegate.h"
#include "features/customer/presentation/widgets/customer_info_sheet.h"
#include "features/customer/presentation/widgets/customer_picker_services.h"
#include "features/customer/presentation/widgets/edit_customer_sheets.h"
#include "shared/widgets/kit/customer_picker_field.h"
#include "core/platform/links_client.h"
#include "shared/widgets/kit/pos_tile.h"
#include "shared/widgets/kit/responsive_card_list.h"
#include "shared/widgets/overlay/overlay_host.h"
#include "shared/widgets/toast/app_notification.h"
#include "shared/widgets/tour/page_tour.h"

#include <QAbstractItemModelTester>
#include <QListView>
#include <QVBoxLayout>
#include <QClipboard>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

using namespace kivora;
using namespace kivora::testing;

namespace {

// State providers instead of fixed overrides, so that a test can change the value in a running
// container and whatever watches it follows.
const StateProvider<QString> testBusiness(
    QStringLiteral("customersUiBusiness"), [](Ref) { return QString::fromLatin1(kShop); });
// Starts as the owner. A test that needs fewer rights sets this before opening, or while the page
// is open to see it react.
const StateProvider<PermissionService> testRights(
    QStringLiteral("customersUiRights"), [](Ref) { return PermissionService::owner(); });

// Polls the condition while the event loop runs, and looks once more after each round of events
// before giving up, so a condition that already holds costs no time. Returns false on timeout;
// callers that ignore the result rely on a later check. With a condition that is always false it
// serves as a pause during which events still run.
bool waitUntil(const std::function<bool()>& done, int timeoutMs = 3000)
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

class CustomerListScreenTest : public CustomersTest {
public:
    // The base set-up has to come first, because the database and the clock used below belong to
    // it. Each test gets its own container, so provider state does not leak from one test to the
    // next.
    void SetUp() override
    {
        CustomersTest::SetUp();
        test::useAppLook();
        // The tours read the process's store: this test's own, with tours off.
        PreferencesStore::setInstance(std::shared_ptr<PreferencesStore>(&prefs, [](PreferencesStore*) {}));
        prefs.setBool(TourKeys::autoStartDisabled, true);
        // The overrides keep this plain pointer, so the container must be gone before the base
        // fixture takes the database down.
        AppDatabase* database = &db();
        const MicrosClock clock = time.clock();
        container = std::make_unique<ProviderContainer>(std::vector<Override> {
            appDatabaseProvider.overrideWithValue(database),
            syncClockProvider.overrideWithValue(clock),
            offlinePolicyProvider.overrideWith([database, clock](Ref) {
                // Uses the same clock as the sync providers, which is why time.advance() in a test
                // also ages the offline state. The sync service is overridden with a null pointer,
                // so a saved change stays in the queue where a test can read it.
                return std::make_unique<OfflinePolicyNotifier>(*database, clock);
            }),
            syncServiceProvider.overrideWithValue(std::shared_ptr<SyncService>()),
            cloudDocumentsProvider.overrideWithValue(CloudDocuments()),
            currentUserIdProvider.overrideWith(
                [](Ref) { return std::optional<QString>(QStringLiteral("uid-member")); }),
            tenantOwnerUidProvider.overrideWith(
                [](Ref) { return std::optional<QString>(QStringLiteral("owner-1")); }),
            permissionServiceProvider.overrideWith([](Ref ref) { return ref.watch(testRights); }),
            currentBusinessIdProvider.overrideWith(
                [](Ref ref, StreamSink<QString> sink) { sink.add(ref.watch(testBusiness)); }),
        });
    }
    void TearDown() override
    {
        // The order matters: the widgets in the host hold a reference to the container, and the
        // container's providers point at the database, so they go in that sequence before the base
        // fixture ends.
        host.reset();
        container.reset();
        // The language notifier is shared by the whole process. Without this, a test that ends in
        // Swahili would break the English texts expected by the next one.
        LocalizationService::languageNotifier().setValue(AppLanguage::english);
        CustomersTest::TearDown();
    }

    // Writes a customer straight into the table as already synced and returns its id. The id is
    // "c-" plus the name, so seeding the same name twice updates one row instead of adding a
    // second.
    QString seed(const QString& name, double balance, QStringList tags = {}, double limit = 0,
        const QString& lastPurchase = {})
    {
        Customer::Fields f;
        f.id = QStringLiteral("c-") + name;
        f.name = name;
        // Derives the digits from the name, so different names normally get different phones. A
        // test that needs the number reads it back from the row.
        f.phone = QStringLiteral("0712") + QString::number(qHash(name) % 100000);
        f.tags = std::move(tags);
        f.creditLimit = limit;
        f.lastTransactionDate = lastPurchase;
        const Customer customer(f);
        const CustomerDao* dao = &db().customerDao();
        run([dao, customer, balance](Connection& c) {
            CustomersTableCompanion row
                = CustomerMapper::toCompanion(customer, kShop, 1, 1, 5, QStringLiteral("synced"), 1);
            // The balance is set on the row itself, because the record built above carries none.
            row.balance = balance;
            dao->upsert(c, row);
        });
        return f.id;
    }
    // Four customers that cover the card variants: Zawadi owes 120,000 on a limit of 100,000 and
    // is over it, Baraka uses 45,000 of 90,000, adam is settled, and Neema has paid ahead. The
    // lower-case "adam" also shows the sort order, since it comes behind the capitals.
    void seedShop()
    {
        const QString day = now().addDays(-3).toString(Qt::ISODateWithMs);
        seed(QStringLiteral("Zawadi Shop"), 120'000, { QStringLiteral("VIP") }, 100'000, day);
        seed(QStringLiteral("adam"), 0, { QStringLiteral("contact") });
        seed(QStringLiteral("Baraka Traders"), 45'000, { QStringLiteral("Jumla"), QStringLiteral("Reja reja") }, 90'000);
        seed(QStringLiteral("Neema"), -2'000, { QStringLiteral("orodha nyeusi") });
    }

    // Calling it again replaces the host and with it the page before, so pointers kept from an
    // earlier call must not be used. It returns when the first rows or the empty state are there;
    // if neither comes in time it returns all the same, so tests check the row count themselves.
    CustomerListScreen& open(QSize size = { 420, 800 })
    {
        host = std::make_unique<OverlayHost>();
        screen = new CustomerListScreen(*container);
        host->setPage(screen);
        host->resize(size);
        host->show();
        settle();
        waitUntil([this] { return model()->rowCount() > 0 || emptyShown(); });
        return *screen;
    }
    CustomerListModel* model() const { return screen->model(); }
    // Asks for visibility relative to the screen, so the answer does not depend on the state of
    // the window around it.
    bool emptyShown() const
    {
        auto* empty = screen->findChild<QWidget*>(QStringLiteral("customersEmptyState"));
        return empty && empty->isVisibleTo(screen);
    }
    // Joins the non-empty labels with "|", so that title and hint can be compared in one string.
    QString emptyTexts() const
    {
        QStringList texts;
        if (auto* empty = screen->findChild<QWidget*>(QStringLiteral("customersEmptyState")))
            for (QLabel* l : empty->findChildren<QLabel*>())
                if (!l->text().isEmpty())
                    texts << l->text();
        return texts.join(QLatin1Char('|'));
    }
    QStringList names() const
    {
        QStringList out;
        for (int i = 0; i < model()->rowCount(); ++i)
            out << model()->index(i).data().toString();
        return out;
    }
    // Searches from the host and not from the screen, since sheets and dialogs live in the overlay
    // beside the page. Gives null when the name is missing or the widget is not a T.
    template <class T = QWidget>
    T* find(const char* name) const
    {
        return host->findChild<T*>(QString::fromLatin1(name));
    }
    // Waits for the widget to become visible, because a sheet may still be on its way in. An
    // assertion that fails here leaves only this helper; the test itself goes on. Buttons get
    // click(), which does nothing on a disabled button; other widgets get a real mouse click in
    // their centre.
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
    void picture(const QString& name)
    {
        // The condition cannot become true, so this waits the full 450 ms.
        waitUntil([] { return false; }, 450); // sheets and toasts end their motion
        settle();
        QApplication::processEvents();
        QDir().mkpath(QStringLiteral(KIVORA_TEST_SCREENSHOTS_DIR));
        host->grab().save(QStringLiteral(KIVORA_TEST_SCREENSHOTS_DIR "/") + name + QStringLiteral(".png"));
    }
    // Empty when no toast is showing, so a test can wait for one by its text.
    QString toastText() const
    {
        QStringList texts;
        if (QWidget* toast = AppNotification::current())
            for (QLabel* l : toast->findChildren<QLabel*>())
                texts << l->text();
        return texts.join(QLatin1Char('|'));
    }
    // Deleting only marks the row, so it is looked up and its flag read. A row that does not exist
    // also gives false.
    bool isDeleted(const QString& id)
    {
        const auto row = customerRow(id);
        return row && row->isDeleted;
    }

    // Handed to the process as a shared_ptr with a deleter that does nothing, because the fixture
    // owns this member and a normal deleter would try to free it.
    MemoryPreferencesStore prefs;
    std::unique_ptr<ProviderContainer> container;
    std::unique_ptr<OverlayHost> host;
    // Not owned here. Set by open() and null until then, so model(), names() and the empty-state
    // helpers need open() first.
    CustomerListScreen* screen = nullptr;
};

} // namespace

TEST_F(CustomerListScreenTest, ListsSearchesSortsAndFiltersInPlace)
{
    seedShop();
    open();
    // In this mode a broken rule of the item model is logged as a warning and does not stop the
    // test.
    QAbstractItemModelTester tester(model(), QAbstractItemModelTester::FailureReportingMode::Warning);
    EXPECT_EQ(names(), (QStringList { "Baraka Traders", "Neema", "Zawadi Shop", "adam" }));
    // Counts from here to the end of the test, so searching, sorting, filtering and a new delivery
    // must all work by inserting, removing and moving rows. A reset would lose the scroll position
    // and the current row.
    QSignalSpy resets(model(), &QAbstractItemModel::modelReset);

    click("customerSearchButton");
    auto* search = find<QLineEdit>("customerSearchLineEdit");
    ASSERT_TRUE(search);
    // The leading blank and the capitals must not matter: " ZAW" still finds "Zawadi Shop". The
    // result is checked right after the keys, without waiting, so the list has to filter as the
    // text changes.
    QTest::keyClicks(search, QStringLiteral(" ZAW"));
    EXPECT_EQ(names(), (QStringList { "Zawadi Shop" }));
    QTest::keyClicks(search, QStringLiteral("zz"));
    EXPECT_TRUE(emptyShown());
    EXPECT_EQ(emptyTexts(), QStringLiteral("No results for \" ZAWzz\"|Try searching by name, phone, or tag."));
    picture(QStringLiteral("list_empty_search_en_420"));
    click("customerSearchButton"); // closing drops the search at once
    EXPECT_EQ(screen->query(), QString());
    EXPECT_EQ(names().size(), 4);

    // A sort and a segment chosen in the sheet apply together, and only on Apply.
    click("customerFilterButton");
    click("customerSortChip2"); // balance, highest first
    click("customerSegmentChip5"); // owes a balance
    picture(QStringLiteral("filter_sheet_en_420"));
    // Leaves the customers with a positive balance, the highest first: 120,000 before 45,000. adam
    // with 0 and Neema with -2,000 drop out.
    click("customerFilterApplyButton");
    EXPECT_EQ(names(), (QStringList { "Zawadi Shop", "Baraka Traders" }));
    // Clears the segment only. The chosen sort stays, so the full list now runs 120,000, 45,000,
    // 0, -2,000.
    click("customerSegmentClearButton");
    EXPECT_EQ(names(), (QStringList { "Zawadi Shop", "Baraka Traders", "adam", "Neema" }));
    EXPECT_EQ(screen->sort(), CustomerListLogic::Sort::balanceHigh);

    // Changes a chip and leaves without Apply. The Escape key goes to the widget with the focus,
    // or to the host if none has it.
    click("customerFilterButton");
    click("customerSegmentChip1");
    // Dismissing the sheet changes nothing.
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : host.get(), Qt::Key_Escape);
    settle();
    EXPECT_EQ(screen->segment(), CustomerListLogic::Segment::all);

    // A new delivery updates the rows where they are.
    seed(QStringLiteral("Amani"), 500);
    // The new row comes from the database through the providers and not from the screen, so it
    // needs waiting for. Zero resets then covers the whole sequence above.
    ASSERT_TRUE(waitUntil([this] { return model()->rowCount() == 5; }));
    EXPECT_EQ(resets.count(), 0);
}

TEST_F(CustomerListScreenTest, PicturesOfCardsTilesAndEmptyStates)
{
    seedShop();
    for (const auto& [language, suffix] : { std::pair { AppLanguage::english, "en" }, { AppLanguage::swahili, "sw" } }) {
        // Set before open(), so that the page is built in this language. Two languages and two
        // widths give four pictures, and each round opens a new screen.
        LocalizationService::languageNotifier().setValue(language);
        for (const QSize size : { QSize(420, 800), QSize(1280, 800) }) {
            open(size);
            ASSERT_EQ(model()->rowCount(), 4);
            picture(QStringLiteral("list_%1_%2").arg(QString::fromLatin1(suffix)).arg(size.width()));
        }
    }
}

// The empty state tells an empty shop from an empty group, since the first calls for adding a
// customer and the second for another filter.
TEST_F(CustomerListScreenTest, EmptyStatesNameWhatIsMissing)
{
    open();
    EXPECT_EQ(emptyTexts(),
        QStringLiteral("No customers yet|Add your first customer to start tracking sales and balances."));
    picture(QStringLiteral("list_empty_en_420"));
    seed(QStringLiteral("Juma"), 0);
    ASSERT_TRUE(waitUntil([this] { return model()->rowCount() == 1; }));
    // Sets the filter directly instead of going through the sheet. Juma has no tags, so the vip
    // segment is empty although the shop no longer is.
    screen->setFilter(CustomerListLogic::Sort::nameAz, CustomerListLogic::Segment::vip);
    EXPECT_EQ(emptyTexts(), QStringLiteral("No customers in this group|Try a different filter."));
}

TEST_F(CustomerListScreenTest, DeleteAsksThenRemovesOrShowsWhyNot)
{
    const QString clear = seed(QStringLiteral("Clear Customer"), 0);
    const QString owes = seed(QStringLiteral("Owes Money"), 5'000);
    // An open debt of 5,000 that names the second customer as its party, matching the balance
    // seeded for that customer.
    Debt::Fields debt;
    debt.id = QStringLiteral("d-1");
    debt.partyName = QStringLiteral("Owes Money");
    debt.partyId = owes;
    debt.originalAmount = 5'000;
    debt.dueDate = QStringLiteral("2025-03-01");
    const DebtDao* debts = &db().debtDao();
    run([debts, debt](Connection& c) {
        debts->upsert(c, DebtMapper::toCompanion(Debt(debt), kShop, 1, 1, 5, QStringLiteral("synced")));
    });
    open();

    // deleteCustomer only opens the question; nothing is removed until a button answers it.
    // Cancelling must leave the row untouched.
    screen->deleteCustomer(clear);
    click("dialogCancelButton");
    // The next call opens a dialog with the same object names. Waiting until this one is gone
    // keeps click() from hitting the button of the dialog that is closing.
    ASSERT_TRUE(waitUntil([this] { return !find("dialogCancelButton"); }));
    EXPECT_FALSE(isDeleted(clear));

    screen->deleteCustomer(clear);
    click("dialogConfirmButton");
    // Three effects follow the confirmation one after another: the flag in the row, the card
    // leaving the list and the toast. Each is waited for on its own, and the toast text is printed
    // if the deletion does not happen.
    ASSERT_TRUE(waitUntil([&] { return isDeleted(clear); })) << toastText().toStdString();
    ASSERT_TRUE(waitUntil([this] { return model()->rowCount() == 1; }));
    EXPECT_TRUE(waitUntil([this] { return toastText().contains(QStringLiteral("Customer deleted")); }));
    ASSERT_TRUE(waitUntil([this] { return !find("dialogConfirmButton"); }));

    // One who still owes is refused by the rules; the toast gives the refusal's own reason.
    screen->deleteCustomer(owes);
    click("dialogConfirmButton");
    // The success toast of the first deletion may still be up, so this waits for a non-empty text
    // that is a different one.
    ASSERT_TRUE(waitUntil([this] { return !toastText().contains(QStringLiteral("Customer deleted")) && !toastText().isEmpty(); }));
    EXPECT_FALSE(toastText().contains(QStringLiteral("Please try again"))) << toastText().toStdString();
    EXPECT_FALSE(isDeleted(owes));
    EXPECT_EQ(model()->rowCount(), 1);
}

// A member who may view and manage customers but lacks viewDebt. The amounts have to be missing
// from the data that the model hands out, not merely left unpainted.
TEST_F(CustomerListScreenTest, WithoutViewDebtNoAmounts)
{
    seedShop();
    testRights.set(*container,
        PermissionService::forMember({ AppPermission::viewCustomers, AppPermission::manageCustomers }, DataScope::all));
    open(QSize(1280, 800));
    ASSERT_EQ(model()->rowCount(), 4);
    EXPECT_FALSE(model()->maySeeBalances());
    // Reads the tile as the delegate would get it through the model's role. An empty amount here
    // means that no painting code can show one.
    const PosTile::Spec spec = model()->index(0).data(ListRoles::tileSpec).value<PosTile::Spec>();
    EXPECT_TRUE(spec.amount.isEmpty());
    EXPECT_EQ(screen->logic().headerFigures(false).owed.value, QStringLiteral("—"));
    picture(QStringLiteral("list_member_en_1280"));
}

namespace {

// Opens the add dialog over a blank page, without the list screen. The inherited screen pointer
// therefore stays null, and the helpers that go through it cannot be used after openDialog().
class AddCustomerDialogTest : public CustomerListScreenTest {
public:
    // Collects what the dialog reports through its callback in added, so a test can tell a real
    // save from a dialog that merely closed. Returns null if the dialog does not turn up within
    // the timeout.
    AddCustomerDialog* openDialog(QString initialName = {}, QSize size = { 420, 800 })
    {
        host = std::make_unique<OverlayHost>();
        page = new QWidget;
        host->setPage(page);
        host->resize(size);
        host->show();
        settle();
        AddCustomerDialog::open(page, *container, std::move(initialName),
            [this](const Customer& c) { added.push_back(c); });
        AddCustomerDialog* dialog = nullptr;
        waitUntil([&] { return (dialog = find<AddCustomerDialog>("addCustomerDialog")) && dialog->isVisible(); });
        settle();
        return dialog;
    }
    void type(const char* name, const QString& text)
    {
        auto* edit = find<QLineEdit>(name);
        ASSERT_TRUE(edit) << name;
        // Typing would otherwise add to the text already there, such as the name the dialog was
        // opened with.
        edit->clear();
        QTest::keyClicks(edit, text);
    }
    // Goes by existence and not visibility, so it turns false only once the closed dialog has been
    // destroyed.
    bool dialogOpen() const { return find<AddCustomerDialog>("addCustomerDialog") != nullptr; }
    // Counts the raw rows, including those marked as deleted, so a zero proves that nothing was
    // written.
    int customerRows()
    {
        return run([](Connection& c) { return c.scalar(QStringLiteral("SELECT COUNT(*) FROM customers")).toInt(); });
    }
    bool errorShown(const char* name) const
    {
        auto* l = find<QLabel>(name);
        return l && l->isVisibleTo(host.get());
    }

    QWidget* page = nullptr;
    std::vector<Customer> added;
};

} // namespace

TEST_F(AddCustomerDialogTest, BlankFieldsShowBothMessagesAndSaveNothing)
{
    AddCustomerDialog* dialog = openDialog(QStringLiteral("Mama Ntilie"));
    EXPECT_EQ(find<QLineEdit>("customerNameLineEdit")->text(), QStringLiteral("Mama Ntilie"));
    // Replaces the prefilled name with blanks, which must count as no name. The phone was left
    // empty, so one press on save has to bring up both messages, and the dialog must not stay in
    // its saving state.
    type("customerNameLineEdit", QStringLiteral("   "));
    click("saveCustomerButton");
    EXPECT_TRUE(errorShown("customerNameErrorLabel"));
    EXPECT_TRUE(errorShown("customerPhoneErrorLabel"));
    EXPECT_FALSE(dialog->isSaving());
    EXPECT_EQ(customerRows(), 0);
    picture(QStringLiteral("add_errors_en_420"));
}

TEST_F(AddCustomerDialogTest, APhoneInUseIsRefusedByNameAfterTrimming)
{
    seed(QStringLiteral("Existing"), 0);
    // Reads the stored number back, so that the typed one differs from it only by the blanks
    // around it. Without trimming before the lookup, the duplicate would go unnoticed.
    const QString phone = customerRow(QStringLiteral("c-Existing"))->phone;
    openDialog();
    type("customerNameLineEdit", QStringLiteral("New One"));
    type("customerPhoneLineEdit", QStringLiteral("  ") + phone + QStringLiteral(" "));
    click("saveCustomerButton");
    ASSERT_TRUE(waitUntil([this] { return toastText().contains(QStringLiteral("already exists: Existing")); }))
        << toastText().toStdString();
    EXPECT_TRUE(dialogOpen());
    // After the refusal the dialog has to be usable again: still open, no longer saving, nothing
    // reported and only the seeded row in the table.
    EXPECT_FALSE(find<AddCustomerDialog>("addCustomerDialog")->isSaving());
    EXPECT_EQ(customerRows(), 1);
    EXPECT_TRUE(added.empty());
}

TEST_F(AddCustomerDialogTest, SavesTheTypedCustomerKeepingTheTinAcrossTypes)
{
    AddCustomerDialog* dialog = openDialog();
    // The TIN is typed while the customer is an organisation, and the type is switched back before
    // saving. The number must survive the switch and reach both the row and the queue.
    dialog->setOrganisation(true);
    type("customerNameLineEdit", QStringLiteral("Duka la Amani"));
    type("customerPhoneLineEdit", QStringLiteral(" 0754 000 111 "));
    type("customerTinLineEdit", QStringLiteral("100-123-456"));
    picture(QStringLiteral("add_organisation_en_420"));
    dialog->setOrganisation(false);
    click("saveCustomerButton");
    ASSERT_TRUE(waitUntil([this] { return !dialogOpen(); }));
    ASSERT_EQ(added.size(), 1u);
    EXPECT_TRUE(toastText().contains(QStringLiteral("Customer added successfully")));

    // Looks the row up by the id given to the callback, which shows that the caller receives the
    // customer as it was stored.
    const auto row = customerRow(added[0].id());
    ASSERT_TRUE(row);
    EXPECT_EQ(row->name, QStringLiteral("Duka la Amani"));
    // Only the outer blanks are trimmed; those between the groups of digits stay as typed.
    EXPECT_EQ(row->phone, QStringLiteral("0754 000 111"));
    EXPECT_FALSE(row->isOrganisation);
    EXPECT_EQ(row->tinNumber, QStringLiteral("100-123-456"));
    EXPECT_EQ(row->balance, 0.0);
    EXPECT_EQ(row->creditLimit, 0.0);
    EXPECT_EQ(row->tags, QStringLiteral("[]"));
    EXPECT_EQ(row->createdBy, QStringLiteral("uid-member"));
    EXPECT_EQ(row->assignedToUserId, QString());

    // One save makes exactly one queue entry. The row stores a credit limit of 0, an empty
    // assignee and no address, but the payload leaves these keys out, so the create request does
    // not claim values that the user never set.
    const std::vector<SyncQueueTableData> queued = entries();
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0].operation, QStringLiteral("create"));
    const QJsonObject payload = QJsonDocument::fromJson(queued[0].payload.toUtf8()).object();
    EXPECT_FALSE(payload.contains(QStringLiteral("creditLimit")));
    EXPECT_FALSE(payload.contains(QStringLiteral("assignedToUserId")));
    EXPECT_FALSE(payload.contains(QStringLiteral("address")));
    EXPECT_EQ(payload.value(QStringLiteral("tinNumber")).toString(), QStringLiteral("100-123-456"));
}

TEST_F(AddCustomerDialogTest, AfterTwoDaysOfflineTheSheetStaysWithItsInputs)
{
    OfflinePolicyNotifier* offline = container->read(offlinePolicyProvider);
    // Must be finished before the clock moves, because the offline time runs from this mark. Done
    // the other way round, no offline time would have passed.
    await(offline->markOffline());
    time.advance(48 * kHourMicros);
    openDialog();
    type("customerNameLineEdit", QStringLiteral("Juma"));
    type("customerPhoneLineEdit", QStringLiteral("0711"));
    click("saveCustomerButton");
    ASSERT_TRUE(waitUntil([this] { return toastText().contains(QStringLiteral("Could not add customer")); }));
    EXPECT_TRUE(dialogOpen());
    EXPECT_EQ(find<QLineEdit>("customerNameLineEdit")->text(), QStringLiteral("Juma"));
    // The save is refused by the offline rule and not by the input, so the text stays and the
    // button is enabled again for another try.
    EXPECT_TRUE(find<QPushButton>("saveCustomerButton")->isEnabled());
    EXPECT_EQ(customerRows(), 0);
}

TEST_F(CustomerListScreenTest, AddButtonOnlyForThoseWhoManageCustomers)
{
    open();
    EXPECT_TRUE(find<QPushButton>("addCustomerButton")->isVisibleTo(host.get()));
    // Changes the rights while the page is open. The button has to go without reopening the
    // screen, which works because the permission provider watches testRights.
    testRights.set(*container, PermissionService::forMember({ AppPermission::viewCustomers, AppPermission::viewDebt }, DataScope::all));
    settle();
    EXPECT_FALSE(find<QPushButton>("addCustomerButton")->isVisibleTo(host.get()));
}

namespace {

// Opens the info sheet over the list screen, so a test calls open() before openSheet().
class CustomerInfoSheetTest : public CustomerListScreenTest {
public:
    // Records that the shop owes this party. The id is built from the party, so there is one such
    // payable per customer, and a second call replaces the first.
    void payable(const QString& party, double amount)
    {
        Debt::Fields debt;
        debt.id = QStringLiteral("p-") + party;
        debt.partyName = party;
        debt.partyId = party;
        debt.type = DebtType::payable;
        debt.originalAmount = amount;
        debt.dueDate = QStringLiteral("2025-04-01");
        const DebtDao* debts = &db().debtDao();
        run([debts, debt](Connection& c) {
            debts->upsert(c, DebtMapper::toCompanion(Debt(debt), kShop, 1, 1, 5, QStringLiteral("synced")));
        });
    }
    // Builds the customer from the stored row, so the id must have been seeded. Passing false for
    // maySee stands for a user who may not see balances.
    CustomerInfoSheet* openSheet(const QString& id, bool maySee = true)
    {
        const auto row = customerRow(id);
        const Customer customer = CustomerMapper::fromRow(*row);
        CustomerInfoSheet::open(screen, *container, customer, maySee, true, links);
        CustomerInfoSheet* sheet = nullptr;
        waitUntil([&] { return (sheet = find<CustomerInfoSheet>("customerInfoSheet")) && sheet->isVisible(); });
        return sheet;
    }
    QString boxText() const
    {
        auto* l = find<QLabel>("customerBalanceBoxLabel");
        return l ? l->text() : QString();
    }
    // Waits until the sheet is destroyed. Otherwise the next openSheet() could find the old one by
    // its name and read its text.
    void closeSheet()
    {
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : host.get(), Qt::Key_Escape);
        waitUntil([this] { return !find<CustomerInfoSheet>("customerInfoSheet"); });
    }

    // Declared before links, which keeps a pointer to it, so it is destroyed after links. The
    // sheet itself is already gone by then, since TearDown has reset the host.
    engine::Messenger messenger;
    std::shared_ptr<LinksClient> links = std::make_shared<LinksClient>(&messenger);
};

} // namespace

TEST_F(CustomerInfoSheetTest, BalanceBoxesFollowTheNetPosition)
{
    const QString clear = seed(QStringLiteral("Clear"), 0);
    const QString supplier = seed(QStringLiteral("Supplier Sam"), 30'000);
    // The supplier owes 30,000 and is owed 50,000, a net of -20,000, hence "You owe them: TZS
    // 20K". The reserve of -5,000 has no payable and so reads differently, although both are
    // negative.
    payable(supplier, 50'000);
    const QString reserve = seed(QStringLiteral("Reserve Rose"), -5'000);
    const QString owes = seed(QStringLiteral("Owing Omari"), 12'400);
    open();
    struct Case {
        QString id;
        const char* text;
        const char* picture;
    };
    const Case cases[] = {
        { clear, "No outstanding balance", "info_clear" },
        { supplier, "You owe them: TZS 20K", "info_you_owe_them" },
        { reserve, "Reserve: +TZS 5K", "info_reserve" },
        { owes, "Outstanding: TZS 12.4K", "info_outstanding" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ASSERT_TRUE(openSheet(c.id));
        EXPECT_EQ(boxText(), QString::fromUtf8(c.text));
        picture(QString::fromLatin1(c.picture) + QStringLiteral("_en_420"));
        closeSheet();
    }
    // Without the right to see balances the box is not built at all, rather than left blank.
    ASSERT_TRUE(openSheet(owes, false));
    EXPECT_EQ(find<QWidget>("customerBalanceBox"), nullptr);
}

TEST_F(CustomerInfoSheetTest, ContactButtonsOpenLinksOfTheStoredDigitsOnly)
{
    Customer::Fields f;
    f.id = QStringLiteral("c-link");
    f.name = QStringLiteral("Link Test");
    // Stored text that would add a message body if it went into a link unchanged. Only its digits,
    // 0712345678, may come out.
    f.phone = QStringLiteral("0712 345 678?body=x");
    f.email = QStringLiteral("a@b.tz");
    const CustomerDao* dao = &db().customerDao();
    const Customer customer(f);
    run([dao, customer](Connection& c) {
        dao->upsert(c, CustomerMapper::toCompanion(customer, kShop, 1, 1, 5, QStringLiteral("synced"), 1));
    });
    QStringList launched;
    // Stands in for the platform side of the links channel. It answers each call with success and
    // notes the url of those that are not just the question whether a link can be opened, so each
    // button leaves one entry.
    test::FakeChannel channel(messenger, QStringLiteral("kivora/links"),
        [&](const MethodCall& call, plugins::MethodResultPtr result) {
            if (call.method != QLatin1String("canLaunch"))
                launched.append(call.arguments.toMap().value(QStringLiteral("url")).toString());
            result->success(true);
        });
    open();
    ASSERT_TRUE(openSheet(f.id));
    click("customerCallButton");
    click("customerWhatsAppButton");
    click("customerMessageButton");
    ASSERT_TRUE(waitUntil([&] { return launched.size() == 3; }));
    // The order follows the three clicks. The WhatsApp link carries the international number
    // without its plus, while call and message keep the number as stored.
    EXPECT_EQ(launched, (QStringList { "tel:0712345678", "https://wa.me/255712345678", "sms:0712345678" }));
    // The email row copies the address instead of launching anything, so the clipboard is checked
    // and not the channel.
    click("customerEmailRow");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("a@b.tz"));
    EXPECT_TRUE(waitUntil([this] { return toastText().contains(QStringLiteral("Email copied")); }));
}

TEST_F(CustomerInfoSheetTest, ATappedCardOpensTheSheetWhichFollowsTheList)
{
    const QString id = seed(QStringLiteral("Juma"), 1'000);
    open();
    // Down moves to the first card and Return opens it, so the list can be used from the keyboard
    // too.
    QTest::keyClick(screen->listView(), Qt::Key_Down);
    QTest::keyClick(screen->listView(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([this] { return find<CustomerInfoSheet>("customerInfoSheet") != nullptr; }));
    EXPECT_EQ(boxText(), QStringLiteral("Outstanding: TZS 1K"));
    const CustomerDao* dao = &db().customerDao();
    // Changes the balance in the database only. The open sheet has to pick this up by itself,
    // through the list it follows, and go from "TZS 1K" to settled.
    run([dao, id](Connection& c) { dao->updateBalance(c, id, 0); });
    EXPECT_TRUE(waitUntil([this] { return boxText() == QStringLiteral("No outstanding balance"); }));
}

TEST(CustomerPickerModelTest, SearchAsTypedAndTheAddLabelTrimmed)
{
    const std::vector<PickerCustomer> customers {
        { "a", "ALIce Mwita", "0712 111", "" },
        { "b", "Bakari", "+255 754 222", "" },
        { "c", "Mama Ali", "0713", "" },
    };
    // The second argument is the id of the customer already chosen, which the model marks through
    // selectedRole.
    CustomerPickerModel model(customers, QStringLiteral("b"));
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Warning);
    struct Case {
        const char* search;
        QStringList ids;
    };
    // Unlike the list screen, the picker does not trim the search: " ali" finds "Mama Ali", where
    // a blank stands before the word, but not "ALIce Mwita", which begins with it.
    const Case cases[] = {
        { "", { "a", "b", "c" } },
        { "ali", { "a", "c" } },
        { " ali", { "c" } }, // blanks are kept
        { "754 2", { "b" } },
        { "071", { "a", "c" } },
        { "zz", {} },
        // Typed on and back: each answer as a first search would give it.
        { "a", { "a", "b", "c" } },
        { "al", { "a", "c" } },
        { "alic", { "a" } },
        { "ali", { "a", "c" } },
        { "0712", { "a" } },
        { "071", { "a", "c" } },
        { "", { "a", "b", "c" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.search);
        // The same model runs through the whole table, so each search follows the one before it.
        // After "zz" has left no rows, "a" must bring back all three, and "alic" to "ali" has to
        // widen from one row to two.
        model.setSearch(QString::fromUtf8(c.search));
        QStringList ids;
        for (int i = 0; i < model.rowCount(); ++i)
            ids << model.index(i).data(CustomerPickerModel::idRole).toString();
        EXPECT_EQ(ids, c.ids);
    }
    // Clears the search so that the row numbers match the positions in customers again; b is then
    // row 1.
    model.setSearch({});
    EXPECT_TRUE(model.index(1).data(CustomerPickerModel::selectedRole).toBool());
    EXPECT_FALSE(model.index(0).data(CustomerPickerModel::selectedRole).toBool());
    // The label trims what the search does not, so the button shows the name as it would be
    // created. With blanks only there is no name to offer, and the general text appears.
    EXPECT_EQ(CustomerPickerSheet::addLabel(QStringLiteral("  Mama Ntilie ")), QStringLiteral("Add \"Mama Ntilie\""));
    EXPECT_EQ(CustomerPickerSheet::addLabel(QStringLiteral("   ")), QStringLiteral("Add New Customer"));
}

namespace {

// Puts a picker field on a small form. openPicker() needs openField() first, because it works on
// the field created there.
class CustomerPickerTest : public AddCustomerDialogTest {
public:
    CustomerPickerField* openField()
    {
        host = std::make_unique<OverlayHost>();
        page = new QWidget;
        auto* layout = new QVBoxLayout(page);
        field = new CustomerPickerField(customerPickerServices(*container), page);
        field->setLabel(QStringLiteral("Customer"), QStringLiteral("Mteja"));
        // Plays the part of the form that owns the field: it records the change and gives the
        // choice back to the field.
        field->onChanged = [this](const std::optional<PickerCustomer>& c) {
            changes.push_back(c);
            field->setCustomer(c);
        };
        layout->addWidget(field);
        layout->addStretch(1);
        host->setPage(page);
        host->resize(420, 800);
        host->show();
        // The list is read when the picker opens: keep it followed as a form's screen would.
        subscriptions.push_back(container->listen(customerListProvider, page, [](const auto&, const auto&) {}));
        settle();
        // Gives the customer list 50 ms of event processing to arrive before a test opens the
        // picker.
        waitUntil([] { return false; }, 50);
        return field;
    }
    CustomerPickerSheet* openPicker()
    {
        field->open();
        CustomerPickerSheet* sheet = nullptr;
        waitUntil([&] { return (sheet = find<CustomerPickerSheet>("customerPickerSheet")) && sheet->isVisible(); });
        return sheet;
    }

    CustomerPickerField* field = nullptr;
    void TearDown() override
    {
        // The subscriptions were made through the container with the page as their context, so
        // they are dropped before the base fixture destroys the host and the container.
        subscriptions.clear();
        AddCustomerDialogTest::TearDown();
    }

    // One entry per reported change; an empty optional means that the choice was cleared.
    std::vector<std::optional<PickerCustomer>> changes;
    std::vector<Subscription> subscriptions;
};

} // namespace

TEST_F(CustomerPickerTest, PicksClearsAndDismissesWithoutAChange)
{
    seed(QStringLiteral("Amina"), 0);
    seed(QStringLiteral("Baraka"), 0);
    openField();
    CustomerPickerSheet* sheet = openPicker();
    ASSERT_TRUE(sheet);
    QAbstractItemModelTester tester(sheet->model(), QAbstractItemModelTester::FailureReportingMode::Warning);
    ASSERT_EQ(sheet->model()->rowCount(), 2);
    picture(QStringLiteral("picker_en_420"));
    auto* list = find<QListView>("customerPickerListView");
    // Item views take their mouse events on the viewport, and visualRect() is in its coordinates.
    // Row 1 is Baraka, since the names are listed in order.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(sheet->model()->index(1)).center());
    ASSERT_TRUE(waitUntil([this] { return !changes.empty(); }));
    ASSERT_TRUE(changes.back());
    EXPECT_EQ(changes.back()->name, QStringLiteral("Baraka"));
    ASSERT_TRUE(waitUntil([this] { return !find<CustomerPickerSheet>("customerPickerSheet"); }));

    ASSERT_TRUE(openPicker());
    click("customerPickerCloseButton");
    ASSERT_TRUE(waitUntil([this] { return !find<CustomerPickerSheet>("customerPickerSheet"); }));
    // Closing the picker without a choice must not report anything, so the count stays at the one
    // pick made before. Clearing, in contrast, is a change and adds an empty entry.
    EXPECT_EQ(changes.size(), 1u);

    click("customerPickerClearButton");
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_FALSE(changes.back());
}

TEST_F(CustomerPickerTest, AddFromTheSearchCreatesAndPicksTheCustomer)
{
    openField();
    CustomerPickerSheet* sheet = openPicker();
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(find<QWidget>("customerPickerEmptyState"));
    QTest::keyClicks(find<QLineEdit>("customerPickerSearchLineEdit"), QStringLiteral("  Duka & Sons "));
    // A single "&" in a button text marks a shortcut key and would vanish from view, so it is
    // doubled for the label. The name field that opens next must show the plain "Duka & Sons",
    // trimmed.
    EXPECT_EQ(find<QPushButton>("customerPickerAddButton")->text(), QStringLiteral("Add \"Duka && Sons\""));
    click("customerPickerAddButton");
    ASSERT_TRUE(waitUntil([this] { return find<QLineEdit>("customerNameLineEdit") != nullptr; }));
    EXPECT_EQ(find<QLineEdit>("customerNameLineEdit")->text(), QStringLiteral("Duka & Sons"));
    type("customerPhoneLineEdit", QStringLiteral("0788"));
    click("saveCustomerButton");
    // Saving in the add dialog has to complete the pick as well: the new customer is reported by
    // the field, exists in the table, and the picker closes without another tap.
    ASSERT_TRUE(waitUntil([this] { return !changes.empty(); }));
    ASSERT_TRUE(changes.back());
    EXPECT_EQ(changes.back()->name, QStringLiteral("Duka & Sons"));
    EXPECT_TRUE(customerRow(changes.back()->id).has_value());
    EXPECT_TRUE(waitUntil([this] { return !find<CustomerPickerSheet>("customerPickerSheet"); }));
}

TEST_F(CustomerListScreenTest, EditSavesTheProfileAndTheLimitOnlyWithTheRightToGrantCredit)
{
    const QString id = seed(QStringLiteral("Old Name"), 2'000, {}, 50'000);
    open();
    struct Case {
        PermissionService rights;
        const char* limitTyped;
        double limitStored;
    };
    // The second case builds on the first: the owner stores 1,000, and the member's 999 must leave
    // that value alone while the name is still saved.
    const Case cases[] = {
        { PermissionService::owner(), "1,000", 1'000 },
        { PermissionService::forMember({ AppPermission::viewCustomers, AppPermission::manageCustomers }, DataScope::all),
            "999", 1'000 },
    };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(round);
        testRights.set(*container, c.rights);
        settle();
        // Reads the row afresh in each round, so the sheet starts from what the round before has
        // stored.
        EditCustomerSheet::open(screen, *container, CustomerMapper::fromRow(*customerRow(id)));
        ASSERT_TRUE(waitUntil([this] { return find<QLineEdit>("editCustomerNameLineEdit") != nullptr; }));
        auto* limit = find<QLineEdit>("editCustomerCreditLimitLineEdit");
        // Round 1 is the member, who sees the limit but cannot type into it.
        EXPECT_EQ(limit->isReadOnly(), round == 1);
        limit->setText(QString::fromUtf8(c.limitTyped)); // a read-only field holds text set in code too
        auto* name = find<QLineEdit>("editCustomerNameLineEdit");
        name->setText(QStringLiteral(" New Name %1 ").arg(round));
        if (round == 0)
            picture(QStringLiteral("edit_en_420"));
        click("saveEditCustomerButton");
        // The sheet closes only after a successful save, so the row is read once it is gone. The
        // balance is not part of the form and must come through unchanged.
        ASSERT_TRUE(waitUntil([this] { return !find<QWidget>("editCustomerSheet"); }));
        const auto row = customerRow(id);
        EXPECT_EQ(row->name, QStringLiteral("New Name %1").arg(round));
        EXPECT_EQ(row->creditLimit, c.limitStored);
        EXPECT_EQ(row->balance, 2'000.0);
        EXPECT_TRUE(waitUntil([this] { return toastText().contains(QStringLiteral("Customer updated")); }));
        ++round;
    }

    // The owner's rights are needed again here, because without the right to grant credit the
    // typed limit is ignored and "-5" would raise no error.
    testRights.set(*container, PermissionService::owner());
    settle();
    EditCustomerSheet::open(screen, *container, CustomerMapper::fromRow(*customerRow(id)));
    ASSERT_TRUE(waitUntil([this] { return find<QLineEdit>("editCustomerCreditLimitLineEdit") != nullptr; }));
    find<QLineEdit>("editCustomerCreditLimitLineEdit")->setText(QStringLiteral("-5"));
    click("saveEditCustomerButton");
    auto* error = find<QLabel>("editCustomerCreditLimitErrorLabel");
    ASSERT_TRUE(error);
    EXPECT_EQ(error->text(), QStringLiteral("Enter a valid credit limit."));
    // A refused limit keeps the sheet open with its message, and the row still holds the 1,000
    // from the first round.
    EXPECT_TRUE(find<QWidget>("editCustomerSheet"));
    EXPECT_EQ(customerRow(id)->creditLimit, 1'000.0);
}
