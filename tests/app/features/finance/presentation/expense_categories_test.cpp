/*
 * Checks how a business's expense types are listed, edited and used. Plain tests cover the pure
 * functions: documents to list, duplicate check, palette and new document. The fixture tests run
 * the real sheet, list and form widgets against an in-process cloud server, with one client set
 * signed in as the shop's owner. A change made through a widget or a direct write travels to that
 * server and comes back through the list provider, so the tests wait for the expected ids before
 * they look at stored documents or widgets. The fixture keeps a single overlay host at a time, and
 * the helpers that find widgets need one to exist.
 */
#include "app_look.h"
#include "cloud_client_fixture.h"
#include "cloud_server.h"
#include "provider_fixture.h"
#include "wait_for_task.h"

#include "core/data/context_firestore_repository.h"
#include "core/platform/document_snapshot.h"
#include "core/providers/client_providers.h"
#include "core/services/file_upload_service.h"
#include "core/services/localization_service.h"
#include "core/session/session_providers.h"
#include "core/utils/document_format_error.h"
#include "features/finance/data/expense_categories.h"
#include "features/finance/data/finance_providers.h"
#include "features/finance/presentation/screens/add_expense_screen.h"
#include "features/finance/presentation/screens/expense_list_screen.h"
#include "features/finance/presentation/widgets/category_pill_delegate.h"
#include "features/finance/presentation/widgets/manage_expense_categories_sheet.h"
#include "features/finance/presentation/widgets/expense_row_delegate.h"
#include "shared/widgets/kit/banner_and_reminders.h"
#include "shared/widgets/overlay/overlay_entry.h"
#include "shared/widgets/overlay/overlay_host.h"
#include "shared/widgets/toast/app_notification.h"
#include "shared/widgets/tour/page_tour.h"

#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QImageWriter>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QToolButton>

#include <memory>

#include <gtest/gtest.h>

using namespace kivora;
using namespace kivora::testing;
using kivora::test::waitForTask;

namespace {

// Polls a condition while running the Qt event loop, because replies and widget updates are
// delivered there and a plain sleep would hold them back. The condition is tested before the
// clock, so one that already holds returns at once. A timeout gives false and does not fail the
// test, so callers that depend on the result wrap it in ASSERT_TRUE.
bool waitUntil(const std::function<bool()>& done, int timeoutMs = 10000)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // Gives up the processor briefly, so the loop does not spin when no events are waiting.
        QThread::msleep(2);
    }
    return true;
}

QStringList idsOf(const QList<ExpenseCategory>& list)
{
    QStringList ids;
    for (const ExpenseCategory& c : list)
        ids << c.id();
    return ids;
}

// The order matters: the tests compare whole lists, take mid(1) to mean all but Rent, and take
// mid(0, 6) to leave just "other".
const QStringList kBuiltInIds { "rent", "utilities", "salaries", "transport", "marketing", "supplies", "other" };

TEST(ExpenseCategoryList, SnapshotsBecomeTheListedTypes)
{
    using Docs = QList<std::pair<QString, QVariantMap>>;
    // One document for each way of being read: a marker that hides a built-in, a bare name, a
    // blank English name, no name at all, an English name with a colour, and a built-in's id used
    // by a document that has a name.
    const Docs docs {
        { "rent", { { "isHidden", true } } },
        { "c1", { { "name", "water" } } },
        { "c2", { { "name", "Fuel" }, { "nameEn", "   " } } },
        { "c3", { { "iconKey", "food" } } }, // no name: not listed
        { "c4", { { "nameEn", "Airtime" }, { "colorValue", qint64(0xFF7C3AED) } } },
        { "other", { { "isHidden", false }, { "name", "Misc" } } }, // not a marker: a type
    };
    const QList<ExpenseCategory> list = expenseCategoriesOf(docs);
    // Built-ins come first in their fixed order without the hidden Rent, then the custom types by
    // label: Airtime, Fuel, Misc, water. The id "other" stands twice, once for the built-in and
    // once for the document named Misc.
    EXPECT_EQ(idsOf(list),
        (QStringList { "utilities", "salaries", "transport", "marketing", "supplies", "other", "c4", "c2",
            "other", "c1" }));
    // Index 7 is c2: six built-ins take 0 to 5 and Airtime takes 6. Its nameEn of three spaces
    // counts as absent, so the plain name serves both languages, and the missing colour and icon
    // take defaults.
    const ExpenseCategory& fuel = list[7];
    EXPECT_EQ(fuel.labelEn(), "Fuel");
    EXPECT_EQ(fuel.labelSw(), "Fuel");
    EXPECT_EQ(fuel.colorValue(), 0xFF1A6E8Au);
    EXPECT_EQ(fuel.iconKey(), "category");
    EXPECT_EQ(list[6].colorValue(), 0xFF7C3AEDu);

    // A missing name merely drops a document, as with c3 above, but a field of the wrong type
    // throws and the whole list is lost with it.
    EXPECT_THROW(expenseCategoriesOf({ { "bad", { { "name", 5 } } } }), DocumentFormatError);
    EXPECT_THROW(expenseCategoriesOf({ { "bad", { { "name", "x" }, { "colorValue", "red" } } } }),
        DocumentFormatError);
}

