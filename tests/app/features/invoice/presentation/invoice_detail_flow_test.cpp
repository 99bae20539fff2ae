// The invoice page over a shop's own database, its sync engine and the stand-in cloud: sales
// recorded by the sale sheet's recorder and pushed, then paid, sent, converted and cancelled from
// the page.

#include "sync_engine_fixture.h"

#include "messenger.h"
#include "method_channel.h"

#include "app_look.h"
#include "core/data/context_firestore_repository.h"
#include "core/platform/cloud_app.h"
#include "core/platform/cloud_auth.h"
#include "core/platform/file_dialogs_client.h"
#include "core/platform/links_client.h"
#include "core/platform/query_snapshot.h"
#include "core/providers/business_context_providers.h"
#include "core/providers/client_providers.h"
#include "core/routing/router.h"
#include "core/services/file_upload_service.h"
#include "core/services/localization_service.h"
#include "core/services/motion_service.h"
#include "core/services/online_guard.h"
#include "core/session/session_providers.h"
#include "core/sync/sync_providers.h"
#include "core/utils/cloud_value.h"
#include "features/customer/data/customer_providers.h"
#include "features/customer/data/sync_customer_repository.h"
#include "features/finance/data/finance_providers.h"
#include "features/finance/presentation/widgets/payment_account_chips.h"
#include "features/inventory/data/inventory_providers.h"
#include "features/inventory/data/sync_inventory_repository.h"
#include "features/invoice/data/invoice_edit_save.h"
#include "features/invoice/data/invoice_status_actions.h"
#include "features/invoice/data/sync_invoice_repository.h"
#include "features/invoice/presentation/invoice_links.h"
#include "features/invoice/presentation/screens/create_invoice_screen.h"
#include "features/invoice/presentation/screens/invoice_detail_screen.h"
#include "features/invoice/presentation/screens/sales_return_screen.h"
#include "features/invoice/presentation/widgets/invoice_line_card.h"
#include "features/invoice/presentation/widgets/invoice_payment_sheet.h"
#include "features/invoice/presentation/widgets/receipt_actions_sheet.h"
#include "features/sales/data/sale_recorder.h"
#include "features/sales/data/sales_providers.h"
#include "features/sales/presentation/screens/sales_screen.h"
#include "features/sales/presentation/widgets/sales_history_model.h"
#include "file_dialogs_plugin.h"
#include "ledger/documents/sale_map.h"
#include "shared/routing/page_payload.h"
#include "shared/routing/router_view.h"
#include "shared/widgets/overlay/overlay_host.h"
#include "shared/widgets/toast/app_notification.h"

#include <QDir>
#include <QImage>
#include <QListView>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <QCoroTimer>

using namespace kivora;
using namespace kivora::testing;

namespace {

// Decodes as UTF-8, for expected texts with characters outside ASCII, such as the dash in the
// payment toast.
QString s(const char* text)
{
    return QString::fromUtf8(text);
}

// Answers the program's file dialogs with the paths a test sets.
class FakeChooser final : public plugins::FileDialogService {
public:
    // Read at the moment show() runs, and the reply is given before show() returns. Set it before
    // pressing the button that opens the dialog.
    std::optional<QStringList> answer;
    void show(const plugins::FileDialogRequest&, Answer reply) override { reply(answer); }
};

// Kept as state that permissionServiceProvider watches, so a test can withdraw the rights while a
// page is already open.
const StateProvider<PermissionService> rights(
    QStringLiteral("invoiceFlowRights"), [](Ref) { return PermissionService::owner(); });

class InvoiceDetailFlowTest : public SyncEngineTest {
protected:
    void SetUp() override
    {
        test::useAppLook();
        // With motion reduced, the short waits in settle() need not outlast an animation.
        MotionService::reducedMotionNotifier().setValue(true);
        LocalizationService::languageNotifier().setValue(AppLanguage::english);
        SyncEngineTest::SetUp();
        Device& d = device();
        d.startEngine(business());
        // Hands out the one shared connection, so a setKinds() made later by a test reaches the
        // guard.
        OnlineGuard::setConnectivitySourceFactory([c = connection] { return c; });
        // The plugin takes ownership through the unique_ptr below. The raw pointer is kept for
        // setting the answer and is good until dialogs is reset.
        chooser = new FakeChooser;
        dialogs = std::make_unique<plugins::FileDialogsPlugin>(
            d.clients().messenger().handle(), std::unique_ptr<plugins::FileDialogService>(chooser));
        // Pictures go up to the stand-in's upload service.
        FileUploadService::Environment env;
        // The upload hooks hold plain pointers to the device's clients and to this fixture's
        // network manager. TearDown clears the environment before the base class takes the device
        // down.
        CloudAuth* auth = &d.clients().auth();
        CloudApp* app = &d.clients().app();
        env.isSignedIn = [auth] { return auth->currentUser().has_value(); };
        env.idToken = [auth](bool refresh) { return auth->idToken(refresh); };
        env.baseUrl = [app] { return app->uploadBaseUrl(); };
        env.mayCarryCredentials = [app](const QUrl& url) { return app->mayCarryCredentials(url); };
        env.network = &network;
        FileUploadService::setEnvironment(env);

        AppDatabase* database = &d.db();
        const MicrosClock clock = d.time().clock();
        const QString uid = d.uid();
        const QString shop = business();
        const CloudDocuments cloud = d.cloud();
        // Points the providers at the device's own database, clock, cloud and user. The sync
        // service is null, so the container brings no sync of its own and tests call
        // device().sync() where they need a push or pull.
        container = std::make_unique<ProviderContainer>(std::vector<Override> {
            appDatabaseProvider.overrideWithValue(database),
            syncClockProvider.overrideWithValue(clock),
            offlinePolicyProvider.overrideWith([database, clock](Ref) {
                return std::make_unique<OfflinePolicyNotifier>(*database, clock);
            }),
            syncServiceProvider.overrideWithValue(std::shared_ptr<SyncService>()),
            cloudDocumentsProvider.overrideWithValue(cloud),
            contextFirestoreRepositoryProvider.overrideWithValue(nullptr),
            currentUserIdProvider.overrideWith([uid](Ref) { return std::optional<QString>(uid); }),
            tenantOwnerUidProvider.overrideWith([uid](Ref) { return std::optional<QString>(uid); }),
            permissionServiceProvider.overrideWith([](Ref ref) { return ref.watch(rights); }),
            currentMemberProvider.overrideWith([](Ref, StreamSink<std::optional<TeamMember>>) {}),
            userProfileStreamProvider.overrideWith([shop](Ref, StreamSink<RoleProfile> sink) {
                sink.add(QVariantMap { { QStringLiteral("businessId"), shop } });
            }),
            currentBusinessIdProvider.overrideWith([shop](Ref, StreamSink<QString> sink) { sink.add(shop); }),
            fileDialogsProvider.overrideWithValue(FileDialogsClient(&d.clients().messenger())),
        });
        OfflinePolicyNotifier* policy = container->read(offlinePolicyProvider);

        // Stock, a customer on account and the cash drawer, pushed.
        SyncInventoryRepository stock(shop, *database, [] {}, *policy);
        // Opening stock of 20 rice and 10 oil, both priced 1000 and costing 700. sell() takes 2
        // and 1, so after one sale the shelf holds 18 and 9.
        rice = seedItem(stock, "Rice", 20);
        oil = seedItem(stock, "Oil", 10);
        SyncCustomerRepository customers(shop, *database, {}, *policy);
        Customer::Fields asha;
        asha.name = QStringLiteral("Asha");
        asha.phone = QStringLiteral("0712345678");
        customerId = test::waitForTask(customers.save(Customer(asha))).id();
        // Inserted as already synced, past the repositories, so the row queues nothing. The
        // opening balance of 0 makes cash() equal to the money a test has taken in.
        d.run([shop](Connection& c) {
            c.execute("INSERT INTO cash_accounts (id, business_id, name, type, balance, created_at, updated_at, "
                   "sync_status) VALUES ('pm_cash', ?, 'Cash', 'Cash', 0, 0, 0, 'synced')",
                { shop });
        });
        d.sync();
    }

    void TearDown() override
    {
        // The widgets go first because the page uses the router and reads the container. The
        // container goes next, since it points at the device's database, which the base class
        // takes down.
        host.reset();
        router.reset();
        container.reset();
        // These hooks are static and would outlast the test, still referring to its connection,
        // clients and network manager.
        OnlineGuard::setConnectivitySourceFactory({});
        FileUploadService::setEnvironment(std::nullopt);
        dialogs.reset();
        SyncEngineTest::TearDown();
        MotionService::resetForTesting();
        LocalizationService::languageNotifier().setValue(AppLanguage::english);
    }

    // The defaults make a stock item sold once; a recurring service passes its own type and cycle.
    // The item is saved locally and its id returned, while the push is left to the caller.
    static QString seedItem(SyncInventoryRepository& stock, const char* name, double count,
        const QString& type = QStringLiteral("stock"), const QString& cycle = QStringLiteral("once"))
    {
        InventoryItem::Fields f;
        f.name = QString::fromLatin1(name);
        f.currentStock = count;
        f.productType = type;
        f.billingCycle = cycle;
        f.unit = QStringLiteral("pcs");
        f.unitPrice = 1000;
        f.costPrice = 700;
        return test::waitForTask(stock.save(InventoryItem(f))).id;
    }

    // The page's own recording context with its clock fixed at 1 March 2026, a month ahead of the
    // due date that sell() sets. Sales are dated the same on whatever day the tests run.
    SaleRecordContext recordContext()
    {
        SaleRecordContext c = container->read(saleRecordContextProvider);
        c.now = [] { return QDateTime(QDate(2026, 3, 1), QTime(9, 0)); };
        return c;
    }
    InvoiceOperationContext operationContext() { return container->read(invoiceOperationContextProvider); }

    // A sale of 2 rice and 1 oil (3,000), recorded and pushed.
    QString sell(SalePayStatus status, const QString& paid = {}, const QString& discount = {})
    {
        SaleDraft draft;
        SaleLine a;
        a.productId = rice;
        a.name = QStringLiteral("Rice");
        a.quantity = 2;
        a.priceText = QStringLiteral("1000");
        a.productType = QStringLiteral("stock");
        // The stock figures on the draft are fixed at the opening 20 and 10; they do not follow
        // earlier sales of the same test.
        a.stock = 20;
        // Starts as a copy of the rice line, so price and type are shared. The lines come to 2 x
        // 1000 + 1 x 1000.
        SaleLine b = a;
        b.productId = oil;
        b.name = QStringLiteral("Oil");
        b.quantity = 1;
        b.stock = 10;
        draft.lines = { a, b };
        // The drawer is named for unpaid sales too; it takes in money when some is paid.
        draft.payAccount = SaleAccount { QStringLiteral("pm_cash"), QStringLiteral("Cash") };
        draft.payStatus = status;
        draft.amountPaidText = paid;
        draft.discountText = discount;
        // Anything left owing needs a customer to owe it and a date to pay by. A fully paid sale
        // has neither, which is why the tests built on one expect no row in debts.
        if (status != SalePayStatus::paid) {
            draft.customer = SaleCustomer { .id = customerId, .name = QStringLiteral("Asha"),
                .phone = QStringLiteral("0712345678") };
            draft.dueDate = QDate(2026, 4, 1);
        }
        const SaleOutcome out = test::waitForTask(SaleRecorder().record(draft, recordContext()));
        EXPECT_TRUE(out.saved()) << out.message.toStdString();
        // Pushed before returning, so the cloud document that the page's actions change is already
        // there.
        device().sync();
        return out.invoiceId;
    }

    // A quotation as the edit screen saves one that was never a sale, pushed.
    QString quote()
    {
        // Saved through the repository and not the sale recorder, so no stock is taken and no debt
        // opened. This is the unbooked case that a conversion has to book.
        Invoice::Fields f;
        // A fixed id: a second call in the same test saves over the first quotation.
        f.id = QStringLiteral("quote-1");
        f.invoiceNumber = QStringLiteral("QUO-1");
        f.customerId = customerId;
        f.customerName = QStringLiteral("Asha");
        f.date = QStringLiteral("2026-03-01T09:00:00.000");
        f.status = QStringLiteral("sent");
        f.type = InvoiceDocType::quotation;
        f.subtotal = f.total = 3000;
        f.items = { InvoiceItem({ .id = rice, .name = QStringLiteral("Rice"), .quantity = 2, .unitPrice = 1000, .total = 2000 }),
            InvoiceItem({ .id = oil, .name = QStringLiteral("Oil"), .quantity = 1, .unitPrice = 1000, .total = 1000 }) };
        f.createdBy = device().uid();
        SyncInvoiceRepository invoices(business(), device().db(), device().policy());
        test::waitForTask(invoices.save(Invoice(f)));
        device().sync();
        return f.id;
    }

