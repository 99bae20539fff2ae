/*
 * Drives the real expense form inside an overlay host and checks both what the user sees and what
 * reaches the database. The fixture opens the form in a coroutine, types and clicks through its
 * widgets, then pumps the event loop until the form closes or stops saving. Each test starts from
 * one cash account holding 500000, from which the expected balances are worked out. The uploader,
 * the language and the picture network are shared by the whole process, so they must be put back
 * after use. Screenshots are written along the way but not compared with anything.
 */
#include "app_look.h"
#include "provider_fixture.h"

#include "core/services/localization_service.h"
#include "core/session/session_providers.h"
#include "features/debt/data/debt_providers.h"
#include "features/finance/data/finance_providers.h"
#include "features/finance/presentation/screens/add_expense_screen.h"
#include "features/finance/presentation/screens/expense_list_screen.h"
#include "features/finance/presentation/widgets/payment_account_chips.h"
#include "features/finance/presentation/widgets/receipt_viewer.h"
#include "features/finance/presentation/screens/expense_detail_screen.h"
#include "shared/widgets/kit/banner_and_reminders.h"
#include "shared/widgets/kit/remote_image_loader.h"
#include "shared/widgets/overlay/overlay_entry.h"
#include "shared/widgets/overlay/overlay_host.h"
#include "shared/widgets/toast/app_notification.h"
#include "shared/widgets/tour/page_tour.h"

#include <QBuffer>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

using namespace kivora;
using namespace kivora::testing;

namespace {

// Runs the event loop between checks, because the awaited change often depends on events queued
// for this thread; a plain sleep would never let them through. The condition is tried before the
// clock, so one that already holds succeeds at once. Returns false when the time is up, and the
// caller decides whether that is a failure.
bool waitUntil(const std::function<bool()>& done, int timeoutMs = 5000)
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

// Answers every request with one picture, so stored receipts show in the pictures.
class CannedReply : public QNetworkReply {
public:
    CannedReply(const QNetworkRequest& request, QByteArray body, QObject* parent)
        : QNetworkReply(parent)
        , body_(std::move(body))
    {
        setRequest(request);
        setUrl(request.url());
        setOperation(QNetworkAccessManager::GetOperation);
        setAttribute(QNetworkRequest::HttpStatusCodeAttribute, 200);
        setHeader(QNetworkRequest::ContentLengthHeader, body_.size());
        // The device must be open before anything can read from it. Unbuffered mode keeps
        // QIODevice from holding a read buffer of its own, so read_ tells how far the reader has
        // come.
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
        // The signals wait for the next turn of the event loop, because the caller can connect to
        // the reply only after it has been returned; sent from the constructor they would be
        // missed. Having this as context drops the call if the reply is deleted first.
        QTimer::singleShot(0, this, [this] {
            emit metaDataChanged();
            emit readyRead();
            setFinished(true);
            emit finished();
        });
    }
    // Counts what is left of the body plus whatever the base class holds.
    qint64 bytesAvailable() const override { return body_.size() - read_ + QIODevice::bytesAvailable(); }
    bool isSequential() const override { return true; }
    void abort() override { }

protected:
    // Copies no more than what remains, so read_ cannot pass the end of the body.
    qint64 readData(char* data, qint64 max) override
    {
        const qint64 n = std::min(max, qint64(body_.size()) - read_);
        std::memcpy(data, body_.constData() + read_, size_t(n));
        read_ += n;
        return n;
    }

private:
    QByteArray body_;
    qint64 read_ = 0;
};

class PictureNetwork : public QNetworkAccessManager {
public:
    // Must be filled before the first request, since each reply takes the body as it is at that
    // moment.
    QByteArray body;

protected:
    QNetworkReply* createRequest(Operation, const QNetworkRequest& request, QIODevice*) override
    {
        // The manager becomes the parent, so replies that nobody deletes go with it.
        return new CannedReply(request, body, this);
    }
};

class AddExpenseScreenTest : public ProviderTest {
public:
    // Gives the test a fixed user with an owner's permissions, so the form is not held back by
    // sign-in or roles.
    std::vector<Override> moreOverrides() override
    {
        return {
            currentUserIdProvider.overrideWithValue(std::optional<QString>(QStringLiteral("uid-1"))),
            permissionServiceProvider.overrideWith([](Ref) { return PermissionService::owner(); }),
        };
    }
    void SetUp() override
    {
        ProviderTest::SetUp();
        test::useAppLook();
        PageTour::disableAutoStart();
        setBusiness(kShop);
        // Saved before the assertion below, because TearDown runs even when SetUp fails and would
        // otherwise put back an empty uploader.
        savedUploader = AddExpenseScreen::uploader();
        // The later balance checks start from this 500000.
        ASSERT_TRUE(await(cash->activateMethodAccount(account(QStringLiteral("pm_cash"), QStringLiteral("Cash"), 500000))));
    }
    void TearDown() override
    {
        AddExpenseScreen::uploader() = savedUploader;
        // The widgets go before the base class takes down the providers they were built on.
        host.reset();
        LocalizationService::languageNotifier().setValue(AppLanguage::english);
        ProviderTest::TearDown();
    }