TEST(ExpenseCategoryWrites, DuplicatesPaletteAndDocument)
{
    // Seven built-ins plus one custom type with the same label in both languages, so "internet"
    // clashes in either while a built-in clashes just in the language where it bears that label.
    QList<ExpenseCategory> listed = ExpenseCategory::builtIns();
    listed.append(ExpenseCategory({ "c1", "internet", "internet", "food", 0xFFB45309, false }));
    const struct {
        const char* name;
        const char* language;
        bool duplicate;
    } cases[] = {
        { "Internet", "en", true },
        { "  INTERNET ", "sw", true },
        { "Rent", "en", true },
        { "Kodi", "sw", true },
        { "Kodi", "en", false },
        { "Rent", "sw", false },
        { "Internet bundles", "en", false },
    };
    // The comparison trims and ignores case but takes the whole label: "  INTERNET " clashes,
    // "Internet bundles" does not. Rent is labelled Kodi in Swahili, so each of those words is a
    // duplicate in one language and free in the other.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.language);
        EXPECT_EQ(ExpenseCategoryWrites::isDuplicate(QString::fromUtf8(c.name), listed, QLatin1String(c.language)),
            c.duplicate);
    }
    // Seven listed: 7 modulo 5 is 2.
    EXPECT_EQ(ExpenseCategoryWrites::paletteFor(7).iconKey, "maintenance");
    EXPECT_EQ(ExpenseCategoryWrites::paletteFor(7).colorValue, 0xFF7C3AEDu);
    // 10 modulo 5 is 0, so the palette wraps round to its first entry.
    EXPECT_EQ(ExpenseCategoryWrites::paletteFor(10).iconKey, "category");
    const QVariantMap doc = ExpenseCategoryWrites::newTypeDocument(QStringLiteral("  internet "), 7);
    EXPECT_EQ(doc.value("name").toString(), "internet");
    EXPECT_EQ(doc.value("nameSw").toString(), "internet");
    // The type is checked as well as the value: 0xFF7C3AED is above 0x7FFFFFFF, so a signed 32-bit
    // integer could not hold it as a positive number.
    EXPECT_EQ(doc.value("colorValue").typeId(), QMetaType::LongLong);
    EXPECT_EQ(doc.value("colorValue").toLongLong(), 0xFF7C3AEDLL);
    EXPECT_EQ(doc.value("isBuiltIn"), QVariant(false));
}

// A signed-in owner of the fixture's shop on an in-process stand-in.
class ExpenseTypesTest : public ProviderTest {
public:
    // The order is fixed by what each step needs: the server must be running before its base URL
    // is given to the clients, and the sign-in must come before the business document, which
    // records the uid as its owner.
    ExpenseTypesTest()
    {
        cloud::CloudServerOptions options;
        options.dataDir = dir.path();
        server = std::make_unique<cloud::CloudServer>(options);
        // A constructor cannot use the ASSERT macros, since they return from the function, so a
        // failed start is recorded here and the set-up goes on.
        EXPECT_TRUE(server->start());
        clients = std::make_unique<test::CloudClientSet>(server->baseUrl());
        uid = clients->signIn(QStringLiteral("owner@example.com"));
        waitForTask(clients->documents().doc(QStringLiteral("businesses/") + kShop)
                        .set({ { QStringLiteral("ownerUid"), uid }, { QStringLiteral("businessName"), QStringLiteral("Duka") } }));
    }
    std::vector<Override> moreOverrides() override
    {
        // Points the app's providers at the signed-in client set. They read uid and clients, so
        // the constructor has to have filled both before this is called.
        return {
            currentUserIdProvider.overrideWithValue(std::optional<QString>(uid)),
            cloudAuthProvider.overrideWithValue(&clients->auth()),
            cloudDocumentsProvider.overrideWithValue(clients->documents()),
            permissionServiceProvider.overrideWith([](Ref) { return PermissionService::owner(); }),
        };
    }
    void SetUp() override
    {
        ProviderTest::SetUp();
        test::useAppLook();
        PageTour::disableAutoStart();
        // The expense type collection exists just while a business is chosen; with an empty id its
        // provider gives no collection.
        setBusiness(kShop);
    }
    void TearDown() override
    {
        // The widgets were handed the provider container, so they are destroyed before the base
        // class tears down. A form left open by a test closes at this point.
        host.reset();
        // The language notifier is shared by the whole process, so a test that ended in Swahili
        // would otherwise change the labels seen by the next one.
        LocalizationService::languageNotifier().setValue(AppLanguage::english);
        ProviderTest::TearDown();
    }

