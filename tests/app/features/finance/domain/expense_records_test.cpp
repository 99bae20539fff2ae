/*
 * Pins how the three finance records turn into stored documents and back, and what they do with
 * incomplete or odd input. Each test walks a table of cases, so a new rule usually means a new
 * row. Expense is checked in both directions, through a variant map and through JSON text, while
 * ExpenseCategory is checked on reading and on the category it builds for an id alone. The
 * recurring template is tested just for its date arithmetic. Missing values get defaults, but
 * several fields of the wrong type raise DocumentFormatError, and the tests keep those two
 * outcomes apart.
 */
#include "core/utils/document_format_error.h"
#include "core/utils/ordered_json.h"
#include "features/finance/domain/models/expense.h"
#include "features/finance/domain/models/expense_category.h"
#include "features/finance/domain/models/recurring_expense_template.h"

#include <gtest/gtest.h>

#include <functional>

using namespace kivora;

namespace {

// Fills the optional fields too, so a case names just what it changes. The change runs on the
// plain Fields before the Expense is built from them.
Expense expense(const std::function<void(Expense::Fields&)>& change = {})
{
    Expense::Fields f;
    f.id = "e-1";
    f.category = "transport";
    f.amount = "1500.50";
    f.date = "2026-03-05";
    f.note = "Bodaboda";
    f.recipient = "Hamisi";
    f.isRecurring = true;
    f.recurrenceType = "weekly";
    f.nextDueDate = "2026-03-12";
    f.templateId = "tpl-1";
    f.receiptUrl = "https://files.example/r.jpg";
    f.paymentMethod = "mpesa";
    f.paymentAccountId = "pm_mpesa";
    f.status = "approved";
    f.approvedBy = "uid-1";
    f.createdBy = "uid-2";
    if (change)
        change(f);
    return Expense(f);
}

} // namespace

TEST(ExpenseTest, RoundTripAndKeyOrder)
{
    struct Case {
        Expense expense;
        QStringList keys;
    };
    // The first case writes all the keys. The second empties the optional fields and loses their
    // keys, while isRecurring stays in the document even when false. The third keeps the expense
    // recurring but without a due date, which drops nextDueDate alone and leaves recurrenceType in
    // place.
    const Case cases[] = {
        { expense(),
            { "category", "amount", "date", "note", "recipient", "isRecurring", "paymentMethod",
                "paymentAccountId", "status", "createdBy", "recurrenceType", "nextDueDate",
                "templateId", "receiptUrl", "approvedBy" } },
        { expense([](auto& f) {
             f.isRecurring = false;
             f.recurrenceType = "";
             f.nextDueDate = "";
             f.templateId = "";
             f.receiptUrl = "";
             f.approvedBy = "";
             f.paymentAccountId = "";
         }),
            { "category", "amount", "date", "note", "recipient", "isRecurring", "paymentMethod",
                "status", "createdBy" } },
        { expense([](auto& f) { f.nextDueDate = ""; }),
            { "category", "amount", "date", "note", "recipient", "isRecurring", "paymentMethod",
                "paymentAccountId", "status", "createdBy", "recurrenceType", "templateId",
                "receiptUrl", "approvedBy" } },
    };
    for (const auto& c : cases) {
        const OrderedMap doc = c.expense.toFirestore();
        EXPECT_EQ(doc.keys(), c.keys);
        // The id is handed over separately because it is not among the document's keys.
        EXPECT_EQ(Expense::fromFirestore(doc.toVariantMap(), "e-1"), c.expense);
        // A second trip through written JSON shows that order-keeping output can be parsed again
        // without changing a value. The assert stops the test before an empty payload is
        // dereferenced.
        const auto payload = OrderedJson::parseObject(OrderedJson::write(doc));
        ASSERT_TRUE(payload);
        EXPECT_EQ(Expense::fromFirestore(payload->toVariantMap(), "e-1"), c.expense);
    }
    // Not recurring: its recurrence fields are not written, whatever they hold.
    const OrderedMap once = expense([](auto& f) { f.isRecurring = false; }).toFirestore();
    EXPECT_FALSE(once.contains("recurrenceType"));
    EXPECT_FALSE(once.contains("nextDueDate"));
    EXPECT_EQ(once.value("amount"), "1500.50"); // the amount stays text
}

