/*
 * Exercises the sheets, dialogs and pages through which cash accounts are activated, added,
 * deleted, reconciled and given transactions. The fixture puts an overlay host over a plain form
 * or the cash flow screen; tests open a sheet, fill its named fields, press its buttons, and then
 * check both the screen and the stored rows and queued entries. Openers are coroutines that finish
 * only when their sheet closes, so a result still unset means the sheet is open. Saving and
 * closing are asynchronous, hence the settling loops between a press and its checks. Language,
 * preferences store and toasts are reached through static accessors, and the teardown restores the
 * first two.
 */
#include "app_look.h"
#include "provider_fixture.h"

#include "core/data/memory_preferences_store.h"
#include "core/services/localization_service.h"
#include "core/session/session_providers.h"
#include "features/finance/data/finance_providers.h"
#include "features/finance/presentation/screens/account_detail_screen.h"
#include "features/finance/presentation/screens/cash_flow_screen.h"
#include "features/finance/presentation/screens/reconciliation_screen.h"
#include "features/finance/presentation/widgets/account_rows.h"
#include "features/finance/presentation/widgets/activate_account_sheet.h"
#include "features/finance/presentation/widgets/activate_account_sheet_logic.h"
#include "features/finance/presentation/widgets/add_account_dialog.h"
#include "features/finance/presentation/widgets/add_transaction_dialog.h"
#include "features/finance/presentation/widgets/cash_flow_rows.h"
#include "features/finance/presentation/widgets/delete_account_dialog.h"
#include "features/finance/presentation/widgets/payment_account_chips.h"
#include "features/team/data/team_providers.h"
#include "ledger/payment_method_accounts.h"
#include "shared/widgets/kit/nav_bar_lift.h"
#include "shared/widgets/overlay/overlay_host.h"
#include "shared/widgets/toast/app_notification.h"
#include "shared/widgets/tour/page_tour.h"

#include <QAbstractItemModelTester>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QDir>
#include <QToolButton>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPushButton>
#include <QStyleHints>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace kivora;
using namespace kivora::testing;

namespace {

// The business's team as the tests set it.
const StateProvider<std::vector<TeamMember>> testMembers(
    QStringLiteral("testMembers"), [](Ref) { return std::vector<TeamMember>(); });

// The record id is derived from the user id, so building a member again with the same uid and
// another name stands for a rename and not for a new member.
TeamMember member(const char* name, const char* uid)
{
    TeamMember::Fields f;
    f.id = QStringLiteral("m-") + QString::fromLatin1(uid);
    f.name = QString::fromLatin1(name);
    f.role = TeamRole::cashier;
    f.userId = QString::fromLatin1(uid);
    f.invitedAt = QDateTime(QDate(2026, 1, 1), QTime(9, 0));
    return TeamMember(f);
}

// Dereferences the lookup straight away, so the id must be one of the known method accounts:
// pm_cash, pm_mpesa, pm_bank or pm_card.
PaymentMethodSpec spec(const char* id)
{
    return *PaymentMethodAccounts::specForAccountId(QString::fromLatin1(id));
}

// Holds one repository, one overlay host and either a bare form or a screen as the host's page.
// The form serves as a place to embed chips and as the widget that sheets are opened from.
class CashSheetsTest : public ProviderTest {
public:
    // The team provider watches testMembers instead of returning a fixed list, so a test can
    // change the members while a page is open and see the page follow.
    std::vector<Override> moreOverrides() override
    {
        return { currentUserIdProvider.overrideWithValue(std::optional<QString>(QStringLiteral("owner-1"))),
            teamMembersProvider.overrideWith(
                [](Ref ref, StreamSink<std::vector<TeamMember>> sink) { sink.add(ref.watch(testMembers)); }) };
    }
    void SetUp() override
    {
        ProviderTest::SetUp();
        test::useAppLook();
        // The tours' keys go to a store of this test's own, never the device's settings.
        PreferencesStore::setInstance(std::shared_ptr<PreferencesStore>(&prefs, [](PreferencesStore*) {}));
        // No first-use tours in the way of the clicks.
        PageTour::disableAutoStart();
        // The business is set before the repository is read, since the repository is the one for
        // the business in use.
        setBusiness(kShop);
        repo = c().read(cashRepositoryProvider);
        ASSERT_TRUE(repo);
        host = std::make_unique<OverlayHost>();
        form = new QWidget;
        auto* column = new QVBoxLayout(form);
        // The stretch takes the spare height below, so chips inserted at index 0 stay at the top
        // of the form with their natural height.
        column->addStretch(1);
        host->setPage(form);
        host->resize(420, 800);
        host->show();
    }
    void TearDown() override
    {
        // Pages and sheets go while the container, the language and the preferences store they may
        // use are still in place.
        host.reset();
        LocalizationService::languageNotifier().setValue(AppLanguage::english);
        // The store handed out points at the prefs member without owning it, so it must be
        // withdrawn before the fixture and its member are destroyed.
        PreferencesStore::setInstance(nullptr);
        ProviderTest::TearDown();
    }

    // Chips as a form embeds them: the form keeps the choice and sets it back in.
    PaymentAccountChips* embed(PaymentAccountChips::Options options = {})
    {
        // The callback reaches the widget through the chips member, which is assigned only after
        // the constructor returns. It relies on a choice arriving later, while settling or on a
        // tap.
        chips = new PaymentAccountChips(c(), std::nullopt, [this](const CashAccount& a) {
            chosen << a;
            chips->setSelection(a.id());
        }, std::move(options), form);
        // Index 0 puts the chips above the stretch. The cast relies on the column layout that
        // SetUp gave the form.
        static_cast<QVBoxLayout*>(form->layout())->insertWidget(0, chips);
        settle();
        settle();
        return chips;
    }
    // For a single tap on an active chip the answer is there after one settle. A locked chip may
    // hold its answer back until the double-click interval is over.
    void tap(const QString& key)
    {
        PaymentChipButton* b = chips->chipButton(key);
        ASSERT_TRUE(b) << key.toStdString();
        QTest::mouseClick(b, Qt::LeftButton);
        settle();
    }
    // Press, release, press with the double click, release: what the window system sends.
    static void doubleTap(QWidget* w)
    {
        const QPointF at = QRectF(w->rect()).center();
        const QPointF global = w->mapToGlobal(at);
        // The held argument is the button state after the event: the left button while it is down,
        // none once it is released. The events are sent directly, so they arrive at once and in
        // this order.
        const auto send = [&](QEvent::Type type, Qt::MouseButtons held) {
            QMouseEvent e(type, at, global, Qt::LeftButton, held, Qt::NoModifier);
            QApplication::sendEvent(w, &e);
        };
        send(QEvent::MouseButtonPress, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, Qt::NoButton);
        send(QEvent::MouseButtonPress, Qt::LeftButton);
        send(QEvent::MouseButtonDblClick, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, Qt::NoButton);
    }
    // Waits 60 ms beyond the platform's own interval, so that a single-tap timer of that length
    // has surely run out. Reading the interval from the style hints keeps this right on systems
    // with other settings.
    static void waitDoubleClickInterval()
    {
        QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 60);
    }
    ActivateAccountSheet* topSheet() const { return top<ActivateAccountSheet>(); }
    // Gives null both when nothing is open and when the top overlay holds another type, so a
    // non-null result also proves which sheet is on top.
    template <class W> W* top() const
    {
        OverlayEntry* entry = host->topOverlay();
        return entry ? qobject_cast<W*>(entry->content()) : nullptr;
    }
    QWidget* topContent() const
    {
        OverlayEntry* entry = host->topOverlay();
        return entry ? entry->content() : nullptr;
    }
    // A missing child is recorded as a failure together with its name, and null is returned. The
    // check does not stop the test, so the name in the output is the first thing to look at after
    // a crash.
    template <class W> W* in(QWidget* parent, const char* name) const
    {
        W* w = parent ? parent->findChild<W*>(QString::fromLatin1(name)) : nullptr;
        EXPECT_TRUE(w) << name;
        return w;
    }
    // Clicks with real mouse events and then settles six times, as one press may save, close a
    // sheet and refresh the page below, each in a later round.
    void press(QWidget* parent, const char* name)
    {
        auto* b = in<QAbstractButton>(parent, name);
        if (b)
            QTest::mouseClick(b, Qt::LeftButton);
        for (int i = 0; i < 6; ++i)
            settle();
    }
    // Replaces the host's page by the screen and clears form, as the form is no longer the page.
    // Tests that call this must open later sheets from the screen or from another live widget.
    CashFlowScreen* openCashFlow()
    {
        auto* screen = new CashFlowScreen(c());
        host->setPage(screen);
        form = nullptr;
        // Ends once the strip has its slots, so openSlot can be called right after; capped at 50
        // rounds.
        for (int i = 0; i < 50 && screen->stripModel()->isLoading(); ++i)
            settle();
        settle();
        return screen;
    }
    // An empty string means that the top overlay is not a notice, or that there is none.
    QString noticeText() const
    {
        QWidget* t = topContent();
        auto* l = t ? t->findChild<QLabel*>(QStringLiteral("noticeTextLabel")) : nullptr;
        return l ? l->text() : QString();
    }
    // Joins all non-empty labels of the current toast with spaces, so an exact comparison also
    // proves that no further text is shown. Empty when no toast is up.
    QString toast() const
    {
        QWidget* card = AppNotification::current();
        if (!card)
            return {};
        QStringList texts;
        for (QLabel* l : card->findChildren<QLabel*>())
            if (!l->text().isEmpty())
                texts << l->text();
        return texts.join(QLatin1Char(' '));
    }
    void picture(const QString& name)
    {
        // Without the wait the grab would catch the sheet halfway through its movement.
        QTest::qWait(450); // sheets slide in
        settle();
        QDir().mkpath(QStringLiteral(KIVORA_TEST_SCREENSHOTS_DIR));
        host->grab().save(QStringLiteral(KIVORA_TEST_SCREENSHOTS_DIR "/") + name + QStringLiteral(".png"));
    }