    // Replaces any earlier host, so a test can open several forms in turn. Returns null if the
    // form does not appear in time.
    AddExpenseScreen* openForm(std::optional<Expense> editing = std::nullopt, QSize size = { 420, 800 })
    {
        host = std::make_unique<OverlayHost>();
        page = new QWidget;
        host->setPage(page);
        host->resize(size);
        host->show();
        result.reset();
        closed = false;
        // The lambda captures nothing and gets its values as parameters, since those are copied
        // into the coroutine's frame. Captures would die with the temporary lambda while the
        // coroutine is still waiting. result is set before closed, so a test that waits for closed
        // can read result.
        [](AddExpenseScreenTest* t, std::optional<Expense> e) -> QCoro::Task<void> {
            t->result = co_await AddExpenseScreen::open(t->page, t->c(), e);
            t->closed = true;
        }(this, std::move(editing));
        waitUntil([this] { return form() != nullptr; });
        settle();
        return form();
    }
    // Searched anew on each call, so it gives null once the form is gone and no stale pointer is
    // kept. A host must exist.
    AddExpenseScreen* form() const { return host->findChild<AddExpenseScreen*>(QStringLiteral("addExpenseScreen")); }
    template <class T = QWidget> T* find(const char* name) const { return host->findChild<T*>(QString::fromLatin1(name)); }
    // Replaces the present text with real key presses, so the field's input filter and its change
    // signals take part; setText would bypass the filter.
    void type(const char* name, const QString& text)
    {
        auto* e = find<QLineEdit>(name);
        ASSERT_TRUE(e) << name;
        e->setFocus();
        e->selectAll();
        QTest::keyClicks(e, text);
        settle();
    }
    QString banner(const char* name) const { return find<ValidationBanner>(name)->message(); }
    // Fits both endings: an accepted save closes the form, a refused one leaves it open and no
    // longer saving. Expectations about messages may follow directly.
    void pressSave()
    {
        find<QPushButton>("saveExpenseButton")->click();
        waitUntil([this] { return !form() || !form()->isSaving(); });
        settle();
    }
    // Leaves out rows marked as deleted. The table name goes into the SQL as it is, so pass a
    // literal.
    int rows(const char* table)
    {
        const QString sql = QStringLiteral("SELECT COUNT(*) FROM %1 WHERE is_deleted = 0").arg(QString::fromLatin1(table));
        return run([sql](Connection& conn) { return conn.scalar(sql).toInt(); });
    }
    // Reads one single value, so the query should match just one row, as in tests that save one
    // expense.
    QString text(const char* sql)
    {
        const QString q = QString::fromLatin1(sql);
        return run([q](Connection& conn) { return conn.scalar(q).toText(); });
    }
    double number(const char* sql)
    {
        const QString q = QString::fromLatin1(sql);
        return run([q](Connection& conn) { return conn.scalar(q).toReal(); });
    }
    // The result of saving is ignored, so a failed or changed picture does not fail the test.
    void picture(const QString& name)
    {
        QTest::qWait(450);
        settle();
        QDir().mkpath(QStringLiteral(KIVORA_TEST_SCREENSHOTS_DIR));
        host->grab().save(QStringLiteral(KIVORA_TEST_SCREENSHOTS_DIR "/") + name + QStringLiteral(".png"));
    }
    // Joins the labels of the current toast with "|", so a test can look for a part of the message
    // without knowing which label holds it. Without a toast the text is empty.
    QString toastText() const
    {
        QStringList texts;
        if (QWidget* toast = AppNotification::current())
            for (QLabel* l : toast->findChildren<QLabel*>())
                texts << l->text();
        return texts.join(QLatin1Char('|'));
    }

