#include "../../core/services/http_fakes.h"
#include "cloud_client_fixture.h"
#include "wait_for_task.h"

#include "features/business/presentation/widgets/business_logo_view.h"
#include "shared/widgets/kit/remote_image_loader.h"

#include <QBuffer>
#include <QImage>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace kivora::test {
namespace {

QByteArray png(int side, QColor color)
{
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A picture file whose header announces 30000 × 30000 pixels, a few bytes long.
QByteArray hugeAnnouncedPicture()
{
    return QByteArray("P6\n30000 30000\n255\n") + QByteArray(64, '\x7f');
}

TEST(BusinessLogoView, LoadsOnlyFromHttpsThisMachineOrTheStandIn)
{
    const struct {
        const char* url;
        bool allowed;
    } cases[] = {
        { "https://cdn.example.com/logo.png", true },
        { "http://127.0.0.1:8080/v1/files/logo.png", true },
        { "http://localhost/logo.png", true },
        { "http://[::1]/logo.png", true },
        { "http://cdn.example.com/logo.png", false },
        { "http://192.168.1.10/logo.png", false },
        { "https://user:secret@cdn.example.com/logo.png", false },
        { "ftp://cdn.example.com/logo.png", false },
        { "file:///etc/passwd", false },
        { "https:///logo.png", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(BusinessLogoView::mayLoad(QUrl(QString::fromLatin1(c.url))), c.allowed) << c.url;
}

TEST(RemoteImageLoaderDecode, RefusesAPictureAnnouncingMoreThanTheLimit)
{
    EXPECT_FALSE(RemoteImageLoader::decode(hugeAnnouncedPicture(), 64LL << 20));
    EXPECT_TRUE(RemoteImageLoader::decode(png(64, Qt::red), 64LL << 20));
    EXPECT_FALSE(RemoteImageLoader::decode(png(64, Qt::red), 64 * 64 * 4 - 1));
    EXPECT_FALSE(RemoteImageLoader::decode("not a picture", 64LL << 20));
}

class LogoLoadingTest : public ::testing::Test {
protected:
    void SetUp() override { RemoteImageLoader::clearCacheForTesting(); }
    QString at(const char* path) const { return server.base() + QLatin1String(path); }
    // Ends in the picture or the initial letter.
    BusinessLogoView::State settle(BusinessLogoView& view, const QString& url)
    {
        view.setBusiness(QStringLiteral("duka la mama"), url);
        spinUntil([&] { return view.state() != BusinessLogoView::State::loading; }, 10000);
        return view.state();
    }
    CannedHttpServer server;
};

TEST_F(LogoLoadingTest, ShowsThePictureOrElseTheInitialLetter)
{
    const QByteArray logo = png(120, QColor(0x1A, 0x6E, 0x8A));
    server.route("/logo.png", 200, logo, "image/png");
    server.route("/moved", 302, {}, "text/plain", { "Location: " + server.base().toUtf8() + "/logo.png" });
    server.route("/away", 302, {}, "text/plain", { "Location: http://192.0.2.1/logo.png" });
    server.route("/big.png", 200, logo + QByteArray(BusinessLogoView::maxLogoBytes, '\0'), "image/png");
    server.route("/page", 200, "<html>not a picture</html>", "text/html");
    server.route("/huge.ppm", 200, hugeAnnouncedPicture(), "image/x-portable-pixmap");
    server.route("/missing", 404, "gone", "text/plain");
    const struct {
        const char* name;
        QString url;
        BusinessLogoView::State state;
    } cases[] = {
        { "a picture from this machine", at("/logo.png"), BusinessLogoView::State::picture },
        { "a redirect within the allowed addresses", at("/moved"), BusinessLogoView::State::picture },
        { "a redirect to an address outside them", at("/away"), BusinessLogoView::State::initial },
        { "http to another machine", QStringLiteral("http://192.0.2.1/logo.png"), BusinessLogoView::State::initial },
        { "more than 5,242,880 bytes", at("/big.png"), BusinessLogoView::State::initial },
        { "not a picture", at("/page"), BusinessLogoView::State::initial },
        { "a picture too large to decode", at("/huge.ppm"), BusinessLogoView::State::initial },
        { "an error reply", at("/missing"), BusinessLogoView::State::initial },
        { "no address", QStringLiteral("   "), BusinessLogoView::State::initial },
    };
    for (const auto& c : cases) {
        BusinessLogoView view(46);
        EXPECT_EQ(settle(view, c.url), c.state) << c.name;
        EXPECT_EQ(view.letter(), QStringLiteral("D")) << c.name;
    }
    // The redirect within the allowed addresses was followed; nothing else asked twice.
    EXPECT_EQ(server.requests.size(), 8);
}

TEST_F(LogoLoadingTest, TheKitDefaultsStayHttpsOnlyAndTwoMegabytes)
{
    server.route("/logo.png", 200, png(32, Qt::red), "image/png");
    EXPECT_FALSE(waitForTask(RemoteImageLoader::load(QUrl(at("/logo.png")))));
    EXPECT_TRUE(server.requests.isEmpty());
    // A policy of its own lets the same address through, up to its own byte limit.
    RemoteImagePolicy policy = RemoteImageLoader::defaultPolicy();
    policy.allowed = [](const QUrl& url) { return url.host() == QLatin1String("127.0.0.1"); };
    EXPECT_TRUE(waitForTask(RemoteImageLoader::load(QUrl(at("/logo.png")), policy)));
    server.route("/large.png", 200, png(32, Qt::red) + QByteArray(RemoteImageLoader::maxBytes, '\0'), "image/png");
    EXPECT_FALSE(waitForTask(RemoteImageLoader::load(QUrl(at("/large.png")), policy)));
    policy.maxBytes = BusinessLogoView::maxLogoBytes;
    EXPECT_TRUE(waitForTask(RemoteImageLoader::load(QUrl(at("/large.png")), policy)));
}

TEST_F(LogoLoadingTest, ASlowServerEndsInTheInitialLetterAtTheTimeLimit)
{
    server.hold();
    RemoteImagePolicy policy = BusinessLogoView::loadPolicy();
    policy.timeout = std::chrono::milliseconds(200);
    EXPECT_FALSE(waitForTask(RemoteImageLoader::load(QUrl(at("/slow.png")), policy)));
    EXPECT_EQ(server.requests.size(), 1);
}

} // namespace
} // namespace kivora::test
