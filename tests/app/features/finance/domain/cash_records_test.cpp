/*
 * Pins down how the cash records are written to documents and read back, and how payment methods
 * map to their accounts. Each record goes through its map directly and through JSON text, and must
 * come out equal. The readers differ in strictness: an account falls back to a default for an
 * unusable balance, while a transaction and a reconciliation throw on a value of the wrong type.
 * Key order and the exact JSON text are checked as well, so a changed field order fails here.
 */
#include "core/utils/document_format_error.h"
#include "core/utils/ordered_json.h"
#include "ledger/models/cash_account.h"
#include "ledger/models/cash_transaction.h"
#include "ledger/models/daily_reconciliation.h"
#include "ledger/payment_method_accounts.h"

#include <gtest/gtest.h>

#include <functional>

using namespace kivora;

namespace {

// Goes through real JSON text, where number types can change, which a map handed over in memory
// would not show. The id is passed separately because it is not among the written keys. If parsing
// fails, the check is recorded and an empty document is read instead, so the test goes on.
template <typename T> T throughPayload(const T& record)
{
    const auto payload = OrderedJson::parseObject(OrderedJson::write(record.toFirestore()));
    EXPECT_TRUE(payload.has_value());
    return T::fromFirestore(payload.value_or(OrderedMap {}).toVariantMap(), record.id());
}

} // namespace

// One account has a number and the other has none, so both forms of the optional field make the
// trip.
TEST(CashAccountTest, RoundTripAndPayloadKeys)
{
    const CashAccount bank({ .id = "acc-1",
        .name = "CRDB",
        .type = "Bank",
        .balance = 250000.5,
        .accountNumber = "0150-123",
        .currency = "TZS",
        .lastReconciled = "2025-01-31" });
    const CashAccount cash({ .id = "pm_cash",
        .name = "Taslimu",
        .type = "Cash",
        .balance = 0,
        .accountNumber = std::nullopt,
        .currency = "TZS",
        .lastReconciled = "" });
    for (const CashAccount& a : { bank, cash }) {
        EXPECT_EQ(CashAccount::fromFirestore(a.toFirestore().toVariantMap(), a.id()), a);
        EXPECT_EQ(throughPayload(a), a);
    }
    // The account number comes last and is the only key that can be absent, as the cash account's
    // JSON below shows.
    EXPECT_EQ(bank.toFirestore().keys(),
        QStringList({ "name", "type", "balance", "currency", "lastReconciled", "accountNumber" }));
    // A zero balance is written as 0.0, so it remains a floating-point number in the text.
    EXPECT_EQ(OrderedJson::write(cash.toFirestore()),
        R"({"name":"Taslimu","type":"Cash","balance":0.0,"currency":"TZS","lastReconciled":""})");
    // An empty number is left out and reads back as none.
    const CashAccount emptyNumber = cash.copyWith({ .accountNumber = QString() });
    EXPECT_FALSE(emptyNumber.toFirestore().contains("accountNumber"));
    EXPECT_EQ(throughPayload(emptyNumber).accountNumber(), std::nullopt);
}