    // Reads the invoice from the local tables at the moment of the call, so a page opened after a
    // direct SQL change shows that change. A missing row fails the test and gives an empty map.
    QVariantMap saleMap(const QString& id)
    {
        const SyncInvoiceRepository invoices(business(), device().db(), device().policy());
        const auto row = device().run([invoices, id](Connection& c) { return invoices.local().getById(c, id); });
        EXPECT_TRUE(row);
        return row ? SaleMap::fromInvoice(*row).toVariantMap() : QVariantMap();
    }

    InvoiceDetailScreen* open(const QString& id, QSize size = QSize(420, 800))
    {
        std::vector<Route> routes;
        // The route has no builder, because the page is placed in the host by hand; the router
        // just needs a location to stand on.
        routes.push_back(Route::page(QStringLiteral("/sales"), PageKind::primary, false, nullptr));
        Router::Options options;
        options.initialLocation = QStringLiteral("/sales");
        // Calling open() again in the same test replaces the earlier router and host, so nothing
        // left on the old page, such as an open sheet, carries over.
        router = std::make_unique<Router>(std::move(routes), options);
        host = std::make_unique<OverlayHost>();
        host->resize(size);
        screen = new InvoiceDetailScreen(*container, *router, saleMap(id));
        // Fixed at 5 March 2026, after the sale and before its due date of 1 April, so neither the
        // page nor its pictures depend on the day of the run.
        screen->setClock([] { return QDateTime(QDate(2026, 3, 5), QTime(10, 0)); });
        host->setPage(screen);
        host->show();
        settle();
        return screen;
    }

    // Each round handles pending events and then waits 5 ms, so the default takes at least 25 ms.
    // It waits for no condition; where a result may take longer, use spinUntil() or one of the
    // waits below.
    void settle(int rounds = 5)
    {
        for (int i = 0; i < rounds; ++i) {
            QCoreApplication::processEvents();
            QTest::qWait(5);
        }
    }
    // Settles before looking, because a sheet or dialog opened by the step before may still be on
    // its way, and again after the press. The button has to exist and be enabled. A failed ASSERT
    // leaves this helper but not the calling test, which goes on with its next line.
    void click(const QString& name)
    {
        settle();
        auto* b = host->findChild<QAbstractButton*>(name);
        ASSERT_TRUE(b) << name.toStdString();
        ASSERT_TRUE(b->isEnabled()) << name.toStdString();
        QTest::mouseClick(b, Qt::LeftButton);
        settle();
    }
    // Until a toast other than `before` shows and no action runs.
    bool waitForToast(const QString& before = {})
    {
        // Without `before`, a toast that is already showing ends the wait at once, provided the
        // page is idle. Pass the old text, or wait on the status, when an earlier toast may still
        // be up.
        const bool shown = test::spinUntil(
            [this, before] { return !toast().isEmpty() && toast() != before && screen && !screen->isBusy(); }, 30000);
        settle();
        return shown;
    }
    // Until the page's copy holds that status and no action runs.
    bool waitForStatus(const QString& status)
    {
        // Looks at the page's own copy of the sale, so a toast left from the previous step cannot
        // be taken for the answer to this one.
        const bool reached = test::spinUntil([this, status] {
            return screen && !screen->isBusy() && screen->sale().value(QStringLiteral("status")).toString() == status;
        }, 30000);
        settle();
        return reached;
    }
    // Tells whether the widget exists, not whether it can be seen.
    bool has(const QString& name) { return host->findChild<QWidget*>(name) != nullptr; }
    // Joins the texts of the toast's non-empty labels with spaces, or gives an empty string when
    // none is up. An expectation on the exact text therefore covers all of its labels.
    QString toast()
    {
        QWidget* card = AppNotification::current();
        if (!card)
            return {};
        QStringList texts;
        for (QLabel* l : card->findChildren<QLabel*>())
            if (!l->text().isEmpty())
                texts << l->text();
        return texts.join(u' ');
    }

    double scalar(const QString& sql, const SqlValues& args = {})
    {
        return device().run([sql, args](Connection& c) { return c.scalar(sql, args).toReal(); });
    }
    double stockOf(const QString& id) { return scalar("SELECT quantity FROM inventory_items WHERE id = ?", { id }); }
    double balance() { return scalar("SELECT balance FROM customers WHERE id = ?", { customerId }); }
    double cash() { return scalar("SELECT balance FROM cash_accounts WHERE id = 'pm_cash'"); }
    double cloudStock(const QString& id)
    {
        return cloudDoc(QStringLiteral("inventory_items/") + id).value(QStringLiteral("currentStock")).toDouble();
    }
    double cloudBalance()
    {
        return cloudDoc(QStringLiteral("customers/") + customerId).value(QStringLiteral("balance")).toDouble();
    }
    QVariantMap cloudInvoice(const QString& id) { return cloudDoc(QStringLiteral("sales_invoices/") + id); }

    // Saves the host as a PNG; what is checked is that it could be written, and no picture is
    // compared with another. KIVORA_TEST_BINARY_DIR has to be set, as the folder path is built on
    // it.
    void snapshot(const QString& name)
    {
        settle(10);
        QString folder = qEnvironmentVariable("KIVORA_TEST_BINARY_DIR") + QStringLiteral("/screenshots/invoice");
        QDir().mkpath(folder);
        EXPECT_TRUE(host->grab().save(folder + u'/' + name + QStringLiteral(".png")));
    }