    QList<ExpenseCategory> listed() { return listedExpenseCategories(c().read(expenseCategoryListProvider)); }
    // The listed ids once the cloud has answered with `expected`.
    bool listedBecomes(const QStringList& expected)
    {
        // Compares ids and their order, so a new custom type has to be expected after the
        // built-ins. Reading the list once, straight after a write, could still show the state
        // before it.
        return waitUntil([&] { return idsOf(listed()) == expected; });
    }
    std::optional<QVariantMap> stored(const QString& id)
    {
        // Reads the document through the owner's client and not through the list provider, which
        // tells a hidden or deleted type apart from one that is merely not listed.
        const DocumentSnapshot s = waitForTask(
            clients->documents().doc(QStringLiteral("businesses/%1/expense_categories/%2").arg(kShop, id)).get());
        return s.exists() ? std::optional(s.data()) : std::nullopt;
    }
    std::optional<QString> customIdNamed(const QString& label)
    {
        // Skips the built-ins and gives the first match by English label, so a custom type that
        // shares a built-in's label is still found.
        for (const ExpenseCategory& c : listed())
            if (!c.isBuiltIn() && c.labelEn() == label)
                return c.id();
        return std::nullopt;
    }

    ManageExpenseCategoriesSheet* openSheet(QSize size = { 420, 800 })
    {
        // Replaces the host of an earlier call, and its page and widgets go with it. Pointers
        // taken from the old sheet must not be used after this.
        host = std::make_unique<OverlayHost>();
        page = new QWidget;
        host->setPage(page);
        host->resize(size);
        host->show();
        ManageExpenseCategoriesSheet::open(page, c());
        // The result is not checked here: if the sheet does not appear in time, this returns null.
        waitUntil([this] { return sheet() != nullptr; });
        settle();
        return sheet();
    }
    ManageExpenseCategoriesSheet* sheet() const
    {
        // The host is null until a test makes one, and this is polled while sheets open and close,
        // so both a missing host and a missing sheet give null.
        return host ? host->findChild<ManageExpenseCategoriesSheet*>(QStringLiteral("manageExpenseCategoriesSheet")) : nullptr;
    }
    // Unlike sheet(), this needs a host. It gives null when no child has that name and type, which
    // the tests use to show that a row or dialog is gone.
    template <class T = QWidget> T* find(const QString& name) const { return host->findChild<T*>(name); }
    void typeName(const QString& text)
    {
        auto* e = find<QLineEdit>(QStringLiteral("newCategoryLineEdit"));
        e->setFocus();
        // A refused name may still be in the field. Selecting it first makes the typed text
        // replace it instead of being added to it.
        e->selectAll();
        QTest::keyClicks(e, text);
        QTest::keyClick(e, Qt::Key_Return);
        // Return starts work that ends later, so the toast and the field are ready to check when
        // the sheet is no longer busy. The sheet has to stay open until then.
        waitUntil([this] { return !sheet()->isBusy(); });
        settle();
    }
    void removeRow(const QString& id, bool yes = true)
    {
        auto* del = find<QToolButton>(QStringLiteral("deleteCategoryButton_") + id);
        // An ASSERT in a helper leaves just the helper: the calling test goes on, and its own
        // checks have to notice the missing change.
        ASSERT_TRUE(del) << id.toStdString();
        del->click();
        ASSERT_TRUE(waitUntil([this] { return find<QPushButton>(QStringLiteral("dialogConfirmButton")) != nullptr; }));
        QTest::mouseClick(find<QPushButton>(yes ? QStringLiteral("dialogConfirmButton") : QStringLiteral("dialogCancelButton")),
            Qt::LeftButton);
        // Waits for the dialog to go, whichever button was pressed. The cloud may answer later, so
        // callers wait for the new list with listedBecomes.
        ASSERT_TRUE(waitUntil([this] { return find<QPushButton>(QStringLiteral("dialogConfirmButton")) == nullptr; }));
        settle();
    }
    QString toastText() const
    {
        // Joins the texts of the toast's labels with a bar. A test that expects one bare sentence
        // therefore also requires that the toast has a single label; with no toast the result is
        // empty.
        QStringList texts;
        if (QWidget* toast = AppNotification::current())
            for (QLabel* l : toast->findChildren<QLabel*>())
                texts << l->text();
        return texts.join(QLatin1Char('|'));
    }
    void closeSheet()
    {
        // Closing goes through the overlay entry that holds the sheet, and the wait lasts until
        // the sheet can no longer be found, so a following openSheet cannot mistake the old one
        // for its own.
        OverlayEntry::closeOf(sheet());
        waitUntil([this] { return sheet() == nullptr; });
        settle();
    }
    void picture(const QString& name)
    {
        QTest::qWait(450);
        settle();
        // Saving an image does not create directories, so the folder is made first. The result of
        // the save is ignored: a picture that cannot be written does not fail the test.
        QDir().mkpath(QStringLiteral(KIVORA_TEST_SCREENSHOTS_DIR));
        host->grab().save(QStringLiteral(KIVORA_TEST_SCREENSHOTS_DIR "/") + name + QStringLiteral(".png"));
    }

