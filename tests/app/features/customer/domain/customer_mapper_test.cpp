/*
 * Checks how a Customer becomes a row of the customers table and how a row becomes a Customer
 * again. toCompanion turns the model into a write holder whose columns are compared directly;
 * rowOf copies the held values into a table row, so fromRow can be tested without a database. The
 * last test feeds stored tag text straight to decodeTags.
 */
#include "features/customer/domain/customer_mapper.h"

#include <QUuid>

#include <gtest/gtest.h>

#include <type_traits>

using namespace kivora;

namespace {

// The row a write holder produces, as the table would read it back.
CustomersTableData rowOf(const CustomersTableCompanion& companion)
{
    CustomersTableData row;
    // Pairs the two structs by position: member i of the companion goes to field i of the row, so
    // both visits must list the columns in the same order.
    CustomersTableCompanion::visit(companion, [&](int i, const auto& member) {
        CustomersTableData::visit(row, [&](int j, auto& field) {
            using Field = std::decay_t<decltype(field)>;
            using Held = typename std::decay_t<decltype(member)>::value_type;
            // The inner lambda is instantiated for mixed type pairs too, and some of those
            // assignments would not compile. The index test then picks the one right field at run
            // time.
            if constexpr (std::is_same_v<Field, Held>) {
                if (i == j && member.isPresent())
                    field = member.value();
            }
        });
    });
    return row;
}

Customer sample()
{
    Customer::Fields f;
    f.id = "c-1";
    f.name = "Duka la Mama Asha";
    f.phone = "0712345678";
    f.email = "asha@example.com";
    f.balance = "1250";
    f.lastTransactionDate = "2025-03-05T10:00:00.000";
    f.tags = { "vip", "jumla \"kubwa\"" };
    f.isOrganisation = true;
    f.tinNumber = "123";
    f.address = "Kariakoo";
    f.creditLimit = 10000;
    f.createdByUserId = "uid-1";
    f.assignedToUserId = std::nullopt;
    return Customer(f);
}

} // namespace

TEST(CustomerMapperTest, WritesEveryColumn)
{
    const CustomersTableCompanion c = CustomerMapper::toCompanion(
        sample(), "biz-1", 1000, 3, std::nullopt, "pending_update", 2000);
    EXPECT_EQ(c.toColumns().size(), 20u);
    EXPECT_EQ(c.id.value(), "c-1");
    EXPECT_EQ(c.businessId.value(), "biz-1");
    EXPECT_EQ(c.balance.value(), 1250.0);
    EXPECT_EQ(c.tags.value(), R"(["vip","jumla \"kubwa\""])");
    EXPECT_EQ(c.isOrganisation.value(), 1);
    EXPECT_EQ(c.createdBy.value(), "uid-1");
    // An unset user id is stored as empty text, which fromRow turns back into nullopt.
    EXPECT_EQ(c.assignedToUserId.value(), "");
    EXPECT_EQ(c.createdAt.value(), 1000);
    EXPECT_EQ(c.updatedAt.value(), 2000);
    // Present but null: the column belongs to the write with a null value, unlike a member that is
    // not present.
    EXPECT_TRUE(c.serverUpdatedAt.isPresent());
    EXPECT_EQ(c.serverUpdatedAt.value(), std::nullopt);
    EXPECT_EQ(c.syncStatus.value(), "pending_update");
    EXPECT_EQ(c.localVersion.value(), 3);
    EXPECT_EQ(c.isDeleted.value(), 0);

    // An empty id is replaced by a generated UUID, so the test can only check that it parses.
    const auto unsaved = CustomerMapper::toCompanion(
        sample().copyWith({ .id = "" }), "biz-1", 1, 1, 5, "pending_create");
    EXPECT_FALSE(QUuid::fromString(unsaved.id.value()).isNull());
    EXPECT_EQ(unsaved.serverUpdatedAt.value(), 5);
    const Customer unparsable(Customer::Fields { .id = "c",
        .name = "",
        .phone = "",
        .email = "",
        .balance = "deni",
        .lastTransactionDate = "" });
    EXPECT_EQ(
        CustomerMapper::toCompanion(unparsable, "b", 1, 1, std::nullopt, "synced").balance.value(),
        0.0);
}

TEST(CustomerMapperTest, RowRoundTripAndColumnReading)
{
    const Customer back = CustomerMapper::fromRow(rowOf(
        CustomerMapper::toCompanion(sample(), "biz-1", 1000, 1, std::nullopt, "synced", 2000)));
    // The column holds a number, so "1250" comes back as "1250.00" and the two customers cannot be
    // compared whole.
    EXPECT_EQ(back.balance(), "1250.00");
    EXPECT_EQ(back.tags(), sample().tags());
    EXPECT_EQ(back.createdByUserId(), "uid-1");
    EXPECT_EQ(back.assignedToUserId(), std::nullopt);
    EXPECT_EQ(back.createdAt()->toMSecsSinceEpoch(), 1000);
    EXPECT_EQ(back.updatedAt()->toMSecsSinceEpoch(), 2000);
    EXPECT_EQ(back.copyWith({}).fields().name, sample().name());
    EXPECT_TRUE(back.isOrganisation());
    EXPECT_EQ(back.creditLimit(), 10000.0);

    struct Case {
        double balance;
        const char* text;
    };
    for (const Case& c : { Case { 1250, "1250.00" }, Case { -300.5, "-300.50" },
             Case { 0.005, "0.01" }, Case { 0, "0.00" } }) {
        CustomersTableData row;
        row.balance = c.balance;
        EXPECT_EQ(CustomerMapper::fromRow(row).balance(), c.text) << c.balance;
    }
    CustomersTableData row;
    // Nonzero is not enough: 2 reads as false, while the 1 written by toCompanion reads as true.
    row.isOrganisation = 2;
    EXPECT_FALSE(CustomerMapper::fromRow(row).isOrganisation());
}

TEST(CustomerMapperTest, DecodesOnlyListsOfTexts)
{
    struct Case {
        const char* column;
        QStringList tags;
    };
    // One element that is not text empties the whole result: ["vip",3] gives no tags, not just
    // "vip".
    const Case cases[] = {
        { R"(["vip","reja"])", { "vip", "reja" } },
        { "[]", {} },
        { "vip", {} },
        { R"({"a":"vip"})", {} },
        { "[1,2]", {} },
        { R"(["vip",3])", {} },
        { "", {} },
    };
    for (const auto& c : cases)
        EXPECT_EQ(CustomerMapper::decodeTags(c.column), c.tags) << c.column;
}