    std::shared_ptr<FakeConnectivity> connection = std::make_shared<FakeConnectivity>();
    FakeChooser* chooser = nullptr;
    std::unique_ptr<plugins::FileDialogsPlugin> dialogs;
    QNetworkAccessManager network;
    // The order of these members matters: they are destroyed in reverse, so the host with its
    // widgets goes before the router and the container.
    std::unique_ptr<ProviderContainer> container;
    std::unique_ptr<Router> router;
    std::unique_ptr<OverlayHost> host;
    // Becomes null when the page is deleted along with its host, which is why the waits test it
    // before asking anything of it.
    QPointer<InvoiceDetailScreen> screen;
    QString rice;
    QString oil;
    QString customerId;
};

TEST_F(InvoiceDetailFlowTest, PartPaymentThenMarkPaidSettlesTheCreditSale)
{
    const QString id = sell(SalePayStatus::unpaid);
    // The whole sale is on the customer's account before the page opens.
    ASSERT_EQ(balance(), 3000.0);
    open(id);
    EXPECT_TRUE(has(QStringLiteral("recordPaymentButton")));
    EXPECT_FALSE(has(QStringLiteral("issueReturnButton")));

    click(QStringLiteral("recordPaymentButton"));
    auto* sheet = host->findChild<InvoicePaymentSheet*>(QStringLiteral("recordPaymentSheet"));
    ASSERT_TRUE(sheet);
    auto* amount = sheet->findChild<QLineEdit*>(QStringLiteral("paymentAmountLineEdit"));
    // The sheet proposes everything that is owed. The field is cleared first, because typed keys
    // would be added to that 3000.
    EXPECT_EQ(amount->text(), QStringLiteral("3000"));
    amount->clear();
    QTest::keyClicks(amount, QStringLiteral("1,200"));
    EXPECT_EQ(amount->text(), QStringLiteral("1200")); // only digits and "." are kept
    auto* chips = sheet->findChild<PaymentAccountChips*>(QStringLiteral("paymentAccountChips"));
    ASSERT_TRUE(chips);
    // Lets the account chips appear before one is asked for by its id.
    settle();
    QTest::mouseClick(chips->chipButton(QStringLiteral("pm_cash")), Qt::LeftButton);
    settle();
    sheet->confirm();
    ASSERT_TRUE(waitForToast());
    EXPECT_EQ(toast(), s("Payment recorded — TZS 1,200 received."));
    EXPECT_EQ(screen->sale().value(QStringLiteral("status")).toString(), QStringLiteral("partial"));
    EXPECT_EQ(cash(), 1200.0);
    EXPECT_EQ(balance(), 1800.0);
    // No sync() has run since the payment, so this shows that the action itself writes to the
    // cloud. The 1,200 appears in the drawer, in the debt's paid amount and in the document, and
    // brings the balance down from 3,000 to 1,800.
    EXPECT_EQ(cloudInvoice(id).value(QStringLiteral("amountPaid")).toDouble(), 1200.0);
    EXPECT_EQ(scalar("SELECT paid_amount FROM debts"), 1200.0);
    snapshot(QStringLiteral("detail_partial_420_en"));

    // Marking as paid collects what is still owed: 3,000 - 1,200 = 1,800, which brings the drawer
    // to 3,000 and the balance to 0.
    click(QStringLiteral("invoiceMarkPaidButton"));
    ASSERT_TRUE(waitForStatus(QStringLiteral("paid")));
    EXPECT_EQ(toast(), QStringLiteral("Invoice marked as paid!"));
    EXPECT_EQ(screen->sale().value(QStringLiteral("status")).toString(), QStringLiteral("paid"));
    EXPECT_EQ(cash(), 3000.0);
    EXPECT_EQ(balance(), 0.0);
    EXPECT_EQ(cloudInvoice(id).value(QStringLiteral("status")).toString(), QStringLiteral("paid"));
    // The page now offers the return and no further payment.
    EXPECT_TRUE(has(QStringLiteral("issueReturnButton")));
    EXPECT_FALSE(has(QStringLiteral("recordPaymentButton")));
    snapshot(QStringLiteral("detail_paid_420_en"));
}

TEST_F(InvoiceDetailFlowTest, AnUnactivatedAccountShowsItsMessageAndNothingIsRecorded)
{
    const QString id = sell(SalePayStatus::unpaid);
    open(id);
    click(QStringLiteral("recordPaymentButton"));
    auto* sheet = host->findChild<InvoicePaymentSheet*>(QStringLiteral("recordPaymentSheet"));
    ASSERT_TRUE(sheet);
    auto* chips = sheet->findChild<PaymentAccountChips*>(QStringLiteral("paymentAccountChips"));
    ASSERT_TRUE(chips);
    settle();
    // The drawer was chosen by itself, the only account there is.
    auto* amount = sheet->findChild<QLineEdit*>(QStringLiteral("paymentAmountLineEdit"));
    amount->setText(QStringLiteral("1000"));
    sheet->confirm();
    // No chip was pressed, so an empty error here confirms that the sheet already had its account.
    EXPECT_EQ(sheet->accountError(), QString());
    ASSERT_TRUE(waitForToast());
    EXPECT_EQ(cash(), 1000.0);

    click(QStringLiteral("recordPaymentButton"));
    sheet = host->findChild<InvoicePaymentSheet*>(QStringLiteral("recordPaymentSheet"));
    ASSERT_TRUE(sheet);
    chips = sheet->findChild<PaymentAccountChips*>(QStringLiteral("paymentAccountChips"));
    settle();
    // The sheet has a chip for M-Pesa although the shop has no such row in cash_accounts. Choosing
    // it must bring up the message and not a booking.
    QTest::mouseClick(chips->chipButton(QStringLiteral("pm_mpesa")), Qt::LeftButton);
    // The result is not looked at: if the message never comes, the expectation below fails and
    // prints what was there.
    test::spinUntil([sheet] { return !sheet->accountError().isEmpty(); }, 5000);
    EXPECT_TRUE(sheet->accountError().startsWith(s("Activate M-Pesa in Cash Flow first")))
        << qPrintable(sheet->accountError());
    snapshot(QStringLiteral("record_payment_banner_420_en"));
    // Amounts over what is owed stay in the sheet with their message.
    amount = sheet->findChild<QLineEdit*>(QStringLiteral("paymentAmountLineEdit"));
    // 1,000 of the 3,000 is already paid, so 2,000 is owed and this is one cent too much.
    amount->setText(QStringLiteral("2000.01"));
    // Back to the drawer, which leaves the amount as the one thing wrong.
    QTest::mouseClick(chips->chipButton(QStringLiteral("pm_cash")), Qt::LeftButton);
    sheet->confirm();
    EXPECT_EQ(sheet->amountError(), QStringLiteral("Exceeds outstanding balance"));
    EXPECT_EQ(cash(), 1000.0);
}

TEST_F(InvoiceDetailFlowTest, MarkSentFromADraftAndTheOfferAfterSharing)
{
    const QString id = sell(SalePayStatus::unpaid);
    // The draft status is set in the cloud document and in the local row alike: the page opens
    // from the row, and its action changes the document.
    putCloudDoc(QStringLiteral("sales_invoices/") + id,
        [&] { QVariantMap m = cloudInvoice(id); m.insert(QStringLiteral("status"), QStringLiteral("draft")); return m; }());
    device().run([id](Connection& c) { c.execute("UPDATE invoices SET status = 'draft' WHERE id = ?", { id }); });

    // A shared table of functions, taken by reference. Sharing is replaced by a step that notes
    // the subject and reports success, which is what brings up the offer, and the real actions are
    // put back once the toast has shown.
    ReceiptActionsSheet::PdfActions& actions = ReceiptActionsSheet::pdfActions();
    const ReceiptActionsSheet::PdfActions real = actions;
    QString subject;
    actions.share = [&subject](QVariantMap, QVariantMap, QString given) -> QCoro::Task<bool> {
        subject = given;
        co_return true;
    };
    open(id);
    click(QStringLiteral("invoiceSharePdfButton"));
    ASSERT_TRUE(test::spinUntil([this] { return !toast().isEmpty(); }, 10000));
    actions = real;
    EXPECT_EQ(subject, QStringLiteral("Invoice ") + screen->logic().number());
    EXPECT_TRUE(toast().contains(QStringLiteral("Invoice shared. Mark it as sent?")));
    snapshot(QStringLiteral("detail_draft_offer_420_en"));

    click(QStringLiteral("markSentButton"));
    ASSERT_TRUE(waitForStatus(QStringLiteral("sent")));
    EXPECT_EQ(cloudInvoice(id).value(QStringLiteral("status")).toString(), QStringLiteral("sent"));
    // scalar() returns a number, so the comparison is made in SQL and gives 1 for true.
    EXPECT_EQ(scalar("SELECT status = 'sent' FROM invoices WHERE id = ?", { id }), 1.0);
    EXPECT_FALSE(has(QStringLiteral("markSentButton")));
}

TEST_F(InvoiceDetailFlowTest, CancellingReleasesWhatTheCustomerOwedOnce)
{
    const QString id = sell(SalePayStatus::partial, QStringLiteral("1000"));
    // 3,000 less the deposit of 1,000.
    ASSERT_EQ(balance(), 2000.0);
    const double riceLeft = stockOf(rice);
    open(id);
    click(QStringLiteral("cancelInvoiceButton"));
    snapshot(QStringLiteral("cancel_dialog_420_en"));
    // The answer of the first commit is lost; pressed again, nothing happens twice.
    server().switches().dropReplyAfterCommit(1);
    click(QStringLiteral("dialogConfirmButton"));
    ASSERT_TRUE(waitForToast());
    EXPECT_TRUE(toast().startsWith(QStringLiteral("Update failed: "))) << toast().toStdString();
    // The commit reached the cloud, but the page was told it failed, so the local balance stays at
    // 2,000 until the second press completes.
    EXPECT_EQ(balance(), 2000.0);
    click(QStringLiteral("cancelInvoiceButton"));
    click(QStringLiteral("dialogConfirmButton"));
    ASSERT_TRUE(waitForStatus(QStringLiteral("cancelled")));
    EXPECT_EQ(screen->sale().value(QStringLiteral("status")).toString(), QStringLiteral("cancelled"));
    EXPECT_EQ(balance(), 0.0);
    // A released debt may stay in the table with its deleted flag set, so the count takes just the
    // live ones.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM debts WHERE is_deleted = 0"), 0.0);
    // The stock sold and the deposit stay.
    EXPECT_EQ(stockOf(rice), riceLeft);
    EXPECT_EQ(cash(), 1000.0);
    device().sync();
    // A second release of the same 2,000 would have taken the balance below zero.
    EXPECT_EQ(cloudBalance(), 0.0);
    EXPECT_EQ(cloudInvoice(id).value(QStringLiteral("status")).toString(), QStringLiteral("cancelled"));
    // The record is stored under the invoice's own id, so pressing cancel again cannot add another
    // one for the same invoice.
    EXPECT_TRUE(cloudHas(QStringLiteral("invoice_cancellations/") + id));
    snapshot(QStringLiteral("detail_cancelled_420_en"));
}

TEST_F(InvoiceDetailFlowTest, AQuotationNeverSoldTakesItsStockOnceWhenConverted)
{
    const QString id = quote();
    // Still the full 20: the quotation was saved without touching the stock.
    const double riceBefore = stockOf(rice);
    open(id);
    EXPECT_TRUE(has(QStringLiteral("convertToInvoiceButton")));
    EXPECT_FALSE(has(QStringLiteral("recordPaymentButton")));
    snapshot(QStringLiteral("detail_quotation_420_en"));
    // The commit goes through but its reply is lost, so the first press reports a failure for work
    // that is already done in the cloud.
    server().switches().dropReplyAfterCommit(1);
    click(QStringLiteral("convertToInvoiceButton"));
    ASSERT_TRUE(waitForToast());
    EXPECT_TRUE(toast().startsWith(QStringLiteral("Update failed: "))) << toast().toStdString();
    click(QStringLiteral("convertToInvoiceButton"));
    ASSERT_TRUE(waitForStatus(QStringLiteral("sent")));
    EXPECT_EQ(toast(), QStringLiteral("Converted to invoice"));
    // Two presses, one booking: 20 becomes 18 here and in the cloud, not 16.
    EXPECT_EQ(stockOf(rice), riceBefore - 2);
    EXPECT_EQ(cloudStock(rice), riceBefore - 2);
    // The new invoice is unpaid, so its 3,000 goes onto the customer's account together with a
    // debt of the same amount.
    EXPECT_EQ(balance(), 3000.0);
    EXPECT_EQ(scalar("SELECT original_amount FROM debts WHERE is_deleted = 0"), 3000.0);
    EXPECT_EQ(cloudInvoice(id).value(QStringLiteral("type")).toString(), QStringLiteral("invoice"));

    // Paid in full later, the customer owes nothing.
    click(QStringLiteral("invoiceMarkPaidButton"));
    ASSERT_TRUE(waitForStatus(QStringLiteral("paid")));
    EXPECT_EQ(balance(), 0.0);
    device().sync();
    EXPECT_EQ(cloudBalance(), 0.0);
}

TEST_F(InvoiceDetailFlowTest, AQuotationMadeFromAPaidSaleConvertsWithoutBookingAgain)
{
    const QString id = sell(SalePayStatus::paid);
    // Taken after the sale, which has already removed its 2 rice; the conversion must leave this
    // figure as it is.
    const double riceAfterSale = stockOf(rice);
    // The edit screen turns the sale into a quotation.
    InvoiceEditForm form;
    form.quotation = true;
    // The lines repeat those of sell() in product, price and quantity, so the edit changes what
    // the document is and not what was sold.
    form.lines = { { rice, QStringLiteral("Rice"), 1000, 2, 0, QStringLiteral("pcs") },
        { oil, QStringLiteral("Oil"), 1000, 1, 0, QStringLiteral("pcs") } };
    form.invoiceDate = QDate(2026, 3, 1);
    form.subtotal = form.grandTotal = 3000;
    form.accountId = QStringLiteral("pm_cash");
    // Goes through the real edit save, fed with the sale as it is stored now.
    const InvoiceEditOutcome edited = test::waitForTask(InvoiceEditSave().save(operationContext(), saleMap(id), form));
    ASSERT_EQ(edited.kind, InvoiceEditOutcome::Kind::Saved) << edited.message.toStdString();

    open(id);
    click(QStringLiteral("convertToInvoiceButton"));
    ASSERT_TRUE(waitForToast());
    EXPECT_EQ(screen->sale().value(QStringLiteral("type")).toString(), QStringLiteral("invoice"));
    EXPECT_EQ(stockOf(rice), riceAfterSale);
    EXPECT_EQ(cloudStock(rice), riceAfterSale);
    // A sale paid in full has no customer and no debt, and converting it back must not open one.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM debts"), 0.0);
}

// An edit sends each line's unit cost: a kept line the one it was sold at, though the product
// costs more now; a line the edit adds the product's cost now; a free-text line none. Another
// device pulling the edited sale keeps the same costs.
TEST_F(InvoiceDetailFlowTest, AnEditSendsEachLinesCostAndAnotherDeviceKeepsIt)
{
    SyncInventoryRepository stock(business(), device().db(), [] {}, *container->read(offlinePolicyProvider));
    const QString salt = seedItem(stock, "Salt", 5);
    const QString id = sell(SalePayStatus::paid);
    // Both costs move after the sale, rice from 700 to 900 and salt from 700 to 450. Each line now
    // has a right cost and a wrong one that differ.
    device().run([&](Connection& c) {
        c.execute("UPDATE inventory_items SET cost_price = 900 WHERE id = ?", { rice });
        c.execute("UPDATE inventory_items SET cost_price = 450 WHERE id = ?", { salt });
    });
    InvoiceEditForm form;
    // Rice is kept with its quantity lowered to 1, oil is dropped, salt is added, and Delivery has
    // no product id. The lines still come to 1000 + 1500 + 500 = 3,000, the amount already paid.
    form.lines = { { rice, QStringLiteral("Rice"), 1000, 1, 0, QStringLiteral("pcs") },
        { salt, QStringLiteral("Salt"), 1500, 1, 0, QStringLiteral("pcs") },
        { QString(), QStringLiteral("Delivery"), 500, 1, 0, QStringLiteral("pcs") } };
    form.invoiceDate = QDate(2026, 3, 1);
    form.subtotal = form.grandTotal = 3000;
    form.accountId = QStringLiteral("pm_cash");
    const InvoiceEditOutcome edited = test::waitForTask(InvoiceEditSave().save(operationContext(), saleMap(id), form));
    ASSERT_EQ(edited.kind, InvoiceEditOutcome::Kind::Saved) << edited.message.toStdString();

    // In the order of the form's lines, because the cloud lines are matched by position. The local
    // rows further down are matched by name, as their query sets no order.
    const struct {
        const char* name;
        std::optional<double> cost;
    } expected[] = { { "Rice", 700.0 }, { "Salt", 450.0 }, { "Delivery", std::nullopt } };
    // The cloud document holds the lines under two keys, and the costs have to be in both.
    for (const char* key : { "items", "lineItems" }) {
        const QVariantList lines = cloudInvoice(id).value(QLatin1String(key)).toList();
        ASSERT_EQ(lines.size(), 3) << key;
        for (qsizetype i = 0; i < lines.size(); ++i) {
            SCOPED_TRACE(std::string(key) + " " + expected[i].name);
            const QVariantMap line = lines[i].toMap();
            EXPECT_EQ(line.value(QStringLiteral("productName")).toString(), QLatin1String(expected[i].name));
            // A free-text line must lack the key altogether, not carry 0. Being an ASSERT, this
            // also ends the test before a missing value could be compared.
            ASSERT_EQ(line.contains(QStringLiteral("costPrice")), expected[i].cost.has_value());
            if (expected[i].cost)
                EXPECT_DOUBLE_EQ(line.value(QStringLiteral("costPrice")).toDouble(), *expected[i].cost);
        }
    }

    // This device never saved the sale, so its line rows come from what it pulls.
    Device& other = addDevice();
    other.startEngine(business());
    other.sync();
    for (Device* d : { &device(), &other }) {
        // Keyed by line name, which works because the three names differ.
        const auto costs = d->run([id](Connection& c) {
            QHash<QString, SqlValue> out;
            c.query(QStringLiteral("SELECT name, unit_cost FROM invoice_items WHERE invoice_id = ?"), { id },
                [&](const Row& r) { out.insert(r.value(0).toText(), r.value(1)); });
            return out;
        });
        ASSERT_EQ(costs.size(), 3);
        for (const auto& e : expected) {
            SCOPED_TRACE(std::string(d == &other ? "other " : "this ") + e.name);
            const SqlValue cost = costs.value(QLatin1String(e.name));
            // In the table a line without a cost holds null, where the cloud document leaves the
            // key out.
            ASSERT_EQ(cost.isNull(), !e.cost.has_value());
            if (e.cost)
                EXPECT_DOUBLE_EQ(cost.toReal(), *e.cost);
        }
    }
}

TEST_F(InvoiceDetailFlowTest, OfflineTheGuardSpeaksAndNothingIsWritten)
{
    const QString id = sell(SalePayStatus::unpaid);
    open(id);
    QStringList notices;
    // Collects the guard's notices in a list instead of showing them, so they can be counted.
    OnlineGuard::setNoticePresenter([&notices](QObject*, const QString& text) { notices << text; });
    connection->setKinds({ QStringLiteral("none") });
    click(QStringLiteral("invoiceMarkPaidButton"));
    click(QStringLiteral("recordPaymentButton"));
    // Cancelling still opens its dialog and is refused after the confirmation, while a payment is
    // refused before its sheet opens. That makes one notice for each of the three actions.
    click(QStringLiteral("cancelInvoiceButton"));
    click(QStringLiteral("dialogConfirmButton"));
    settle(20);
    // The presenter refers to the local list, so it is taken away before that list goes out of
    // scope.
    OnlineGuard::setNoticePresenter({});
    EXPECT_EQ(notices.size(), 3);
    EXPECT_EQ(balance(), 3000.0);
    EXPECT_EQ(cloudInvoice(id).value(QStringLiteral("amountPaid")).toDouble(), 0.0);
    EXPECT_FALSE(host->findChild<InvoicePaymentSheet*>());
    EXPECT_FALSE(screen->isBusy());
}

TEST_F(InvoiceDetailFlowTest, WithoutTheRightTheActionIsRefusedWithItsMessage)
{
    const QString id = quote();
    open(id);
    // Changed after the page was built: the provider the page asks for rights watches this state.
    rights.set(*container, PermissionService::nobody());
    // Pressed while the tile still shows: the action checks the right itself.
    test::waitForTask(screen->convertToInvoice());
    settle();
    EXPECT_EQ(toast(), QStringLiteral("Update failed: You do not have permission for this."));
    EXPECT_EQ(cloudInvoice(id).value(QStringLiteral("type")).toString(), QStringLiteral("quotation"));
}

} // namespace