    // SetUp installs this through a shared pointer whose deleter does nothing; the fixture alone
    // owns it.
    MemoryPreferencesStore prefs;
    std::shared_ptr<const SyncCashRepository> repo;
    std::unique_ptr<OverlayHost> host;
    QWidget* form = nullptr;
    PaymentAccountChips* chips = nullptr;
    // Each account the chips handed out, in order. The size tells an automatic choice made once
    // from one made again.
    QList<CashAccount> chosen;
};

TEST_F(CashSheetsTest, ChipsFollowTheAccountsAndChooseASoleAccountOnce)
{
    PaymentAccountChips::Options options;
    options.allowCredit = true;
    embed(options);
    // Four payment methods and the credit chip, which is there because allowCredit is set.
    ASSERT_EQ(chips->chips().size(), 5u);
    EXPECT_TRUE(chosen.isEmpty()) << "no accounts: nothing to choose";
    for (const char* id : { "pm_cash", "pm_mpesa", "pm_bank", "pm_card" })
        EXPECT_FALSE(chips->chipButton(QString::fromLatin1(id))->chip().active) << id;

    // From here on there is exactly one account, which is the condition for the automatic choice.
    // The balance of 1200 checks that the stored account is handed over and not a bare
    // placeholder.
    await(repo->activateMethodAccount(spec("pm_cash").toAccount(1200)));
    settle();
    settle();
    ASSERT_EQ(chosen.size(), 1);
    EXPECT_EQ(chosen[0].id(), QStringLiteral("pm_cash"));
    EXPECT_EQ(chosen[0].balance(), 1200);
    EXPECT_TRUE(chips->chipButton(QStringLiteral("pm_cash"))->chip().selected);

    // The form clears its choice with the same sole account: no second automatic choice.
    chips->setSelection(std::nullopt);
    // Two rounds give a second automatic choice the time to show up, so the unchanged count means
    // something.
    settle();
    settle();
    EXPECT_EQ(chosen.size(), 1);

    // Credit chosen: no account chip shows as selected.
    chips->setSelection(std::nullopt, true);
    EXPECT_FALSE(chips->chipButton(QStringLiteral("pm_cash"))->chip().selected);
    EXPECT_TRUE(chips->chipButton(QStringLiteral("credit"))->chip().selected);

    form->resize(420, 200);
    picture(QStringLiteral("chips_en_420"));
}

TEST_F(CashSheetsTest, LockedChipExplainsOrOpensActivationOnADoubleTap)
{
    await(repo->activateMethodAccount(spec("pm_cash").toAccount(0)));
    await(repo->saveAccount(account({}, QStringLiteral("Droo"), 0)));
    QList<QString> activate;
    PaymentAccountChips::Options options;
    // Setting this callback is what gives the double tap a meaning of its own, and so makes the
    // single tap wait.
    options.onActivateMethod = [&activate](const PaymentMethodSpec& s) { activate << s.methodAccountId; };
    embed(options);
    EXPECT_TRUE(chosen.isEmpty()) << "two accounts: no automatic choice";

    // A double tap opens the activation and never also runs the single tap.
    doubleTap(chips->chipButton(QStringLiteral("pm_mpesa")));
    // Waiting beyond the interval gives a single tap left pending by the first press the time to
    // fire. If it were not cancelled, the banner would be filled by now.
    waitDoubleClickInterval();
    settle();
    EXPECT_EQ(activate, QList<QString> { QStringLiteral("pm_mpesa") });
    EXPECT_TRUE(chips->bannerMessage().isEmpty());

    // A single tap waits out the double-click interval, then explains in the chips' banner.
    tap(QStringLiteral("pm_mpesa"));
    // Still empty right after the tap: at this point a second click could yet turn it into a
    // double tap.
    EXPECT_TRUE(chips->bannerMessage().isEmpty());
    waitDoubleClickInterval();
    EXPECT_EQ(chips->bannerMessage(),
        QString::fromUtf8("Activate M-Pesa in Cash Flow first — enter the money currently in it."));
    picture(QStringLiteral("chips_banner_en_420"));

    // An active chip answers at once and clears the banner.
    tap(QStringLiteral("pm_cash"));
    EXPECT_TRUE(chips->bannerMessage().isEmpty());
    // The two taps on the locked M-Pesa chip added nothing to the list; the only choice is the one
    // just made.
    ASSERT_EQ(chosen.size(), 1);
    EXPECT_EQ(chosen[0].id(), QStringLiteral("pm_cash"));
}

TEST_F(CashSheetsTest, ChipsHandTheMessageOrAnUnsavedMethodAccountToTheForm)
{
    QStringList messages;
    PaymentAccountChips::Options options;
    // With this callback the message goes to the form, and the chips' own banner stays empty.
    options.onActivationRequired = [&messages](const QString& m) { messages << m; };
    embed(options);
    // Without an activate action a double tap is only taps.
    doubleTap(chips->chipButton(QStringLiteral("pm_bank")));
    settle();
    // Both clicks of the double tap count on their own here, and neither waits for the interval:
    // two messages after a single settle.
    ASSERT_EQ(messages.size(), 2);
    EXPECT_EQ(messages.first(), QString::fromUtf8("Activate Bank in Cash Flow first — enter the money currently in it."));
    EXPECT_TRUE(chips->bannerMessage().isEmpty()) << "the form shows it";

    // The first chips are removed before the second embed, which would otherwise leave two rows in
    // the form with the member pointing only at the newer one.
    form->layout()->removeWidget(chips);
    delete chips;
    PaymentAccountChips::Options unlocked;
    // Unlocked chips let an unactivated method be chosen. The form then receives an account that
    // is built on the spot and not stored.
    unlocked.lockUnactivated = false;
    LocalizationService::languageNotifier().setValue(AppLanguage::swahili);
    embed(unlocked);
    EXPECT_EQ(chips->chipButton(QStringLiteral("pm_bank"))->chip().label, QStringLiteral("Benki"));
    tap(QStringLiteral("pm_bank"));
    ASSERT_EQ(chosen.size(), 1);
    EXPECT_EQ(chosen[0].id(), QStringLiteral("pm_bank"));
    EXPECT_EQ(chosen[0].name(), QStringLiteral("Benki"));
    // The type stays Bank although the name reads Benki, so code that compares types need not know
    // the language.
    EXPECT_EQ(chosen[0].type(), QStringLiteral("Bank"));
    EXPECT_EQ(chosen[0].balance(), 0);
    EXPECT_FALSE(accountRow(QStringLiteral("pm_bank"))) << "the chip stores nothing";
}

