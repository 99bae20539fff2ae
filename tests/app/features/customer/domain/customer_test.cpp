/*
 * Pins down the behaviour of the Customer model: its map form for the cloud store, its tolerant
 * reading of documents, and the values it derives from its fields. The tests start from one
 * complete customer and change the few fields that matter to a case, mostly through tables of
 * inputs and expected results. Reading and writing are not mirror images, since balance and server
 * times are read from a document but never put in the save map. The last test covers how copyWith
 * treats fields that are given and fields that are left out.
 */
#include "core/platform/cloud_timestamp.h"
#include "core/utils/ordered_json.h"
#include "features/customer/domain/models/customer.h"

#include <gtest/gtest.h>

#include <functional>

using namespace kivora;

namespace {

// Builds the baseline customer. The change runs on the Fields before the Customer is made from
// them, so a test can alter a field without needing a setter on the model.
Customer customer(const std::function<void(Customer::Fields&)>& change = {})
{
    Customer::Fields f;
    f.id = "c-1";
    f.name = "Duka la Mama Asha";
    f.phone = "0712345678";
    f.email = "asha@example.com";
    f.balance = "1500";
    f.lastTransactionDate = "2025-03-05T10:00:00.000";
    f.tags = { "vip", "jumla" };
    f.isOrganisation = true;
    f.tinNumber = "123-456-789";
    f.address = "Kariakoo";
    f.creditLimit = 10000;
    f.createdByUserId = "uid-1";
    f.assignedToUserId = "uid-2";
    // The default argument is an empty std::function, and calling one throws
    // std::bad_function_call.
    if (change)
        change(f);
    return Customer(f);
}

} // namespace

TEST(CustomerTest, SaveMapRoundTrip)
{
    // The save map carries no balance and no times: those come from increments and the server.
    const Customer cases[] = {
        customer([](auto& f) { f.balance = "0"; }),
        customer([](auto& f) {
            // "0" is what a document without a balance reads as. With the baseline "1500" the
            // customer read back would differ and the comparison would fail.
            f.balance = "0";
            f.tinNumber = "";
            f.address = "";
            f.creditLimit = 0;
            f.createdByUserId.reset();
            f.assignedToUserId.reset();
        }),
        customer([](auto& f) {
            f.balance = "0";
            f.tags.clear();
            f.isOrganisation = false;
            f.lastTransactionDate = "";
        }),
    };
    for (const Customer& c : cases) {
        const OrderedMap doc = c.toFirestore();
        EXPECT_EQ(Customer::fromFirestore(doc.toVariantMap(), c.id()), c);
        // The same map goes through JSON text as well, so values must also survive being written
        // out and parsed, not just the change to a QVariantMap.
        const auto payload = OrderedJson::parseObject(OrderedJson::write(doc));
        // Stops the test here, because the next line dereferences payload.
        ASSERT_TRUE(payload);
        EXPECT_EQ(Customer::fromFirestore(payload->toVariantMap(), c.id()), c);
    }
}

TEST(CustomerTest, SaveMapKeys)
{
    struct Case {
        Customer customer;
        QStringList keys;
    };
    // QStringList equality depends on order, so these cases fix the sequence of the keys as well
    // as their presence. Optional keys follow this block.
    const QStringList always { "name", "phone", "email", "lastTransactionDate", "tags",
        "isOrganisation" };
    const Case cases[] = {
        { customer(),
            always
                + QStringList { "tinNumber", "address", "creditLimit", "createdByUserId",
                    "assignedToUserId" } },
        { customer([](auto& f) {
             f.tinNumber = "";
             f.address = "";
             f.creditLimit = 0;
             f.createdByUserId.reset();
             f.assignedToUserId.reset();
         }),
            always },
        { customer([](auto& f) {
             // A negative limit is left out of the map just like 0, so a saved document never
             // shows -5.
             f.creditLimit = -5;
             f.assignedToUserId.reset();
         }),
            always + QStringList { "tinNumber", "address", "createdByUserId" } },
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.customer.toFirestore().keys(), c.keys);
    EXPECT_EQ(OrderedJson::write(customer().toFirestore().value("tags")), R"(["vip","jumla"])");
}