namespace {

TEST_F(InvoiceDetailFlowTest, SmsGoesToThePhonesDigitsAndAFailureHasItsMessage)
{
    const QString id = sell(SalePayStatus::unpaid);
    engine::Messenger messenger;
    QStringList launched;
    bool opens = true;
    // The links plugin, answering on the next turn of the loop as the real one does.
    plugins::MethodChannel channel(messenger.handle(), QStringLiteral("kivora/links"));
    channel.setMethodCallHandler([&](const MethodCall& call, plugins::MethodResultPtr result) {
        // The call and the result are copied into the delayed step, but the list and the flag are
        // taken by reference. Setting opens to false later therefore changes the answers that
        // follow.
        QTimer::singleShot(0, [&, call, result] {
            // Asking whether a link can be opened is not a launch; calls to other methods are
            // noted with their url.
            if (call.method != QLatin1String("canLaunch"))
                launched.append(call.arguments.toMap().value(QStringLiteral("url")).toString());
            result->success(opens);
        });
    });
    open(id);
    // Set after open(), which builds a new screen each time. The client talks to this test's own
    // messenger, where the handler above answers.
    screen->setLinksClient(std::make_shared<LinksClient>(&messenger));
    click(QStringLiteral("invoiceSmsButton"));
    ASSERT_TRUE(test::spinUntil([&] { return launched.size() == 1; }, 10000));
    // The number is the path of the link and the message its query, which is decoded before its
    // text is compared.
    const QUrl link(launched.first());
    EXPECT_EQ(link.scheme(), QStringLiteral("sms"));
    EXPECT_EQ(link.path(), QStringLiteral("0712345678"));
    EXPECT_TRUE(link.query(QUrl::FullyDecoded).contains(QStringLiteral("Customer: Asha")));

    // From here on the handler answers no, to the question as well as to a launch, and the page
    // has to say so.
    opens = false;
    click(QStringLiteral("invoiceSmsButton"));
    ASSERT_TRUE(waitForToast());
    EXPECT_EQ(toast(), QStringLiteral("Could not open the SMS app."));
}

// The pictures of the page, in both languages and both widths.
TEST_F(InvoiceDetailFlowTest, Pictures)
{
    const QString unpaid = sell(SalePayStatus::unpaid);
    const QString quotation = quote();
    const QString paid = sell(SalePayStatus::paid);
    // A paid sale with a return, as the return leaves it.
    device().run([paid](Connection& c) {
        // Set by SQL and not by a real return, so the stock, the drawer and the credit notes stay
        // as the sale left them.
        c.execute("UPDATE invoices SET has_return = 1, returned_amount = 1000, credit_note_number = 'CN-0001', "
                  "note = 'Delivered to the back door' WHERE id = ?",
            { paid });
    });
    // Two languages by two widths make four passes of seven pictures. The width and the language
    // end each file name, so no pass overwrites another.
    for (const AppLanguage language : { AppLanguage::english, AppLanguage::swahili }) {
        LocalizationService::languageNotifier().setValue(language);
        const QString tag = language == AppLanguage::english ? QStringLiteral("en") : QStringLiteral("sw");
        for (const QSize size : { QSize(1280, 800), QSize(420, 800) }) {
            const QString w = QString::number(size.width());
            open(unpaid, size);
            snapshot(QStringLiteral("unpaid_") + w + u'_' + tag);
            open(paid, size);
            snapshot(QStringLiteral("paid_return_") + w + u'_' + tag);
            open(quotation, size);
            snapshot(QStringLiteral("quotation_") + w + u'_' + tag);
            // Opening the page afresh before a sheet is shown gets rid of whatever the last
            // picture left open.
            open(unpaid, size);
            click(QStringLiteral("recordPaymentButton"));
            snapshot(QStringLiteral("record_payment_") + w + u'_' + tag);
            open(paid, size);
            click(QStringLiteral("issueReturnButton"));
            // The sheet finds out what can still be returned after it has opened; its lines are
            // not final until limitsKnown() is true.
            test::spinUntil([this] {
                auto* sheet = host->findChild<SalesReturnScreen*>();
                return sheet && sheet->limitsKnown();
            }, 10000);
            click(QStringLiteral("reason_defectiveButton"));
            click(QStringLiteral("exchangeProductButton"));
            snapshot(QStringLiteral("return_damage_exchange_") + w + u'_' + tag);

            open(paid, size);
            click(QStringLiteral("issueReturnButton"));
            test::spinUntil([this] {
                auto* sheet = host->findChild<SalesReturnScreen*>();
                return sheet && sheet->limitsKnown();
            }, 10000);
            click(QStringLiteral("reason_changedMindButton"));
            snapshot(QStringLiteral("return_refund_") + w + u'_' + tag);

            // The stock page's picker hands over a map without the sale's account.
            QVariantMap picked = saleMap(paid);
            // Without the account the sheet has to ask where the refund comes from, so it shows
            // the chips this picture is for.
            picked.remove(QStringLiteral("paymentAccountId"));
            host = std::make_unique<OverlayHost>();
            host->resize(size);
            // A bare widget stands in for the stock page. The invoice page went with the old host,
            // so there is none until the next open().
            auto* page = new QWidget;
            host->setPage(page);
            host->show();
            openSalesReturn(page, *container, picked);
            test::spinUntil([this] {
                auto* sheet = host->findChild<SalesReturnScreen*>();
                return sheet && sheet->limitsKnown();
            }, 10000);
            click(QStringLiteral("reason_wrongItemButton"));
            // The chips may lie below the visible part of the sheet, so they are scrolled into
            // view with a margin of 40 below them.
            if (auto* area = host->findChild<SalesReturnScreen*>()->findChild<QScrollArea*>())
                area->ensureWidgetVisible(host->findChild<QWidget*>(QStringLiteral("paymentAccountChips")), 0, 40);
            snapshot(QStringLiteral("return_picker_chips_") + w + u'_' + tag);
        }
    }
}

} // namespace

namespace {

// The history opens the page through the router as a task page over itself; back returns.
TEST_F(InvoiceDetailFlowTest, TheSalesHistoryOpensThePageThroughTheRouter)
{
    const QString id = sell(SalePayStatus::unpaid);
    // A plain pointer for the page builder, which the router keeps. The container outlives the
    // router in TearDown.
    ProviderContainer* c = container.get();
    std::vector<Route> routes;
    // Unlike open(), this route builds the real sales screen, so pushing the detail page and going
    // back run through the router.
    routes.push_back(Route::page(QStringLiteral("/sales"), PageKind::primary, false,
        pageBuilder([c](const RouterState&, Router& r) -> QWidget* { return new SalesScreen(*c, r); })));
    Router::Options options;
    options.initialLocation = QStringLiteral("/sales");
    router = std::make_unique<Router>(std::move(routes), options);
    host = std::make_unique<OverlayHost>();
    host->resize(420, 800);
    auto* view = new RouterView(*router);
    view->setReduceMotion([] { return true; });
    host->setPage(view);
    host->show();
    ASSERT_TRUE(test::spinUntil([view] { return qobject_cast<SalesScreen*>(view->currentPage()); }, 10000));
    auto* sales = qobject_cast<SalesScreen*>(view->currentPage());
    // The history fills after the screen is built; the sale has to be listed before it is opened.
    ASSERT_TRUE(test::spinUntil([sales] { return sales->historyModel()->rowCount() == 1; }, 10000));
    // Despite its name, this opens the detail page for the sale, as the wait below shows.
    sales->editSale(id);
    ASSERT_TRUE(test::spinUntil([view] { return qobject_cast<InvoiceDetailScreen*>(view->currentPage()); }, 10000));
    // open() was not used here, so the fixture's page pointer is set by hand from the routed page.
    screen = qobject_cast<InvoiceDetailScreen*>(view->currentPage());
    EXPECT_EQ(screen->sale().value(QStringLiteral("id")).toString(), id);
    click(QStringLiteral("invoiceBackButton"));
    EXPECT_TRUE(test::spinUntil([view] { return qobject_cast<SalesScreen*>(view->currentPage()); }, 10000));
}

} // namespace

