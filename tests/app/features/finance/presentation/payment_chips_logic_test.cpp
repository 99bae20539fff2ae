/*
 * Exercises the payment chip row and the account activation sheet through their logic functions
 * alone, with no widget built. The chip tests feed accounts and form state to Logic::chips,
 * flatten the result into one string with describe, and hand single chips on to Logic::tap.
 * AutoChoice keeps state between calls, so the order of the update calls in its test is part of
 * what is checked. The sheet tests look up a method with spec and send typed text through both
 * amountError and read, which have to agree on what is acceptable.
 */
#include "features/finance/presentation/widgets/activate_account_sheet_logic.h"
#include "features/finance/presentation/widgets/payment_account_chips_logic.h"

#include "core/services/localization_service.h"
#include "ledger/payment_method_accounts.h"

#include <gtest/gtest.h>

using namespace kivora;
using Logic = PaymentAccountChipsLogic;

namespace {

CashAccount account(const char* id, const char* name, const char* type = "Cash", double balance = 0)
{
    return CashAccount({ .id = QString::fromLatin1(id), .name = QString::fromUtf8(name),
        .type = QString::fromLatin1(type), .balance = balance });
}

// The lookup result is dereferenced unchecked, so pass only ids that belong to a payment method,
// such as pm_bank; a custom id like c1 has no place here.
PaymentMethodSpec spec(const char* id)
{
    return *PaymentMethodAccounts::specForAccountId(QString::fromLatin1(id));
}

// "icon:label", then "*" selected, "!" locked, "+" double-tap hint.
QString describe(const std::vector<Logic::Chip>& chips)
{
    QStringList out;
    // The marks are appended in a fixed order, so a chip that is both selected and locked reads
    // lock:Bank*! and an expected string with the marks swapped would not match.
    for (const Logic::Chip& c : chips)
        out << c.icon + QLatin1Char(':') + c.label + (c.selected ? QStringLiteral("*") : QString())
                + (c.active ? QString() : QStringLiteral("!")) + (c.offersActivation ? QStringLiteral("+") : QString());
    return out.join(QLatin1Char(' '));
}

} // namespace

TEST(PaymentChipsLogicTest, ChipsInOrderWithTheirStates)
{
    const CashAccount cash = account("pm_cash", "Taslimu");
    const CashAccount voda = account("c1", "Voda Float", "Mobile Money");
    const CashAccount till = account("c2", "Till", "Cash");
    const struct {
        const char* name;
        std::vector<CashAccount> accounts;
        // May name a method that has no account: pm_bank with an empty account list still marks
        // the locked bank chip.
        std::optional<QString> selected;
        // Passed to Logic::Input by position. All four are bool, so swapping two changes a case's
        // meaning while it still compiles.
        bool credit, allowCredit, canActivate, swahili;
        // The four method chips come first in a fixed order, even when a custom account precedes
        // cash in the input: voda, cash, till gives Cash, three locked methods, Voda Float, Till.
        // The credit chip, when allowed, is last.
        const char* chips;
    } cases[] = {
        { "no accounts, credit allowed", {}, std::nullopt, false, true, false, false,
            "lock:Cash! lock:M-Pesa! lock:Bank! lock:Card! receipt:On Account" },
        { "cash active and selected", { cash }, QStringLiteral("pm_cash"), false, false, false, false,
            "banknotes:Cash* lock:M-Pesa! lock:Bank! lock:Card!" },
        { "custom accounts after the methods, by type", { voda, cash, till }, QStringLiteral("c1"), false, false,
            false, false, "banknotes:Cash lock:M-Pesa! lock:Bank! lock:Card! mobile_phone:Voda Float* banknotes:Till" },
        { "credit chosen: no account chip selected", { cash }, QStringLiteral("pm_cash"), true, true, false, false,
            "banknotes:Cash lock:M-Pesa! lock:Bank! lock:Card! receipt:On Account*" },
        { "a locked method can show as selected", {}, QStringLiteral("pm_bank"), false, false, false, false,
            "lock:Cash! lock:M-Pesa! lock:Bank*! lock:Card!" },
        { "activate action: hint on locked chips only", { cash }, std::nullopt, false, false, true, false,
            "banknotes:Cash lock:M-Pesa!+ lock:Bank!+ lock:Card!+" },
        { "Swahili labels, never the stored name", { account("pm_mpesa", "Stored Name", "Mobile Money") },
            std::nullopt, false, true, false, true,
            "lock:Taslimu! mobile_phone:M-Pesa lock:Benki! lock:Kadi! receipt:Kwa Mkopo" },
    };
    for (const auto& c : cases) {
        Logic::Input input { c.accounts, c.selected, c.credit, c.allowCredit, c.canActivate, c.swahili };
        EXPECT_EQ(describe(Logic::chips(input)), QString::fromUtf8(c.chips)) << c.name;
    }
}