    std::unique_ptr<OverlayHost> host;
    QWidget* page = nullptr;
    // Stays empty until open() returns; closed is kept apart because it also tells of a form that
    // ended without a result.
    std::optional<QVariantMap> result;
    bool closed = false;
    AddExpenseScreen::Uploader savedUploader;
};

} // namespace

TEST_F(AddExpenseScreenTest, ChecksShowOneMessageInItsPlace)
{
    openForm();
    picture(QStringLiteral("form_new_en_420"));
    // The sole account is chosen by itself for a new expense.
    ASSERT_TRUE(waitUntil([this] { return form()->accountId() == std::optional<QString>(QStringLiteral("pm_cash")); }));
    pressSave();
    EXPECT_EQ(banner("expenseAmountBanner"), "Enter a valid amount");
    // The field takes "12.5" and refuses the second dot and the letter as they are typed.
    type("expenseAmountLineEdit", QStringLiteral("12.5.x"));
    EXPECT_EQ(find<QLineEdit>("expenseAmountLineEdit")->text(), "12.5");
    EXPECT_EQ(banner("expenseAmountBanner"), ""); // typing clears it
    // The amount is now valid, so the next press gets as far as the missing payee, and the earlier
    // message must be gone.
    find<QCheckBox>("boughtOnCreditCheckBox")->setChecked(true);
    pressSave();
    EXPECT_EQ(banner("expensePaidToBanner"), "Select who you paid / owe");
    EXPECT_EQ(banner("expenseAmountBanner"), "");
    // 12.5 is shown rounded to 13, since this line uses whole units.
    EXPECT_EQ(find<QLabel>("expenseCreditLineLabel")->text(), "TZS 13 will be recorded as a debt");
    picture(QStringLiteral("form_credit_errors_en_420"));
    // Neither refused press stored anything.
    EXPECT_EQ(rows("expenses"), 0);
    LocalizationService::languageNotifier().setValue(AppLanguage::swahili);
    openForm(std::nullopt, { 1280, 800 });
    picture(QStringLiteral("form_new_sw_1280"));
}

TEST_F(AddExpenseScreenTest, ACashExpenseSavedOnceAfterAFailure)
{
    openForm();
    ASSERT_TRUE(waitUntil([this] { return form()->accountId().has_value(); }));
    type("expenseAmountLineEdit", QStringLiteral("25000"));
    type("expenseDescriptionLineEdit", QStringLiteral("  Sugar  "));
    // Offline for 48 hours: writes are refused until the next sync.
    OfflinePolicyNotifier* offline = c().read(offlinePolicyProvider);
    await(offline->initialize());
    await(offline->markOffline());
    time.advance(48 * kHourMicros);
    pressSave();
    // The failed save keeps the form and its input, so the same form can be saved again once back
    // online.
    EXPECT_EQ(banner("expenseGeneralBanner"), "Failed to save. Try again.");
    EXPECT_EQ(rows("expenses"), 0);
    EXPECT_EQ(rows("cash_transactions"), 0);
    picture(QStringLiteral("form_failed_en_420"));
    await(offline->markOnline());
    settle();
    // Both clicks come with no event loop run by the test between them, so the second arrives
    // while the first save is under way. The wait is for closed, as the form is about to
    // disappear.
    find<QPushButton>("saveExpenseButton")->click();
    find<QPushButton>("saveExpenseButton")->click(); // a second press starts nothing
    ASSERT_TRUE(waitUntil([this] { return closed; }));
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->value(QStringLiteral("saved")).toBool());
    EXPECT_FALSE(result->value(QStringLiteral("creditRecorded")).toBool());
    // One row in each table shows that neither the failed attempt nor the second click left an
    // extra record.
    EXPECT_EQ(rows("expenses"), 1);
    EXPECT_EQ(rows("cash_transactions"), 1);
    EXPECT_EQ(text("SELECT payment_method FROM expenses"), "cash");
    EXPECT_EQ(text("SELECT note FROM expenses"), "Sugar");
    // 500000 - 25000, taken once.
    EXPECT_DOUBLE_EQ(balance(QStringLiteral("pm_cash")), 475000);
}