// A document may hold a balance as a number or as numeric text; anything else becomes 0 without an
// error.
TEST(CashAccountTest, ReadsLeniently)
{
    struct Case {
        QVariantMap doc;
        double balance;
    };
    // "1500" is converted, but "1,500" is not because of its comma. A boolean does not count as 1.
    // NaN has to be replaced: it is not equal even to itself, so a stored one would break every
    // comparison of the record.
    const Case cases[] = {
        { {}, 0 },
        { { { "balance", 1200 } }, 1200 },
        { { { "balance", "1500" } }, 1500 },
        { { { "balance", "1,500" } }, 0 },
        { { { "balance", true } }, 0 },
        { { { "balance", std::nan("") } }, 0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(CashAccount::fromFirestore(c.doc, "a").balance(), c.balance);
    // The document has none of the account's own fields, so each takes its default, and the
    // isDeleted key leaves no trace in the record.
    const CashAccount defaults = CashAccount::fromFirestore({ { "isDeleted", true } }, "a");
    EXPECT_EQ(defaults,
        CashAccount({ .id = "a",
            .name = "",
            .type = "Cash",
            .balance = 0,
            .accountNumber = std::nullopt,
            .currency = "TZS",
            .lastReconciled = "" }));
    // Reading keeps an empty number as an empty string, unlike a missing one. The difference is
    // lost only on writing, which drops the empty value.
    EXPECT_EQ(
        CashAccount::fromFirestore({ { "accountNumber", "" } }, "a").accountNumber(), QString(""));
    // A number stored as an integer is turned into its digits.
    EXPECT_EQ(CashAccount::fromFirestore({ { "accountNumber", 255712 } }, "a").accountNumber(),
        QString("255712"));
}

// Also covers what a transaction does to balances, since the effects depend on the type and on
// which account ids are filled in.
TEST(CashTransactionTest, RoundTripReadingAndBalanceEffects)
{
    const CashTransaction transfer({ .id = "t-1",
        .type = "transfer",
        .amount = 5000,
        .fromAccountId = "pm_cash",
        .toAccountId = "pm_bank",
        .description = "Kuweka benki",
        .date = "2025-01-31",
        .reference = "",
        .activityCategory = "operating",
        .createdBy = "uid-1" });
    EXPECT_EQ(
        CashTransaction::fromFirestore(transfer.toFirestore().toVariantMap(), "t-1"), transfer);
    EXPECT_EQ(throughPayload(transfer), transfer);
    EXPECT_EQ(transfer.toFirestore().keys(),
        QStringList({ "type", "amount", "fromAccountId", "toAccountId", "description", "date",
            "reference", "activityCategory", "createdBy" }));

    // A missing type reads as a deposit and a missing amount as 0.
    const CashTransaction bare = CashTransaction::fromFirestore({}, "t-2");
    EXPECT_TRUE(bare.isDeposit());
    EXPECT_EQ(bare.activityCategory(), "operating");
    EXPECT_EQ(bare.amount(), 0.0);
    // Absent is allowed but the wrong type is not: even "5000", which an account's balance would
    // accept as text, throws here.
    EXPECT_THROW(
        CashTransaction::fromFirestore({ { "amount", "5000" } }, "t"), DocumentFormatError);
    // Types are compared with their case, so "Deposit" is not taken for a deposit, although an
    // absent type is.
    EXPECT_FALSE(CashTransaction::fromFirestore({ { "type", "Deposit" } }, "t").isDeposit());

    using E = CashTransaction::BalanceEffect;
    struct Case {
        const char* type;
        const char* from;
        const char* to;
        QList<E> effects;
    };
    // A deposit looks only at the receiving account and a withdrawal only at the paying one, so an
    // id on the other side has no effect. A transfer takes each side that is filled in, the paying
    // side first: 100 from pm_cash to pm_bank gives -100, then +100. An unknown type such as
    // "refund" moves nothing.
    const Case cases[] = {
        { "deposit", "", "pm_cash", { { "pm_cash", 100 } } },
        { "deposit", "pm_bank", "", {} },
        { "withdrawal", "pm_cash", "pm_bank", { { "pm_cash", -100 } } },
        { "withdrawal", "", "", {} },
        { "transfer", "pm_cash", "pm_bank", { { "pm_cash", -100 }, { "pm_bank", 100 } } },
        { "transfer", "", "pm_bank", { { "pm_bank", 100 } } },
        { "refund", "pm_cash", "pm_bank", {} },
    };
    for (const auto& c : cases) {
        const CashTransaction t = transfer.copyWith(
            { .type = c.type, .amount = 100.0, .fromAccountId = c.from, .toAccountId = c.to });
        EXPECT_EQ(t.balanceEffects(), c.effects) << c.type << " " << c.from << " " << c.to;
    }
}

// Absent fields take defaults, but a present field must have the right type.
TEST(DailyReconciliationTest, RoundTripStrictReadingAndId)
{
    // The figures agree with each other: 1000 + 700 - 199.75 = 1500.25. The fractions are exact in
    // binary, so comparing for equality works.
    const DailyReconciliation day({ .id = "pm_bank_2025-01-31",
        .accountId = "pm_bank",
        .date = "2025-01-31",
        .openingBalance = 1000,
        .closingBalance = 1500.25,
        .totalDeposits = 700,
        .totalWithdrawals = 199.75,
        .notes = "sawa",
        .reconciledBy = "uid-1",
        .isReconciled = true });
    EXPECT_EQ(DailyReconciliation::fromFirestore(day.toFirestore().toVariantMap(), day.id()), day);
    EXPECT_EQ(throughPayload(day), day);
    EXPECT_EQ(day.toFirestore().keys(),
        QStringList({ "accountId", "date", "openingBalance", "closingBalance", "totalDeposits",
            "totalWithdrawals", "notes", "reconciledBy", "isReconciled" }));
    // The id is the account and the date joined by an underscore, so the same account and day give
    // the same id each time.
    EXPECT_EQ(DailyReconciliation::deterministicId("pm_bank", "2025-01-31"), "pm_bank_2025-01-31");

    const DailyReconciliation empty = DailyReconciliation::fromFirestore({}, "x");
    EXPECT_FALSE(empty.isReconciled());
    EXPECT_EQ(empty.closingBalance(), 0.0);
    // Text is refused for a number, and 1 is refused for a boolean.
    for (const QVariantMap& bad :
        { QVariantMap { { "closingBalance", "1500" } }, QVariantMap { { "isReconciled", 1 } } })
        EXPECT_THROW(DailyReconciliation::fromFirestore(bad, "x"), DocumentFormatError);
}

// Method names are matched loosely, account ids exactly.
TEST(PaymentMethodAccountsTest, LookupsByMethodAndAccountId)
{
    struct Case {
        const char* method;
        std::optional<QString> accountId;
    };
    // Spaces around the name and its case do not matter, and some methods have two spellings, such
    // as "M-PESA" and "mpesa". Credit, an empty name and a name that is no method have no account.
    const Case cases[] = {
        { "cash", "pm_cash" },
        { "  M-PESA ", "pm_mpesa" },
        { "mpesa", "pm_mpesa" },
        { "BANK_TRANSFER", "pm_bank" },
        { "bank", "pm_bank" },
        { "Card", "pm_card" },
        { "credit", std::nullopt },
        { "", std::nullopt },
        { "Duka Account", std::nullopt },
    };
    for (const auto& c : cases) {
        // Both lookups must agree, so the spec's account id is compared with the same expected
        // value, none included.
        EXPECT_EQ(PaymentMethodAccounts::accountIdForMethod(c.method), c.accountId) << c.method;
        const auto spec = PaymentMethodAccounts::specForMethod(c.method);
        EXPECT_EQ(spec ? std::optional<QString>(spec->methodAccountId) : std::nullopt, c.accountId)
            << c.method;
    }
    // The upper-case form finds nothing, where "Card" as a method name does.
    EXPECT_EQ(PaymentMethodAccounts::specForAccountId("PM_CASH"), std::nullopt);
    EXPECT_EQ(PaymentMethodAccounts::specForAccountId("pm_card")->labelSw, "Kadi");
    EXPECT_TRUE(PaymentMethodAccounts::isMethodAccountId("pm_cash"));
    EXPECT_FALSE(PaymentMethodAccounts::isMethodAccountId(""));
    EXPECT_FALSE(PaymentMethodAccounts::isMethodAccountId("acc-1"));

    // The order is part of what all() promises here; the last check below takes its first entry to
    // be cash.
    QStringList order;
    for (const auto& spec : PaymentMethodAccounts::all())
        order.append(spec.methodAccountId);
    EXPECT_EQ(order, QStringList({ "pm_cash", "pm_mpesa", "pm_bank", "pm_card" }));

    // Without a second argument the account has no number, which is none and not an empty string.
    const CashAccount mpesa = PaymentMethodAccounts::specForAccountId("pm_mpesa")->toAccount(0);
    EXPECT_EQ(mpesa,
        CashAccount({ .id = "pm_mpesa",
            .name = "M-Pesa",
            .type = "Mobile Money",
            .balance = 0,
            .accountNumber = std::nullopt,
            .currency = "TZS",
            .lastReconciled = "" }));
    // The opening balance and the till number come from the caller, the name and type from the
    // spec.
    const CashAccount cash = PaymentMethodAccounts::all()[0].toAccount(15000, QString("till-1"));
    EXPECT_EQ(cash.name(), "Taslimu");
    EXPECT_EQ(cash.type(), "Cash");
    EXPECT_EQ(cash.balance(), 15000.0);
    EXPECT_EQ(cash.accountNumber(), QString("till-1"));
}
