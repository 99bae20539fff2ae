#include "cloud_client_fixture.h"
#include "cloud_server.h"
#include "sync_fixture.h"

#include "core/platform/cloud_field_value.h"
#include "features/invoice/data/invoice_payment_settlement.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kivora;
using namespace kivora::testing;

namespace {

const QString kBusiness = QStringLiteral("b1");

class InvoicePaymentTest : public SyncTest {
protected:
    void SetUp() override
    {
        SyncTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        cloud::CloudServerOptions options;
        options.dataDir = dir.path();
        server = std::make_unique<cloud::CloudServer>(options);
        QString error;
        ASSERT_TRUE(server->start(&error)) << error.toStdString();
        shop = std::make_unique<kivora::test::CloudClientSet>(server->baseUrl());
        office = std::make_unique<kivora::test::CloudClientSet>(server->baseUrl());
        uid = shop->signIn(QStringLiteral("owner@example.com"));
        office->signIn(QStringLiteral("owner@example.com"));
        policy = std::make_unique<OfflinePolicyNotifier>(db(), time.clock());
        await(policy->initialize());

        const QString root = QStringLiteral("businesses/") + kBusiness;
        await(shop->documents().doc(root).set({ { QStringLiteral("ownerUid"), uid } }));
        await(shop->documents().doc(root + QStringLiteral("/sales_invoices/s1")).set(invoiceDocument()));
        await(shop->documents().doc(root + QStringLiteral("/receivables/r1")).set(
            { { QStringLiteral("invoiceId"), QStringLiteral("s1") }, { QStringLiteral("outstanding"), 6000.0 },
                { QStringLiteral("status"), QStringLiteral("open") } }));
        exec("INSERT INTO cash_accounts (id, business_id, name, type, balance, created_at, updated_at) "
             "VALUES ('pm_cash', ?, 'Cash', 'cash', 0, 0, 0)",
            { kBusiness });
        exec("INSERT INTO customers (id, business_id, name, phone, balance, created_at, updated_at) "
             "VALUES ('c-1', ?, 'Asha', '0712', 6000, 0, 0)",
            { kBusiness });
        exec("INSERT INTO debts (id, business_id, party_name, party_id, type, original_amount, "
             "paid_amount, due_date, invoice_ref, created_at, updated_at) VALUES ('d-1', ?, 'Asha', "
             "'c-1', 'receivable', 10000, 4000, '', 'INV-1', 0, 0)",
            { kBusiness });
    }
    void TearDown() override
    {
        shop.reset();
        office.reset();
        server.reset();
        SyncTest::TearDown();
    }

    static QVariantMap invoiceDocument(const QString& type = QStringLiteral("invoice"))
    {
        return { { QStringLiteral("invoiceNumber"), QStringLiteral("INV-1") }, { QStringLiteral("type"), type },
            { QStringLiteral("customerId"), QStringLiteral("c-1") }, { QStringLiteral("totalAmount"), 10000.0 },
            { QStringLiteral("amount"), 10000.0 }, { QStringLiteral("amountPaid"), 4000.0 },
            { QStringLiteral("status"), QStringLiteral("partial") } };
    }
    // The caller's copy, as a screen held it when the payment began.
    static QVariantMap saleMap()
    {
        QVariantMap m = invoiceDocument();
        m.insert(QStringLiteral("id"), QStringLiteral("s1"));
        return m;
    }

    InvoiceOperationContext context(kivora::test::CloudClientSet& client)
    {
        InvoiceOperationContext c;
        c.cloud = client.documents();
        c.database = &db();
        c.policy = policy.get();
        c.businessId = kBusiness;
        c.uid = uid;
        c.permissions = PermissionService::owner();
        c.clock = time.clock();
        return c;
    }
    QVariantMap cloudInvoice()
    {
        return await(shop->documents()
                         .doc(QStringLiteral("businesses/b1/sales_invoices/s1"))
                         .get())
            .data();
    }
    double scalar(const QString& sql)
    {
        return run([sql](Connection& c) { return c.scalar(sql).toReal(); });
    }