namespace {

// The return takes back what is left, books the credit the sheet showed, once.
TEST_F(InvoiceDetailFlowTest, AReturnFromThePageBooksTheCreditItShowedOnce)
{
    const QString id = sell(SalePayStatus::paid, {}, QStringLiteral("300"));
    // 3,000 less the discount of 300.
    ASSERT_EQ(cash(), 2700.0);
    const double riceLeft = stockOf(rice);
    open(id);
    click(QStringLiteral("issueReturnButton"));
    ASSERT_TRUE(test::spinUntil([this] {
        auto* sheet = host->findChild<SalesReturnScreen*>(QStringLiteral("salesReturnScreen"));
        return sheet && sheet->limitsKnown();
    }, 10000));
    auto* sheet = host->findChild<SalesReturnScreen*>(QStringLiteral("salesReturnScreen"));
    settle();
    // 2 rice and 1 oil of a sale discounted by 300: the credit is 2,700, not 3,000.
    EXPECT_EQ(host->findChild<QLabel*>(QStringLiteral("returnAmountLabel"))->text(), QStringLiteral("TZS 2,700"));
    // The first confirm comes before any reason is chosen and is stopped inside the sheet with a
    // banner.
    click(QStringLiteral("confirmReturnButton"));
    EXPECT_EQ(sheet->bannerMessage(), QStringLiteral("Choose a reason for the return"));
    click(QStringLiteral("reason_changedMindButton"));
    snapshot(QStringLiteral("return_refund_420_en"));
    // The first answer is lost; the second confirm is the same return.
    server().switches().dropReplyAfterCommit(1);
    click(QStringLiteral("confirmReturnButton"));
    // Both parts are needed: the save must have ended, and it must have left a message.
    ASSERT_TRUE(test::spinUntil([sheet] { return !sheet->isSaving() && !sheet->bannerMessage().isEmpty(); }, 20000));
    EXPECT_TRUE(sheet->bannerMessage().startsWith(QStringLiteral("Failed to save: "))) << qPrintable(sheet->bannerMessage());
    click(QStringLiteral("confirmReturnButton"));
    // The sheet closes itself once the return is booked, so its absence is the sign of success.
    ASSERT_TRUE(test::spinUntil([this] { return !host->findChild<SalesReturnScreen*>(); }, 20000));
    settle();
    EXPECT_TRUE(screen->sale().value(QStringLiteral("hasReturn")).toBool());
    // Booked once although confirmed twice; counted twice the amount would be 5,400. The drawer
    // drops by the same 2,700, back to 0.
    EXPECT_EQ(screen->sale().value(QStringLiteral("returnedAmount")).toDouble(), 2700.0);
    EXPECT_EQ(stockOf(rice), riceLeft + 2);
    EXPECT_EQ(cash(), 0.0);
    device().sync();
    EXPECT_EQ(cloudInvoice(id).value(QStringLiteral("returnedAmount")).toDouble(), 2700.0);

    // Nothing is left to return now.
    click(QStringLiteral("issueReturnButton"));
    ASSERT_TRUE(test::spinUntil([this] {
        auto* again = host->findChild<SalesReturnScreen*>(QStringLiteral("salesReturnScreen"));
        return again && again->limitsKnown();
    }, 10000));
    settle();
    auto* again = host->findChild<SalesReturnScreen*>(QStringLiteral("salesReturnScreen"));
    // With all goods taken back, the sheet still opens, but its lines cannot be chosen and there
    // is nothing to confirm.
    EXPECT_FALSE(again->form().hasSelection());
    EXPECT_FALSE(host->findChild<QPushButton*>(QStringLiteral("confirmReturnButton"))->isEnabled());
    EXPECT_FALSE(host->findChild<QPushButton*>(QStringLiteral("returnLine0Button"))->isEnabled());
}

// The stock page's picker hands over a map without the sale's account: the refund asks for one.
TEST_F(InvoiceDetailFlowTest, ARefundFromThePickersMapTakesTheChosenAccount)
{
    const QString id = sell(SalePayStatus::paid);
    QVariantMap picked = saleMap(id);
    // Gives the map the picker's shape: no account, and the lines under lineItems as well.
    picked.remove(QStringLiteral("paymentAccountId"));
    picked.insert(QStringLiteral("lineItems"), picked.value(QStringLiteral("items")));
    std::vector<Route> routes;
    routes.push_back(Route::page(QStringLiteral("/inventory"), PageKind::primary, false, nullptr));
    host = std::make_unique<OverlayHost>();
    host->resize(420, 800);
    auto* page = new QWidget;
    host->setPage(page);
    host->show();
    openSalesReturn(page, *container, picked);
    ASSERT_TRUE(test::spinUntil([this] {
        auto* sheet = host->findChild<SalesReturnScreen*>(QStringLiteral("salesReturnScreen"));
        return sheet && sheet->limitsKnown();
    }, 10000));
    auto* sheet = host->findChild<SalesReturnScreen*>(QStringLiteral("salesReturnScreen"));
    // The lines start out selected and are numbered from 0, so this press takes out the oil. What
    // remains is 2 rice, a refund of 2,000.
    click(QStringLiteral("returnLine1Button")); // only the rice
    click(QStringLiteral("reason_wrongItemButton"));
    auto* chips = sheet->findChild<PaymentAccountChips*>(QStringLiteral("paymentAccountChips"));
    ASSERT_TRUE(chips);
    snapshot(QStringLiteral("return_picker_chips_420_en"));
    // The choice comes after the sheet has opened. Confirming before it is made would be refused
    // for want of an account, as the next test shows.
    ASSERT_TRUE(test::spinUntil([sheet] { return sheet->form().accountId().has_value(); }, 5000)); // the sole account
    const double before = cash();
    click(QStringLiteral("confirmReturnButton"));
    ASSERT_TRUE(test::spinUntil([this] { return !host->findChild<SalesReturnScreen*>(); }, 20000));
    EXPECT_EQ(cash(), before - 2000);
}

// With two accounts and none named by the map, the refund is refused until one is chosen; the
// money then leaves the chosen one.
TEST_F(InvoiceDetailFlowTest, ARefundFromThePickersMapIsRefusedWithoutAnAccount)
{
    // A second account with 5,000 in it. It has to exist before the sheet opens, so that the sheet
    // finds two to choose between.
    device().run([this](Connection& c) {
        c.execute("INSERT INTO cash_accounts (id, business_id, name, type, balance, created_at, updated_at, "
                  "sync_status) VALUES ('pm_mpesa', ?, 'M-Pesa', 'Mobile Money', 5000, 0, 0, 'synced')",
            { business() });
    });
    const QString id = sell(SalePayStatus::paid);
    QVariantMap picked = saleMap(id);
    picked.remove(QStringLiteral("paymentAccountId"));
    host = std::make_unique<OverlayHost>();
    host->resize(420, 800);
    auto* page = new QWidget;
    host->setPage(page);
    host->show();
    openSalesReturn(page, *container, picked);
    ASSERT_TRUE(test::spinUntil([this] {
        auto* sheet = host->findChild<SalesReturnScreen*>(QStringLiteral("salesReturnScreen"));
        return sheet && sheet->limitsKnown();
    }, 10000));
    auto* sheet = host->findChild<SalesReturnScreen*>(QStringLiteral("salesReturnScreen"));
    click(QStringLiteral("returnLine1Button")); // only the rice
    click(QStringLiteral("reason_wrongItemButton"));
    // The longer wait gives an automatic choice time to happen, so that finding none means
    // something.
    settle(10);
    EXPECT_FALSE(sheet->form().accountId().has_value()); // two accounts: none chosen by itself
    const double drawer = cash();
    click(QStringLiteral("confirmReturnButton"));
    ASSERT_TRUE(test::spinUntil([sheet] { return !sheet->isSaving() && !sheet->bannerMessage().isEmpty(); }, 20000));
    EXPECT_EQ(sheet->bannerMessage(), QStringLiteral("Select a payment account"));
    // Counts the credit notes in the cloud: 0 after the refusal shows that nothing was written
    // behind the message, and 1 that the later confirm booked once.
    const auto notes = [this] {
        return test::waitForTask(device().cloud()
                .collection(QStringLiteral("businesses/") + business() + QStringLiteral("/credit_notes")).get())
            .docs().size();
    };
    EXPECT_EQ(notes(), 0);

    auto* mpesa = host->findChild<QWidget*>(QStringLiteral("pm_mpesaChipButton"));
    ASSERT_TRUE(mpesa);
    QTest::mouseClick(mpesa, Qt::LeftButton);
    settle();
    // Checked before confirming, so that a missed press on the chip is reported here and not as a
    // refused refund.
    ASSERT_EQ(sheet->form().accountId(), QStringLiteral("pm_mpesa"));
    click(QStringLiteral("confirmReturnButton"));
    ASSERT_TRUE(test::spinUntil([this] { return !host->findChild<SalesReturnScreen*>(); }, 20000));
    EXPECT_EQ(notes(), 1);
    // The refund follows the chosen account, although the sale was paid into the drawer: 2 rice at
    // 1000 leave M-Pesa and the drawer is untouched.
    EXPECT_EQ(scalar("SELECT balance FROM cash_accounts WHERE id = 'pm_mpesa'"), 5000.0 - 2000.0);
    EXPECT_EQ(cash(), drawer);
}

// A second return offers only what the first left, and books only that.
TEST_F(InvoiceDetailFlowTest, ASecondReturnIsLimitedToWhatTheFirstLeft)
{
    const QString id = sell(SalePayStatus::paid); // 2 rice, 1 oil
    const double rice0 = stockOf(rice);
    open(id);
    const auto openReturn = [this] {
        click(QStringLiteral("issueReturnButton"));
        // EXPECT and not ASSERT, because the lambda returns a value and ASSERT works just in
        // functions returning void.
        EXPECT_TRUE(test::spinUntil([this] {
            auto* sheet = host->findChild<SalesReturnScreen*>(QStringLiteral("salesReturnScreen"));
            return sheet && sheet->limitsKnown();
        }, 10000));
        settle();
        return host->findChild<SalesReturnScreen*>(QStringLiteral("salesReturnScreen"));
    };
    SalesReturnScreen* sheet = openReturn();
    ASSERT_TRUE(sheet);
    click(QStringLiteral("returnLine1Button")); // keep the oil
    // Lowers the rice from 2 to 1, so this first return is worth 1,000.
    click(QStringLiteral("returnLine0MinusButton")); // one rice of two
    click(QStringLiteral("reason_changedMindButton"));
    click(QStringLiteral("confirmReturnButton"));
    ASSERT_TRUE(test::spinUntil([this] { return !host->findChild<SalesReturnScreen*>(); }, 20000));
    settle();

    // What is left is 1 rice (2 - 1) and the untouched oil. The quantity starts at the limit, so
    // plus is disabled, and the credit shown is 2 x 1000.
    sheet = openReturn();
    ASSERT_TRUE(sheet);
    const QList<SalesReturnForm::Line> lines = sheet->form().lines();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0].limit, 1);
    EXPECT_EQ(lines[0].returnQty, 1);
    EXPECT_FALSE(host->findChild<QPushButton*>(QStringLiteral("returnLine0PlusButton"))->isEnabled());
    EXPECT_EQ(lines[1].limit, 1);
    EXPECT_EQ(host->findChild<QLabel*>(QStringLiteral("returnAmountLabel"))->text(), QStringLiteral("TZS 2,000"));
    click(QStringLiteral("reason_changedMindButton"));
    click(QStringLiteral("confirmReturnButton"));
    ASSERT_TRUE(test::spinUntil([this] { return !host->findChild<SalesReturnScreen*>(); }, 20000));
    settle();
    // One rice from each return. The returned amount adds up in the same way, 1,000 + 2,000.
    EXPECT_EQ(stockOf(rice), rice0 + 2);
    EXPECT_EQ(screen->sale().value(QStringLiteral("returnedAmount")).toDouble(), 3000.0);
    EXPECT_EQ(cloudInvoice(id).value(QStringLiteral("returnedAmount")).toDouble(), 3000.0);
}

// Offline, or without the right, neither form writes anything and each says why.
TEST_F(InvoiceDetailFlowTest, EditAndReturnWithoutConnectionOrRight)
{
    const QString id = sell(SalePayStatus::paid);
    // The whole document is kept and compared at the end of each case, so a change to any of its
    // fields would be noticed.
    const QVariantMap before = cloudInvoice(id);
    QStringList notices;
    OnlineGuard::setNoticePresenter([&notices](QObject*, const QString& text) { notices << text; });
    // Each case breaks one condition and leaves the other in order, so the message tells which
    // check spoke.
    struct Case {
        const char* name;
        bool offline;
        PermissionService rights;
    };
    const Case cases[] = {
        { "offline", true, PermissionService::owner() },
        { "no right", false, PermissionService::nobody() },
    };
    for (const Case& c : cases) {
        notices.clear();
        connection->setKinds({ QString::fromLatin1(c.offline ? "none" : "wifi") });
        rights.set(*container, c.rights);
        // Needed for the router and the host it sets up; its page then gives way to the two forms
        // in turn.
        open(id);
        // The return.
        auto* sheet = new SalesReturnScreen(*container, saleMap(id));
        host->setPage(sheet);
        settle();
        click(QStringLiteral("reason_changedMindButton"));
        click(QStringLiteral("confirmReturnButton"));
        // Either sign ends the wait: offline the guard gives a notice, and without the right the
        // sheet shows a banner.
        test::spinUntil([sheet, &notices] { return !notices.isEmpty() || (!sheet->isSaving() && !sheet->bannerMessage().isEmpty()); }, 10000);
        settle(10);
        EXPECT_FALSE(sheet->isSaving()) << c.name;
        // Read now, before the next setPage() replaces the sheet.
        const QString returnMessage = sheet->bannerMessage();
        // The edit.
        auto* form = new CreateInvoiceScreen(*container, *router, false, saleMap(id));
        host->setPage(form);
        settle();
        click(QStringLiteral("saveDraftButton"));
        // Two notices, because the one from the return is already in the list when the connection
        // is down.
        test::spinUntil([this, &notices] { return !toast().isEmpty() || notices.size() >= 2; }, 10000);
        settle(10);
        if (c.offline) {
            EXPECT_EQ(notices.size(), 2) << c.name;
            // Offline the guard's notice is the whole answer, and the sheet adds no message of its
            // own.
            EXPECT_TRUE(returnMessage.isEmpty()) << c.name;
        } else {
            EXPECT_EQ(returnMessage, QStringLiteral("You do not have permission for this.")) << c.name;
            EXPECT_EQ(toast(), QStringLiteral("You do not have permission for this.")) << c.name;
        }
        EXPECT_FALSE(form->isSaving()) << c.name;
        EXPECT_EQ(cloudInvoice(id), before) << c.name;
    }
    OnlineGuard::setNoticePresenter({});
}

} // namespace