TEST_F(CashSheetsTest, ActivationStoresTheCountedMoneyAndClosesWithTrue)
{
    std::optional<bool> result;
    // Everything the coroutine needs comes in as parameters, which live in its frame; captures
    // would live in the lambda object and could be gone after the first suspension. The container
    // and out are references, so both must outlive the open sheet.
    auto opened = [](QWidget* ctx, ProviderContainer& container, std::optional<bool>& out) -> QCoro::Task<void> {
        out = co_await ActivateAccountSheet::open(ctx, container, spec("pm_mpesa"));
    };
    opened(form, c(), result);
    settle();
    ActivateAccountSheet* sheet = topSheet();
    ASSERT_TRUE(sheet);
    auto* amount = sheet->findChild<QLineEdit*>(QStringLiteral("activateAmountLineEdit"));
    auto* number = sheet->findChild<QLineEdit*>(QStringLiteral("activateNumberLineEdit"));
    auto* error = sheet->findChild<QLabel*>(QStringLiteral("activateAmountErrorLabel"));
    auto* activate = sheet->findChild<QPushButton*>(QStringLiteral("activateAccountButton"));
    auto* cancel = sheet->findChild<QPushButton*>(QStringLiteral("activateCancelButton"));
    ASSERT_TRUE(amount && number && error && activate && cancel);
    picture(QStringLiteral("activate_mpesa_en_420"));

    for (const char* bad : { "nan", "inf", "-200", "1,500" }) {
        amount->setText(QString::fromLatin1(bad));
        QTest::mouseClick(activate, Qt::LeftButton);
        settle();
        EXPECT_EQ(error->text(), QStringLiteral("Enter valid amount")) << bad;
        EXPECT_FALSE(accountRow(QStringLiteral("pm_mpesa"))) << bad;
    }
    // Taken after the refused attempts, so the later count of queued + 1 shows that the one good
    // save queued exactly one entry.
    const size_t queued = entries().size();
    amount->setText(QStringLiteral("25000"));
    number->setText(QStringLiteral(" 0712 345 678 "));
    QTest::mouseClick(activate, Qt::LeftButton);
    // Checked before any settling, while the save is still under way. Both buttons are off, so
    // neither a second save nor a cancel can cut in.
    EXPECT_FALSE(activate->isEnabled()) << "saving";
    EXPECT_FALSE(cancel->isEnabled()) << "saving";
    for (int i = 0; i < 20 && !result; ++i)
        settle();
    // Compares the optional itself, so a sheet that never closed fails here as well, since an
    // empty optional does not equal true.
    EXPECT_EQ(result, true);
    const auto row = accountRow(QStringLiteral("pm_mpesa"));
    ASSERT_TRUE(row);
    EXPECT_EQ(row->name, QStringLiteral("M-Pesa"));
    EXPECT_EQ(row->type, QStringLiteral("Mobile Money"));
    EXPECT_EQ(row->balance, 25000);
    // The outer spaces are trimmed and those between the digit groups are kept.
    EXPECT_EQ(row->accountNumber, QStringLiteral("0712 345 678"));
    EXPECT_EQ(row->syncStatus, QStringLiteral("pending_create"));
    ASSERT_EQ(entries().size(), queued + 1);
    EXPECT_EQ(entries().back().entityType, QStringLiteral("cash_account"));
    EXPECT_EQ(toast(), QStringLiteral("M-Pesa activated"));
}

TEST_F(CashSheetsTest, ActivationFieldsAndRefusalsByMethod)
{
    LocalizationService::languageNotifier().setValue(AppLanguage::swahili);
    // Opens a sheet without keeping its result and returns it as soon as it is on top. The inner
    // lambda captures nothing, because its coroutine runs on after this helper has returned.
    auto openSheet = [this](const char* id) {
        ProviderContainer* container = &c();
        [](QWidget* ctx, ProviderContainer& cc, PaymentMethodSpec s) -> QCoro::Task<void> {
            co_await ActivateAccountSheet::open(ctx, cc, s);
        }(form, *container, spec(id));
        settle();
        return topSheet();
    };
    ActivateAccountSheet* cashSheet = openSheet("pm_cash");
    ASSERT_TRUE(cashSheet);
    EXPECT_FALSE(cashSheet->findChild<QLineEdit*>(QStringLiteral("activateNumberLineEdit"))) << "cash has no number";
    picture(QStringLiteral("activate_cash_sw_420"));
    auto* amount = cashSheet->findChild<QLineEdit*>(QStringLiteral("activateAmountLineEdit"));
    auto* activate = cashSheet->findChild<QPushButton*>(QStringLiteral("activateAccountButton"));
    // The amount is still empty, which has its own message asking for the money actually there,
    // apart from the one for a text that is no valid amount.
    QTest::mouseClick(activate, Qt::LeftButton);
    settle();
    EXPECT_EQ(cashSheet->findChild<QLabel*>(QStringLiteral("activateAmountErrorLabel"))->text(),
        QStringLiteral("Weka kiasi halisi kilichopo"));

    // Refused after two days offline: the toast, nothing stored, the sheet stays with its entry.
    await(c().read(offlinePolicyProvider)->markOffline());
    // One microsecond past 48 hours, just beyond the offline limit the save has to respect.
    time.advance(48 * kHourMicros + 1);
    amount->setText(QStringLiteral("500"));
    QTest::mouseClick(activate, Qt::LeftButton);
    // A fixed number of rounds, as a refused save gives no result that the loop could wait for.
    for (int i = 0; i < 10; ++i)
        settle();
    // The same pointer as before shows that the sheet was kept, and not closed and opened again.
    EXPECT_EQ(topSheet(), cashSheet);
    EXPECT_TRUE(toast().startsWith(QStringLiteral("Kosa: "))) << toast().toStdString();
    EXPECT_FALSE(accountRow(QStringLiteral("pm_cash")));
    EXPECT_EQ(amount->text(), QStringLiteral("500"));
    // The button is back on after the failure, so the user can try again with the entry still in
    // place.
    EXPECT_TRUE(activate->isEnabled());
}

TEST_F(CashSheetsTest, ActivatingADeletedMethodRevivesItWithTheNewBalance)
{
    // Activated with 0 and then deleted, so the row for this id exists already and is only marked
    // as deleted. The activation below has to bring that row back and not fail on its id.
    await(repo->activateMethodAccount(spec("pm_card").toAccount(0)));
    await(repo->deleteAccount(QStringLiteral("pm_card")));
    std::optional<bool> result;
    [](QWidget* ctx, ProviderContainer& cc, std::optional<bool>& out) -> QCoro::Task<void> {
        out = co_await ActivateAccountSheet::open(ctx, cc, spec("pm_card"));
    }(form, c(), result);
    settle();
    ActivateAccountSheet* sheet = topSheet();
    ASSERT_TRUE(sheet);
    // A card has a number field, unlike cash.
    EXPECT_TRUE(sheet->findChild<QLineEdit*>(QStringLiteral("activateNumberLineEdit")));
    sheet->findChild<QLineEdit*>(QStringLiteral("activateAmountLineEdit"))->setText(QStringLiteral("700"));
    QTest::mouseClick(sheet->findChild<QPushButton*>(QStringLiteral("activateAccountButton")), Qt::LeftButton);
    for (int i = 0; i < 20 && !result; ++i)
        settle();
    EXPECT_EQ(result, true);
    const auto row = accountRow(QStringLiteral("pm_card"));
    ASSERT_TRUE(row);
    EXPECT_FALSE(row->isDeleted);
    // The newly entered 700 replaces the old balance of 0.
    EXPECT_EQ(row->balance, 700);
}