TEST(PaymentChipsLogicTest, TapsAskForTheRightThing)
{
    // tap takes no language flag, unlike chips, so the shared localization state is reset before
    // its English message is compared.
    LocalizationService::resetForTesting();
    const std::vector<CashAccount> accounts { account("pm_cash", "Taslimu", "Cash", 900), account("c1", "Droo") };
    // The indexes used below follow from this input: 0 to 3 are cash, M-Pesa, bank and card, 4 is
    // the custom account Droo, and 5 is the credit chip.
    const std::vector<Logic::Chip> chips = Logic::chips({ accounts, std::nullopt, false, true, true, false });
    using A = Logic::Tap::Action;

    const Logic::Tap cash = Logic::tap(chips[0], true);
    EXPECT_EQ(cash.action, A::select);
    EXPECT_EQ(cash.account, accounts[0]);

    // The second argument matters for a method without an account: true asks for activation and
    // returns no account, while false, used for the bank chip below, lets the method be selected.
    const Logic::Tap mpesa = Logic::tap(chips[1], true);
    EXPECT_EQ(mpesa.action, A::activationRequired);
    EXPECT_FALSE(mpesa.account);
    EXPECT_EQ(mpesa.message, QString::fromUtf8("Activate M-Pesa in Cash Flow first — enter the money currently in it."));

    // Unlocked: an unsaved account of the method, so the form can record the method alone.
    const Logic::Tap bank = Logic::tap(chips[2], false);
    EXPECT_EQ(bank.action, A::select);
    // A fatal check, because the lines after it dereference the account.
    ASSERT_TRUE(bank.account);
    EXPECT_EQ(bank.account->id(), QStringLiteral("pm_bank"));
    // The Swahili name is used although these chips were built with swahili false.
    EXPECT_EQ(bank.account->name(), QStringLiteral("Benki"));
    EXPECT_EQ(bank.account->type(), QStringLiteral("Bank"));
    EXPECT_EQ(bank.account->balance(), 0);

    // A custom account has a stored record behind it, so it is returned even with the flag set to
    // true.
    EXPECT_EQ(Logic::tap(chips[4], true).account, accounts[1]);
    EXPECT_EQ(Logic::tap(chips[5], true).action, A::selectCredit);
}

TEST(PaymentChipsLogicTest, SoleAccountIsChosenOncePerAccount)
{
    const CashAccount cash = account("pm_cash", "Taslimu");
    const CashAccount drawer = account("c1", "Droo");
    // One object serves the whole test, since what it remembers from one update decides the next.
    Logic::AutoChoice choice;
    EXPECT_FALSE(choice.update({}, std::nullopt, false)) << "no accounts";
    EXPECT_FALSE(choice.update({ cash, drawer }, std::nullopt, false)) << "never from two";
    // A refused call must not use up the choice: cash is the sole account here and in the credit
    // case, yet it is still offered afterwards when the form is really empty.
    EXPECT_FALSE(choice.update({ cash }, QStringLiteral("pm_cash"), false)) << "the form has one";
    EXPECT_FALSE(choice.update({ cash }, std::nullopt, true)) << "credit chosen";
    EXPECT_EQ(choice.update({ cash }, QString(), false), cash) << "an empty id is no choice";
    EXPECT_FALSE(choice.update({ cash }, std::nullopt, false)) << "cleared again: no second choice";
    // The memory is per account, so having offered cash does not block drawer.
    EXPECT_EQ(choice.update({ drawer }, std::nullopt, false), drawer) << "a different sole account";
    EXPECT_TRUE(Logic::nothingChosen(QString(), false));
    EXPECT_FALSE(Logic::nothingChosen(std::nullopt, true));
}