    // Members are destroyed in reverse order, so the clients go before the server they talk to,
    // and the server goes before the directory that holds its data.
    QTemporaryDir dir;
    std::unique_ptr<cloud::CloudServer> server;
    std::unique_ptr<test::CloudClientSet> clients;
    QString uid;
    std::unique_ptr<OverlayHost> host;
    QWidget* page = nullptr;
};

TEST_F(ExpenseTypesTest, AddRefuseHideRestoreAndDelete)
{
    openSheet();
    ASSERT_TRUE(listedBecomes(kBuiltInIds));

    // Stored trimmed, its case kept, its colour an integer past the signed 32-bit range.
    typeName(QStringLiteral("  internet "));
    ASSERT_TRUE(waitUntil([this] { return customIdNamed(QStringLiteral("internet")).has_value(); }));
    const QString internet = *customIdNamed(QStringLiteral("internet"));
    EXPECT_TRUE(find<QLineEdit>(QStringLiteral("newCategoryLineEdit"))->text().isEmpty());
    const std::optional<QVariantMap> doc = stored(internet);
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->value("name").toString(), "internet");
    EXPECT_EQ(doc->value("nameEn").toString(), "internet");
    // Seven types were listed when this one was added, and 7 modulo 5 is 2, the palette entry with
    // this icon and colour.
    EXPECT_EQ(doc->value("iconKey").toString(), "maintenance");
    EXPECT_EQ(doc->value("colorValue").typeId(), QMetaType::LongLong);
    EXPECT_EQ(doc->value("colorValue").toLongLong(), 0xFF7C3AEDLL);
    EXPECT_EQ(listed().last().colorValue(), 0xFF7C3AEDu);
    picture(QStringLiteral("types_en_420"));

    // Refused whatever the case; "Kodi" only while the labels are Swahili.
    typeName(QStringLiteral("Internet"));
    EXPECT_EQ(toastText(), "That expense type already exists.");
    // Still seven built-ins and "internet": the refused name added nothing.
    EXPECT_EQ(listed().size(), 8);
    // The sheet is closed and opened again so that it is built with the new language, and at the
    // wide size in the same step.
    LocalizationService::languageNotifier().setValue(AppLanguage::swahili);
    closeSheet();
    openSheet(QSize(1280, 800));
    typeName(QStringLiteral("Kodi"));
    EXPECT_EQ(toastText(), "Aina hiyo ya matumizi tayari ipo.");
    EXPECT_EQ(listed().size(), 8);
    picture(QStringLiteral("types_sw_1280"));
    LocalizationService::languageNotifier().setValue(AppLanguage::english);
    closeSheet();
    openSheet();

    // A cancelled delete changes nothing; a confirmed one hides the built-in with a marker.
    removeRow(QStringLiteral("rent"), false);
    EXPECT_FALSE(stored(QStringLiteral("rent")));
    removeRow(QStringLiteral("rent"));
    QStringList withoutRent = kBuiltInIds.mid(1);
    // The append changes withoutRent itself, which is why it is a copy: six built-ins followed by
    // the custom type.
    ASSERT_TRUE(listedBecomes(withoutRent << internet));
    const std::optional<QVariantMap> marker = stored(QStringLiteral("rent"));
    ASSERT_TRUE(marker);
    // A map gives its keys sorted, so the order of writing does not matter. The marker carries no
    // name, and that is what keeps it from being read as a type, as the "other" document in the
    // first test is.
    EXPECT_EQ(marker->keys(), (QStringList { "isHidden", "updatedAt" }));
    EXPECT_EQ(marker->value("isHidden"), QVariant(true));
    EXPECT_FALSE(find(QStringLiteral("expenseTypeRow_rent")));

    // Restore brings the built-ins back and leaves the custom type.
    find<QPushButton>(QStringLiteral("restoreCategoriesButton"))->click();
    ASSERT_TRUE(listedBecomes(QStringList(kBuiltInIds) << internet));
    EXPECT_FALSE(stored(QStringLiteral("rent")));

    // A custom type is deleted outright; adding the name again makes a new document.
    removeRow(internet);
    ASSERT_TRUE(listedBecomes(kBuiltInIds));
    EXPECT_FALSE(stored(internet));
    typeName(QStringLiteral("internet"));
    ASSERT_TRUE(waitUntil([this] { return customIdNamed(QStringLiteral("internet")).has_value(); }));
    // The id does not come from the name, so expenses filed under the deleted type are not taken
    // up by a new one of the same name.
    EXPECT_NE(*customIdNamed(QStringLiteral("internet")), internet);
}

