// Renders every element of the kit to screenshots/uikit/<element>.png in the build folder, in
// the theme, at a phone and a desktop size where the layout differs, animations at a fixed
// frame. A picture that is empty or of one colour fails: the element drew nothing.
#include "core/services/localization_service.h"
#include "core/services/motion_service.h"
#include "shared/theme/app_fonts.h"
#include "shared/theme/app_theme.h"
#include "shared/widgets/kit/banner_and_reminders.h"
#include "shared/widgets/kit/kit_elements.h"
#include "shared/widgets/kit/pin_and_flag.h"
#include "shared/widgets/kit/nav_bar_lift.h"
#include "shared/widgets/overlay/app_sheet.h"
#include "shared/widgets/overlay/overlay_host.h"
#include "shared/widgets/scanner/scanner_screens.h"
#include "shared/widgets/skeleton/skeletons.h"
#include "shared/widgets/toast/app_notification.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace kivora {
namespace {

// The base folder comes from the environment variable, or from the current directory when it is
// unset. mkpath also succeeds when the folder already exists, so save() can call this for every
// picture. Its result is not checked here: if the folder can't be made, image.save() in save()
// returns false and that check fails.
QString screenshotDir()
{
    const QString base = qEnvironmentVariable("KIVORA_TEST_BINARY_DIR", QDir::currentPath());
    const QString dir = base + QStringLiteral("/screenshots/uikit");
    QDir().mkpath(dir);
    return dir;
}

// Compares pixels with the top-left one and stops at the first that differs. Only every second row
// and column is read, so a blank 420 by 800 image costs 210 * 400 = 84,000 reads.
bool hasSeveralColours(const QImage& image)
{
    // A null or tiny image counts as drew nothing. The test must come before pixel(0, 0), which
    // needs a valid position.
    if (image.isNull() || image.width() < 2 || image.height() < 2)
        return false;
    const QRgb first = image.pixel(0, 0);
    for (int y = 0; y < image.height(); y += 2) {
        for (int x = 0; x < image.width(); x += 2) {
            if (image.pixel(x, y) != first)
                return true;
        }
    }
    return false;
}

// Both checks are EXPECT, so a blank picture is still written to disk for inspection and the test
// goes on to its next element. The name serves as file name and as failure text, so it must be
// unique across the tests or a later picture overwrites an earlier one.
void save(QWidget* widget, const QString& name)
{
    // Delivers pending layout and paint events first; a grab straight after building could catch
    // widgets before they have their final geometry.
    QCoreApplication::processEvents();
    const QImage image = widget->grab().toImage();
    EXPECT_TRUE(hasSeveralColours(image)) << name.toStdString() << " drew nothing";
    EXPECT_TRUE(image.save(screenshotDir() + QLatin1Char('/') + name + QStringLiteral(".png")))
        << name.toStdString();
}

// White text, meant for the dark header; on a white page it would not be visible.
QLabel* headerTitle(const QString& text)
{
    return makeTextLabel(text, 22, 800, Qt::white);
}

class GalleryTest : public ::testing::Test {
protected:
    // Runs once for the suite, before any widget exists, so all pictures share the same fonts and
    // style. It dereferences qApp, so the application object must already have been created.
    static void SetUpTestSuite()
    {
        AppFonts::ensureLoaded();
        AppTheme::applyToApplication(*qApp);
    }
    void SetUp() override
    {
        // Set before a test builds its widgets, so a picture taken right after a state change
        // shows the end state and not a frame in between.
        MotionService::reducedMotionNotifier().setValue(true);
        // The ticker is one shared instance. Holding it at 0.5 makes the shimmer look the same in
        // every run, however long the test took to reach the grab.
        ShimmerTicker::instance().freezeAt(0.5);
    }
    // Motion, language and ticker are process-wide state. Undoing them here keeps the Swahili set
    // by one test, or the frozen shimmer, from reaching the next test, also when an assertion has
    // failed.
    void TearDown() override
    {
        MotionService::resetForTesting();
        LocalizationService::resetForTesting();
        ShimmerTicker::instance().freezeAt(std::nullopt);
    }

