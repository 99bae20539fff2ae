#include "app_look.h"
#include "provider_fixture.h"

#include "core/services/localization_service.h"
#include "core/session/session_providers.h"
#include "features/finance/data/finance_providers.h"
#include "features/finance/domain/payment_method_accounts.h"
#include "features/finance/presentation/widgets/activate_account_sheet.h"
#include "features/finance/presentation/widgets/payment_account_chips.h"
#include "shared/widgets/overlay/overlay_host.h"
#include "shared/widgets/toast/app_notification.h"
#include "shared/widgets/tour/page_tour.h"

#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QStyleHints>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace kivora;
using namespace kivora::testing;

namespace {

PaymentMethodSpec spec(const char* id)
{
    return *PaymentMethodAccounts::specForAccountId(QString::fromLatin1(id));
}

class CashSheetsTest : public ProviderTest {
public:
    std::vector<Override> moreOverrides() override
    {
        return { currentUserIdProvider.overrideWithValue(std::optional<QString>(QStringLiteral("owner-1"))) };
    }
    void SetUp() override
    {
        ProviderTest::SetUp();
        test::useAppLook();
        // No first-use tours in the way of the clicks.
        PageTour::disableAutoStart();
        setBusiness(kShop);
        repo = c().read(cashRepositoryProvider);
        ASSERT_TRUE(repo);
        host = std::make_unique<OverlayHost>();
        form = new QWidget;
        auto* column = new QVBoxLayout(form);
        column->addStretch(1);
        host->setPage(form);
        host->resize(420, 800);
        host->show();
    }
    void TearDown() override
    {
        host.reset();
        LocalizationService::languageNotifier().setValue(AppLanguage::english);
        ProviderTest::TearDown();
    }

    // Chips as a form embeds them: the form keeps the choice and sets it back in.
    PaymentAccountChips* embed(PaymentAccountChips::Options options = {})
    {
        chips = new PaymentAccountChips(c(), std::nullopt, [this](const CashAccount& a) {
            chosen << a;
            chips->setSelection(a.id());
        }, std::move(options), form);
        static_cast<QVBoxLayout*>(form->layout())->insertWidget(0, chips);
        settle();
        settle();
        return chips;
    }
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
    static void waitDoubleClickInterval()
    {
        QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 60);
    }
    ActivateAccountSheet* topSheet() const
    {
        OverlayEntry* top = host->topOverlay();
        return top ? qobject_cast<ActivateAccountSheet*>(top->content()) : nullptr;
    }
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
        QTest::qWait(450); // sheets slide in
        settle();
        QDir().mkpath(QStringLiteral(KIVORA_TEST_SCREENSHOTS_DIR));
        host->grab().save(QStringLiteral(KIVORA_TEST_SCREENSHOTS_DIR "/") + name + QStringLiteral(".png"));
    }

    std::shared_ptr<const SyncCashRepository> repo;
    std::unique_ptr<OverlayHost> host;
    QWidget* form = nullptr;
    PaymentAccountChips* chips = nullptr;
    QList<CashAccount> chosen;
};

TEST_F(CashSheetsTest, ChipsFollowTheAccountsAndChooseASoleAccountOnce)
{
    PaymentAccountChips::Options options;
    options.allowCredit = true;
    embed(options);
    ASSERT_EQ(chips->chips().size(), 5u);
    EXPECT_TRUE(chosen.isEmpty()) << "no accounts: nothing to choose";
    for (const char* id : { "pm_cash", "pm_mpesa", "pm_bank", "pm_card" })
        EXPECT_FALSE(chips->chipButton(QString::fromLatin1(id))->chip().active) << id;

    await(repo->activateMethodAccount(spec("pm_cash").toAccount(1200)));
    settle();
    settle();
    ASSERT_EQ(chosen.size(), 1);
    EXPECT_EQ(chosen[0].id(), QStringLiteral("pm_cash"));
    EXPECT_EQ(chosen[0].balance(), 1200);
    EXPECT_TRUE(chips->chipButton(QStringLiteral("pm_cash"))->chip().selected);

    // The form clears its choice with the same sole account: no second automatic choice.
    chips->setSelection(std::nullopt);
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
    options.onActivateMethod = [&activate](const PaymentMethodSpec& s) { activate << s.methodAccountId; };
    embed(options);
    EXPECT_TRUE(chosen.isEmpty()) << "two accounts: no automatic choice";

    // A double tap opens the activation and never also runs the single tap.
    doubleTap(chips->chipButton(QStringLiteral("pm_mpesa")));
    waitDoubleClickInterval();
    settle();
    EXPECT_EQ(activate, QList<QString> { QStringLiteral("pm_mpesa") });
    EXPECT_TRUE(chips->bannerMessage().isEmpty());

    // A single tap waits out the double-click interval, then explains in the chips' banner.
    tap(QStringLiteral("pm_mpesa"));
    EXPECT_TRUE(chips->bannerMessage().isEmpty());
    waitDoubleClickInterval();
    EXPECT_EQ(chips->bannerMessage(),
        QString::fromUtf8("Activate M-Pesa in Cash Flow first — enter the money currently in it."));
    picture(QStringLiteral("chips_banner_en_420"));

    // An active chip answers at once and clears the banner.
    tap(QStringLiteral("pm_cash"));
    EXPECT_TRUE(chips->bannerMessage().isEmpty());
    ASSERT_EQ(chosen.size(), 1);
    EXPECT_EQ(chosen[0].id(), QStringLiteral("pm_cash"));
}