TEST_F(ExpenseTypesTest, TheLastTypeIsKeptAndABadDocumentLeavesTheBuiltIns)
{
    // Six built-ins hidden: the last one cannot go.
    for (const QString& id : kBuiltInIds.mid(0, 6))
        waitForTask(ExpenseCategoryWrites::remove(*c().read(expenseCategoryCollectionProvider),
            ExpenseCategory::fallback(id)));
    // The six writes bypassed the sheet, so the list must have caught up before it opens; the
    // sheet's refusal depends on a single type being left.
    ASSERT_TRUE(listedBecomes({ "other" }));
    openSheet();
    find<QToolButton>(QStringLiteral("deleteCategoryButton_other"))->click();
    settle();
    EXPECT_EQ(toastText(), "Keep at least one expense type.");
    // The refusal comes before the confirmation: no dialog was opened.
    EXPECT_FALSE(find<QPushButton>(QStringLiteral("dialogConfirmButton")));
    find<QPushButton>(QStringLiteral("restoreCategoriesButton"))->click();
    ASSERT_TRUE(listedBecomes(kBuiltInIds));
    closeSheet();

    // A type whose name is a number ends the list in error; readers keep the last list.
    waitForTask(clients->documents().doc(QStringLiteral("businesses/%1/expense_categories/bad").arg(kShop))
                    .set({ { QStringLiteral("name"), 42 } }));
    ASSERT_TRUE(waitUntil([this] { return c().read(expenseCategoryListProvider).hasError(); }));
    // The error state does not empty the list: after the restore above the last good one was the
    // seven built-ins.
    EXPECT_EQ(idsOf(listed()), kBuiltInIds);
    // Later changes are not read until the business changes.
    waitForTask(ExpenseCategoryWrites::remove(*c().read(expenseCategoryCollectionProvider),
        ExpenseCategory::builtIns().first()));
    // Nothing is expected to happen, so there is no condition to wait for. The pause gives the
    // hidden Rent time to arrive if the list were still following the collection.
    QTest::qWait(200);
    EXPECT_EQ(idsOf(listed()), kBuiltInIds);
    // Without a business there is no collection to read, and the built-ins are what remains.
    setBusiness(QString());
    EXPECT_FALSE(c().read(expenseCategoryCollectionProvider));
    EXPECT_EQ(idsOf(listed()), kBuiltInIds);
}