    // A host showing a plain page of `size`, with `build` laid into the page.
    std::unique_ptr<OverlayHost> hostWith(QSize size, const std::function<QWidget*()>& build = {})
    {
        // The caller owns the host and must keep it alive until save() has run; when the pointer
        // leaves its scope, the overlays opened on it go too.
        auto host = std::make_unique<OverlayHost>();
        AppTheme::applyToFrame(host.get());
        auto* page = new QWidget;
        page->setObjectName(QStringLiteral("galleryPage"));
        auto* col = new QVBoxLayout(page);
        // No margins, so the built widget reaches the edges of the page and brings its own padding
        // if it wants some.
        col->setContentsMargins(0, 0, 0, 0);
        // An empty std::function tests false, which leaves the page blank. Otherwise the builder
        // runs once, and addWidget makes its widget a child of the page.
        if (build)
            col->addWidget(build());
        host->setPage(page);
        host->resize(size);
        host->show();
        return host;
    }

    // A page-like backdrop so overlays have something to cover.
    static QWidget* backdrop()
    {
        // Returns a new widget on each call. Being static, the function can be passed by name as
        // the builder of hostWith().
        auto* w = new QWidget;
        auto* col = new QVBoxLayout(w);
        col->setContentsMargins(20, 20, 20, 20);
        auto* title = makeTextLabel("Mauzo ya leo", 22, 800, QColor::fromRgba(AppColors::navy));
        col->addWidget(title);
        for (const char* row : { "Maziwa lita 1", "Sukari kilo 2", "Mkate", "Chai ya majani" }) {
            auto* l = makeTextLabel(row, 15, 600, QColor::fromRgba(AppColors::navy));
            col->addWidget(l);
        }
        // Takes up the spare height, so the rows stay together at the top instead of spreading
        // over the page.
        col->addStretch(1);
        return w;
    }
};

// A sheet's content as the application's sheets draw it: a white card with the handle on top.
QWidget* sheetContent(const QString& title)
{
    // The caller receives a widget without a parent and has to hand it to an overlay.
    auto* card = new QWidget;
    card->setObjectName(QStringLiteral("gallerySheetCard"));
    auto* col = new QVBoxLayout(card);
    // The top margin is 0 because the handle is the first item and supplies the space above the
    // title itself.
    col->setContentsMargins(20, 0, 20, 24);
    col->setSpacing(12);
    col->addWidget(new SheetHandle);
    auto* t = makeTextLabel(title, 18, 700, QColor::fromRgba(AppColors::navy));
    col->addWidget(t);
    auto* name = new QLineEdit;
    // tr() picks the text at the moment of the call, so a test has to set the language before it
    // builds this content; a later change would not alter these strings here.
    name->setPlaceholderText(LocalizationService::tr("Customer name", "Jina la mteja"));
    col->addWidget(name);
    auto* phone = new QLineEdit;
    phone->setPlaceholderText(LocalizationService::tr("Phone number", "Namba ya simu"));
    col->addWidget(phone);
    auto* saveButton = new QPushButton(LocalizationService::tr("Save customer", "Hifadhi mteja"));
    col->addWidget(saveButton);
    return card;
}

// Each block has its own host, destroyed at the closing brace, so no overlay from one picture can
// appear in the next.
TEST_F(GalleryTest, SheetsAndPanels)
{
    LocalizationService::languageNotifier().setValue(AppLanguage::swahili);
    {
        auto host = hostWith({ 420, 800 }, backdrop);
        OverlayOptions white;
        // The content does not paint a background of its own in this test, so the overlay is told
        // to supply white.
        white.backgroundColor = Qt::white;
        host->open(OverlayKind::bottomSheet, sheetContent("Ongeza mteja mpya"), white);
        save(host.get(), "bottom_sheet");
    }
    {
        auto host = hostWith({ 1280, 800 }, backdrop);
        // No overlay kind is passed here, unlike the direct open() calls in this test: the helper
        // chooses it. The builder form lets it create the content itself.
        openAppSheet(host.get(), [] { return sheetContent("Ongeza mteja mpya"); });
        save(host.get(), "side_panel");
    }
    {
        auto host = hostWith({ 420, 800 }, backdrop);
        auto* content = new QWidget;
        auto* col = new QVBoxLayout(content);
        col->setContentsMargins(24, 24, 24, 24);
        col->addWidget(makeTextLabel("Futa bidhaa?", 20, 700, QColor::fromRgba(AppColors::navy)));
        auto* body = makeTextLabel("Bidhaa hii itaondolewa kwenye orodha yako ya stoo.", 14, 400,
            QColor::fromRgba(AppColors::body));
        // Without wrapping, the sentence would ask for one long line, which the fixed width set
        // below can't give.
        body->setWordWrap(true);
        col->addWidget(body);
        auto* ok = new QPushButton("Futa");
        col->addWidget(ok);
        auto* cancel = new QPushButton("Ghairi");
        cancel->setProperty("variant", "outlined");
        col->addWidget(cancel);
        // The two side margins of 24 leave 340 - 48 = 292 pixels for the text and the buttons.
        content->setFixedWidth(340);
        OverlayOptions white;
        white.backgroundColor = Qt::white;
        host->open(OverlayKind::dialog, content, white);
        save(host.get(), "dialog");
    }
}

// A new host for every type keeps an earlier toast from stacking under or over the one being
// pictured.
TEST_F(GalleryTest, Toasts)
{
    struct Case {
        const char* name;
        AppNotificationType type;
        const char* message;
    };
    const Case cases[] = {
        { "toast_info", AppNotificationType::info, "Tayari iko sawa." },
        { "toast_success", AppNotificationType::success, "Imesasishwa na mabadiliko mapya." },
        { "toast_error", AppNotificationType::error,
            "Imeshindwa kusasisha — angalia mtandao wako." },
        { "toast_warning", AppNotificationType::warning,
            "Uko nje ya mtandao: mabadiliko yatatumwa mtandao ukirudi, hakuna kitakachopotea." },
    };
    for (const Case& c : cases) {
        auto host = hostWith({ 420, 800 }, backdrop);
        // Installed on the same page that is given to show(), and before that call, so the lift of
        // 64 is already in force when the toast appears.
        NavBarLift::install(host->page())->setLift(64);
        ToastOptions o;
        o.type = c.type;
        // Only the info case sets an icon and an action; the other three leave those options at
        // their defaults, so the pictures cover both forms.
        if (c.type == AppNotificationType::info) {
            o.icon = QStringLiteral("cloud_done");
            o.action = ToastAction { "Sawa", {}, QColor::fromRgba(AppColors::primary) };
        }
        AppNotification::show(host->page(), c.message, o);
        // Runs the event loop for 20 ms, so that work the toast puts off with short timers can
        // happen before the grab.
        QTest::qWait(20);
        save(host.get(), c.name);
    }
}

// The builder lambda runs once per size, so the narrow and the wide picture each get new widgets.
// A second, separate block pictures the stretched pill.
TEST_F(GalleryTest, HeaderKit)
{
    LocalizationService::languageNotifier().setValue(AppLanguage::swahili);
    for (const QSize size : { QSize(420, 800), QSize(1280, 800) }) {
        auto host = hostWith(size, [] {
            auto* page = new QWidget;
            auto* col = new QVBoxLayout(page);
            col->setContentsMargins(0, 0, 0, 0);
            col->setSpacing(0);
            auto* trailing = new QWidget;
            auto* row = new QHBoxLayout(trailing);
            row->setContentsMargins(0, 0, 0, 0);
            row->setSpacing(10);
            auto* search = new HeaderIconButton("close", "Funga utafutaji");
            // One button is shown active and the other with a dot, so one picture covers both
            // markings.
            search->setActive(true);
            auto* filter = new HeaderIconButton("tune", "Chuja");
            filter->setDotColor(QColor::fromRgba(AppColors::error));
            row->addWidget(search);
            row->addWidget(filter);
            auto* field = new HeaderSearchField("Tafuta bidhaa…");
            field->setText("sukari");
            field->setShowClear(true);
            auto* pill = new HeaderStatsPill({ { "Bidhaa", "128", QColor::fromRgba(AppColors::navy) },
                { "Zinaisha", "7", QColor(0xD97706) }, { "Thamani", "TSh 4.2M", QColor(0x059669) } });
            auto* header = new DarkHeaderShell(headerTitle("Stoo"), trailing, pill, field);
            // The search slot is closed until this call. With reduced motion set in SetUp it opens
            // to full height at once, so the field is visible in the picture.
            header->setShowSearch(true);
            col->addWidget(header);
            col->addSpacing(8);
            auto* chips = new QWidget;
            auto* chipRows = new QVBoxLayout(chips);
            chipRows->setContentsMargins(20, 8, 20, 8);
            // Eight statuses in two rows of four, because a single row would not fit the phone
            // width. The chips translate the status keys into Swahili labels.
            const QList<QStringList> rows = { { "paid", "partial", "overdue", "sent" },
                { "draft", "cancelled", "written_off", "pending" } };
            for (const QStringList& statuses : rows) {
                auto* chipRow = new QHBoxLayout;
                chipRow->setSpacing(8);
                for (const QString& status : statuses)
                    chipRow->addWidget(new PaymentStatusChip(status));
                chipRow->addStretch(1);
                chipRows->addLayout(chipRow);
            }
            col->addWidget(chips);
            // The button appears only when both a label and an action are given, so an empty
            // lambda is passed although nothing presses it.
            col->addWidget(new EmptyState("inventory_2", "Hakuna bidhaa bado",
                "Ongeza bidhaa yako ya kwanza ili uanze kuuza na kufuatilia stoo.",
                "Ongeza bidhaa", [] {}));
            return page;
        });
        // The width picks the file name: 1280 is above 840 and gives header_kit_wide, 420 gives
        // header_kit. Without the two names the second size would overwrite the first.
        save(host.get(), size.width() > 840 ? "header_kit_wide" : "header_kit");
    }
    {
        auto host = hostWith({ 420, 200 }, [] {
            auto* page = new QWidget;
            // The pill stands outside DarkHeaderShell here, so the page has to provide the dark
            // colour behind it.
            page->setStyleSheet("background: #0D1B3E;");
            auto* col = new QVBoxLayout(page);
            col->addWidget(new HeaderStatsPill({ { "Mauzo", "TSh 85K", QColor(0x059669) },
                                                   { "Madeni", "TSh 12K", QColor(0xDC2626) } },
                HeaderPillLayout::stretched));
            return page;
        });
        save(host.get(), "header_stats_pill_stretched");
    }
}

// The table stores functions, not widgets, so each skeleton is created only when its turn comes
// and belongs to the host of that turn. The ticker frozen in SetUp fixes the shimmer for all of
// them.
TEST_F(GalleryTest, Skeletons)
{
    struct Case {
        const char* name;
        std::function<QWidget*()> build;
    };
    const Case cases[] = {
        { "skeleton_sales_page", [] { return SalesPageSkeleton(); } },
        { "skeleton_inventory_page", [] { return InventoryPageSkeleton(); } },
        { "skeleton_team_page", [] { return TeamPageSkeleton(); } },
        { "skeleton_customer_page", [] { return CustomerPageSkeleton(); } },
        { "skeleton_expense_page", [] { return ExpensePageSkeleton(); } },
        { "skeleton_notifications_page", [] { return NotificationsPageSkeleton(); } },
        { "skeleton_business_list", [] { return SkeletonBusinessList(); } },
        { "skeleton_debt_tab", [] { return DebtTabSkeleton(); } },
        { "skeleton_form", [] { return SkeletonForm(); } },
        { "skeleton_list",
            [] {
                // The small pieces share one picture: a list, a single tile, a card and three sync
                // entries stacked in a column.
                auto* w = new QWidget;
                auto* col = new QVBoxLayout(w);
                col->addWidget(SkeletonList());
                col->addWidget(SkeletonListTile());
                col->addWidget(SkeletonCard(90, 16));
                for (int i = 0; i < 3; ++i)
                    col->addWidget(SkeletonSyncEntry());
                return w;
            } },
    };
    for (const Case& c : cases) {
        auto host = hostWith({ 420, 800 }, c.build);
        save(host.get(), c.name);
    }
}

TEST_F(GalleryTest, ScannerScreens)
{
    LocalizationService::languageNotifier().setValue(AppLanguage::swahili);
    {
        auto host = hostWith({ 420, 800 }, backdrop);
        // The task is kept in a variable for the length of the block and is not awaited, because
        // the test wants the screen while it is still open.
        auto task = PosScannerScreen::show(
            host.get(),
            [](QString code) -> QCoro::Task<std::optional<PosCartEntry>> {
                // Answers without suspending and accepts whatever code it gets, so no real product
                // lookup is involved. The code is passed through, which gives two entries that
                // differ in code but share name and price.
                co_return PosCartEntry { code, "Sukari ya Kilombero kilo 1", 3200, 1 };
            },
            "Skani bidhaa");
        // show() returns a task and not the widget, so the screen is looked up among the children
        // of the host.
        auto* field = host->findChild<PosScannerScreen*>()->input()->field();
        // Each code is typed and then closed with Return, the way a keyboard-type scanner sends
        // it; the two codes differ so that they make two entries.
        for (const char* code : { "6201", "6202" }) {
            QTest::keyClicks(field, code);
            QTest::keyClick(field, Qt::Key_Return);
        }
        save(host.get(), "pos_scanner");
    }
    {
        // The scanner without a cart is pictured at the desktop size, with no code entered.
        auto host = hostWith({ 1280, 800 }, backdrop);
        auto task = BarcodeScannerScreen::show(host.get(), "Skani barcode");
        save(host.get(), "barcode_scanner");
    }
}

TEST_F(GalleryTest, FormElements)
{
    LocalizationService::languageNotifier().setValue(AppLanguage::swahili);
    auto host = hostWith({ 420, 800 }, [] {
        auto* page = new QWidget;
        auto* col = new QVBoxLayout(page);
        col->setContentsMargins(20, 24, 20, 24);
        col->setSpacing(18);
        auto* pins = new QHBoxLayout;
        pins->setSpacing(14);
        pins->addStretch(1);
        // Boxes 0 and 1 hold the digits 4 and 5 (i + 4), box 2 asks for the focus and box 3 stays
        // empty, so one row shows the filled, focused and empty states.
        for (int i = 0; i < 4; ++i) {
            auto* cell = new PinDigitBox;
            if (i < 2)
                cell->lineEdit()->setText(QString::number(i + 4));
            pins->addWidget(cell);
            if (i == 2)
                cell->setAutofocus(true);
        }
        pins->addStretch(1);
        col->addLayout(pins);
        auto* flags = new QHBoxLayout;
        // The codes mix two and three letters, upper and lower case, and the four GB subdivisions,
        // so each way of writing a code gets drawn.
        for (const char* code : { "TZ", "KEN", "ug", "RW", "GB-ENG", "GB-SCT", "GB-WLS", "GB-NIR",
                 "XK", "zz" })
            flags->addWidget(new FlagIcon(code, 24));
        flags->addStretch(1);
        col->addLayout(flags);
        auto* banner = new ValidationBanner;
        banner->setMessage("Weka bei ya kuuza iliyo kubwa kuliko sifuri kabla ya kuhifadhi bidhaa.");
        col->addWidget(banner);
        // The three callbacks do nothing, since the row is only drawn and not pressed.
        col->addWidget(new ReminderShareRow([] {}, [] {}, [] {}));
        col->addStretch(1);
        return page;
    });
    // Gives the event loop time to settle focus and layout before the grab, so the third PIN box
    // can show its focused look.
    QTest::qWait(20);
    save(host.get(), "form_elements");
}

} // namespace
} // namespace kivora