TEST_F(CashSheetsTest, DeleteRefusesMoneyAsksOtherwiseAndChecksTheStoredBalance)
{
    const QString full = await(repo->saveAccount(account({}, QStringLiteral("Droo"), 12500)));
    const QString empty = await(repo->saveAccount(account({}, QStringLiteral("Till"), 0)));
    // Hides the fixture's own run inside this test. The account is passed by value, so the
    // coroutine keeps the state from the moment of opening even when the stored row changes later,
    // which the third case below depends on.
    const auto run = [this](CashAccount a, std::optional<bool>& out) {
        [](QWidget* ctx, ProviderContainer& cc, CashAccount acc, std::optional<bool>& o) -> QCoro::Task<void> {
            o = co_await confirmAndDeleteCashAccount(ctx, cc, acc);
        }(form, c(), std::move(a), out);
        settle();
    };
    // Holding money: the notice, false, nothing written.
    std::optional<bool> result;
    // Neither a refusal nor a cancel may queue anything, so this count is compared again after
    // both.
    const size_t queued = entries().size();
    run(*await(repo->getAccountById(full)), result);
    EXPECT_EQ(noticeText(), QStringLiteral("This account still holds TZS 12,500. Withdraw or transfer it to another account before deleting."));
    picture(QStringLiteral("delete_notice_en_420"));
    press(topContent(), "dialogOkButton");
    EXPECT_EQ(result, false);
    // The same id with a hand-made balance: stored is 12,500, passed is -500, and the notice names
    // -500. The first check thus reads the account it was given, and money owed blocks the
    // deletion just like money held.
    run(account(full, QStringLiteral("Droo"), -500), result);
    EXPECT_TRUE(noticeText().contains(QStringLiteral("TZS -500")));
    press(topContent(), "dialogOkButton");

    // At 0: asked; Cancel writes nothing.
    run(*await(repo->getAccountById(empty)), result);
    picture(QStringLiteral("delete_confirm_en_420"));
    press(topContent(), "dialogCancelButton");
    EXPECT_EQ(result, false);
    EXPECT_EQ(entries().size(), queued);

    // A pull brings money in while the question is open: refused on the stored balance.
    run(*await(repo->getAccountById(empty)), result);
    await(repo->addTransaction(transaction(CashTransactionType::deposit, 300, {}, empty)));
    // Counted after the deposit, so that the deposit's own entries are not taken for something the
    // refused delete wrote.
    const size_t afterDeposit = entries().size();
    press(topContent(), "dialogConfirmButton");
    // The account passed in still says 0 and got as far as the question. The notice names 300, so
    // the balance was read again from the store after the confirmation.
    EXPECT_EQ(noticeText(), QStringLiteral("This account still holds TZS 300. Withdraw or transfer it to another account before deleting."));
    press(topContent(), "dialogOkButton");
    EXPECT_EQ(result, false);
    EXPECT_EQ(entries().size(), afterDeposit);
    EXPECT_EQ(accountRow(empty)->isDeleted, 0);

    // Emptied again: deleted, with its toast.
    await(repo->addTransaction(transaction(CashTransactionType::withdrawal, 300, empty, {})));
    // The account is fetched again, and now both the copy passed in and the stored row are at 0,
    // so the first and the second check both let it through.
    run(*await(repo->getAccountById(empty)), result);
    press(topContent(), "dialogConfirmButton");
    EXPECT_EQ(result, true);
    EXPECT_EQ(accountRow(empty)->isDeleted, 1);
    // The deletion is queued as the last entry, and the row stays behind with its deleted flag
    // set.
    EXPECT_EQ(entries().back().operation, QStringLiteral("delete"));
    EXPECT_EQ(toast(), QStringLiteral("Account deleted"));
}

TEST_F(CashSheetsTest, CashFlowActivatesAddsAnAccountAndRecordsTransactions)
{
    CashFlowScreen* screen = openCashFlow();
    // The M-Pesa card opens its activation; the slot turns into an account in place.
    screen->openSlot(1);
    settle();
    ActivateAccountSheet* sheet = topSheet();
    ASSERT_TRUE(sheet);
    in<QLineEdit>(sheet, "activateAmountLineEdit")->setText(QStringLiteral("25000"));
    press(sheet, "activateAccountButton");
    for (int i = 0; i < 10; ++i)
        settle();
    // The strip has a slot for each of the four methods even when they are locked, in the order
    // Cash, M-Pesa, Bank, Card. Custom accounts follow from index 4.
    ASSERT_EQ(screen->stripModel()->accountSlots().size(), 4u);
    EXPECT_FALSE(screen->stripModel()->accountSlots()[0].activated());
    ASSERT_TRUE(screen->stripModel()->accountSlots()[1].activated());
    EXPECT_EQ(screen->stripModel()->accountSlots()[1].account->balance(), 25000);

    // A custom account from the header.
    QTest::mouseClick(screen->findChild<QToolButton*>(QStringLiteral("addAccountButton")), Qt::LeftButton);
    settle();
    QWidget* dialog = topContent();
    ASSERT_TRUE(qobject_cast<AddAccountDialog*>(dialog));
    // Saved with both fields empty: only the name is required, and an empty opening balance raises
    // no error.
    press(dialog, "addAccountSaveButton");
    EXPECT_EQ(in<QLabel>(dialog, "accountNameErrorLabel")->text(), QStringLiteral("Enter account name"));
    EXPECT_TRUE(in<QLabel>(dialog, "openingBalanceErrorLabel")->isHidden());
    // Mobile Money is a type with a number, so choosing it brings up the number field.
    press(dialog, "MobileMoneyTypeButton");
    EXPECT_FALSE(in<QLineEdit>(dialog, "accountNumberLineEdit")->isHidden());
    in<QLineEdit>(dialog, "accountNameLineEdit")->setText(QStringLiteral("Voda Float"));
    in<QLineEdit>(dialog, "openingBalanceLineEdit")->setText(QStringLiteral("1,500"));
    press(dialog, "addAccountSaveButton");
    EXPECT_EQ(in<QLabel>(dialog, "openingBalanceErrorLabel")->text(), QStringLiteral("Enter valid amount"));
    // A custom account may open below zero, while the activation sheet refuses the same -200.
    in<QLineEdit>(dialog, "openingBalanceLineEdit")->setText(QStringLiteral("-200"));
    picture(QStringLiteral("add_account_en_420"));
    press(dialog, "addAccountSaveButton");
    for (int i = 0; i < 6; ++i)
        settle();
    ASSERT_EQ(screen->stripModel()->accountSlots().size(), 5u);
    // Copied out of the slot, because the transactions further down refresh the model and a
    // reference into it might not last.
    const CashAccount voda = *screen->stripModel()->accountSlots()[4].account;
    EXPECT_EQ(voda.type(), QStringLiteral("Mobile Money"));
    EXPECT_EQ(voda.balance(), -200);

    // A deposit from the floating button: today, one empty "Account" picker.
    QTest::mouseClick(screen->findChild<QPushButton*>(QStringLiteral("addTransactionButton")), Qt::LeftButton);
    settle();
    auto* add = top<AddTransactionDialog>();
    ASSERT_TRUE(add);
    EXPECT_EQ(in<QLineEdit>(add, "transactionDateLineEdit")->text(), QStringLiteral("2026-03-15"));
    // The parent is checked, as the picker is hidden together with its caption. A deposit needs no
    // source account.
    EXPECT_TRUE(in<QComboBox>(add, "fromAccountComboBox")->parentWidget()->isHidden());
    // With no account given to the opener nothing is preselected, so the user has to choose
    // knowingly; saving without a choice gives the error checked below.
    EXPECT_EQ(in<QComboBox>(add, "toAccountComboBox")->currentIndex(), -1);
    press(add, "transactionSaveButton");
    EXPECT_EQ(in<QLabel>(add, "toAccountErrorLabel")->text(), QStringLiteral("Select account"));
    EXPECT_EQ(in<QLabel>(add, "transactionAmountErrorLabel")->text(), QStringLiteral("Enter amount"));
    in<QLineEdit>(add, "transactionAmountLineEdit")->setText(QStringLiteral(" 4000 "));
    in<QLineEdit>(add, "transactionDescriptionLineEdit")->setText(QStringLiteral("Sales"));
    QComboBox* to = in<QComboBox>(add, "toAccountComboBox");
    to->setCurrentIndex(to->findData(QStringLiteral("pm_mpesa")));
    // QComboBox emits activated only when a user picks an entry and not from setCurrentIndex, so
    // the signal is sent by hand to let the dialog take up the choice.
    emit to->activated(to->currentIndex());
    picture(QStringLiteral("add_transaction_en_420"));
    press(add, "transactionSaveButton");
    for (int i = 0; i < 6; ++i)
        settle();
    // 25,000 + 4,000 = 29,000; the spaces around the typed 4000 do no harm.
    EXPECT_EQ(balance(QStringLiteral("pm_mpesa")), 29000);
    EXPECT_EQ(toast(), QStringLiteral("Transaction saved"));
    EXPECT_EQ(entries().back().entityType, QStringLiteral("cash_transaction"));
    const auto rows = screen->bodyModel()->transactions();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].amount, QStringLiteral("+TZS 4K"));

    // An overdraft withdrawal is saved and leaves a negative balance.
    const CashAccount mpesa = *screen->stripModel()->accountSlots()[1].account;
    std::optional<bool> saved;
    // Opened for a given account this time, which the dialog then uses as its own side of the
    // transaction.
    [](QWidget* ctx, ProviderContainer& cc, CashAccount a, std::optional<bool>& o) -> QCoro::Task<void> {
        o = co_await AddTransactionDialog::open(ctx, cc, a);
    }(screen, c(), mpesa, saved);
    settle();
    add = top<AddTransactionDialog>();
    ASSERT_TRUE(add);
    press(add, "withdrawalTabButton");
    // On the withdrawal tab the given account is the source and is already selected.
    EXPECT_EQ(in<QComboBox>(add, "fromAccountComboBox")->currentData().toString(), QStringLiteral("pm_mpesa"));
    in<QLineEdit>(add, "transactionAmountLineEdit")->setText(QStringLiteral("30000"));
    in<QLineEdit>(add, "transactionDescriptionLineEdit")->setText(QStringLiteral("Stock"));
    press(add, "transactionSaveButton");
    for (int i = 0; i < 6 && !saved; ++i)
        settle();
    EXPECT_EQ(saved, true);
    // 29,000 - 30,000 = -1,000: the balance is not checked against the amount.
    EXPECT_EQ(balance(QStringLiteral("pm_mpesa")), -1000);

    // Transfer from the account's own opener: only "To Account", without the account itself.
    saved.reset();
    [](QWidget* ctx, ProviderContainer& cc, CashAccount a, std::optional<bool>& o) -> QCoro::Task<void> {
        o = co_await AddTransactionDialog::open(ctx, cc, a);
    }(screen, c(), mpesa, saved);
    settle();
    add = top<AddTransactionDialog>();
    press(add, "transferTabButton");
    EXPECT_TRUE(in<QComboBox>(add, "fromAccountComboBox")->parentWidget()->isHidden());
    to = in<QComboBox>(add, "toAccountComboBox");
    // The account itself is missing from the targets, so a transfer to itself cannot be picked.
    EXPECT_EQ(to->findData(QStringLiteral("pm_mpesa")), -1);
    // A transfer moves money between the user's own accounts, and no category is offered for it.
    EXPECT_FALSE(add->findChild<QWidget*>(QStringLiteral("operatingCategoryButton"))->isVisible());
    to->setCurrentIndex(to->findData(voda.id()));
    emit to->activated(to->currentIndex());
    in<QLineEdit>(add, "transactionAmountLineEdit")->setText(QStringLiteral("500"));
    in<QLineEdit>(add, "transactionDescriptionLineEdit")->setText(QStringLiteral("Float"));

    // Two days offline: the toast, nothing written, the entries kept.
    await(c().read(offlinePolicyProvider)->markOffline());
    time.advance(48 * kHourMicros + 1);
    // Counted after going offline and before the press, so any entry written by the refused save
    // would show.
    const size_t queued = entries().size();
    press(add, "transactionSaveButton");
    for (int i = 0; i < 6; ++i)
        settle();
    EXPECT_TRUE(toast().startsWith(QStringLiteral("Error: "))) << toast().toStdString();
    EXPECT_EQ(entries().size(), queued);
    EXPECT_EQ(top<AddTransactionDialog>(), add);
    EXPECT_EQ(in<QLineEdit>(add, "transactionAmountLineEdit")->text(), QStringLiteral("500"));
    // The optional was reset before opening and is still empty: the opener is waiting, so the
    // dialog has not closed.
    EXPECT_FALSE(saved);
}

} // namespace

