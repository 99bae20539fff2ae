// The update-required screen offscreen: its texts, the one link it opens, and a picture.

#include "core/services/localization_service.h"
#include "shared/screens/update_required_screen.h"

#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <QCoro/QCoroTimer>

#include <gtest/gtest.h>

using namespace kivora;

namespace {

// The folder is made on demand, because saving a picture does not create missing folders.
QString screenshotPath(const QString& name)
{
    const QString folder = QStringLiteral(KIVORA_BUILD_DIR) + QStringLiteral("/screenshots");
    QDir().mkpath(folder);
    return folder + u'/' + name;
}

// A status that blocks the app, with the link and messages the cloud would send. Empty messages
// stand for a cloud that sent none.
VersionGateStatus blocked(const QString& url, const QString& en = {}, const QString& sw = {})
{
    VersionGateStatus status;
    status.tier = VersionGateTier::hardBlock;
    status.updateUrlWindows = url;
    status.messageEn = en;
    status.messageSw = sw;
    return status;
}

} // namespace

TEST(UpdateRequiredScreen, OpensOnlyHttpsLinksFromTheCloud)
{
    EXPECT_EQ(UpdateRequiredScreen::linkFor(blocked(QStringLiteral("https://example.com/get"))),
        QUrl(QStringLiteral("https://example.com/get")));
    // The expected fallback depends on the build: the store link if there is one, else an empty
    // URL. Both outcomes are valid here.
    const QUrl store = VersionGateService::storeLink().isEmpty()
        ? QUrl()
        : QUrl(VersionGateService::storeLink());
    // Covers plain http, local files, scripts, a store scheme, https without a host, and text that
    // is no link. Each must give the same result as no link at all.
    for (const char* refused : { "http://example.com/get", "file:///etc/passwd", "javascript:alert(1)",
             "ms-windows-store://pdp", "https://", "not a link" }) {
        EXPECT_EQ(UpdateRequiredScreen::linkFor(blocked(QString::fromLatin1(refused))), store) << refused;
    }
    EXPECT_EQ(UpdateRequiredScreen::linkFor(blocked(QString())), store);
}

TEST(UpdateRequiredScreen, TheButtonOpensTheLinkOnceWhileOpening)
{
    LocalizationService::resetForTesting();
    QList<QUrl> opened;
    // Keeps the opener suspended until the test sets it, so the opening state lasts as long as the
    // checks need.
    bool release = false;
    UpdateRequiredScreen screen(blocked(QStringLiteral("https://example.com/get")),
        [&](QUrl url) -> QCoro::Task<bool> {
            opened << url;
            while (!release) {
                // Sleeping between looks hands control back to the event loop; a plain loop would
                // block the test that has to set release.
                co_await QCoro::sleepFor(std::chrono::milliseconds(5));
            }
            co_return true;
        });
    screen.resize(420, 800);
    screen.show();
    auto* button = screen.findChild<QPushButton*>(QStringLiteral("updateNowButton"));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), QStringLiteral("Update Now"));
    QTest::mouseClick(button, Qt::LeftButton);
    // The first click has disabled the button, so this one must not reach the opener, and the list
    // below holds a single link.
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_TRUE(screen.isOpening());
    EXPECT_FALSE(button->isEnabled());
    release = true;
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen.isOpening(); }, 2000));
    EXPECT_EQ(opened, QList<QUrl> { QUrl(QStringLiteral("https://example.com/get")) });
    EXPECT_TRUE(button->isEnabled());

    // An http link from the cloud is never opened.
    UpdateRequiredScreen plain(blocked(QStringLiteral("http://example.com/get")),
        [&](QUrl url) -> QCoro::Task<bool> {
            opened << url;
            co_return true;
        });
    QTest::mouseClick(plain.findChild<QPushButton*>(QStringLiteral("updateNowButton")), Qt::LeftButton);
    QTest::qWait(20);
    // The list still holds the link from the first screen. Without a store link the http address
    // opens nothing and the count stays 1; with one, the store link is opened instead and makes it
    // 2.
    EXPECT_EQ(opened.size(), VersionGateService::storeLink().isEmpty() ? 1 : 2);
}

TEST(UpdateRequiredScreen, MessageFollowsTheLanguageWithBuiltInFallbacks)
{
    LocalizationService::resetForTesting();
    // Only the English message is set, so the switch to Swahili below has to use the built-in
    // text.
    UpdateRequiredScreen screen(blocked(QString(), QStringLiteral("Please update to 2.0")));
    screen.resize(420, 800);
    screen.show();
    auto* message = screen.findChild<QLabel*>(QStringLiteral("messageLabel"));
    auto* title = screen.findChild<QLabel*>(QStringLiteral("titleLabel"));
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->text(), QStringLiteral("Please update to 2.0"));
    EXPECT_EQ(title->text(), QStringLiteral("Update required"));
    QTest::qWait(10);
    EXPECT_TRUE(screen.grab().save(screenshotPath(QStringLiteral("update_required.png"))));

    // The texts are compared right after this line without running the event loop, so the screen
    // must follow the language change at once.
    LocalizationService::languageNotifier().setValue(AppLanguage::swahili);
    EXPECT_EQ(title->text(), QStringLiteral("Sasisho linahitajika"));
    // No Swahili message: the built-in one, even though there is an English message.
    EXPECT_EQ(message->text(),
        QStringLiteral("Toleo jipya la Kivora linahitajika kuendelea. Tafadhali sasisha programu."));
    // The second picture shows the layout in a wide window.
    screen.resize(1280, 800);
    QTest::qWait(10);
    EXPECT_TRUE(screen.grab().save(screenshotPath(QStringLiteral("update_required_sw_wide.png"))));
    // The language is shared by the whole process, so it is put back for the tests that follow.
    LocalizationService::resetForTesting();
}