TEST_F(ExpenseTypesTest, ListAndFormFollowTheTypes)
{
    const QString water = waitForTask(ExpenseCategoryWrites::add(
        *c().read(expenseCategoryCollectionProvider), QStringLiteral("Water"), 7));
    ASSERT_TRUE(listedBecomes(QStringList(kBuiltInIds) << water));
    Expense::Fields f;
    f.category = water;
    f.amount = QStringLiteral("3000");
    f.date = QStringLiteral("2026-03-12");
    // The expense is stored with the type's id and no title of its own, so the list has to take
    // its text from the type.
    await(c().read(expenseRepositoryProvider)->save(Expense(f)));

    host = std::make_unique<OverlayHost>();
    auto* screen = new ExpenseListScreen(c());
    host->setPage(screen);
    host->resize(420, 800);
    host->show();
    ASSERT_TRUE(waitUntil([screen] { return screen->model()->rowCount() == 1; }));
    CategoryPillModel* pills = screen->pillModel();
    ASSERT_EQ(pills->rowCount(), 10); // All, eight types, Manage
    // Index 0 is All, 1 to 7 are the built-ins, 8 is the custom type and 9 is the manage pill.
    EXPECT_EQ(pills->index(8).data().toString(), "Water");
    EXPECT_TRUE(pills->index(9).data(CategoryPillModel::isManageRole).toBool());
    EXPECT_EQ(screen->model()->index(0).data(ExpenseListModel::titleRole).toString(), "Water");
    screen->tapCategory(water);
    EXPECT_EQ(screen->filter(), std::optional(water));

    // The type removed in the manager: its expense shows by the fallback, the filter goes.
    screen->openCategoryManager();
    ASSERT_TRUE(waitUntil([this] { return sheet() != nullptr; }));
    removeRow(water);
    ASSERT_TRUE(listedBecomes(kBuiltInIds));
    closeSheet();
    // Were the filter kept, it would name a type with no pill left to show it. The expense itself
    // stays in the list, now in the fallback colour.
    EXPECT_EQ(screen->filter(), std::nullopt);
    EXPECT_EQ(screen->model()->rowCount(), 1);
    EXPECT_EQ(screen->model()->index(0).data(ExpenseListModel::colorRole).value<QColor>().rgba(), 0xFF64748Bu);

    // The form's grid holds the listed types and the manage tile; a selected type that goes
    // gives way to the first one when the manager closes.
    const QString fuel = waitForTask(ExpenseCategoryWrites::add(
        *c().read(expenseCategoryCollectionProvider), QStringLiteral("Fuel"), 7));
    ASSERT_TRUE(listedBecomes(QStringList(kBuiltInIds) << fuel));
    // The form is still open when the test ends and closes during tear-down: its result goes
    // to a holder the coroutine keeps alive, not to a local of this body.
    auto result = std::make_shared<std::optional<QVariantMap>>();
    // The lambda captures nothing, because it is destroyed at the end of this statement while its
    // coroutine is still suspended. Parameters are copied into the coroutine's frame, so the
    // shared holder lives as long as it does.
    [](QWidget* page, ProviderContainer& c, std::shared_ptr<std::optional<QVariantMap>> out)
        -> QCoro::Task<void> { *out = co_await AddExpenseScreen::open(page, c, std::nullopt); }(
        screen, c(), result);
    ASSERT_TRUE(waitUntil([this] { return find<AddExpenseScreen>(QStringLiteral("addExpenseScreen")) != nullptr; }));
    auto* form = find<AddExpenseScreen>(QStringLiteral("addExpenseScreen"));
    // The grid follows the list, so the tile of the new type may come later than the form itself.
    ASSERT_TRUE(waitUntil([this, &fuel] { return find<QPushButton>(QStringLiteral("categoryTile_") + fuel) != nullptr; }));
    find<QPushButton>(QStringLiteral("categoryTile_") + fuel)->click();
    settle();
    EXPECT_EQ(form->categoryId(), fuel);
    find<QPushButton>(QStringLiteral("manageCategoriesButton"))->click();
    ASSERT_TRUE(waitUntil([this] { return sheet() != nullptr; }));
    removeRow(fuel);
    ASSERT_TRUE(listedBecomes(kBuiltInIds));
    closeSheet();
    // Rent is the first listed type. The change follows the closing of the manager and not the
    // removal, so it is waited for after closeSheet.
    ASSERT_TRUE(waitUntil([form] { return form->categoryId() == QLatin1String("rent"); }));
    EXPECT_FALSE(find(QStringLiteral("categoryTile_") + fuel));
}