TEST(ExpenseTest, ReadsAnyValueAsText)
{
    struct Case {
        const char* label;
        QVariantMap doc;
        std::function<bool(const Expense&)> holds;
    };
    // The number's own type shows in the text: the integer 1500 reads as "1500", the double 1500.0
    // as "1500.0". A missing amount and NaN both become "0". Text that is no number does not fail
    // the read; it counts as 0.0 when asked for its value.
    const Case cases[] = {
        { "integer amount", { { "amount", 1500 } },
            [](auto& e) { return e.amount() == "1500" && e.amountValue() == 1500.0; } },
        { "floating amount", { { "amount", 1500.0 } },
            [](auto& e) { return e.amount() == "1500.0"; } },
        { "no amount", {}, [](auto& e) { return e.amount() == "0"; } },
        { "NaN amount", { { "amount", std::nan("") } }, [](auto& e) { return e.amount() == "0"; } },
        { "text amount that is no number", { { "amount", "elfu moja" } },
            [](auto& e) { return e.amountValue() == 0.0; } },
        { "defaults", {},
            [](auto& e) {
                return e.paymentMethod() == "cash" && e.status() == "approved"
                    && e.category() == "other" && !e.isRecurring()
                    && e.paymentAccountId().isEmpty();
            } },
        { "null is absent", { { "status", QVariant::fromValue(nullptr) } },
            [](auto& e) { return e.status() == "approved"; } },
    };
    for (const auto& c : cases)
        EXPECT_TRUE(c.holds(Expense::fromFirestore(c.doc, "e"))) << c.label;
    // A flag is stricter than the amount: the text "true" is refused, not converted.
    EXPECT_THROW(Expense::fromFirestore({ { "isRecurring", "true" } }, "e"), DocumentFormatError);
}