namespace {

TEST_F(CashSheetsTest, InsideTheShellThePillClearsTheList)
{
    // The shell's top bar runs over the page: the header starts below it.
    auto* scope = new QWidget;
    auto* column = new QVBoxLayout(scope);
    column->setContentsMargins(0, 0, 0, 0);
    // The inset is set on the parent before the screen is built, so the screen lays itself out
    // below the bar from the beginning. With no margins on the column, the inset alone moves the
    // header.
    TopBarInset::install(scope, 66);
    host->setPage(scope);
    form = nullptr;
    auto* screen = new CashFlowScreen(c());
    column->addWidget(screen);
    for (int i = 0; i < 10; ++i)
        settle();
    auto* pill = screen->findChild<QWidget*>(QStringLiteral("cashFlowStatsPill"));
    auto* list = screen->findChild<QWidget*>(QStringLiteral("cashTransactionListView"));
    ASSERT_TRUE(pill && list);
    // Both boxes are mapped into the screen's coordinates. The widgets have different parents, so
    // their own positions could not be compared.
    const QRect pillBox(pill->mapTo(screen, QPoint()), pill->size());
    const QRect listBox(list->mapTo(screen, QPoint()), list->size());
    auto* header = screen->findChild<QWidget*>(QStringLiteral("darkHeaderShell"));
    // QRect::bottom is the last row inside the box: a pill at 100 with height 60 ends at 159. The
    // list may therefore start at 159 or lower.
    EXPECT_LE(pillBox.bottom(), listBox.top());
    // A pill filled after the page was laid out still gets its whole height.
    EXPECT_GE(header->height(), header->sizeHint().height());
    picture(QStringLiteral("cashflow_in_shell_en_420"));
}

} // namespace