// Only a member whose role manages expenses shapes the business's types; the others are refused
// by the stand-in and nothing of theirs is stored.
TEST_F(ExpenseTypesTest, OnlyAMemberWhoManagesExpensesShapesTheTypes)
{
    // A second client set on the same server with its own sign-in, so that writes through it are
    // judged as the member's and those through the fixture's clients as the owner's.
    test::CloudClientSet member(server->baseUrl());
    const QString memberUid = member.signIn(QStringLiteral("clerk@example.com"));
    const QString base = QStringLiteral("businesses/%1/").arg(kShop);
    const CollectionReference asMember = member.documents().collection(base + QStringLiteral("expense_categories"));
    const struct {
        const char* what;
        QStringList rights;
        bool allowed;
    } cases[] = {
        { "a seller", { QStringLiteral("createSale") }, false },
        { "a reports viewer", { QStringLiteral("viewFinancialReports") }, false },
        { "an expense manager", { QStringLiteral("manageExpenses") }, true },
    };
    // The member's pointer names the record that holds the role.
    waitForTask(clients->documents().doc(base + QStringLiteral("staff/") + memberUid).set({ { QStringLiteral("workerUid"), memberUid },
        { QStringLiteral("memberId"), QStringLiteral("m1") }, { QStringLiteral("status"), QStringLiteral("active") } }));
    // Turns a refusal into false. Any exception counts as one, so each use is followed by a look
    // at the stored document, which shows whether the write took effect.
    const auto succeeds = [](auto task) {
        try {
            waitForTask(std::move(task));
            return true;
        } catch (...) {
            return false;
        }
    };
    // The cases share one member record, rewritten at the start of each round with other rights. A
    // round has to end as it began, with no marker and no added type, or the next one would find
    // leftovers.
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        waitForTask(clients->documents().doc(base + QStringLiteral("staff/m1")).set({ { QStringLiteral("workerUid"), memberUid },
            { QStringLiteral("status"), QStringLiteral("active") }, { QStringLiteral("dataScope"), QStringLiteral("all") },
            { QStringLiteral("role"), QStringLiteral("custom") }, { QStringLiteral("customPermissions"), QVariantList(k.rights.begin(), k.rights.end()) } }));
        QString added;
        try {
            added = waitForTask(ExpenseCategoryWrites::add(asMember, QStringLiteral("Fuel"), 7));
        } catch (...) {
            added.clear();
        }
        // An empty id stands for a refused add. When an id did come back, the next line also
        // requires its document to exist.
        EXPECT_EQ(!added.isEmpty(), k.allowed);
        EXPECT_EQ(!added.isEmpty() && stored(added).has_value(), k.allowed);
        const CollectionReference asOwner = *c().read(expenseCategoryCollectionProvider);
        const ExpenseCategory rent = ExpenseCategory::fallback(QStringLiteral("rent"));
        EXPECT_EQ(succeeds(ExpenseCategoryWrites::remove(asMember, rent)), k.allowed);
        EXPECT_EQ(stored(QStringLiteral("rent")).has_value(), k.allowed);
        // Restoring, with Rent hidden by the owner where the member could not hide it.
        if (!k.allowed)
            waitForTask(ExpenseCategoryWrites::remove(asOwner, rent));
        // A marker is present here in every case, put there by the member who may or by the owner
        // for the one who may not. Success removes it, so the check below expects it to be gone
        // exactly when the member is allowed.
        EXPECT_EQ(succeeds(ExpenseCategoryWrites::restoreDefaults(asMember)), k.allowed);
        EXPECT_EQ(stored(QStringLiteral("rent")).has_value(), !k.allowed);
        // The owner clears the marker a refused restore left behind. After an allowed one there is
        // nothing more to restore.
        waitForTask(ExpenseCategoryWrites::restoreDefaults(asOwner));
        if (!added.isEmpty())
            waitForTask(ExpenseCategoryWrites::remove(asOwner, ExpenseCategory::fallback(added)));
    }
}