TEST(ExpenseCategoryTest, BuiltInsCustomDocumentsAndFallbacks)
{
    QStringList ids;
    for (const auto& c : ExpenseCategory::builtIns())
        ids.append(c.id());
    EXPECT_EQ(ids,
        QStringList(
            { "rent", "utilities", "salaries", "transport", "marketing", "supplies", "other" }));
    // Position 1 is utilities. A custom category without a stored colour gets this same value, as
    // fuel shows below.
    EXPECT_EQ(ExpenseCategory::builtIns()[1].colorValue(), 0xFF1A6E8Au);
    EXPECT_TRUE(ExpenseCategory::builtIns()[0].isBuiltIn());

    // The name is trimmed, and a nameEn of blanks counts as absent, so both labels come from
    // "Fuel".
    const auto fuel
        = ExpenseCategory::fromFirestore("doc-1", { { "name", " Fuel " }, { "nameEn", "   " } });
    EXPECT_EQ(fuel.labelEn(), "Fuel");
    EXPECT_EQ(fuel.labelSw(), "Fuel");
    EXPECT_EQ(fuel.iconKey(), "category");
    EXPECT_EQ(fuel.colorValue(), 0xFF1A6E8Au);
    EXPECT_FALSE(fuel.isBuiltIn());
    // 4278190335 is 0xFF0000FF, too large for a signed 32-bit integer, and it arrives here as a
    // double. The stored isBuiltIn flag has no effect: a category read from a document is custom.
    const auto food = ExpenseCategory::fromFirestore("doc-2",
        { { "name", "Chakula" }, { "nameEn", "Food" }, { "nameSw", "Chakula" },
            { "iconKey", "food" }, { "colorValue", 4278190335.0 }, { "isBuiltIn", true } });
    EXPECT_EQ(food.labelFor("en"), "Food");
    EXPECT_EQ(food.labelFor("sw"), "Chakula");
    EXPECT_EQ(food.colorValue(), 0xFF0000FFu);
    EXPECT_FALSE(food.isBuiltIn());
    EXPECT_TRUE(ExpenseCategory::fromFirestore("doc-3", {}).labelEn().isEmpty());
    // An empty Swahili label gives way to the English one.
    EXPECT_EQ(ExpenseCategory({ .id = "x",
                                  .labelEn = "Fuel",
                                  .labelSw = "",
                                  .iconKey = "",
                                  .colorValue = 0,
                                  .isBuiltIn = false })
                  .labelFor("sw"),
        "Fuel");
    // A wrong type throws, although a missing name is accepted above and gives an empty label.
    for (const QVariantMap& bad : { QVariantMap { { "name", 3 } },
             QVariantMap { { "iconKey", true } }, QVariantMap { { "colorValue", "red" } } })
        EXPECT_THROW(ExpenseCategory::fromFirestore("d", bad), DocumentFormatError);

    // The marker needs a real boolean; the text "true" means not hidden and does not throw.
    EXPECT_TRUE(ExpenseCategory::isHiddenMarker({ { "isHidden", true } }));
    EXPECT_FALSE(ExpenseCategory::isHiddenMarker({ { "isHidden", "true" } }));
    EXPECT_FALSE(ExpenseCategory::isHiddenMarker({ { "name", "Fuel" } }));

    struct Case {
        const char* id;
        const char* labelEn;
        const char* labelSw;
        bool builtIn;
    };
    // Built-in ids match whatever their case. Other ids are split at "_" and "-" into capitalised
    // words, with a run of separators counting once, so "ada-ya--leseni" gives three words. "___"
    // leaves no word and borrows the labels of "other" without becoming built-in.
    const Case cases[] = {
        { "office_supplies", "Office Supplies", "Office Supplies", false },
        { "Transport", "Transport", "Usafiri", true },
        { "RENT", "Rent", "Kodi", true },
        { "___", "Other", "Nyingine", false },
        { "ada-ya--leseni", "Ada Ya Leseni", "Ada Ya Leseni", false },
    };
    for (const auto& c : cases) {
        const auto cat = ExpenseCategory::fallback(c.id);
        EXPECT_EQ(cat.labelEn(), c.labelEn) << c.id;
        EXPECT_EQ(cat.labelSw(), c.labelSw) << c.id;
        EXPECT_EQ(cat.isBuiltIn(), c.builtIn) << c.id;
        // An unknown id is kept exactly as given, so expenses that carry it still match the
        // category.
        if (!c.builtIn) {
            EXPECT_EQ(cat.id(), c.id);
            EXPECT_EQ(cat.iconKey(), "category");
            EXPECT_EQ(cat.colorValue(), 0xFF64748Bu);
        }
    }
}

TEST(RecurringExpenseTemplateTest, NextDueDate)
{
    struct Case {
        const char* type;
        QDate date;
        const char* next;
    };
    // A day the next month lacks runs over into the month after: 31 January 2026 becomes 31
    // February, three days past the 28th, hence 3 March. An empty type counts as monthly.
    const Case cases[] = {
        { "monthly", QDate(2026, 1, 31), "2026-03-03" },
        { "monthly", QDate(2026, 12, 15), "2027-01-15" },
        { "monthly", QDate(2024, 1, 30), "2024-03-01" }, // leap February has 29 days
        { "weekly", QDate(2026, 12, 28), "2027-01-04" },
        { "", QDate(2026, 3, 5), "2026-04-05" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(RecurringExpenseTemplate::computeNextDue(c.type, c.date), c.next) << c.type;
    // An invalid date gives empty text.
    EXPECT_EQ(RecurringExpenseTemplate::computeNextDue("monthly", QDate()), "");
}