TEST(ActivateAccountLogicTest, AmountChecks)
{
    const PaymentMethodSpec mpesa = spec("pm_mpesa");
    const struct {
        // Spaces alone count as missing, not invalid, and spaces around a number are dropped, so "
        // 250 " is read as 250. 1e999 is refused because it exceeds the range of a double.
        const char* text;
        const char* error;
        // Compared only when read returns an entry; in the rows with an error the 0 is never
        // looked at.
        double stored;
    } cases[] = {
        { "", "Enter the actual amount present", 0 },
        { "   ", "Enter the actual amount present", 0 },
        { "nan", "Enter valid amount", 0 },
        { "inf", "Enter valid amount", 0 },
        { "-inf", "Enter valid amount", 0 },
        { "1e999", "Enter valid amount", 0 },
        { "1,500", "Enter valid amount", 0 },
        { "abc", "Enter valid amount", 0 },
        { "-200", "Enter valid amount", 0 },
        { " 250 ", "", 250 },
        { "0", "", 0 },
        { "-0", "", 0 },
        { "25000.50", "", 25000.5 },
    };
    for (const auto& c : cases) {
        const QString text = QString::fromLatin1(c.text);
        EXPECT_EQ(ActivateAccountSheetLogic::amountError(text, false), QString::fromLatin1(c.error)) << c.text;
        const auto entry = ActivateAccountSheetLogic::read(mpesa, text, {});
        // The first character of the error is 0 only for an empty string, so an entry must exist
        // exactly when no error is expected.
        EXPECT_EQ(entry.has_value(), *c.error == 0) << c.text;
        if (entry) {
            EXPECT_EQ(entry->amount, c.stored) << c.text;
            // Negative zero compares equal to 0, so the amount check alone would let "-0" through
            // with its sign; signbit tells the two apart.
            EXPECT_FALSE(std::signbit(entry->amount)) << c.text;
        }
    }
    EXPECT_EQ(ActivateAccountSheetLogic::amountError({}, true), QStringLiteral("Weka kiasi halisi kilichopo"));
    EXPECT_EQ(ActivateAccountSheetLogic::amountError(QStringLiteral("nan"), true), QStringLiteral("Weka kiasi halali"));
}

TEST(ActivateAccountLogicTest, TextsAndNumberByMethod)
{
    const struct {
        const char* id;
        bool swahili;
        const char* title;
        const char* numberLabel; // empty: no field
        const char* success;
    } cases[] = {
        { "pm_cash", false, "Activate Cash", "", "Cash activated" },
        { "pm_cash", true, "Washa Taslimu", "", "Taslimu imewashwa" },
        { "pm_mpesa", false, "Activate M-Pesa", "Phone Number (Optional)", "M-Pesa activated" },
        { "pm_mpesa", true, "Washa M-Pesa", "Nambari ya Simu (Hiari)", "M-Pesa imewashwa" },
        { "pm_bank", false, "Activate Bank", "Account Number (Optional)", "Bank activated" },
        { "pm_card", true, "Washa Kadi", "Nambari ya Akaunti (Hiari)", "Kadi imewashwa" },
    };
    for (const auto& c : cases) {
        const PaymentMethodSpec s = spec(c.id);
        EXPECT_EQ(ActivateAccountSheetLogic::title(s, c.swahili), QString::fromUtf8(c.title));
        // A missing label is turned into an empty string here, which lets the table write "" for
        // cash.
        EXPECT_EQ(ActivateAccountSheetLogic::numberLabel(s, c.swahili).value_or(QString()), QString::fromUtf8(c.numberLabel));
        EXPECT_EQ(ActivateAccountSheetLogic::successText(s, c.swahili), QString::fromUtf8(c.success));
    }
    EXPECT_EQ(ActivateAccountSheetLogic::explanation(spec("pm_mpesa"), false),
        QStringLiteral("Count the money currently in M-Pesa and enter the exact amount. Sales paid via M-Pesa will be "
                       "added to this balance."));
    EXPECT_EQ(ActivateAccountSheetLogic::explanation(spec("pm_bank"), true),
        QStringLiteral("Hesabu pesa iliyopo sasa kwenye Benki kisha weka kiasi halisi. Mauzo yanayolipwa kwa Benki "
                       "yataongezwa kwenye salio hili."));

    // Blank numbers are no number; cash never keeps one.
    EXPECT_FALSE(ActivateAccountSheetLogic::read(spec("pm_mpesa"), QStringLiteral("1"), QStringLiteral("   "))->number);
    // The amount 1 is valid, so read yields an entry whose number can be inspected; the spaces
    // around 0712 are trimmed.
    EXPECT_EQ(ActivateAccountSheetLogic::read(spec("pm_mpesa"), QStringLiteral("1"), QStringLiteral(" 0712 "))->number,
        QStringLiteral("0712"));
    EXPECT_FALSE(ActivateAccountSheetLogic::read(spec("pm_cash"), QStringLiteral("1"), QStringLiteral("0712"))->number);
}