TEST_F(AddExpenseScreenTest, ACreditPurchaseRecordsItsPayableAndTheListSaysSo)
{
    // Set up by hand because the list must open the form itself: the message after saving is shown
    // on its side. openForm is not used, so closed and result say nothing here and the test waits
    // for the form to vanish.
    host = std::make_unique<OverlayHost>();
    auto* list = new ExpenseListScreen(c());
    host->setPage(list);
    host->resize(420, 800);
    host->show();
    settle();
    list->openAdd();
    ASSERT_TRUE(waitUntil([this] { return form() != nullptr; }));
    // Part of the price is paid now, so saving without a chosen account would be refused.
    ASSERT_TRUE(waitUntil([this] { return form()->accountId().has_value(); }));
    type("expenseAmountLineEdit", QStringLiteral("100000"));
    find<QCheckBox>("boughtOnCreditCheckBox")->setChecked(true);
    type("paidNowLineEdit", QStringLiteral("40000"));
    // Sets the payee directly and skips the picker.
    form()->selectPaidTo(PickerCustomer { QStringLiteral("c-sup"), QStringLiteral("Supplier Sam"), QStringLiteral("0712"), {} });
    EXPECT_EQ(find<QLabel>("expenseCreditLineLabel")->text(),
        QString::fromUtf8("Paid TZS 40,000 now \u00B7 TZS 60,000 recorded as debt"));
    picture(QStringLiteral("form_credit_en_420"));
    find<QPushButton>("saveExpenseButton")->click();
    ASSERT_TRUE(waitUntil([this] { return form() == nullptr; }));
    EXPECT_TRUE(waitUntil([this] { return toastText().contains(QStringLiteral("balance recorded in Payables")); }));
    EXPECT_EQ(rows("debts"), 1);
    // The debt keeps the full price with the paid part beside it; the 60,000 still owed is the
    // difference.
    EXPECT_DOUBLE_EQ(number("SELECT original_amount FROM debts"), 100000);
    EXPECT_DOUBLE_EQ(number("SELECT paid_amount FROM debts"), 40000);
    EXPECT_EQ(text("SELECT type FROM debts"), "payable");
    // Just the 40,000 paid now leaves the account: 500000 - 40000.
    EXPECT_DOUBLE_EQ(balance(QStringLiteral("pm_cash")), 460000);
}

TEST_F(AddExpenseScreenTest, AnEditedCreditExpenseStaysOnCredit)
{
    Expense::Fields f;
    f.category = QStringLiteral("rent");
    f.amount = QStringLiteral("50000");
    f.date = QStringLiteral("2026-03-05");
    f.paymentMethod = QStringLiteral("credit");
    f.recipient = QStringLiteral("Landlord");
    f.status = QStringLiteral("approved");
    // The id given by the repository goes back into the fields, so the edit below updates this
    // record and does not add another.
    f.id = await(c().read(expenseRepositoryProvider)->save(Expense(f)));
    const Expense stored(f);
    openForm(stored);
    // Settling again gives an automatic account choice the chance to appear, so its absence means
    // something.
    settle();
    settle();
    // No automatic choice for an edit, and no account asked for.
    EXPECT_FALSE(form()->accountId().has_value());
    // The box is clear although the stored method is credit. Saving must therefore keep the stored
    // method and not derive it from the box, which the query below confirms.
    EXPECT_FALSE(find<QCheckBox>("boughtOnCreditCheckBox")->isChecked());
    picture(QStringLiteral("form_editing_en_420"));
    type("expenseAmountLineEdit", QStringLiteral("55000"));
    pressSave();
    ASSERT_TRUE(waitUntil([this] { return closed; }));
    EXPECT_EQ(text("SELECT payment_method FROM expenses"), "credit");
    EXPECT_EQ(text("SELECT amount FROM expenses"), "55000");
    // Changing 50000 to 55000 records no cash movement.
    EXPECT_EQ(rows("cash_transactions"), 0);
}