    QTemporaryDir dir;
    std::unique_ptr<cloud::CloudServer> server;
    std::unique_ptr<kivora::test::CloudClientSet> shop;
    std::unique_ptr<kivora::test::CloudClientSet> office;
    std::unique_ptr<OfflinePolicyNotifier> policy;
    QString uid;
};

TEST_F(InvoicePaymentTest, PartPaymentMovesEveryRecordOnce)
{
    InvoicePaymentSettlement settlement;
    const auto result = await(settlement.settle(context(*shop), saleMap(), QStringLiteral("cash"), 3000));
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, (InvoicePaymentResult { 3000, 7000, QStringLiteral("partial") }));
    EXPECT_EQ(cloudInvoice().value(QStringLiteral("amountPaid")).toDouble(), 7000.0);
    const QVariantMap receivable
        = await(shop->documents().doc(QStringLiteral("businesses/b1/receivables/r1")).get()).data();
    EXPECT_EQ(receivable.value(QStringLiteral("outstanding")).toDouble(), 3000.0);
    EXPECT_EQ(receivable.value(QStringLiteral("status")).toString(), QStringLiteral("open"));
    EXPECT_EQ(scalar("SELECT balance FROM customers"), 3000.0);
    EXPECT_EQ(scalar("SELECT balance FROM cash_accounts"), 3000.0);
    EXPECT_EQ(scalar("SELECT paid_amount FROM debts"), 7000.0);
    EXPECT_EQ(scalar("SELECT account_id = 'pm_cash' FROM debt_payments"), 1.0);

    // The same payment again (its answer lost): recognised, nothing recorded twice.
    const auto again = await(settlement.settle(context(*shop), saleMap(), QStringLiteral("cash"), 3000));
    EXPECT_EQ(again, result);
    EXPECT_EQ(cloudInvoice().value(QStringLiteral("amountPaid")).toDouble(), 7000.0);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM cash_transactions"), 1.0);
}

// Both devices took the invoice at 4,000 paid and each took 5,000: counted from the caller's
// copy the invoice would hold 14,000 on a total of 10,000. The second is worked out again on
// the document the first left.
TEST_F(InvoicePaymentTest, TwoClientsSettlingOneInvoice)
{
    auto first = settleInvoicePayment(context(*shop), saleMap(), QStringLiteral("cash"), 5000);
    auto second = settleInvoicePayment(context(*office), saleMap(), QStringLiteral("cash"), 5000);
    const auto a = await(std::move(first));
    const auto b = await(std::move(second));
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->applied + b->applied, 6000.0);
    EXPECT_EQ(cloudInvoice().value(QStringLiteral("amountPaid")).toDouble(), 10000.0);
    EXPECT_EQ(cloudInvoice().value(QStringLiteral("status")).toString(), QStringLiteral("paid"));
    EXPECT_EQ(scalar("SELECT SUM(amount) FROM cash_transactions"), 6000.0);
    EXPECT_EQ(scalar("SELECT paid_amount FROM debts"), 10000.0);
}

TEST_F(InvoicePaymentTest, RefusalsWriteNothing)
{
    struct Case {
        const char* method;
        std::optional<QString> account;
        const char* message;
    };
    const Case cases[] = {
        { "mpesa", std::nullopt, "Activate M-Pesa in Cash Flow first" },
        { "credit", std::nullopt, "Select a payment account" },
        { "cash", QStringLiteral("gone"), "That payment account is no longer available. Choose another." },
    };
    for (const Case& c : cases) {
        try {
            await(settleInvoicePayment(context(*shop), saleMap(), QString::fromLatin1(c.method), 1000, c.account));
            ADD_FAILURE() << c.method << " was not refused";
        } catch (const PaymentChannelNotActivatedException& e) {
            EXPECT_TRUE(e.message().startsWith(QString::fromUtf8(c.message))) << e.message().toStdString();
        }
    }
    EXPECT_FALSE(await(settleInvoicePayment(context(*shop), saleMap(), QStringLiteral("cash"), 0)));
    await(shop->documents().doc(QStringLiteral("businesses/b1/sales_invoices/s1")).set(invoiceDocument("quotation")));
    EXPECT_THROW(await(settleInvoicePayment(context(*shop), saleMap(), QStringLiteral("cash"), 1000)),
        PaymentChannelNotActivatedException);
    EXPECT_EQ(cloudInvoice().value(QStringLiteral("amountPaid")).toDouble(), 4000.0);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM cash_transactions"), 0.0);
}

TEST(RecordPaymentCheck, ConfirmRule)
{
    using F = RecordPaymentCheck::Field;
    struct Case {
        const char* text;
        std::optional<QString> account;
        std::optional<F> field;
    };
    const Case cases[] = {
        { "12,000", QStringLiteral("pm_cash"), std::nullopt },
        { "TZS 5000", QStringLiteral("pm_cash"), std::nullopt },
        { "1.2.3", QStringLiteral("pm_cash"), F::amount },
        { "12500.004", QStringLiteral("pm_cash"), std::nullopt },
        { "12500.01", QStringLiteral("pm_cash"), F::amount },
        { "100", std::nullopt, F::account },
    };
    for (const Case& c : cases) {
        const auto check = checkRecordPayment(QString::fromLatin1(c.text), 12500, c.account);
        EXPECT_EQ(check ? std::optional<F>(check->field) : std::nullopt, c.field) << c.text;
    }
}

} // namespace