namespace {

// Adds an edit form that is pushed by the router and whose result is caught when it closes. A test
// can then tell a saved form from one that is still open.
class InvoiceEditFlowTest : public InvoiceDetailFlowTest {
protected:
    // The edit form over a routed page, as the invoice page pushes it.
    CreateInvoiceScreen* edit(const QString& id, QSize size = QSize(420, 800))
    {
        std::vector<Route> routes;
        routes.push_back(Route::page(QStringLiteral("/sales"), PageKind::primary, false,
            pageBuilder([](const RouterState&, Router&) -> QWidget* { return new QWidget; })));
        Router::Options options;
        options.initialLocation = QStringLiteral("/sales");
        router = std::make_unique<Router>(std::move(routes), options);
        host = std::make_unique<OverlayHost>();
        host->resize(size);
        auto* view = new RouterView(*router);
        view->setReduceMotion([] { return true; });
        host->setPage(view);
        host->show();
        // Emptied for each form, so saved() cannot take the result of an earlier one for this
        // one's.
        popped.reset();
        // Started without being awaited: it runs until the form is open, and fills popped when the
        // form closes. The fixture and the map are passed as arguments because arguments live in
        // the coroutine's frame. Captures would belong to the lambda, which is gone by the time
        // the coroutine resumes.
        [](InvoiceEditFlowTest* t, QVariantMap sale) -> QCoro::Task<> {
            t->popped = co_await openInvoiceEdit(*t->container, *t->router, false, sale);
        }(this, saleMap(id));
        // If the form does not appear in time the cast below gives null, so callers check the
        // returned pointer.
        test::spinUntil([view] { return qobject_cast<CreateInvoiceScreen*>(view->currentPage()); }, 10000);
        settle();
        return qobject_cast<CreateInvoiceScreen*>(view->currentPage());
    }
    // Waits up to 20 seconds for the form to close. False means it stayed open, or closed without
    // reporting a save.
    bool saved()
    {
        test::spinUntil([this] { return popped.has_value(); }, 20000);
        return popped && CloudValue::toMap(**popped).value(QStringLiteral("saved")).toBool();
    }
    // The outer level tells whether the form has closed, the inner one whether it closed with a
    // result.
    std::optional<std::optional<QVariant>> popped;
};

// A paid sale saved back as a draft and finalised again books its stock, receivable and money
// once, as the sale did.
TEST_F(InvoiceEditFlowTest, APaidSaleSavedAsADraftThenFinalisedBooksNothingAgain)
{
    const QString id = sell(SalePayStatus::paid);
    // This local figure hides the member of the same name, which holds the product id; hence
    // this->rice in the calls.
    const double rice = stockOf(this->rice);
    const double drawer = cash();
    CreateInvoiceScreen* form = edit(id);
    ASSERT_TRUE(form);
    snapshot(QStringLiteral("edit_invoice_420_en"));
    click(QStringLiteral("saveDraftButton"));
    ASSERT_TRUE(saved());
    EXPECT_EQ(cloudInvoice(id).value(QStringLiteral("status")).toString(), QStringLiteral("draft"));

    // A second form over the row as it is stored now, which is the draft.
    form = edit(id);
    ASSERT_TRUE(form);
    click(QStringLiteral("finalizeInvoiceButton"));
    ASSERT_TRUE(saved()) << qPrintable(toast());
    // Both figures were taken after the sale, 18 rice and 3,000. A second booking would give 16
    // and 6,000.
    EXPECT_EQ(stockOf(this->rice), rice);
    EXPECT_EQ(cash(), drawer);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM debts"), 0.0);
    device().sync();
    EXPECT_EQ(cloudStock(this->rice), rice);
}

// A price stored with cents reaches the save as stored when only the quantity changes.
TEST_F(InvoiceEditFlowTest, AStoredPriceIsKeptWhenOnlyTheQuantityChanges)
{
    const QString id = sell(SalePayStatus::paid);
    QVariantMap doc = cloudInvoice(id);
    QVariantList items = doc.value(QStringLiteral("items")).toList();
    QVariantMap first = items.first().toMap();
    first.insert(QStringLiteral("unitPrice"), 1500.40);
    items[0] = first;
    doc.insert(QStringLiteral("items"), items);
    putCloudDoc(QStringLiteral("sales_invoices/") + id, doc);
    // The local row gets the same price as the cloud document, so both sides agree before the form
    // opens from the row.
    device().run([id](Connection& c) { c.execute("UPDATE invoice_items SET unit_price = 1500.40 WHERE invoice_id = ? AND name = 'Rice'", { id }); });
    CreateInvoiceScreen* form = edit(id);
    ASSERT_TRUE(form);
    auto* qty = host->findChild<QLineEdit*>(QStringLiteral("line1QtyLineEdit"));
    ASSERT_TRUE(qty);
    // The field shows the price without its cents, so a save that read the field back would turn
    // 1500.40 into 1500.
    EXPECT_EQ(host->findChild<QLineEdit*>(QStringLiteral("line1PriceLineEdit"))->text(), QStringLiteral("1500"));
    // Selected so that the 3 replaces the old quantity; otherwise it would be added to the 2.
    qty->selectAll();
    QTest::keyClicks(qty, QStringLiteral("3"));
    // Notes of more than one line are kept as typed.
    auto* notes = host->findChild<QPlainTextEdit*>(QStringLiteral("invoiceNotesTextEdit"));
    ASSERT_TRUE(notes);
    notes->setFocus();
    QTest::keyClicks(notes, QStringLiteral("Deliver Friday"));
    QTest::keyClick(notes, Qt::Key_Return);
    QTest::keyClicks(notes, QStringLiteral("Gate B"));
    click(QStringLiteral("saveDraftButton"));
    ASSERT_TRUE(saved()) << qPrintable(toast());
    EXPECT_EQ(cloudInvoice(id).value(QStringLiteral("notes")).toString(), QStringLiteral("Deliver Friday\nGate B"));
    const QVariantMap line = cloudInvoice(id).value(QStringLiteral("lineItems")).toList().first().toMap();
    EXPECT_DOUBLE_EQ(line.value(QStringLiteral("unitPrice")).toDouble(), 1500.40);
    EXPECT_EQ(line.value(QStringLiteral("qty")).toInt(), 3);
}

// A stock list that failed to load stops finalising with its error; nothing is written.
TEST_F(InvoiceEditFlowTest, FinalisingWithTheStockListFailedIsRefused)
{
    const QString id = sell(SalePayStatus::paid);
    ASSERT_TRUE(edit(id));
    click(QStringLiteral("saveDraftButton"));
    ASSERT_TRUE(saved());
    // The draft as stored before the attempt; the document must equal it afterwards.
    const QVariantMap stored = cloudInvoice(id);
    const QString shop = business();
    // The shop's own providers, but a stock list that could not be read.
    ProviderContainer failing(std::vector<Override> {
        permissionServiceProvider.overrideWith([](Ref) { return PermissionService::owner(); }),
        currentBusinessIdProvider.overrideWith([shop](Ref, StreamSink<QString> sink) { sink.add(shop); }),
        inventoryItemListProvider.overrideWith([](Ref) {
            // The failure is held in the provider's value and is not thrown when it is read, so
            // the form has to look for it before it trusts the list.
            return AsyncValue<QList<QVariantMap>>::error(std::make_exception_ptr(std::runtime_error("disk I/O error")));
        }),
        customerListProvider.overrideWith([](Ref, StreamSink<std::vector<Customer>> sink) { sink.add({}); }),
        cashAccountListProvider.overrideWith([](Ref, StreamSink<std::vector<CashAccount>> sink) { sink.add({}); }),
    });
    // Declared after the container, so it runs first when the test ends, also when an ASSERT
    // returns early.
    struct Closer {
        std::unique_ptr<OverlayHost>& host;
        ~Closer() { host.reset(); } // before the providers the form reads
    } closer { host };
    host = std::make_unique<OverlayHost>();
    host->resize(420, 800);
    // Reads the failing providers but takes its router from the edit() above and its sale from the
    // real database.
    auto* form = new CreateInvoiceScreen(failing, *router, false, saleMap(id));
    host->setPage(form);
    host->show();
    settle();
    click(QStringLiteral("finalizeInvoiceButton"));
    ASSERT_TRUE(test::spinUntil([this] { return !toast().isEmpty(); }, 10000));
    // The text of the exception reaches the user behind the fixed beginning.
    EXPECT_EQ(toast(), QStringLiteral("Save failed: disk I/O error"));
    EXPECT_FALSE(form->isSaving());
    EXPECT_EQ(cloudInvoice(id), stored);
}

} // namespace

namespace {

TEST_F(InvoiceEditFlowTest, Pictures)
{
    const QString id = sell(SalePayStatus::partial, QStringLiteral("1000"));
    const QString quotation = quote();
    // Four passes, from two languages and two widths, with the tag in the file names keeping their
    // pictures apart.
    for (const AppLanguage language : { AppLanguage::english, AppLanguage::swahili }) {
        LocalizationService::languageNotifier().setValue(language);
        const QString tag = language == AppLanguage::english ? QStringLiteral("en") : QStringLiteral("sw");
        for (const QSize size : { QSize(1280, 800), QSize(420, 800) }) {
            const QString w = QString::number(size.width());
            CreateInvoiceScreen* form = edit(id, size);
            ASSERT_TRUE(form);
            snapshot(QStringLiteral("edit_invoice_") + w + u'_' + tag);
            // The lower half: discount, VAT, totals, payment and notes.
            auto* discount = host->findChild<QLineEdit*>(QStringLiteral("invoiceDiscountLineEdit"));
            ASSERT_TRUE(discount);
            discount->setFocus();
            QTest::keyClicks(discount, QStringLiteral("500"));
            click(QStringLiteral("vatSwitch"));
            // The discount comes off before the tax: 3,000 - 500 = 2,500, and the tax of 450 on
            // that gives 2,950.
            EXPECT_EQ(host->findChild<QLabel*>(QStringLiteral("editTotalLabel"))->text(), QStringLiteral("TZS 2,950"));
            auto* scroll = form->findChild<QScrollArea*>();
            settle();
            scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
            snapshot(QStringLiteral("edit_invoice_totals_") + w + u'_' + tag);
            // Opening the quotation drops the sale's form without saving, so the discount typed
            // here is gone when the next pass opens the sale again.
            ASSERT_TRUE(edit(quotation, size));
            snapshot(QStringLiteral("edit_quotation_") + w + u'_' + tag);
        }
    }
}

} // namespace

