// Paints the six onboarding pictures as flat illustrations and writes them as WebP files:
// the sign-up hero (a shop counter with a till) and one scene per introduction slide. The
// subject sits in the middle third so that both the wide (tall crop) and narrow (wide crop)
// layouts keep it.
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cstdio>
#include <functional>

namespace {

// Scenes mix fractions of the width with fixed pixel positions, so changing either size means
// adjusting the scenes too. The 4:3 shape also matches the cells of the contact sheet.
constexpr int kWidth = 1600;
constexpr int kHeight = 1200;

const QColor navy(0x0D, 0x1B, 0x3E);
const QColor navyLight(0x1C, 0x3A, 0x7A);
const QColor amber(0xFF, 0xC1, 0x07);
const QColor teal(0x1A, 0x6E, 0x8A);
const QColor green(0x05, 0x96, 0x69);
const QColor red(0xDC, 0x26, 0x26);
const QColor cream(0xFF, 0xF8, 0xE7);
const QColor wood(0xB4, 0x7A, 0x45);
const QColor skin(0x8D, 0x55, 0x24);

// Fills the whole canvas, so a scene must call it before drawing anything else.
void background(QPainter& p, QColor top, QColor bottom)
{
    QLinearGradient g(0, 0, 0, kHeight);
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    p.fillRect(0, 0, kWidth, kHeight, g);
    // Soft light behind the subject.
    QRadialGradient glow(kWidth / 2.0, kHeight * 0.45, kWidth * 0.45);
    // The white fades from alpha 60 at the centre (800, 540) to nothing at a radius of 720 pixels.
    glow.setColorAt(0, QColor(255, 255, 255, 60));
    glow.setColorAt(1, QColor(255, 255, 255, 0));
    p.fillRect(0, 0, kWidth, kHeight, glow);
}

// Leaves its own brush and pen set on the painter, so callers that draw lines or paths afterwards
// must set theirs again. With the default pen colour there is no outline.
void roundRect(QPainter& p, QRectF r, double radius, QColor fill, QColor pen = Qt::transparent,
    double penWidth = 0)
{
    p.setBrush(fill);
    p.setPen(pen == Qt::transparent ? QPen(Qt::NoPen) : QPen(pen, penWidth));
    p.drawRoundedRect(r, radius, radius);
}

// The point is the top centre of the body, with the head above it. At scale 1.3 the body is 182 by
// 247 pixels and the head's centre lies 71.5 above the point.
void person(QPainter& p, QPointF at, double scale, QColor shirt)
{
    p.setPen(Qt::NoPen);
    p.setBrush(shirt);
    p.drawRoundedRect(QRectF(at.x() - 70 * scale, at.y(), 140 * scale, 190 * scale), 60 * scale,
        60 * scale);
    p.setBrush(skin);
    p.drawEllipse(at + QPointF(0, -55 * scale), 52 * scale, 58 * scale);
    p.setBrush(QColor(0x1F, 0x12, 0x08));
    // Drawn after the head so that it covers the top. At scale 1 the head spans 113 above the
    // point to 3 below, and the hair 119 to 51 above.
    QPainterPath hair;
    hair.addEllipse(at + QPointF(0, -85 * scale), 54 * scale, 34 * scale);
    p.drawPath(hair);
}

void shopAwning(QPainter& p, double y)
{
    const int stripes = 10;
    // Ten stripes of 112 pixels run from x = 240 to x = 1360.
    const double w = kWidth * 0.7 / stripes;
    const double x0 = kWidth * 0.15;
    for (int i = 0; i < stripes; ++i) {
        p.setPen(Qt::NoPen);
        p.setBrush(i % 2 == 0 ? amber : QColor(Qt::white));
        QPainterPath s;
        s.moveTo(x0 + i * w, y);
        s.lineTo(x0 + (i + 1) * w, y);
        s.lineTo(x0 + (i + 1) * w, y + 90);
        // The arc's box is centred on y + 90, where the straight side ends. Starting at its right
        // edge and sweeping -180 degrees passes through the bottom, which gives a scallop hanging
        // down to y + 120.
        s.arcTo(QRectF(x0 + i * w, y + 60, w, 60), 0, -180);
        s.closeSubpath();
        p.drawPath(s);
    }
}

// Scenes draw this after the person, so it hides the body below y.
void counter(QPainter& p, double y)
{
    roundRect(p, QRectF(kWidth * 0.12, y, kWidth * 0.76, 60), 14, wood.darker(115));
    roundRect(p, QRectF(kWidth * 0.14, y + 50, kWidth * 0.72, 300), 10, wood);
    for (int i = 0; i < 4; ++i)
        roundRect(p, QRectF(kWidth * 0.17 + i * 260, y + 100, 220, 200), 16, wood.lighter(115));
}

void shelves(QPainter& p)
{
    const QColor goods[] = { red, teal, amber, green, navyLight, QColor(0xE8, 0x6F, 0x2C) };
    for (int row = 0; row < 3; ++row) {
        const double y = 300 + row * 150;
        roundRect(p, QRectF(kWidth * 0.2, y + 100, kWidth * 0.6, 16), 6, wood.darker(130));
        for (int i = 0; i < 12; ++i) {
            const double x = kWidth * 0.21 + i * 78;
            const QColor c = goods[(i + row) % 6];
            // Taller goods start higher by the same amount, so each one ends at y + 100, on the
            // board. For i = 2 the top is y + 10 and the height 90.
            roundRect(p, QRectF(x, y + 30 - (i % 3) * 10, 58, 70 + (i % 3) * 10), 10, c);
            roundRect(p, QRectF(x + 10, y + 50, 38, 18), 4, QColor(255, 255, 255, 170));
        }
    }
}

// The point is the top left of the body. The receipt rises 80 above it and overlaps it by 10,
// drawn later so that it lies in front.
void till(QPainter& p, QPointF at)
{
    roundRect(p, QRectF(at.x(), at.y(), 260, 170), 22, navy);
    roundRect(p, QRectF(at.x() + 20, at.y() + 20, 220, 100), 12, QColor(0x22, 0xC5, 0x8B));
    p.setPen(QPen(navy, 8, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(at.x() + 45, at.y() + 70), QPointF(at.x() + 150, at.y() + 70));
    roundRect(p, QRectF(at.x() + 70, at.y() - 80, 120, 90), 10, QColor(Qt::white));
    p.setPen(QPen(QColor(0xCB, 0xD5, 0xE0), 6, Qt::SolidLine, Qt::RoundCap));
    for (int i = 0; i < 3; ++i)
        p.drawLine(QPointF(at.x() + 90, at.y() - 60 + i * 22), QPointF(at.x() + 170, at.y() - 60 + i * 22));
}

void phone(QPainter& p, QRectF r, QColor screen)
{
    roundRect(p, r, r.width() * 0.16, navy);
    roundRect(p, r.adjusted(12, 30, -12, -30), r.width() * 0.1, screen);
}

// Parts are painted from back to front. The till's bottom edge, at 830, falls just below the
// counter's top at 820, so it appears to stand on it.
void signUp(QPainter& p)
{
    background(p, QColor(0xFF, 0xE0, 0x8A), cream);
    shelves(p);
    shopAwning(p, 120);
    person(p, QPointF(kWidth * 0.5, 620), 1.3, navyLight);
    counter(p, 820);
    till(p, QPointF(kWidth * 0.58, 660));
    phone(p, QRectF(kWidth * 0.3, 700, 110, 190), amber);
}

// The arcs and the dot centre on c, and r is the radius of the largest arc.
void wifiOff(QPainter& p, QPointF c, double r)
{
    p.setBrush(Qt::NoBrush);
    for (int i = 1; i <= 3; ++i) {
        p.setPen(QPen(QColor(255, 255, 255, 230), 22, Qt::SolidLine, Qt::RoundCap));
        const double rr = r * i / 3.0;
        // Qt measures arc angles in sixteenths of a degree, anticlockwise from the right. This one
        // runs from 45 to 135 degrees and so opens upward; r = 150 gives radii of 50, 100 and 150.
        p.drawArc(QRectF(c.x() - rr, c.y() - rr, 2 * rr, 2 * rr), 45 * 16, 90 * 16);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 230));
    p.drawEllipse(c + QPointF(0, -8), 20, 20);
    p.setPen(QPen(red, 26, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(c + QPointF(-r * 0.8, -r * 1.0), c + QPointF(r * 0.8, r * 0.15));
}

void offline1(QPainter& p)
{
    background(p, navyLight, navy);
    shelves(p);
    shopAwning(p, 120);
    person(p, QPointF(kWidth * 0.42, 640), 1.2, teal);
    counter(p, 820);
    till(p, QPointF(kWidth * 0.55, 660));
    // The dark translucent panel keeps the white arcs readable over the coloured goods, so it has
    // to come before them.
    roundRect(p, QRectF(kWidth * 0.62, 250, 300, 250), 40, QColor(0, 0, 0, 90));
    wifiOff(p, QPointF(kWidth * 0.62 + 150, 430), 150);
}

void offline2(QPainter& p)
{
    background(p, QColor(0x0F, 0x4C, 0x5C), navy);
    roundRect(p, QRectF(kWidth * 0.2, 220, kWidth * 0.6, 700), 40, QColor(Qt::white));
    const double heights[] = { 180, 260, 220, 360, 310, 450 };
    for (int i = 0; i < 6; ++i) {
        const double x = kWidth * 0.27 + i * 135;
        // Subtracting the height from 820 puts all bars on one baseline; the last, 450 high,
        // starts at 370.
        roundRect(p, QRectF(x, 820 - heights[i], 90, heights[i]), 14, i == 5 ? amber : teal);
    }
    p.setPen(QPen(green, 14, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    QPainterPath trend;
    trend.moveTo(kWidth * 0.29, 560);
    trend.lineTo(kWidth * 0.45, 470);
    trend.lineTo(kWidth * 0.56, 500);
    trend.lineTo(kWidth * 0.73, 330);
    // drawPath also fills with the current brush, which is still the last bar's amber, so without
    // this the area under the trend line would be coloured.
    p.setBrush(Qt::NoBrush);
    p.drawPath(trend);
    p.setPen(Qt::NoPen);
    p.setBrush(green);
    p.drawEllipse(QPointF(kWidth * 0.73, 330), 22, 22);
    roundRect(p, QRectF(kWidth * 0.27, 270, 300, 40), 12, QColor(0xE2, 0xE8, 0xF0));
}

// Moves the origin to the sheet's centre so that it turns in place; the rectangles below are
// relative to that centre. Save and restore keep the rotation from reaching later drawing.
void paper(QPainter& p, QRectF r, double angle, QColor accent)
{
    p.save();
    p.translate(r.center());
    p.rotate(angle);
    const QRectF box(-r.width() / 2, -r.height() / 2, r.width(), r.height());
    roundRect(p, box.translated(10, 14), 20, QColor(0, 0, 0, 50));
    roundRect(p, box, 20, QColor(Qt::white));
    roundRect(p, QRectF(box.left() + 40, box.top() + 40, box.width() * 0.5, 36), 10, accent);
    p.setPen(QPen(QColor(0xCB, 0xD5, 0xE0), 12, Qt::SolidLine, Qt::RoundCap));
    for (int i = 0; i < 6; ++i) {
        const double y = box.top() + 130 + i * 60;
        // Odd lines are 80 pixels shorter, so a 440-wide sheet alternates between 360 and 280.
        p.drawLine(QPointF(box.left() + 40, y), QPointF(box.right() - 40 - (i % 2) * 80, y));
    }
    p.restore();
}

void offline3(QPainter& p)
{
    background(p, QColor(0x5B, 0x3A, 0x1A), navy);
    // The sheets overlap, so the call order decides the stacking: the amber one ends up on top.
    paper(p, QRectF(kWidth * 0.24, 260, 440, 560), -12, teal);
    paper(p, QRectF(kWidth * 0.5, 240, 440, 560), 8, red);
    paper(p, QRectF(kWidth * 0.37, 300, 440, 560), -2, amber);
    // A pen.
    p.save();
    p.translate(kWidth * 0.66, 760);
    // A negative angle turns anticlockwise, so the capped end leans to the left.
    p.rotate(-35);
    roundRect(p, QRectF(-20, -220, 40, 300), 14, navyLight);
    roundRect(p, QRectF(-20, -220, 40, 60), 14, amber);
    p.restore();
}

void coin(QPainter& p, QPointF c, double r)
{
    p.setPen(QPen(amber.darker(130), 8));
    p.setBrush(amber);
    // The flattened ellipse shows the coin at a slant: a radius of 120 gives a height of about 82.
    p.drawEllipse(c, r, r * 0.34);
}

void offline4(QPainter& p)
{
    background(p, QColor(0x4A, 0x1D, 0x2A), navy);
    roundRect(p, QRectF(kWidth * 0.22, 240, kWidth * 0.4, 640), 30, QColor(Qt::white));
    p.setPen(QPen(QColor(0xCB, 0xD5, 0xE0), 12, Qt::SolidLine, Qt::RoundCap));
    for (int i = 0; i < 7; ++i) {
        const double y = 340 + i * 72;
        p.drawLine(QPointF(kWidth * 0.26, y), QPointF(kWidth * 0.46, y));
        roundRect(p, QRectF(kWidth * 0.5, y - 16, 110, 32), 10, i % 3 == 0 ? red : green);
    }
    // Stacks are drawn from the bottom up. Each step of 44 pixels is less than a coin's height, so
    // every coin partly covers the one beneath it.
    for (int i = 0; i < 6; ++i)
        coin(p, QPointF(kWidth * 0.72, 860 - i * 44), 120);
    for (int i = 0; i < 3; ++i)
        coin(p, QPointF(kWidth * 0.84, 860 - i * 44), 90);
}

void offline5(QPainter& p)
{
    background(p, QColor(0x14, 0x45, 0x3D), navy);
    // Laptop.
    roundRect(p, QRectF(kWidth * 0.3, 260, 720, 460), 26, navy.lighter(160));
    roundRect(p, QRectF(kWidth * 0.3 + 24, 284, 672, 412), 14, QColor(0xF8, 0xF9, 0xFC));
    roundRect(p, QRectF(kWidth * 0.26, 720, 850, 46), 20, QColor(0xCB, 0xD5, 0xE0));
    for (int i = 0; i < 4; ++i)
        roundRect(p, QRectF(kWidth * 0.3 + 60 + i * 150, 500 - i * 40, 100, 160 + i * 40), 12,
            i == 3 ? amber : teal);
    // Handheld till with its receipt.
    roundRect(p, QRectF(kWidth * 0.16, 560, 220, 330), 30, navy);
    roundRect(p, QRectF(kWidth * 0.16 + 24, 600, 172, 150), 12, QColor(0x22, 0xC5, 0x8B));
    // Starts 90 pixels above the till and overlaps its top edge by 20, so it must be drawn after
    // the till.
    roundRect(p, QRectF(kWidth * 0.16 + 50, 470, 120, 110), 8, QColor(Qt::white));
    // Phone.
    phone(p, QRectF(kWidth * 0.72, 520, 190, 360), amber);
    // The sync arrows between them.
    p.setPen(QPen(QColor(255, 255, 255, 220), 16, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    // Sweeps from 200 to 340 degrees, the lower part of the ellipse, giving a curve that sags
    // below the devices.
    p.drawArc(QRectF(kWidth * 0.45, 860, 240, 160), 200 * 16, 140 * 16);
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("assets/Picture");
    // The result is not checked here; a folder that could not be made shows up as a failed write
    // below.
    QDir().mkpath(folder);
    // The name becomes the file name, and the position in the list picks the cell on the contact
    // sheet.
    const std::pair<const char*, std::function<void(QPainter&)>> pictures[] = {
        { "sign_up", signUp },
        { "offline1", offline1 },
        { "offline2", offline2 },
        { "offline3", offline3 },
        { "offline4", offline4 },
        { "offline5", offline5 },
    };
    // An optional second argument: a PNG contact sheet of all six, to look at them.
    QImage sheet(3 * 400, 2 * 300, QImage::Format_RGB32);
    QPainter sheetPainter(&sheet);
    int index = 0;
    for (const auto& [name, paint] : pictures) {
        QImage image(kWidth, kHeight, QImage::Format_RGB32);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        paint(painter);
        painter.end();
        // WebP support comes from a Qt image plugin, so a setup without it fails at the write.
        QImageWriter writer(folder + u'/' + QString::fromLatin1(name) + QStringLiteral(".webp"), "webp");
        writer.setQuality(82);
        // The first failure stops the run; pictures written before it stay on disk.
        if (!writer.write(image)) {
            std::fprintf(stderr, "%s: %s\n", name, qPrintable(writer.errorString()));
            return 1;
        }
        // Cells fill row by row, three across: index 4 lands at (400, 300). The sheet is painted
        // on every run but saved only when a second argument is given.
        sheetPainter.drawImage(QRect((index % 3) * 400, (index / 3) * 300, 400, 300), image);
        ++index;
    }
    sheetPainter.end();
    if (argc > 2 && !sheet.save(QString::fromLocal8Bit(argv[2])))
        return 1;
    return 0;
}
