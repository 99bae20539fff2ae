/*
 * Puts report pages on screen for UI tests: SetUp() wires a link opener that records URLs, open()
 * builds a router and an overlay host around the given pages, and the helpers then find, click,
 * read and photograph what is shown. The page builders all receive the container from c(), so data
 * seeded by a test reaches the pages through it. A test sets hubBuilder first and then calls
 * open(); click(), visible() and picture() work only after that.
 */
#pragma once

#include "app_look.h"
#include "fake_platform.h"
#include "links_plugin.h"
#include "reports_provider_fixture.h"

#include "core/platform/links_client.h"
#include "core/routing/router.h"
#include "core/services/localization_service.h"
#include "core/services/pdf_export_service.h"
#include "features/reports/presentation/widgets/report_views.h"
#include "shared/routing/page_payload.h"
#include "shared/routing/router_view.h"
#include "shared/widgets/overlay/overlay_host.h"
#include "shared/widgets/toast/app_notification.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

namespace kivora::testing {

// The hub at "/reports" with report pages pushed over it, on a seeded shop, with the PDF
// opener recorded.
class ReportsScreenTest : public ReportsProviderTest {
public:
    using Build = std::function<QWidget*(ProviderContainer&, Router&)>;

protected:
    void SetUp() override
    {
        ReportsProviderTest::SetUp();
        test::useAppLook();
        qputenv("XDG_CACHE_HOME", cache.path().toUtf8());
        // The flag is read through `this` at each call, so a test can make the opener fail
        // halfway. The URL is recorded first, so failed openings count in `opened` too.
        plugin = std::make_unique<plugins::LinksPlugin>(messenger.handle(), [this](const QUrl& url) {
            opened.append(url);
            return openerWorks;
        });
        // The client is set statically and points at this fixture's messenger, so TearDown() must
        // clear it before the messenger is destroyed.
        PdfExportService::setLinksClient(std::make_shared<LinksClient>(&messenger));
    }
    void TearDown() override
    {
        // The view inside the host was built on *router, so the host has to go first.
        host.reset();
        router.reset();
        PdfExportService::setLinksClient(nullptr);
        // The language outlives the fixture; a test that picked Swahili would otherwise hand it to
        // the next one.
        LocalizationService::languageNotifier().setValue(AppLanguage::english);
        ReportsProviderTest::TearDown();
    }

    // `pages` maps a child path ("pnl") to its screen.
    void open(const std::map<QString, Build>& pages, const QString& hub, QSize size = { 420, 800 },
        const QString& at = QStringLiteral("/reports"))
    {
        std::vector<Route> children;
        ProviderContainer* container = &c();
        for (const auto& [path, build] : pages) {
            // The builder can run after the caller's map is gone, so it keeps its own copy of
            // `build` and a plain pointer to the container.
            children.push_back(Route::page(path, PageKind::detail, false,
                pageBuilder([container, build](const RouterState&, Router& r) -> QWidget* {
                    return build(*container, r);
                })));
        }
        Build hubBuild = hubBuilder;
        std::vector<Route> routes;
        routes.push_back(Route::page(hub, PageKind::primary, false,
            pageBuilder([container, hubBuild](const RouterState&, Router& r) -> QWidget* {
                return hubBuild(*container, r);
            }),
            std::move(children)));
        Router::Options options;
        options.initialLocation = at;
        // Assigning destroys an earlier router at once, while an earlier host would still show a
        // view on it. A test that opens twice must reset the host and then the router in between.
        router = std::make_unique<Router>(std::move(routes), options);
        host = std::make_unique<OverlayHost>();
        auto* routed = new RouterView(*router);
        routed->setReduceMotion([] { return true; });
        host->setPage(routed);
        host->resize(size);
        host->show();
        view = routed;
        settle();
        settle();
    }

    QWidget* page() const { return view ? view->currentPage() : nullptr; }
    template <class W = QWidget> W* find(const QString& name) const
    {
        return host ? host->findChild<W*>(name) : nullptr;
    }
    // The visible one of that name (pages below the top keep theirs).
    QWidget* visible(const QString& name) const
    {
        for (QWidget* w : host->findChildren<QWidget*>(name))
            if (w->isVisible())
                return w;
        return nullptr;
    }
    // A missing or hidden widget ends only this helper: the failure is recorded, but the calling
    // test runs on.
    void click(const QString& name)
    {
        QWidget* w = visible(name);
        ASSERT_TRUE(w) << name.toStdString();
        QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
        settle();
        settle();
    }
    QString toastText() const
    {
        QWidget* toast = AppNotification::current();
        if (!toast)
            return {};
        QStringList texts;
        for (QLabel* l : toast->findChildren<QLabel*>())
            if (!l->text().isEmpty())
                texts << l->text();
        return texts.join(u' ');
    }
    // Gives up after 500 rounds of 10 ms, about five seconds, without failing, so the caller has
    // to check the condition afterwards.
    void waitFor(const std::function<bool()>& done)
    {
        for (int i = 0; i < 500 && !done(); ++i) {
            QTest::qWait(10);
            QCoreApplication::processEvents();
        }
    }
    void picture(const QString& name)
    {
        settle();
        QApplication::processEvents();
        QTest::qWait(50);
        QDir().mkpath(QStringLiteral(KIVORA_TEST_SCREENSHOTS_DIR));
        const QImage image = host->grab().toImage();
        image.save(QStringLiteral(KIVORA_TEST_SCREENSHOTS_DIR "/") + name + QStringLiteral(".png"));
        // A picture of one colour shows nothing.
        const QRgb first = image.pixel(0, 0);
        bool varied = false;
        // Every seventh pixel in both directions is compared with the top left one, and the first
        // difference ends the search. An image of 420 by 800 pixels needs at most 60 x 115 = 6,900
        // samples.
        for (int y = 0; y < image.height() && !varied; y += 7)
            for (int x = 0; x < image.width() && !varied; x += 7)
                varied = image.pixel(x, y) != first;
        EXPECT_TRUE(varied) << name.toStdString();
    }

    Build hubBuilder;
    QTemporaryDir cache;
    engine::Messenger messenger;
    std::unique_ptr<plugins::LinksPlugin> plugin;
    QList<QUrl> opened;
    bool openerWorks = true;
    std::unique_ptr<Router> router;
    std::unique_ptr<OverlayHost> host;
    QPointer<RouterView> view;
};

} // namespace kivora::testing