namespace {

TEST_F(CashSheetsTest, AccountPageRecordsAndReconcilesTodayAndAnEarlierDay)
{
    const QString drawer = await(repo->saveAccount(account({}, QStringLiteral("Droo"), 0)));
    // Every entry gets its date explicitly, as the reconciliation figures below depend on which
    // day each amount falls on.
    const auto add = [this](const QString& type, double amount, const QString& from, const QString& to, const char* date,
                         const char* description, const char* reference = "") {
        CashTransaction t = transaction(type, amount, from, to);
        await(repo->addTransaction(t.copyWith({ .description = QString::fromLatin1(description),
            .date = QString::fromLatin1(date), .reference = QString::fromLatin1(reference) })));
    };
    add(CashTransactionType::withdrawal, 3000, drawer, {}, "2026-03-14", "Lunch", "R-1");
    add(CashTransactionType::deposit, 5000, {}, drawer, "2026-03-15", "Sales");
    settle();

    [](QWidget* ctx, ProviderContainer& cc, CashAccount a) -> QCoro::Task<void> {
        co_await AccountDetailScreen::open(ctx, cc, a);
    }(form, c(), *await(repo->getAccountById(drawer)));
    settle();
    auto* page = top<AccountDetailScreen>();
    ASSERT_TRUE(page);
    QAbstractItemModelTester tester(page->model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    // 0 - 3,000 + 5,000 = 2,000. This page writes amounts in full, where the cash flow screen
    // shortens them to K and M.
    EXPECT_EQ(page->balanceText(), QStringLiteral("TZS 2,000"));
    ASSERT_EQ(page->model()->rows().size(), 2u);
    // The later day comes first, although the withdrawal of the 14th was saved before it.
    EXPECT_EQ(page->model()->rows()[0].amount, QStringLiteral("+TZS 5,000"));
    EXPECT_EQ(page->model()->rows()[1].amount, QStringLiteral("-TZS 3,000"));
    EXPECT_EQ(page->model()->rows()[1].reference, QStringLiteral("R-1"));
    EXPECT_FALSE(page->model()->rows()[1].creator) << "no team: no creator label";
    EXPECT_FALSE(in<QLabel>(page, "lastReconciledLabel")->isVisible());
    picture(QStringLiteral("account_detail_en_420"));

    // A deposit from the page: the header follows without leaving it.
    press(page, "addAccountTransactionButton");
    auto* dialog = top<AddTransactionDialog>();
    ASSERT_TRUE(dialog);
    // The page passes its own account on, so the deposit's target is already filled in.
    EXPECT_EQ(in<QComboBox>(dialog, "toAccountComboBox")->currentData().toString(), drawer);
    in<QLineEdit>(dialog, "transactionAmountLineEdit")->setText(QStringLiteral("1000"));
    in<QLineEdit>(dialog, "transactionDescriptionLineEdit")->setText(QStringLiteral("Float"));
    press(dialog, "transactionSaveButton");
    for (int i = 0; i < 6; ++i)
        settle();
    EXPECT_EQ(top<AccountDetailScreen>(), page);
    // 2,000 + 1,000. The page shows the new balance although it was opened with a copy of the
    // account from before the deposit.
    EXPECT_EQ(page->balanceText(), QStringLiteral("TZS 3,000"));

    // Today: the prefilled opening leaves the closing at the stored balance.
    press(page, "reconcileButton");
    auto* recon = top<ReconciliationScreen>();
    ASSERT_TRUE(recon);
    QLineEdit* opening = in<QLineEdit>(recon, "openingBalanceLineEdit");
    // The opening is worked back from the stored balance: 3,000 less today's 5,000 + 1,000 gives
    // -3,000. Adding today's entries again leads to a closing of 3,000.
    EXPECT_EQ(opening->text(), QStringLiteral("-3000"));
    EXPECT_EQ(recon->closing(), 3000);
    // Only the two deposits of the 15th are listed; the withdrawal of the 14th lies within the
    // opening.
    EXPECT_EQ(recon->model()->rowCount(), 2);
    picture(QStringLiteral("reconciliation_today_en_420"));
    // A text that is no number leaves the last number in force.
    opening->clear();
    // Typed key by key, because setText does not emit textEdited as real typing does.
    QTest::keyClicks(opening, QStringLiteral("250"));
    EXPECT_EQ(recon->closing(), 250 + 6000);
    QTest::keyClicks(opening, QStringLiteral("x"));
    // The field now reads "250x", and the closing stays at 6,250.
    EXPECT_EQ(recon->closing(), 250 + 6000);
    opening->clear();
    QTest::keyClicks(opening, QStringLiteral("nan"));
    // Neither the emptied field nor any step on the way to "nan" replaced the 250. A value that is
    // not a number would otherwise spread into the closing.
    EXPECT_EQ(recon->opening(), 250);
    in<QPlainTextEdit>(recon, "reconNotesTextEdit")->setPlainText(QStringLiteral("  counted  "));
    press(recon, "markReconciledButton");
    for (int i = 0; i < 6; ++i)
        settle();
    EXPECT_EQ(top<AccountDetailScreen>(), page) << "the reconciliation closed";
    EXPECT_EQ(toast(), QStringLiteral("Reconciliation saved"));
    EXPECT_EQ(in<QLabel>(page, "lastReconciledLabel")->text(), QStringLiteral("Last reconciled: 2026-03-15"));
    // Counts the rows in the database itself, so an update of an existing record can be told from
    // a second record for the same day.
    const auto recs = [this, &drawer] {
        return run([drawer](Connection& conn) {
            return conn.scalar(QStringLiteral("SELECT COUNT(*) FROM daily_reconciliations WHERE account_id = ?"), { drawer }).toInt();
        });
    };
    EXPECT_EQ(recs(), 1);

    // An earlier day: the opening takes back everything on or after it.
    press(page, "reconcileButton");
    recon = top<ReconciliationScreen>();
    ASSERT_TRUE(recon);
    recon->setDate(QStringLiteral("2026-03-14"));
    // 3,000 less the net of the 14th and 15th, which is -3,000 + 5,000 + 1,000 = 3,000, gives 0.
    // The closing is then 0 - 3,000 = -3,000, as money of the 15th does not count yet.
    EXPECT_EQ(in<QLineEdit>(recon, "openingBalanceLineEdit")->text(), QStringLiteral("0"));
    EXPECT_EQ(recon->closing(), -3000);
    // The record saved for the 15th does not mark the 14th as reconciled.
    EXPECT_FALSE(in<QLabel>(recon, "reconciledBadgeLabel")->isVisible());
    press(recon, "markReconciledButton");
    for (int i = 0; i < 6; ++i)
        settle();
    EXPECT_EQ(recs(), 2);
    EXPECT_EQ(in<QLabel>(page, "lastReconciledLabel")->text(), QStringLiteral("Last reconciled: 2026-03-15"))
        << "the newest record's date, not the last saved";

    // Today again: its record's opening and notes, the badge; saving keeps one record.
    press(page, "reconcileButton");
    recon = top<ReconciliationScreen>();
    ASSERT_TRUE(recon);
    // The saved 250 takes precedence over the computed -3,000 when the day has a record. The notes
    // come back without the spaces typed around them.
    EXPECT_EQ(recon->opening(), 250);
    EXPECT_EQ(in<QPlainTextEdit>(recon, "reconNotesTextEdit")->toPlainText(), QStringLiteral("counted"));
    EXPECT_TRUE(in<QLabel>(recon, "reconciledBadgeLabel")->isVisible());
    picture(QStringLiteral("reconciliation_reconciled_en_420"));
    press(recon, "markReconciledButton");
    for (int i = 0; i < 6; ++i)
        settle();
    // Still two: one record per account and day, and saving the 15th again updated the existing
    // one.
    EXPECT_EQ(recs(), 2);

    // Holding money, the page stays; emptied, a delete closes it.
    press(page, "deleteAccountButton");
    // The balance is still 3,000: reconciling with an opening of 250 recorded a count and did not
    // change the account.
    EXPECT_TRUE(noticeText().contains(QStringLiteral("TZS 3,000")));
    press(topContent(), "dialogOkButton");
    EXPECT_EQ(top<AccountDetailScreen>(), page);
    // Written through the repository while the page is open, so the page has to learn of the 0
    // balance by itself before the delete is pressed.
    add(CashTransactionType::withdrawal, 3000, drawer, {}, "2026-03-15", "Banked");
    for (int i = 0; i < 4; ++i)
        settle();
    press(page, "deleteAccountButton");
    press(topContent(), "dialogConfirmButton");
    for (int i = 0; i < 6; ++i)
        settle();
    // Deleting from the page closes the page too, since it would otherwise show an account that is
    // gone.
    EXPECT_FALSE(top<AccountDetailScreen>());
    EXPECT_EQ(accountRow(drawer)->isDeleted, 1);
}

} // namespace

namespace {

// Cash activated from its card in either language is stored as "Taslimu" (what other devices
// and the cloud keep) and shown by the label of the language in use; a change of language
// redraws the page, the account page and the sheets open over them.
TEST_F(CashSheetsTest, ActivatedCashKeepsItsStoredNameAndPagesFollowTheLanguage)
{
    for (const AppLanguage language : { AppLanguage::english, AppLanguage::swahili }) {
        const bool sw = language == AppLanguage::swahili;
        SCOPED_TRACE(sw ? "sw" : "en");
        LocalizationService::languageNotifier().setValue(language);
        // On the second pass the card was activated by the first. Deleting the account locks its
        // slot again, so the Swahili pass also goes through the activation sheet.
        if (accountRow(QStringLiteral("pm_cash")))
            await(repo->deleteAccount(QStringLiteral("pm_cash")));
        CashFlowScreen* screen = openCashFlow();
        screen->openSlot(0);
        settle();
        ASSERT_TRUE(topSheet());
        EXPECT_EQ(in<QLabel>(topSheet(), "activateAccountTitleLabel")->text(), sw ? QStringLiteral("Washa Taslimu") : QStringLiteral("Activate Cash"));
        // An entered 0 is a valid count; only an empty field is refused. It also leaves the
        // account free to be deleted on the next pass.
        in<QLineEdit>(topSheet(), "activateAmountLineEdit")->setText(QStringLiteral("0"));
        press(topSheet(), "activateAccountButton");
        for (int i = 0; i < 10; ++i)
            settle();
        const auto row = accountRow(QStringLiteral("pm_cash"));
        ASSERT_TRUE(row);
        // The same stored name in both passes, while the strip's text below depends on the
        // language.
        EXPECT_EQ(row->name, QStringLiteral("Taslimu"));
        EXPECT_EQ(screen->stripModel()->index(0).data().toString(), sw ? QStringLiteral("Taslimu") : QStringLiteral("Cash"));
        // Gives the closed sheet time to go before the next pass replaces the page under it.
        QTest::qWait(400);
        settle();
    }

    // The Swahili session's page, the account page over it and a sheet over that, then English.
    CashFlowScreen* screen = openCashFlow();
    // The slot is activated by now, so opening it leads to the account's page and not to the
    // activation sheet.
    screen->openSlot(0);
    settle();
    auto* page = top<AccountDetailScreen>();
    ASSERT_TRUE(page);
    EXPECT_EQ(in<QLabel>(page, "accountDetailTitleLabel")->text(), QStringLiteral("Taslimu"));
    press(page, "addAccountTransactionButton");
    auto* dialog = top<AddTransactionDialog>();
    ASSERT_TRUE(dialog);
    // Saved without an amount on purpose: the error on display must be put into the new language
    // as well, not just the fixed captions.
    press(dialog, "transactionSaveButton");
    EXPECT_EQ(in<QLabel>(dialog, "transactionAmountErrorLabel")->text(), QStringLiteral("Weka kiasi"));
    // The picker shows the label of the language in use, and the check after the switch expects
    // the same entry to read Cash.
    EXPECT_EQ(in<QComboBox>(dialog, "toAccountComboBox")->currentText(), QStringLiteral("Taslimu"));

    LocalizationService::languageNotifier().setValue(AppLanguage::english);
    settle();
    EXPECT_EQ(in<QPushButton>(dialog, "transactionSaveButton")->text(), QStringLiteral("Save"));
    EXPECT_EQ(in<QPushButton>(dialog, "depositTabButton")->text(), QStringLiteral("Deposit"));
    EXPECT_EQ(in<QLabel>(dialog, "transactionAmountErrorLabel")->text(), QStringLiteral("Enter amount"));
    EXPECT_EQ(in<QComboBox>(dialog, "toAccountComboBox")->currentText(), QStringLiteral("Cash"));
    EXPECT_EQ(in<QLabel>(page, "accountDetailTitleLabel")->text(), QStringLiteral("Cash"));
    EXPECT_EQ(in<QToolButton>(page, "reconcileButton")->toolTip(), QStringLiteral("Reconcile"));
    EXPECT_EQ(screen->findChild<QPushButton*>(QStringLiteral("addTransactionButton"))->text(), QStringLiteral("Add Transaction"));
    EXPECT_EQ(screen->stripModel()->index(0).data().toString(), QStringLiteral("Cash"));
    // Closes the dialog and waits, so the account page is on top again when its reconcile button
    // is pressed.
    press(dialog, "transactionCancelButton");
    QTest::qWait(400);
    settle();

    // The reconciliation and the add-account sheet, English to Swahili.
    press(page, "reconcileButton");
    auto* recon = top<ReconciliationScreen>();
    ASSERT_TRUE(recon);
    LocalizationService::languageNotifier().setValue(AppLanguage::swahili);
    settle();
    EXPECT_EQ(in<QPushButton>(recon, "markReconciledButton")->text(), QStringLiteral("Thibitisha Ulinganisho"));
    EXPECT_EQ(in<QLabel>(recon, "reconcileDateLabel")->text().isEmpty(), false);
    bool named = false;
    // The heading is looked up by its text among all labels, and one match is enough.
    for (QLabel* l : recon->findChildren<QLabel*>())
        named = named || l->text() == QStringLiteral("Ulinganisho wa Kila Siku");
    EXPECT_TRUE(named);
    // Opened from the reconciliation, so three layers are stacked over the cash flow page and the
    // next change of language must reach more than the top one.
    [](QWidget* ctx, ProviderContainer& cc) -> QCoro::Task<void> { co_await AddAccountDialog::open(ctx, cc); }(recon, c());
    settle();
    auto* add = top<AddAccountDialog>();
    ASSERT_TRUE(add);
    EXPECT_EQ(in<QPushButton>(add, "addAccountSaveButton")->text(), QStringLiteral("Ongeza"));
    LocalizationService::languageNotifier().setValue(AppLanguage::english);
    settle();
    EXPECT_EQ(in<QPushButton>(add, "addAccountSaveButton")->text(), QStringLiteral("Add"));
    EXPECT_EQ(in<QPushButton>(add, "CashTypeButton")->text(), QStringLiteral("Cash"));
    EXPECT_EQ(in<QPushButton>(recon, "markReconciledButton")->text(), QStringLiteral("Mark as Reconciled"));
}

// A member renamed changes the label of their rows, though no row and not the team changed.
TEST_F(CashSheetsTest, AccountPageCreatorLabelsFollowTheMembers)
{
    testMembers.set(c(), { member("Juma", "u-2"), member("Neema", "u-3") });
    const QString drawer = await(repo->saveAccount(account({}, QStringLiteral("Droo"), 0)));
    // Two deposits by u-2 and one by u-3, so a rename has to reach more than one row.
    for (const char* uid : { "u-2", "u-3", "u-2" }) {
        const CashTransaction t = transaction(CashTransactionType::deposit, 100, {}, drawer);
        await(repo->addTransaction(t.copyWith({ .createdBy = QString::fromLatin1(uid) })));
    }
    settle();
    [](QWidget* ctx, ProviderContainer& cc, CashAccount a) -> QCoro::Task<void> {
        co_await AccountDetailScreen::open(ctx, cc, a);
    }(form, c(), *await(repo->getAccountById(drawer)));
    settle();
    auto* page = top<AccountDetailScreen>();
    ASSERT_TRUE(page);
    // Sorted, because the three rows share amount and account and their order is not what is being
    // tested. A row without a label would appear as "none" and fail the comparison.
    const auto creators = [page] {
        QStringList out;
        for (const AccountRow& r : page->model()->rows())
            out << r.creator.value_or(QStringLiteral("none"));
        out.sort();
        return out;
    };
    EXPECT_EQ(creators(), (QStringList { "Juma", "Juma", "Neema" }));
    // Only the name behind u-2 is new. The stored transactions keep their createdBy, so the labels
    // must come from looking up the id and not from the rows.
    testMembers.set(c(), { member("Juma Ali", "u-2"), member("Neema", "u-3") });
    for (int i = 0; i < 4; ++i)
        settle();
    EXPECT_EQ(creators(), (QStringList { "Juma Ali", "Juma Ali", "Neema" }));
}

TEST_F(CashSheetsTest, AccountsSheetListsEveryAccountAndOpensAboveItself)
{
    await(repo->activateMethodAccount(spec("pm_cash").toAccount(1500)));
    await(repo->saveAccount(account({}, QStringLiteral("Droo"), 0)));
    CashFlowScreen* screen = openCashFlow();
    auto* list = screen->findChild<QListView*>(QStringLiteral("cashTransactionListView"));
    ASSERT_TRUE(list);
    // The first body row is the heading of the accounts. List rows are not widgets of their own,
    // so the click goes to the viewport at the centre of the row's rectangle.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(screen->bodyModel()->index(0)).center());
    settle();
    QWidget* sheet = topContent();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->objectName(), QStringLiteral("accountsSheet"));
    auto* rows = in<QListView>(sheet, "accountsSheetListView");
    ASSERT_TRUE(rows);
    QAbstractItemModelTester tester(rows->model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    QStringList texts;
    for (int i = 0; i < rows->model()->rowCount(); ++i) {
        const QModelIndex ix = rows->model()->index(i, 0);
        // The second role holds the smaller text: the type for an account, and the hint to tap for
        // a method that is still locked.
        texts << ix.data().toString() + QLatin1Char('|') + ix.data(Qt::UserRole + 1).toString();
    }
    // The four methods come first in their fixed order whether activated or not, and custom
    // accounts follow. Droo shows its type, Cash, and not a hint.
    EXPECT_EQ(texts, (QStringList { QStringLiteral("Cash|Cash"), QStringLiteral("M-Pesa|Tap to activate"),
                         QStringLiteral("Bank|Tap to activate"), QStringLiteral("Card|Tap to activate"), QStringLiteral("Droo|Cash") }));
    picture(QStringLiteral("accounts_sheet_en_420"));

    // A locked row opens the activation above the sheet, which stays.
    QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, rows->visualRect(rows->model()->index(2, 0)).center());
    settle();
    // Row 2 is Bank, which is locked, so the activation sheet and not an account page must be on
    // top.
    ASSERT_TRUE(topSheet());
    EXPECT_EQ(ActivateAccountSheetLogic::title(spec("pm_bank"), false), QStringLiteral("Activate Bank"));
    press(topSheet(), "activateCancelButton");
    QTest::qWait(400);
    settle();
    // The same widget as before: cancelling the activation uncovers the accounts sheet without
    // building it again.
    EXPECT_EQ(topContent(), sheet);
    // An account's row opens its page above the sheet.
    QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, rows->visualRect(rows->model()->index(4, 0)).center());
    settle();
    // Row 4 is Droo, a stored account, so the tap leads to its page.
    EXPECT_TRUE(top<AccountDetailScreen>());
}

} // namespace