namespace {

// The line cards of the edit form over the stock list, and the return sheet's exchange and
// proof photo, end to end.
class InvoiceLineFlowTest : public InvoiceEditFlowTest {
protected:
    void waitForProducts()
    {
        // Suggestions come from the stock list, so typing a name before it has loaded would find
        // nothing. An empty list counts as not loaded.
        ASSERT_TRUE(test::spinUntil([this] {
            const AsyncValue<QList<QVariantMap>> v = container->read(inventoryItemListProvider);
            return v.valueOrNull() && !v.valueOrNull()->isEmpty();
        }, 10000));
        settle();
    }
    // Reports a missing field but returns the null pointer all the same, so callers that go on
    // must check it, as type() does.
    QLineEdit* lineEdit(const QString& name)
    {
        auto* e = host->findChild<QLineEdit*>(name);
        EXPECT_TRUE(e) << name.toStdString();
        return e;
    }
    // With replace off the text already in the field stays and the keys go in at the cursor, so
    // two calls can build one word.
    void type(const QString& name, const QString& text, bool replace = true)
    {
        QLineEdit* e = lineEdit(name);
        if (!e)
            return;
        e->setFocus();
        if (replace)
            e->selectAll();
        QTest::keyClicks(e, text);
        settle();
    }
    // Cards are numbered from 1 in object names, while the form's own list of lines counts from 0:
    // card 2 is lines.at(1).
    QListView* suggestions(int line)
    {
        return host->findChild<QListView*>(QStringLiteral("line%1SuggestionListView").arg(line));
    }
    // Types into a card's name and taps the suggestion at `row`.
    void pick(int line, const QString& typed, int row)
    {
        type(QStringLiteral("line%1NameLineEdit").arg(line), typed, false);
        QListView* list = suggestions(line);
        ASSERT_TRUE(list && list->isVisible()) << line;
        ASSERT_GT(list->model()->rowCount(), row);
        // The press goes to the centre of the row inside the list's viewport, the widget that
        // receives a list view's mouse events.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(row, 0)).center());
        settle();
    }
    bool toastShows(const QString& text)
    {
        // Passes over an earlier toast and waits until one containing the text shows, for up to 20
        // seconds.
        return test::spinUntil([this, text] { return toast().contains(text); }, 20000);
    }
    // A monthly service Asha was last billed for on `billed` (one period).
    QString seedService(const QDateTime& billed)
    {
        // The item starts with no stock, being a service. Its invoice is saved through the
        // repository, which records when the customer was last billed without going through the
        // sale recorder.
        SyncInventoryRepository stock(business(), device().db(), [] {}, device().policy());
        const QString id = seedItem(stock, "Internet", 0, QStringLiteral("service"), QStringLiteral("monthly"));
        Invoice::Fields f;
        f.id = QStringLiteral("net-1");
        f.invoiceNumber = QStringLiteral("INV-NET");
        f.customerId = customerId;
        f.customerName = QStringLiteral("Asha");
        f.date = billed.toString(Qt::ISODateWithMs);
        f.status = QStringLiteral("paid");
        f.type = InvoiceDocType::invoice;
        f.subtotal = f.total = f.amountPaid = 1000;
        f.items = { InvoiceItem({ .id = id, .name = QStringLiteral("Internet"), .quantity = 1, .unitPrice = 1000, .total = 1000 }) };
        f.createdBy = device().uid();
        SyncInvoiceRepository invoices(business(), device().db(), device().policy());
        test::waitForTask(invoices.save(Invoice(f)));
        device().sync();
        return id;
    }
    // For an invoice page opened by open() whose sale offers a return. It reports limits that
    // never arrive, but still returns what it finds, possibly null, so callers assert the pointer.
    SalesReturnScreen* openReturn()
    {
        click(QStringLiteral("issueReturnButton"));
        const bool known = test::spinUntil([this] {
            auto* sheet = host->findChild<SalesReturnScreen*>(QStringLiteral("salesReturnScreen"));
            return sheet && sheet->limitsKnown();
        }, 10000);
        EXPECT_TRUE(known);
        settle();
        return host->findChild<SalesReturnScreen*>(QStringLiteral("salesReturnScreen"));
    }
    // A picture file as a phone's gallery gives one.
    QString photo()
    {
        // One flat colour, saved as a PNG, while the exchange test reads the uploaded picture back
        // as a JPEG.
        QImage image(1600, 1200, QImage::Format_RGB32);
        image.fill(QColor(0x8A, 0x6E, 0x3B));
        const QString path = pictures.filePath(QStringLiteral("damaged_sack.png"));
        EXPECT_TRUE(image.save(path));
        return path;
    }
    // The folder and the picture in it are deleted with the test object.
    QTemporaryDir pictures;
};

// A booked invoice edited: a line picked from stock takes its stock, a raised quantity takes the
// difference and a removed line gives its stock back; saved back as a draft with less, the rest
// comes back; finalised again, nothing moves twice.
TEST_F(InvoiceLineFlowTest, EditingABookedInvoiceMovesStockByWhatEachLineChanged)
{
    const QString id = sell(SalePayStatus::paid); // 2 rice, 1 oil
    const double rice0 = stockOf(rice);
    const double oil0 = stockOf(oil);
    const double drawer = cash();
    CreateInvoiceScreen* form = edit(id);
    ASSERT_TRUE(form);
    waitForProducts();
    // Rice goes from 2 to 3, one more than the sale took.
    type(QStringLiteral("line1QtyLineEdit"), QStringLiteral("3"));
    click(QStringLiteral("line2RemoveButton"));
    click(QStringLiteral("addLineButton"));
    // With the oil card removed, the added line is number 2. It starts at a quantity of 1 and the
    // plus below makes it 2.
    pick(2, QStringLiteral("oi"), 0);
    click(QStringLiteral("line2PlusButton"));
    EXPECT_EQ(lineEdit(QStringLiteral("line2PriceLineEdit"))->text(), QStringLiteral("1000"));
    ASSERT_EQ(form->logic().lines.size(), 2);
    EXPECT_EQ(form->logic().lines.at(1).value.productId, oil);
    EXPECT_EQ(form->logic().lines.at(1).value.qty, 2);
    click(QStringLiteral("finalizeInvoiceButton"));
    ASSERT_TRUE(saved()) << qPrintable(toast());
    // One more rice leaves the shelf. For oil the removed line gives 1 back and the new line takes
    // 2, which also comes to one less.
    EXPECT_EQ(stockOf(rice), rice0 - 1);
    EXPECT_EQ(stockOf(oil), oil0 - 1);
    const QVariantList lines = cloudInvoice(id).value(QStringLiteral("lineItems")).toList();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines.at(1).toMap().value(QStringLiteral("productId")).toString(), oil);
    device().sync();
    EXPECT_EQ(cloudStock(rice), rice0 - 1);
    EXPECT_EQ(cloudStock(oil), oil0 - 1);
    EXPECT_EQ(stockOf(rice), rice0 - 1); // the pull does not take it again

    ASSERT_TRUE(edit(id));
    // From 3 down to 1: two rice come back, which leaves one more than after the original sale.
    type(QStringLiteral("line1QtyLineEdit"), QStringLiteral("1"));
    click(QStringLiteral("saveDraftButton"));
    ASSERT_TRUE(saved()) << qPrintable(toast());
    EXPECT_EQ(stockOf(rice), rice0 + 1);

    // Finalised with the quantities the draft already has, so no difference is left to move.
    ASSERT_TRUE(edit(id));
    click(QStringLiteral("finalizeInvoiceButton"));
    ASSERT_TRUE(saved()) << qPrintable(toast());
    device().sync();
    EXPECT_EQ(stockOf(rice), rice0 + 1);
    EXPECT_EQ(stockOf(oil), oil0 - 1);
    EXPECT_EQ(cloudStock(rice), rice0 + 1);
    // The total rose to 5,000 and is back at 3,000, the amount first paid; the drawer ends where
    // it began.
    EXPECT_EQ(cash(), drawer);
}

// The checks before the save speak on screen and keep the form: too little stock for a draft
// being finalised, and a customer chosen anew whose credit would run over.
TEST_F(InvoiceLineFlowTest, StockAndCreditLimitToastsKeepTheForm)
{
    const QString id = sell(SalePayStatus::paid);
    ASSERT_TRUE(edit(id));
    click(QStringLiteral("saveDraftButton"));
    ASSERT_TRUE(saved());
    CreateInvoiceScreen* form = edit(id);
    ASSERT_TRUE(form);
    waitForProducts();
    type(QStringLiteral("line1QtyLineEdit"), QStringLiteral("50"));
    click(QStringLiteral("finalizeInvoiceButton"));
    // 20 seeded less the 2 this sale took leaves the 18 in the message. The 2 already taken are
    // not added to what may be asked for.
    EXPECT_TRUE(toastShows(QStringLiteral("Only 18 of Rice in stock."))) << qPrintable(toast());
    snapshot(QStringLiteral("edit_stock_toast_420_en"));
    // Still empty, so the form has not closed and what was typed is still there.
    EXPECT_FALSE(popped.has_value());
    EXPECT_EQ(cloudInvoice(id).value(QStringLiteral("status")).toString(), QStringLiteral("draft"));

    const QString owed = sell(SalePayStatus::unpaid); // Asha owes 3,000
    device().run([this](Connection& c) {
        c.execute("UPDATE customers SET credit_limit = 4000 WHERE id = ?", { customerId });
    });
    ASSERT_TRUE(edit(owed));
    auto* picker = host->findChild<QWidget*>(QStringLiteral("customerPickerField"));
    ASSERT_TRUE(picker);
    QTest::mouseClick(picker, Qt::LeftButton);
    QListView* customers = nullptr;
    // The list is caught by reference and kept for the press below. It has to be visible and
    // filled, because the row's position is needed.
    ASSERT_TRUE(test::spinUntil([this, &customers] {
        customers = host->findChild<QListView*>(QStringLiteral("customerPickerListView"));
        return customers && customers->isVisible() && customers->model()->rowCount() > 0;
    }, 10000));
    settle();
    settle(20); // the sheet has taken its place
    QTest::mouseClick(customers->viewport(), Qt::LeftButton, {}, customers->visualRect(customers->model()->index(0, 0)).center());
    // Waits for the limit as well as for the name, since the check made on finalising works with
    // the customer held by the form.
    ASSERT_TRUE(test::spinUntil([this] {
        auto* form = host->findChild<CreateInvoiceScreen*>();
        return form && form->logic().customer && form->logic().customer->creditLimit == 4000.0;
    }, 10000));
    settle(10);
    // Puts the sale on account; the credit limit is about what stays owed.
    auto* onAccount = host->findChild<QWidget*>(QStringLiteral("creditChipButton"));
    ASSERT_TRUE(onAccount);
    QTest::mouseClick(onAccount, Qt::LeftButton);
    settle();
    click(QStringLiteral("finalizeInvoiceButton"));
    // A limit of 4,000 less the 3,000 already owed leaves 1,000, while the sale is for 3,000.
    EXPECT_TRUE(toastShows(QStringLiteral("Credit limit exceeded. Asha can only borrow TZS 1,000 more.")))
        << qPrintable(toast());
    EXPECT_FALSE(popped && popped->has_value()); // still open
    EXPECT_EQ(balance(), 3000.0);
}

// A monthly service picked for a customer last billed three months ago asks for three periods.
TEST_F(InvoiceLineFlowTest, ARecurringServiceFillsInItsUnpaidPeriods)
{
    // The extra minute makes sure three whole months have passed when the form counts them. It
    // counts from the real time, hence currentDateTime() and not a fixed date.
    const QDateTime billed = QDateTime::currentDateTime().addMonths(-3).addSecs(-60);
    seedService(billed);
    // Unpaid, because that is how sell() gives the sale a customer. The unpaid periods are those
    // of Asha, who has the earlier invoice for the service.
    const QString id = sell(SalePayStatus::unpaid);
    CreateInvoiceScreen* form = edit(id);
    ASSERT_TRUE(form);
    waitForProducts();
    click(QStringLiteral("addLineButton"));
    pick(3, QStringLiteral("inter"), 0);
    // The quantity is filled in after the pick, so it is waited for.
    ASSERT_TRUE(test::spinUntil([this] { return lineEdit(QStringLiteral("line3QtyLineEdit"))->text() == QStringLiteral("3"); }, 10000));
    EXPECT_EQ(form->logic().lines.at(2).value.qty, 3);
    // A card is looked up by its line's key and not by its position.
    EXPECT_EQ(form->lineCard(form->logic().lines.at(2).key)->logic().recurringNote(),
        QStringLiteral("Includes 3 unpaid periods — adjust if needed"));
}