TEST_F(CashSheetsTest, ChipsHandTheMessageOrAnUnsavedMethodAccountToTheForm)
{
    QStringList messages;
    PaymentAccountChips::Options options;
    options.onActivationRequired = [&messages](const QString& m) { messages << m; };
    embed(options);
    // Without an activate action a double tap is only taps.
    doubleTap(chips->chipButton(QStringLiteral("pm_bank")));
    settle();
    ASSERT_EQ(messages.size(), 2);
    EXPECT_EQ(messages.first(), QString::fromUtf8("Activate Bank in Cash Flow first — enter the money currently in it."));
    EXPECT_TRUE(chips->bannerMessage().isEmpty()) << "the form shows it";

    form->layout()->removeWidget(chips);
    delete chips;
    PaymentAccountChips::Options unlocked;
    unlocked.lockUnactivated = false;
    LocalizationService::languageNotifier().setValue(AppLanguage::swahili);
    embed(unlocked);
    EXPECT_EQ(chips->chipButton(QStringLiteral("pm_bank"))->chip().label, QStringLiteral("Benki"));
    tap(QStringLiteral("pm_bank"));
    ASSERT_EQ(chosen.size(), 1);
    EXPECT_EQ(chosen[0].id(), QStringLiteral("pm_bank"));
    EXPECT_EQ(chosen[0].name(), QStringLiteral("Benki"));
    EXPECT_EQ(chosen[0].type(), QStringLiteral("Bank"));
    EXPECT_EQ(chosen[0].balance(), 0);
    EXPECT_FALSE(accountRow(QStringLiteral("pm_bank"))) << "the chip stores nothing";
}

TEST_F(CashSheetsTest, ActivationStoresTheCountedMoneyAndClosesWithTrue)
{
    std::optional<bool> result;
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
    const size_t queued = entries().size();
    amount->setText(QStringLiteral("25000"));
    number->setText(QStringLiteral(" 0712 345 678 "));
    QTest::mouseClick(activate, Qt::LeftButton);
    EXPECT_FALSE(activate->isEnabled()) << "saving";
    EXPECT_FALSE(cancel->isEnabled()) << "saving";
    for (int i = 0; i < 20 && !result; ++i)
        settle();
    EXPECT_EQ(result, true);
    const auto row = accountRow(QStringLiteral("pm_mpesa"));
    ASSERT_TRUE(row);
    EXPECT_EQ(row->name, QStringLiteral("M-Pesa"));
    EXPECT_EQ(row->type, QStringLiteral("Mobile Money"));
    EXPECT_EQ(row->balance, 25000);
    EXPECT_EQ(row->accountNumber, QStringLiteral("0712 345 678"));
    EXPECT_EQ(row->syncStatus, QStringLiteral("pending_create"));
    ASSERT_EQ(entries().size(), queued + 1);
    EXPECT_EQ(entries().back().entityType, QStringLiteral("cash_account"));
    EXPECT_EQ(toast(), QStringLiteral("M-Pesa activated"));
}

TEST_F(CashSheetsTest, ActivationFieldsAndRefusalsByMethod)
{
    LocalizationService::languageNotifier().setValue(AppLanguage::swahili);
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
    QTest::mouseClick(activate, Qt::LeftButton);
    settle();
    EXPECT_EQ(cashSheet->findChild<QLabel*>(QStringLiteral("activateAmountErrorLabel"))->text(),
        QStringLiteral("Weka kiasi halisi kilichopo"));

    // Refused after two days offline: the toast, nothing stored, the sheet stays with its entry.
    await(c().read(offlinePolicyProvider)->markOffline());
    time.advance(48 * kHourMicros + 1);
    amount->setText(QStringLiteral("500"));
    QTest::mouseClick(activate, Qt::LeftButton);
    for (int i = 0; i < 10; ++i)
        settle();
    EXPECT_EQ(topSheet(), cashSheet);
    EXPECT_TRUE(toast().startsWith(QStringLiteral("Kosa: "))) << toast().toStdString();
    EXPECT_FALSE(accountRow(QStringLiteral("pm_cash")));
    EXPECT_EQ(amount->text(), QStringLiteral("500"));
    EXPECT_TRUE(activate->isEnabled());
}

TEST_F(CashSheetsTest, ActivatingADeletedMethodRevivesItWithTheNewBalance)
{
    await(repo->activateMethodAccount(spec("pm_card").toAccount(0)));
    await(repo->deleteAccount(QStringLiteral("pm_card")));
    std::optional<bool> result;
    [](QWidget* ctx, ProviderContainer& cc, std::optional<bool>& out) -> QCoro::Task<void> {
        out = co_await ActivateAccountSheet::open(ctx, cc, spec("pm_card"));
    }(form, c(), result);
    settle();
    ActivateAccountSheet* sheet = topSheet();
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(sheet->findChild<QLineEdit*>(QStringLiteral("activateNumberLineEdit")));
    sheet->findChild<QLineEdit*>(QStringLiteral("activateAmountLineEdit"))->setText(QStringLiteral("700"));
    QTest::mouseClick(sheet->findChild<QPushButton*>(QStringLiteral("activateAccountButton")), Qt::LeftButton);
    for (int i = 0; i < 20 && !result; ++i)
        settle();
    EXPECT_EQ(result, true);
    const auto row = accountRow(QStringLiteral("pm_card"));
    ASSERT_TRUE(row);
    EXPECT_FALSE(row->isDeleted);
    EXPECT_EQ(row->balance, 700);
}

} // namespace