// A picked photo stored sideways with a location goes up to the stand-in as an upright JPEG
// within 1200 wide and nothing else of the file; while the upload fails nothing is stored.
TEST_F(ExpenseTypesTest, AReceiptReachesTheStandInUprightAndPlain)
{
    QNetworkAccessManager network;
    FileUploadService::Environment env;
    CloudAuth* auth = &clients->auth();
    CloudApp* app = &clients->app();
    // The upload service gets its sign-in state, token and addresses through these functions, so
    // the receipt goes to the in-process server as the signed-in owner.
    env.isSignedIn = [auth] { return auth->currentUser().has_value(); };
    env.idToken = [auth](bool refresh) { return auth->idToken(refresh); };
    env.baseUrl = [app] { return app->uploadBaseUrl(); };
    env.mayCarryCredentials = [app](const QUrl& url) { return app->mayCarryCredentials(url); };
    env.network = &network;
    FileUploadService::setEnvironment(env);
    // The environment is global and points at the local network manager. The destructor clears it
    // even when an ASSERT leaves the test early, and it runs before the manager is destroyed
    // because it was declared later.
    struct Reset {
        ~Reset() { FileUploadService::setEnvironment(std::nullopt); }
    } reset;
    // Gives the form an account to pay from; the test waits below until the form has chosen one.
    ASSERT_TRUE(await(cash->activateMethodAccount(account(QStringLiteral("pm_cash"), QStringLiteral("Cash"), 500000))));

    // 1000 wide and 4000 tall as stored, with a quarter turn in its orientation tag: upright
    // it is 4000 wide, the red band of its stored top along the right edge.
    QImage stored(1000, 4000, QImage::Format_RGB32);
    stored.fill(Qt::white);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < stored.width(); ++x)
            stored.setPixel(x, y, qRgb(255, 0, 0));
    // Text stored inside the file, used later to show that what is sent carries none of it.
    stored.setText(QStringLiteral("GPS"), QStringLiteral("-6.7924,39.2083"));
    QTemporaryDir files;
    const QString path = files.filePath(QStringLiteral("IMG_0001.png"));
    {
        // The inner block destroys the writer, and with it its hold on the file, before the form
        // reads the picture.
        QImageWriter writer(path, "png");
        writer.setTransformation(QImageIOHandler::TransformationRotate90);
        ASSERT_TRUE(writer.write(stored)) << writer.errorString().toStdString();
    }

    host = std::make_unique<OverlayHost>();
    page = new QWidget;
    host->setPage(page);
    host->resize(420, 800);
    host->show();
    // Set when the form's open call returns, which is how the test learns that the save went
    // through and the form closed.
    const auto closed = std::make_shared<bool>(false);
    [](QWidget* page, ProviderContainer& c, std::shared_ptr<bool> done) -> QCoro::Task<void> {
        co_await AddExpenseScreen::open(page, c, std::nullopt);
        *done = true;
    }(page, c(), closed);
    ASSERT_TRUE(waitUntil([this] { return find<AddExpenseScreen>(QStringLiteral("addExpenseScreen")) != nullptr; }));
    auto* form = find<AddExpenseScreen>(QStringLiteral("addExpenseScreen"));
    ASSERT_TRUE(waitUntil([form] { return form->accountId().has_value(); }));
    ASSERT_TRUE(form->usePicture(path));
    auto* amount = find<QLineEdit>(QStringLiteral("expenseAmountLineEdit"));
    amount->setFocus();
    QTest::keyClicks(amount, QStringLiteral("8000"));
    const auto expenses = [this] {
        return run([](Connection& conn) { return conn.scalar(QStringLiteral("SELECT COUNT(*) FROM expenses")).toInt(); });
    };

    // The first save runs with the server offline. The upload must fail before the expense is
    // written, so no row may exist afterwards.
    server->switches().setOffline(true);
    find<QPushButton>(QStringLiteral("saveExpenseButton"))->click();
    ASSERT_TRUE(waitUntil([form] { return !form->isSaving(); }, 30000));
    EXPECT_EQ(find<ValidationBanner>(QStringLiteral("expenseGeneralBanner"))->message(),
        "Receipt upload failed. Check your connection and try again, or remove the receipt.");
    EXPECT_EQ(expenses(), 0);

    server->switches().setOffline(false);
    // Nothing is entered again: the form kept the amount and the picture after the failure, so a
    // second click is enough.
    find<QPushButton>(QStringLiteral("saveExpenseButton"))->click();
    ASSERT_TRUE(waitUntil([&closed] { return *closed; }, 30000));
    // One row, so the failed attempt did not leave a second expense behind.
    EXPECT_EQ(expenses(), 1);
    const QString url = run([](Connection& conn) { return conn.scalar(QStringLiteral("SELECT receipt_url FROM expenses")).toText(); });
    ASSERT_TRUE(url.startsWith(server->baseUrl().toString())) << url.toStdString();
    QNetworkReply* reply = network.get(QNetworkRequest(QUrl(url)));
    ASSERT_TRUE(waitUntil([reply] { return reply->isFinished(); }));
    const QByteArray sent = reply->readAll();
    reply->deleteLater();
    // FF D8 are the two bytes that open a JPEG, so the PNG was encoded anew and not sent as it
    // was.
    ASSERT_TRUE(sent.startsWith("\xFF\xD8"));
    EXPECT_FALSE(sent.contains("Exif"));
    EXPECT_FALSE(sent.contains("-6.7924"));
    const QImage upright = QImage::fromData(sent, "JPEG");
    // Upright the picture is 4000 by 1000. Scaling the width to 1200 is a factor of 0.3, which
    // makes the height 300.
    EXPECT_EQ(upright.size(), QSize(1200, 300));
    // The red band of 40 pixels shrinks to 12, so it covers columns 1188 to 1199 and 1195 lies
    // inside it, while 600 is in the white. JPEG alters colours slightly, hence limits and not
    // exact values.
    EXPECT_GT(qRed(upright.pixel(1195, 150)), 200);
    EXPECT_LT(qGreen(upright.pixel(1195, 150)), 60);
    EXPECT_GT(qGreen(upright.pixel(600, 150)), 200);
}

// The types sheet with a custom type and a hidden built-in, in both languages and sizes.
TEST_F(ExpenseTypesTest, Pictures)
{
    const CollectionReference types = *c().read(expenseCategoryCollectionProvider);
    const QString water = waitForTask(ExpenseCategoryWrites::add(types, QStringLiteral("Water"), 7));
    waitForTask(ExpenseCategoryWrites::remove(types, ExpenseCategory::fallback(QStringLiteral("marketing"))));
    QStringList expected = kBuiltInIds;
    expected.removeOne(QStringLiteral("marketing"));
    // The hidden marker and the new type must both have arrived, or the first picture could show
    // an earlier list.
    ASSERT_TRUE(listedBecomes(expected << water));
    for (const auto& [language, suffix] : { std::pair { AppLanguage::english, "en" }, { AppLanguage::swahili, "sw" } }) {
        // Set before the sheet is opened, so that its labels are built in this language.
        LocalizationService::languageNotifier().setValue(language);
        for (const QSize size : { QSize(420, 800), QSize(1280, 800) }) {
            openSheet(size);
            picture(QStringLiteral("types_%1_%2").arg(QString::fromLatin1(suffix)).arg(size.width()));
            closeSheet();
        }
    }
}

} // namespace