TEST(CustomerTest, ReadsDocumentsTolerantly)
{
    // The 250 ms part is deliberate input: the text form of the timestamp must keep it, as in
    // "2025-03-05T09:30:00.250".
    const auto ts
        = CloudTimestamp::fromDateTime(QDateTime(QDate(2025, 3, 5), QTime(9, 30, 0, 250)));
    struct Case {
        const char* label;
        QVariantMap doc;
        // The check for the case, run on the customer read from doc. A predicate lets each case
        // look at different members.
        std::function<bool(const Customer&)> holds;
    };
    const Case cases[] = {
        { "no balance", {},
            [](auto& c) { return c.balance() == "0" && c.balanceAmount() == 0.0; } },
        { "integer balance", { { "balance", 1500 } },
            [](auto& c) { return c.balance() == "1500" && c.balanceAmount() == 1500.0; } },
        { "decimal balance", { { "balance", 1500.5 } },
            [](auto& c) { return c.balance() == "1500.5"; } },
        { "text balance", { { "balance", "-300.5" } },
            [](auto& c) { return c.balanceAmount() == -300.5; } },
        { "unparsable balance", { { "balance", "lots" } },
            [](auto& c) { return c.balanceAmount() == 0.0; } },
        { "NaN balance", { { "balance", std::nan("") } },
            [](auto& c) { return c.balance() == "0"; } },
        { "timestamp last transaction", { { "lastTransactionDate", ts.toVariant() } },
            [](auto& c) { return c.lastTransactionDate() == "2025-03-05T09:30:00.250"; } },
        { "text last transaction kept", { { "lastTransactionDate", "yesterday" } },
            [](auto& c) { return c.lastTransactionDate() == "yesterday" && !c.lastPurchaseAt(); } },
        { "number last transaction", { { "lastTransactionDate", 5 } },
            [](auto& c) { return c.lastTransactionDate().isEmpty(); } },
        { "missing texts and flags", {},
            [](auto& c) {
                return c.name().isEmpty() && c.tags().isEmpty() && !c.isOrganisation()
                    && c.creditLimit() == 0.0 && !c.createdByUserId() && !c.assignedToUserId()
                    && !c.createdAt() && !c.updatedAt();
            } },
        { "tags as texts", { { "tags", QVariantList { "vip", 7 } } },
            [](auto& c) {
                // A number in the list is turned into text here, whereas
                // CustomerMapper::decodeTags drops the whole list for it.
                return c.tags() == QStringList({ "vip", "7" });
            } },
        { "tags not a list", { { "tags", "vip" } }, [](auto& c) { return c.tags().isEmpty(); } },
        { "integer credit limit", { { "creditLimit", 5000 } },
            [](auto& c) { return c.creditLimit() == 5000.0; } },
        { "server times", { { "createdAt", ts.toVariant() }, { "updatedAt", "2025-03-05" } },
            [&ts](auto& c) {
                // A time given as text is not accepted for updatedAt, although the same kind of
                // value is kept for lastTransactionDate, which is a text field.
                return c.createdAt()->toMSecsSinceEpoch() == ts.toMillis() && !c.updatedAt();
            } },
        { "user ids",
            { { "createdByUserId", "u1" }, { "assignedToUserId", QVariant::fromValue(nullptr) } },
            [](auto& c) { return c.createdByUserId() == "u1" && !c.assignedToUserId(); } },
    };
    for (const auto& c : cases)
        EXPECT_TRUE(c.holds(Customer::fromFirestore(c.doc, "c-9"))) << c.label;
}