TEST_F(AddExpenseScreenTest, AReceiptIsUploadedAsAPlainCopyOrNothingIsStored)
{
    QTemporaryDir dir;
    // A wide PNG carrying a location text.
    QImage wide(2400, 600, QImage::Format_RGB32);
    // Twice as wide as the copy expected at the end, so the scaling can be seen.
    wide.fill(Qt::darkCyan);
    wide.setText(QStringLiteral("location"), QStringLiteral("-6.7924,39.2083"));
    const QString png = dir.filePath(QStringLiteral("receipt.png"));
    ASSERT_TRUE(wide.save(png));
    // The name says JPEG but the content is text, so it has to be refused by what it contains.
    const QString fake = dir.filePath(QStringLiteral("notes.jpg"));
    {
        QFile f(fake);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("just some text");
    }

    openForm();
    ASSERT_TRUE(waitUntil([this] { return form()->accountId().has_value(); }));
    EXPECT_FALSE(form()->usePicture(fake));
    EXPECT_TRUE(waitUntil([this] { return toastText().contains(QStringLiteral("Could not open your photos")); }));
    ASSERT_TRUE(form()->usePicture(png));
    // Noted now, because the form that knows this path is gone after the save.
    const QString copy = form()->photoPath();
    EXPECT_TRUE(QFile::exists(copy));
    picture(QStringLiteral("form_receipt_en_420"));
    QByteArray sent;
    bool fail = true;
    // Stands in for the real upload and records the bytes it was given. It refers to locals of
    // this test, so it must not be called after the test ends; TearDown puts the former uploader
    // back. The exception reaches whoever awaits the task.
    AddExpenseScreen::uploader() = [&](QString path) -> QCoro::Task<QString> {
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        sent = f.readAll();
        if (fail)
            throw std::runtime_error("network");
        co_return QStringLiteral("https://files.example/receipt.jpg");
    };
    type("expenseAmountLineEdit", QStringLiteral("8000"));
    pressSave();
    EXPECT_EQ(banner("expenseGeneralBanner"),
        "Receipt upload failed. Check your connection and try again, or remove the receipt.");
    // The upload comes before the expense is stored, so a failed one leaves no expense without its
    // receipt.
    EXPECT_EQ(rows("expenses"), 0);
    fail = false;
    // The same form is saved again with its picture still attached.
    pressSave();
    ASSERT_TRUE(waitUntil([this] { return closed; }));
    EXPECT_EQ(text("SELECT receipt_url FROM expenses"), "https://files.example/receipt.jpg");
    // Decoding as JPEG proves the PNG was written anew, and the width has gone from 2400 to 1200.
    // The location text must not be found in the bytes sent.
    const QImage uploaded = QImage::fromData(sent, "JPEG");
    ASSERT_FALSE(uploaded.isNull());
    EXPECT_EQ(uploaded.width(), 1200);
    EXPECT_FALSE(sent.contains("39.2083"));
    // The upload copy goes with the form.
    EXPECT_TRUE(waitUntil([&copy] { return !QFile::exists(copy); }));
}

TEST_F(AddExpenseScreenTest, TheReceiptViewerZoomsWithinItsLimitsAndOpensOnlySecureAddresses)
{
    struct Case {
        const char* url;
        bool browser;
    };
    // Of these addresses just the https one may go to the browser; plain http, local files,
    // scripts and an empty address are refused.
    for (const Case& c : { Case { "https://files.example/r.jpg", true }, { "http://files.example/r.jpg", false },
             { "file:///etc/passwd", false }, { "javascript:alert(1)", false }, { "", false } })
        EXPECT_EQ(ReceiptViewer::mayOpenInBrowser(QUrl(QString::fromLatin1(c.url))), c.browser) << c.url;
    // The scale is held between 0.5 and 5. NaN falls back to 1, since comparing it with the limits
    // would not stop it.
    EXPECT_DOUBLE_EQ(ReceiptZoomView::clampScale(9), 5);
    EXPECT_DOUBLE_EQ(ReceiptZoomView::clampScale(0.1), 0.5);
    EXPECT_DOUBLE_EQ(ReceiptZoomView::clampScale(std::nan("")), 1);

    Expense::Fields f;
    f.id = QStringLiteral("e1");
    f.category = QStringLiteral("transport");
    f.amount = QStringLiteral("12600");
    f.date = QStringLiteral("2026-03-04");
    f.receiptUrl = QStringLiteral("https://files.example/r1.jpg");
    host = std::make_unique<OverlayHost>();
    page = new QWidget;
    host->setPage(page);
    host->resize(420, 800);
    host->show();
    // Shown directly on the page without being saved first; the screen works from the Expense it
    // is given.
    auto* detail = new ExpenseDetailScreen(c(), Expense(f), page);
    detail->resize(420, 800);
    detail->show();
    settle();
    find<QPushButton>("receiptPreviewButton")->click();
    ASSERT_TRUE(waitUntil([this] { return find("receiptViewer") != nullptr; }));
    EXPECT_TRUE(find("openInBrowserButton"));
    auto* view = find<ReceiptZoomView>("receiptZoomView");
    // Sets a picture by hand, so zooming does not depend on a download.
    view->setImage(QImage(400, 800, QImage::Format_RGB32));
    // Pressed more often than needed, to show that the scale stops at exactly 5.
    for (int i = 0; i < 20; ++i)
        QTest::keyClick(view, Qt::Key_Plus);
    EXPECT_DOUBLE_EQ(view->scale(), 5);
    picture(QStringLiteral("viewer_en_420"));
    find<QPushButton>("receiptViewerBackButton")->click();
    EXPECT_TRUE(waitUntil([this] { return find("receiptViewer") == nullptr; }));
}

