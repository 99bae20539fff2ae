#include "../../core/services/http_fakes.h"
#include "cloud_client_fixture.h"
#include "wait_for_task.h"

#include "features/business/presentation/widgets/business_logo_view.h"
#include "shared/widgets/kit/remote_image_loader.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QNetworkAccessManager>
#include <QNetworkInterface>
#include <QSignalSpy>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>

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

// This machine's own address on its network, not loopback: reachable, but not an allowed source.
QString nonLoopbackAddress()
{
    for (const QHostAddress& a : QNetworkInterface::allAddresses()) {
        if (!a.isLoopback() && a.protocol() == QAbstractSocket::IPv4Protocol)
            return a.toString();
    }
    return {};
}

TEST(LogoRefusals, NeitherAFirstAddressNorARedirectOutsideThePolicyIsAsked)
{
    const QString own = nonLoopbackAddress();
    if (own.isEmpty())
        GTEST_SKIP() << "no address besides loopback";
    RemoteImageLoader::clearCacheForTesting();
    CannedHttpServer server(QHostAddress::AnyIPv4);
    server.route("/logo.png", 200, png(32, Qt::red), "image/png");
    server.route("/away", 302, {}, "text/plain", { "Location: " + server.baseAt(own).toUtf8() + "/logo.png" });
    for (const QString& url : { server.baseAt(own) + QStringLiteral("/logo.png"), server.base() + QStringLiteral("/away") }) {
        BusinessLogoView view(46);
        view.setBusiness(QStringLiteral("Duka"), url);
        spinUntil([&] { return view.state() != BusinessLogoView::State::loading; }, 10000);
        EXPECT_EQ(view.state(), BusinessLogoView::State::initial) << url.toStdString();
    }
    spinUntil([] { return false; }, 100);
    ASSERT_EQ(server.requests.size(), 1);
    EXPECT_EQ(server.requests.at(0).path, QByteArray("/away"));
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

QByteArray readFile(const char* name)
{
    QFile file(QStringLiteral(KIVORA_TEST_DATA_DIR "/") + QLatin1String(name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return file.readAll();
}

// A loopback https server with a certificate of its own: answers every request with `reply`.
class LoopbackHttpsServer {
public:
    LoopbackHttpsServer()
    {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setLocalCertificate(QSslCertificate(readFile("loopback_test_cert.pem")));
        tls.setPrivateKey(QSslKey(readFile("loopback_test_key.pem"), QSsl::Ec));
        server_.setSslConfiguration(tls);
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::pendingConnectionAvailable, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    buffer_ += socket->readAll();
                    if (!buffer_.contains("\r\n\r\n"))
                        return;
                    buffer_.clear();
                    ++requests;
                    socket->write(reply);
                    socket->disconnectFromHost();
                });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    QString base() const { return QStringLiteral("https://127.0.0.1:%1").arg(server_.serverPort()); }
    static QByteArray ok(const QByteArray& body)
    {
        return "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: " + QByteArray::number(body.size())
            + "\r\nConnection: close\r\n\r\n" + body;
    }
    static QByteArray redirect(const QByteArray& to)
    {
        return "HTTP/1.1 302 Found\r\nLocation: " + to + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    }

    QByteArray reply;
    int requests = 0;

private:
    QSslServer server_;
    QByteArray buffer_;
};

// The loader's network, trusting the test certificate besides the system's.
class TrustingNetwork : public QNetworkAccessManager {
protected:
    QNetworkReply* createRequest(Operation op, const QNetworkRequest& original, QIODevice* data) override
    {
        QNetworkRequest request(original);
        QSslConfiguration tls = request.sslConfiguration();
        tls.addCaCertificate(QSslCertificate(readFile("loopback_test_cert.pem")));
        request.setSslConfiguration(tls);
        return QNetworkAccessManager::createRequest(op, request, data);
    }
};

TEST_F(LogoLoadingTest, HttpsPicturesLoadAndTheirRedirectsAreCheckedToo)
{
    if (!QSslSocket::supportsSsl())
        GTEST_SKIP() << "no TLS backend";
    TrustingNetwork network;
    RemoteImageLoader::setNetworkForTesting(&network);
    LoopbackHttpsServer https;
    https.reply = LoopbackHttpsServer::ok(png(80, QColor(0x05, 0x96, 0x69)));
    {
        BusinessLogoView view(46);
        EXPECT_EQ(settle(view, https.base() + QStringLiteral("/logo.png")), BusinessLogoView::State::picture);
        EXPECT_EQ(view.picture().size(), QSize(80, 80));
    }
    https.reply = LoopbackHttpsServer::redirect("http://192.0.2.1/logo.png");
    {
        BusinessLogoView view(46);
        EXPECT_EQ(settle(view, https.base() + QStringLiteral("/moved.png")), BusinessLogoView::State::initial);
    }
    EXPECT_EQ(https.requests, 2);
    RemoteImageLoader::setNetworkForTesting(nullptr);
}

} // namespace
} // namespace kivora::test