namespace {

// Every sheet, dialog and page of the cash screens, in both languages at both widths.
TEST_F(CashSheetsTest, PicturesInBothLanguagesAtBothWidths)
{
    // Cash ends at 120,000 + 15,000 - 5,000 = 130,000, so its page and its reconciliation have
    // both a deposit and a transfer to show.
    await(repo->activateMethodAccount(spec("pm_cash").toAccount(120'000)));
    const QString drawer = await(repo->saveAccount(account({}, QStringLiteral("Droo ya Duka"), 0)));
    await(repo->addTransaction(transaction(CashTransactionType::deposit, 15'000, {}, QStringLiteral("pm_cash"))
            .copyWith({ .description = QStringLiteral("Mauzo ya asubuhi"), .date = QStringLiteral("2026-03-15"), .reference = QStringLiteral("R-17") })));
    await(repo->addTransaction(transaction(CashTransactionType::transfer, 5'000, QStringLiteral("pm_cash"), drawer)
            .copyWith({ .description = QStringLiteral("Float"), .date = QStringLiteral("2026-03-15") })));
    const CashAccount cash = *await(repo->getAccountById(QStringLiteral("pm_cash")));
    const CashAccount empty = *await(repo->getAccountById(drawer));
    using Opener = std::function<void(QWidget*)>;
    // Held as a pointer so that each opener can copy it; the container outlives every host made in
    // the loops.
    ProviderContainer* cc = &c();
    // Each entry pairs the start of a file name with the call that opens that sheet. Accounts are
    // captured by value, so an opener does not depend on the order in which the shots are taken.
    const std::vector<std::pair<QString, Opener>> shots {
        { QStringLiteral("activate_sheet"), [cc](QWidget* w) { ActivateAccountSheet::open(w, *cc, spec("pm_mpesa")); } },
        { QStringLiteral("add_account"), [cc](QWidget* w) { AddAccountDialog::open(w, *cc); } },
        { QStringLiteral("add_transaction"), [cc](QWidget* w) { AddTransactionDialog::open(w, *cc, std::nullopt); } },
        { QStringLiteral("account_detail"), [cc, cash](QWidget* w) { AccountDetailScreen::open(w, *cc, cash); } },
        { QStringLiteral("account_detail_empty"),
            [cc](QWidget* w) { AccountDetailScreen::open(w, *cc, account(QStringLiteral("none"), QStringLiteral("Akiba"), 0)); } },
        { QStringLiteral("reconciliation"), [cc, cash](QWidget* w) { ReconciliationScreen::open(w, *cc, cash); } },
        { QStringLiteral("reconciliation_empty"), [cc](QWidget* w) {
             // No account is stored under the id "none", so the page opens without entries and
             // shows its empty state.
             ReconciliationScreen::open(w, *cc, account(QStringLiteral("none"), QStringLiteral("Akiba"), 0));
         } },
        { QStringLiteral("delete_notice"), [cc, cash](QWidget* w) { confirmAndDeleteCashAccount(w, *cc, cash); } },
        { QStringLiteral("delete_confirm"), [cc, empty](QWidget* w) { confirmAndDeleteCashAccount(w, *cc, empty); } },
    };
    for (const AppLanguage language : { AppLanguage::english, AppLanguage::swahili }) {
        LocalizationService::languageNotifier().setValue(language);
        const QString lang = language == AppLanguage::english ? QStringLiteral("en") : QStringLiteral("sw");
        for (const int width : { 420, 1280 }) {
            for (const auto& [name, openIt] : shots) {
                // A new host for each shot removes the previous sheet along with its page, so
                // nothing has to be closed in between.
                host = std::make_unique<OverlayHost>();
                auto* screen = new CashFlowScreen(c());
                host->setPage(screen);
                host->resize(width, 800);
                host->show();
                // The page settles before the sheet opens over it, so the background of the
                // picture is filled in too.
                for (int i = 0; i < 6; ++i)
                    settle();
                openIt(screen);
                settle();
                // Stops at an opener that put nothing on top, and names it, instead of saving a
                // picture of the bare page.
                ASSERT_TRUE(host->topOverlay()) << name.toStdString();
                picture(name + QLatin1Char('_') + lang + QLatin1Char('_') + QString::number(width));
            }
            // The accounts sheet from the page's own row.
            host = std::make_unique<OverlayHost>();
            CashFlowScreen* screen = openCashFlow();
            // The page was put in by openCashFlow, so the size is set afterwards and settled. The
            // row's rectangle used for the click below depends on that layout.
            host->resize(width, 800);
            settle();
            auto* list = screen->findChild<QListView*>(QStringLiteral("cashTransactionListView"));
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(screen->bodyModel()->index(0)).center());
            settle();
            ASSERT_TRUE(host->topOverlay());
            picture(QStringLiteral("accounts_sheet_") + lang + QLatin1Char('_') + QString::number(width));
        }
    }
}

} // namespace

namespace {

// The page's first-use tours: on the Cash card without accounts, on the floating button once
// there are some (each once per device).
TEST_F(CashSheetsTest, FirstUseToursFollowTheAccounts)
{
    // SetUp turned the automatic start off for all tests of this fixture; removing the key from
    // the test's own store turns it back on for this one.
    prefs.remove(TourKeys::autoStartDisabled);
    // The timing is reached by reference and shared by all tours in the process, so it is copied
    // here and put back at the end.
    const PageTour::Timing saved = PageTour::timing();
    PageTour::timing() = PageTour::Timing { 8, 0, 0, 0, 0, 0 };
    CashFlowScreen* screen = openCashFlow();
    // The tour starts from a timer, so this waits for it for up to two seconds instead of counting
    // rounds.
    ASSERT_TRUE(QTest::qWaitFor([] { return PageTour::isShowing(); }, 2000));
    EXPECT_EQ(PageTour::current()->currentStep().target, QStringLiteral("cashflow_tour_activate"));
    // The key is set while the tour is still showing, so a tour broken off halfway counts as seen
    // and does not come again.
    EXPECT_EQ(prefs.getBool(TourKeys::cashflowActivate), true);
    PageTour::remove();
    // The first account changes which tour applies. The page stays open, so the second tour must
    // start from the change of accounts and not from opening the page.
    await(repo->activateMethodAccount(spec("pm_cash").toAccount(0)));
    ASSERT_TRUE(QTest::qWaitFor([] { return PageTour::isShowing(); }, 2000));
    EXPECT_EQ(PageTour::current()->currentStep().target, QStringLiteral("cashflow_tour_fab"));
    PageTour::remove();
    EXPECT_TRUE(screen);
    PageTour::timing() = saved;
}

} // namespace