// The form new, on credit with its errors, and editing, and the receipt viewer, in both
// languages as a bottom sheet and as a side panel.
TEST_F(AddExpenseScreenTest, Pictures)
{
    Expense::Fields f;
    f.category = QStringLiteral("transport");
    f.amount = QStringLiteral("12600");
    f.date = QStringLiteral("2026-03-04");
    f.note = QStringLiteral("Boda to market");
    f.recipient = QStringLiteral("Juma");
    f.paymentMethod = QStringLiteral("cash");
    f.paymentAccountId = QStringLiteral("pm_cash");
    f.isRecurring = true;
    f.recurrenceType = QStringLiteral("weekly");
    f.status = QStringLiteral("approved");
    f.receiptUrl = QStringLiteral("https://files.example/r1.jpg");
    // Stored for real, because the editing form is opened on it in each round.
    f.id = await(c().read(expenseRepositoryProvider)->save(Expense(f)));
    const Expense stored(f);
    QImage receipt(600, 900, QImage::Format_RGB32);
    receipt.fill(Qt::white);
    for (int y = 60; y < 840; y += 40)
        for (int x = 60; x < 540; ++x)
            receipt.setPixel(x, y, qRgb(90, 90, 90));
    // Declared before the guard below, so it is destroyed after it and the loader never keeps a
    // pointer to a dead network.
    PictureNetwork network;
    {
        QBuffer buffer(&network.body);
        buffer.open(QIODevice::WriteOnly);
        receipt.save(&buffer, "PNG");
    }
    // A picture cached earlier under the same address would keep the canned one from being
    // requested.
    RemoteImageLoader::clearCacheForTesting();
    RemoteImageLoader::setNetworkForTesting(&network);
    // A destructor does the clean-up because a failed assertion leaves the test early and would
    // skip plain statements at the end.
    struct Reset {
        ~Reset()
        {
            RemoteImageLoader::setNetworkForTesting(nullptr);
            RemoteImageLoader::clearCacheForTesting();
        }
    } reset;

    // Two languages and two widths make four rounds, each with four pictures. The tag, such as
    // "en_420", keeps their file names apart.
    for (const auto& [language, suffix] : { std::pair { AppLanguage::english, "en" }, { AppLanguage::swahili, "sw" } }) {
        LocalizationService::languageNotifier().setValue(language);
        for (const QSize size : { QSize(420, 800), QSize(1280, 800) }) {
            const QString tag = QStringLiteral("%1_%2").arg(QString::fromLatin1(suffix)).arg(size.width());
            SCOPED_TRACE(tag.toStdString());
            openForm(std::nullopt, size);
            // Waits for the automatic choice, so the picture shows the account selected each time.
            ASSERT_TRUE(waitUntil([this] { return form()->accountId().has_value(); }));
            picture(QStringLiteral("form_new_") + tag);
            type("expenseAmountLineEdit", QStringLiteral("100000"));
            find<QCheckBox>("boughtOnCreditCheckBox")->setChecked(true);
            type("paidNowLineEdit", QStringLiteral("40000"));
            // Refused on purpose: no payee is chosen, so the form stays open with its message for
            // the picture.
            pressSave();
            EXPECT_FALSE(banner("expensePaidToBanner").isEmpty());
            picture(QStringLiteral("form_credit_errors_") + tag);
            // Closes this form before the next one opens, so a lookup by name cannot find the old
            // one.
            host.reset();

            openForm(stored, size);
            settle();
            picture(QStringLiteral("form_editing_") + tag);
            host.reset();

            host = std::make_unique<OverlayHost>();
            page = new QWidget;
            host->setPage(page);
            host->resize(size);
            host->show();
            // Built anew in each round, so it takes up the current language and width.
            auto* detail = new ExpenseDetailScreen(c(), stored, page);
            detail->resize(size);
            detail->show();
            settle();
            find<QPushButton>("receiptPreviewButton")->click();
            ASSERT_TRUE(waitUntil([this] { return find("receiptViewer") != nullptr; }));
            picture(QStringLiteral("viewer_") + tag);
            // The viewer and the detail screen go before the language changes for the next round.
            host.reset();
        }
    }
}