// A damaged sack exchanged for another product: the proof photo goes up re-encoded, the sack is
// not restocked, the replacement leaves the shelf and no money moves.
TEST_F(InvoiceLineFlowTest, AnExchangeOfDamagedGoodsWithAProofPhoto)
{
    const QString id = sell(SalePayStatus::paid);
    const double rice0 = stockOf(rice);
    const double oil0 = stockOf(oil);
    const double drawer = cash();
    open(id);
    SalesReturnScreen* sheet = openReturn();
    ASSERT_TRUE(sheet);
    click(QStringLiteral("returnLine1Button")); // only the rice
    click(QStringLiteral("exchangeProductButton"));
    // Two letters are enough to list the oil, which is then taken as the replacement.
    type(QStringLiteral("exchangeSearchLineEdit"), QStringLiteral("Oi"));
    click(QStringLiteral("exchangeSuggestion0Button"));
    click(QStringLiteral("reason_damagedInTransitButton"));
    // Refused at first: this reason counts as damage, and damage needs a photo before anything is
    // saved.
    click(QStringLiteral("confirmReturnButton"));
    EXPECT_EQ(sheet->bannerMessage(), QStringLiteral("Attach a proof photo for a damaged-goods return"));

    chooser->answer = QStringList { photo() };
    click(QStringLiteral("proofPhotoButton"));
    click(QStringLiteral("proofGalleryButton"));
    ASSERT_TRUE(test::spinUntil([this] { return has(QStringLiteral("proofPreviewLabel")); }, 10000));
    snapshot(QStringLiteral("return_exchange_photo_420_en"));
    // Shown 120 high, cropped.
    EXPECT_EQ(host->findChild<QWidget*>(QStringLiteral("proofPreviewLabel"))->height(), 120);
    click(QStringLiteral("confirmReturnButton"));
    ASSERT_TRUE(test::spinUntil([this] { return !host->findChild<SalesReturnScreen*>(); }, 30000))
        << qPrintable(sheet ? sheet->bannerMessage() : QString());
    settle();
    // Two rice were handed in but none goes back on the shelf, and a single oil goes out in
    // exchange.
    EXPECT_EQ(stockOf(rice), rice0);
    EXPECT_EQ(stockOf(oil), oil0 - 1);
    EXPECT_EQ(cash(), drawer);

    const QuerySnapshot notes = test::waitForTask(device().cloud()
            .collection(QStringLiteral("businesses/") + business() + QStringLiteral("/credit_notes")).get());
    ASSERT_EQ(notes.docs().size(), 1);
    const QVariantMap note = notes.docs().first().data();
    EXPECT_EQ(note.value(QStringLiteral("resolutionType")).toString(), QStringLiteral("exchangeProduct"));
    EXPECT_EQ(note.value(QStringLiteral("exchangeProductId")).toString(), oil);
    EXPECT_EQ(note.value(QStringLiteral("restockItems")).toBool(), false);
    const QString url = note.value(QStringLiteral("proofPhotoUrl")).toString();
    ASSERT_TRUE(url.startsWith(server().baseUrl().toString())) << url.toStdString();
    // What went up is the re-encoded picture, not the picked file.
    QNetworkReply* reply = network.get(QNetworkRequest(QUrl(url)));
    ASSERT_TRUE(test::spinUntil([reply] { return reply->isFinished(); }, 10000));
    QImage uploaded;
    EXPECT_TRUE(uploaded.loadFromData(reply->readAll(), "JPEG"));
    EXPECT_FALSE(uploaded.isNull());
    reply->deleteLater();
}

} // namespace

namespace {

TEST_F(InvoiceLineFlowTest, Pictures)
{
    SyncInventoryRepository stock(business(), device().db(), [] {}, device().policy());
    // Adds one item that is sold out and one with three left to the list of suggestions.
    seedItem(stock, "Biscuits", 0);
    seedItem(stock, "Milk", 3);
    seedService(QDateTime::currentDateTime().addMonths(-3).addSecs(-60));
    device().sync();
    const QString id = sell(SalePayStatus::unpaid);
    const QString paid = sell(SalePayStatus::paid);
    for (const AppLanguage language : { AppLanguage::english, AppLanguage::swahili }) {
        LocalizationService::languageNotifier().setValue(language);
        const QString tag = language == AppLanguage::english ? QStringLiteral("en") : QStringLiteral("sw");
        for (const QSize size : { QSize(1280, 800), QSize(420, 800) }) {
            const QString w = QString::number(size.width());
            CreateInvoiceScreen* form = edit(id, size);
            ASSERT_TRUE(form);
            waitForProducts();
            click(QStringLiteral("addLineButton"));
            // One letter found in Rice, Oil, Biscuits, Milk and Internet, which gives the picture
            // a list with several entries.
            type(QStringLiteral("line3NameLineEdit"), QStringLiteral("i"), false);
            auto* scroll = form->findChild<QScrollArea*>();
            QListView* list = suggestions(3);
            ASSERT_TRUE(list && list->isVisible());
            scroll->ensureWidgetVisible(list, 0, 40);
            snapshot(QStringLiteral("edit_suggestions_") + w + u'_' + tag);
            // Goes on from the "i" typed above, so the field now reads "inter" and the first
            // suggestion is the service.
            pick(3, QStringLiteral("nter"), 0);
            ASSERT_TRUE(test::spinUntil([this] { return lineEdit(QStringLiteral("line3QtyLineEdit"))->text() == QStringLiteral("3"); }, 10000));
            settle();
            scroll->ensureWidgetVisible(form->lineCard(form->logic().lines.at(2).key), 0, 20);
            snapshot(QStringLiteral("edit_recurring_") + w + u'_' + tag);

            open(paid, size);
            SalesReturnScreen* sheet = openReturn();
            ASSERT_TRUE(sheet);
            click(QStringLiteral("returnLine1Button"));
            click(QStringLiteral("exchangeProductButton"));
            type(QStringLiteral("exchangeSearchLineEdit"), QStringLiteral("Oi"));
            click(QStringLiteral("exchangeSuggestion0Button"));
            click(QStringLiteral("reason_damagedInTransitButton"));
            // A fresh picture is written to the same path on each pass, and the answer is set
            // before the gallery button is pressed.
            chooser->answer = QStringList { photo() };
            click(QStringLiteral("proofPhotoButton"));
            click(QStringLiteral("proofGalleryButton"));
            ASSERT_TRUE(test::spinUntil([this] { return has(QStringLiteral("proofPreviewLabel")); }, 10000));
            settle(10);
            if (auto* area = sheet->findChild<QScrollArea*>())
                area->ensureWidgetVisible(host->findChild<QWidget*>(QStringLiteral("proofPhotoButton")), 0, 8);
            snapshot(QStringLiteral("return_exchange_damage_") + w + u'_' + tag);
        }
    }
}

} // namespace

namespace {

// Answers the connection check after a pause, as a real monitor may.
class SlowConnectivity final : public ConnectivitySource {
public:
    QCoro::Task<QStringList> checkConnectivity() override
    {
        // The pause is the window in which a second press can arrive while the first is still
        // waiting for its answer.
        co_await QCoro::sleepFor(std::chrono::milliseconds(100));
        co_return QStringList { QStringLiteral("wifi") };
    }
};

// A second tap while the connection is being checked starts no second save: a draft finalised
// takes its stock and money once, a return books one credit note.
TEST_F(InvoiceLineFlowTest, ASecondTapDuringTheConnectionCheckSavesNothingMore)
{
    // Replaces the connection given in SetUp. One slow source is kept and shared by all requests,
    // and TearDown removes it.
    OnlineGuard::setConnectivitySourceFactory([slow = std::make_shared<SlowConnectivity>()] { return slow; });
    Invoice::Fields f;
    // A draft saved through the repository has booked nothing yet, so finalising it must take 2
    // rice and bring in 2,000.
    f.id = QStringLiteral("draft-1");
    f.invoiceNumber = QStringLiteral("INV-D1");
    f.date = QStringLiteral("2026-03-01T09:00:00.000");
    f.status = QStringLiteral("draft");
    f.type = InvoiceDocType::invoice;
    f.paymentAccountId = QStringLiteral("pm_cash");
    f.paymentMethod = QStringLiteral("cash");
    f.subtotal = f.total = 2000;
    f.items = { InvoiceItem({ .id = rice, .name = QStringLiteral("Rice"), .quantity = 2, .unitPrice = 1000, .total = 2000 }) };
    f.createdBy = device().uid();
    SyncInvoiceRepository invoices(business(), device().db(), device().policy());
    test::waitForTask(invoices.save(Invoice(f)));
    device().sync();
    const double rice0 = stockOf(rice);
    const double drawer = cash();
    ASSERT_TRUE(edit(f.id));
    auto* finalise = host->findChild<QPushButton*>(QStringLiteral("finalizeInvoiceButton"));
    ASSERT_TRUE(finalise);
    // Pressed directly, because click() lets events run for a while around each press and would
    // use up part of the pause.
    QTest::mouseClick(finalise, Qt::LeftButton);
    QTest::mouseClick(finalise, Qt::LeftButton);
    ASSERT_TRUE(saved()) << qPrintable(toast());
    // Gives a second save, if one had started, time to leave its mark before the figures are read.
    settle(20);
    EXPECT_EQ(stockOf(rice), rice0 - 2);
    EXPECT_EQ(cash(), drawer + 2000);

    const QString id = sell(SalePayStatus::paid);
    open(id);
    SalesReturnScreen* sheet = openReturn();
    ASSERT_TRUE(sheet);
    click(QStringLiteral("returnLine1Button")); // only the rice
    click(QStringLiteral("reason_changedMindButton"));
    // Taken again after the paid sale, which has moved both figures since the first part.
    const double before = cash();
    const double riceBefore = stockOf(rice);
    auto* confirm = host->findChild<QPushButton*>(QStringLiteral("confirmReturnButton"));
    QTest::mouseClick(confirm, Qt::LeftButton);
    QTest::mouseClick(confirm, Qt::LeftButton);
    ASSERT_TRUE(test::spinUntil([this] { return !host->findChild<SalesReturnScreen*>(); }, 20000));
    settle(20);
    // One return for two presses: the 2 rice come back once and 2,000 leaves the drawer once.
    EXPECT_EQ(stockOf(rice), riceBefore + 2);
    EXPECT_EQ(cash(), before - 2000);
    const QuerySnapshot notes = test::waitForTask(device().cloud()
            .collection(QStringLiteral("businesses/") + business() + QStringLiteral("/credit_notes")).get());
    EXPECT_EQ(notes.docs().size(), 1);
}

// A long invoice shows its first cards at once and the rest shortly after, in order; removing a
// line leaves every other card with its own line.
TEST_F(InvoiceLineFlowTest, ALongInvoiceGetsEveryCardInOrderAndARemovalRefillsNone)
{
    // Never saved: the form gets a hand-made map. Name, quantity and price all follow from the
    // position, so a card filled with another line's data is noticed.
    QVariantList items;
    for (int i = 1; i <= 20; ++i)
        items.append(QVariantMap { { QStringLiteral("name"), QStringLiteral("Item %1").arg(i) },
            { QStringLiteral("quantity"), i }, { QStringLiteral("unitPrice"), 100.0 * i } });
    const QVariantMap sale { { QStringLiteral("id"), QStringLiteral("long-1") }, { QStringLiteral("type"), QStringLiteral("invoice") },
        { QStringLiteral("status"), QStringLiteral("sent") }, { QStringLiteral("items"), items } };
    std::vector<Route> routes;
    routes.push_back(Route::page(QStringLiteral("/sales"), PageKind::primary, false, nullptr));
    Router::Options options;
    options.initialLocation = QStringLiteral("/sales");
    router = std::make_unique<Router>(std::move(routes), options);
    host = std::make_unique<OverlayHost>();
    host->resize(420, 800);
    auto* form = new CreateInvoiceScreen(*container, *router, false, sale);
    host->setPage(form);
    host->show();
    // The later cards are made after the form has shown, so they get ten rounds before all twenty
    // are looked for.
    settle(10);
    for (int i = 1; i <= 20; ++i) {
        QLineEdit* name = host->findChild<QLineEdit*>(QStringLiteral("line%1NameLineEdit").arg(i));
        ASSERT_TRUE(name) << i;
        EXPECT_EQ(name->text(), QStringLiteral("Item %1").arg(i));
    }
    // Keeps the widget itself, to see after the removal whether the card was moved or a new one
    // was filled.
    QLineEdit* fourth = lineEdit(QStringLiteral("line4NameLineEdit"));
    // The sale gives this line a quantity of 4, so finding 9 later shows that what was typed moved
    // along with the card.
    type(QStringLiteral("line4QtyLineEdit"), QStringLiteral("9"));
    click(QStringLiteral("line3RemoveButton"));
    EXPECT_EQ(lineEdit(QStringLiteral("line3NameLineEdit")), fourth); // the same card, moved up
    EXPECT_EQ(lineEdit(QStringLiteral("line3QtyLineEdit"))->text(), QStringLiteral("9"));
    EXPECT_EQ(form->logic().lines.size(), 19);
    EXPECT_EQ(form->logic().lines.at(2).value.name, QStringLiteral("Item 4"));
    EXPECT_EQ(form->logic().lines.at(2).value.qty, 9);
    // Nineteen lines remain, so no card may keep the last number.
    EXPECT_FALSE(host->findChild<QLineEdit*>(QStringLiteral("line20NameLineEdit")));

    // A line added at the end is brought into view with its name field ready.
    click(QStringLiteral("addLineButton"));
    settle();
    QLineEdit* added = lineEdit(QStringLiteral("line20NameLineEdit"));
    ASSERT_TRUE(added);
    EXPECT_TRUE(added->hasFocus());
    auto* viewport = form->findChild<QScrollArea*>()->viewport();
    // The field's rectangle in the viewport's coordinates. contains() asks for the whole field to
    // be visible, not just an edge of it.
    const QRect shown(added->mapTo(viewport, QPoint(0, 0)), added->size());
    EXPECT_TRUE(viewport->rect().contains(shown)) << shown.y() << " of " << viewport->height();
}

} // namespace