TEST(CustomerTest, CreditFigures)
{
    struct Case {
        double limit;
        QString balance;
        bool over;
        double available;
        double utilization;
    };
    // The figures stay within bounds. Debt of 12000 on a limit of 10000 leaves 0 available and a
    // utilization of 1, not -2000 and 1.2. A balance of -500 leaves 10000 available, not 10500.
    // With 2500 owed, 7500 remains and 2500 / 10000 gives 0.25. A limit of 0 or less means no
    // limit, so such a customer is never over it.
    const Case cases[] = {
        { 0, "50000", false, 0, 0 },
        { -100, "50", false, 0, 0 },
        { 10000, "12000", true, 0, 1 },
        { 10000, "10000", false, 0, 1 }, // at the limit is not over it
        { 10000, "2500", false, 7500, 0.25 },
        { 10000, "-500", false, 10000, 0 },
        { 10000, "x", false, 10000, 0 },
    };
    for (const auto& c : cases) {
        const Customer cu = customer([&](auto& f) {
            f.creditLimit = c.limit;
            f.balance = c.balance;
        });
        EXPECT_EQ(cu.isOverCreditLimit(), c.over) << c.limit << " " << c.balance.toStdString();
        EXPECT_DOUBLE_EQ(cu.availableCredit(), c.available)
            << c.limit << " " << c.balance.toStdString();
        EXPECT_DOUBLE_EQ(cu.creditUtilization(), c.utilization)
            << c.limit << " " << c.balance.toStdString();
    }
}

TEST(CustomerTest, SubtitleVisibilityAndLastPurchase)
{
    // The subtitle is the TIN for an organisation that has one, then the phone, then the email,
    // and empty text when none applies. The cases below remove one source at a time.
    EXPECT_EQ(customer().displaySubtitle(), "TIN: 123-456-789");
    EXPECT_EQ(customer([](auto& f) { f.tinNumber = ""; }).displaySubtitle(), "0712345678");
    EXPECT_EQ(customer([](auto& f) { f.isOrganisation = false; }).displaySubtitle(), "0712345678");
    EXPECT_EQ(customer([](auto& f) {
        f.isOrganisation = false;
        f.phone = "";
    }).displaySubtitle(),
        "asha@example.com");
    EXPECT_EQ(customer([](auto& f) {
        f.isOrganisation = false;
        f.phone = "";
        f.email = "";
    }).displaySubtitle(),
        "");

    EXPECT_TRUE(customer().isVisibleTo("uid-1"));
    EXPECT_TRUE(customer().isVisibleTo("uid-2"));
    EXPECT_FALSE(customer().isVisibleTo("uid-3"));
    // Two empty ids are equal as text, but a blank creator must not make the customer visible to a
    // blank user.
    EXPECT_FALSE(customer([](auto& f) { f.createdByUserId = ""; }).isVisibleTo(""));

    // The stored text has no zone and is read as local time, matching what this QDateTime
    // constructor builds.
    EXPECT_EQ(customer().lastPurchaseAt(), QDateTime(QDate(2025, 3, 5), QTime(10, 0)));
    EXPECT_EQ(customer([](auto& f) { f.lastTransactionDate = ""; }).lastPurchaseAt(), std::nullopt);
}

TEST(CustomerTest, CopyKeepsBalanceAndNeverClearsUserIds)
{
    // The baseline sets no createdAt, so one is added here; otherwise the copy check below would
    // only compare two empty values.
    const Customer c
        = customer([](auto& f) { f.createdAt = QDateTime(QDate(2025, 1, 1), QTime(8, 0)); });
    const Customer copy
        = c.copyWith({ .name = "Asha", .tags = QStringList { "retail" }, .creditLimit = 0.0 });
    EXPECT_EQ(copy.name(), "Asha");
    EXPECT_EQ(copy.tags(), QStringList { "retail" });
    // An explicit 0.0 is a real value and replaces 10000, while a field left out keeps the old
    // one.
    EXPECT_EQ(copy.creditLimit(), 0.0);
    EXPECT_EQ(copy.balance(), c.balance());
    EXPECT_EQ(copy.lastTransactionDate(), c.lastTransactionDate());
    EXPECT_EQ(copy.createdAt(), c.createdAt());
    EXPECT_EQ(copy.assignedToUserId(), "uid-2");
    // nullopt means "not given" to copyWith, so it cannot be used to take an assigned user away.
    EXPECT_EQ(c.copyWith({ .assignedToUserId = std::nullopt }).assignedToUserId(), "uid-2");
    EXPECT_EQ(c.copyWith({}), c);
}
