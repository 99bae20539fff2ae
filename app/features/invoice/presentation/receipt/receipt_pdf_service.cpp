/*
 * Turns a sale map into a one-page PDF receipt, 80 mm wide and as long as its content, and opens
 * it or offers it for saving. The logo is fetched first, and a receipt without one shows an
 * initial instead. prepare then reads the map into plain values, and render queues them in a
 * Layout as blocks, each with a measured height and a drawing step that runs later. The heights
 * add up to the page length, which has to be known before painting begins; only then are the
 * blocks drawn from top to bottom.
 */
#include "features/invoice/presentation/receipt/receipt_pdf_service.h"

#include "core/constants/app_assets.h"
#include "core/services/pdf_export_service.h"
#include "core/utils/cloud_value.h"
#include "core/utils/money.h"
#include "ledger/documents/sale_map_readers.h"
#include "shared/theme/app_theme.h"
#include "shared/widgets/kit/pdf_hand_over.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QImage>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPageSize>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QTimer>

#include <qcoro/qcoronetworkreply.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace kivora {

using namespace Qt::Literals::StringLiterals;

namespace {

// Lengths are in points, 72 to the inch: 80 / 25.4 × 72 is about 226.77. The writer's resolution
// of 72 makes one painter unit one point, so they are used unscaled.
constexpr double kWidth = 226.7716535433071; // 80 mm
constexpr double kLeft = 16, kRight = 16, kTop = 22, kBottom = 20;
// About 194.77 points remain between the side margins; the blocks measure and draw within this
// width.
constexpr double kColumn = kWidth - kLeft - kRight;
// The byte limit applies while the logo downloads and again to the finished body; the side limit
// is in pixels and applies to width and height separately.
constexpr qint64 kLogoLimit = 2 * 1024 * 1024;
constexpr int kLogoSide = 4096;

const QColor navy = QColor::fromRgba(AppColors::navy);
const QColor teal = QColor::fromRgba(AppColors::tertiary);
const QColor amber = QColor::fromRgba(AppColors::primary);
// The receipt's own print colours.
const QColor slate(0x66, 0x70, 0x85);
const QColor ruleGrey(0xE4, 0xE7, 0xEC);
const QColor panel(0xFB, 0xF9, 0xF4);

// Spacing is an absolute amount added between letters, not a percentage; 0 keeps the font's own
// spacing.
QFont font(double size, bool bold = false, bool italic = false, double spacing = 0)
{
    QFont f(u"Helvetica"_s);
    f.setPointSizeF(size);
    f.setBold(bold);
    f.setItalic(italic);
    if (spacing != 0)
        f.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
    return f;
}

// The sign is taken off before grouping so that it stands ahead of the currency: -500 starts with
// "-TZS ", not "TZS -".
QString money(double v)
{
    return (v < 0 ? u"-"_s : QString()) + u"TZS "_s + Money::grouped(std::abs(v), 0);
}

// A whole quantity such as 3 is formatted without decimals, one such as 2.5 with two.
QString quantity(double q)
{
    return q == std::floor(q) ? Money::fixed(q, 0) : Money::fixed(q, 2);
}

// An absent value becomes an empty string, so callers need only test isEmpty.
QString textOf(const QVariant& v)
{
    return CloudValue::isPresent(v) ? CloudValue::text(v) : QString();
}

// Keys are tried in the order given. Only presence counts: a value that is present but unreadable
// still wins over later keys. With no key present the result is an invalid QVariant.
QVariant firstPresent(const QVariantMap& m, std::initializer_list<const char*> keys)
{
    for (const char* k : keys)
        if (CloudValue::isPresent(m.value(QLatin1String(k))))
            return m.value(QLatin1String(k));
    return {};
}

std::optional<QDateTime> dateOf(const QVariant& v)
{
    return readTimestamp(v);
}

// The price is the one printed, which for a line sold below its base price is the base price;
// total then follows from it.
struct Line {
    QString name;
    double quantity;
    double price;
    double total;
};

// The values the receipt shows, worked out once from the sale map.
struct Receipt {
    QString number, kind, title, customer, phone, payment, mpesaRef, notes;
    // Empty when the map holds no readable date; the receipt then leaves out that heading as well
    // as the value.
    std::optional<QDateTime> date, due;
    double total = 0, paid = 0, balance = 0, subtotal = 0, discount = 0, vat = 0;
    QList<Line> lines;
    bool quotation() const { return kind == "quotation"_L1; }
};

Receipt prepare(const ReceiptPdfInputs& in)
{
    const QVariantMap& m = in.sale;
    const auto L = [&in](const QString& en, const QString& sw) { return in.swahili ? sw : en; };
    Receipt r;
    r.number = ReceiptPdfService::documentNumber(m);
    r.kind = textOf(m.value(u"type"_s)).trimmed().toLower();
    // A type other than quotation or debt, including a missing one, is titled as a sale receipt.
    r.title = r.kind == "quotation"_L1 ? L(u"QUOTATION"_s, u"NUKUU"_s)
        : r.kind == "debt"_L1          ? L(u"DEBT RECEIPT"_s, u"RISITI YA DENI"_s)
                                       : L(u"SALE RECEIPT"_s, u"RISITI YA MAUZO"_s);
    r.customer = textOf(m.value(u"customerName"_s)).trimmed();
    if (r.customer.isEmpty())
        r.customer = L(u"Walk-in customer"_s, u"Mteja wa kawaida"_s);
    r.phone = textOf(m.value(u"customerPhone"_s)).trimmed();
    r.date = dateOf(firstPresent(m, { "date", "invoiceDate", "createdAt" }));
    if (!r.date) // an unreadable first key falls back to the next
        for (const char* k : { "invoiceDate", "createdAt" })
            if ((r.date = dateOf(m.value(QLatin1String(k)))))
                break;
    r.due = dateOf(m.value(u"dueDate"_s));
    r.total = parseNumericAmount(firstPresent(m, { "totalAmount", "amount" }));
    r.paid = parseNumericAmount(m.value(u"amountPaid"_s));
    // Overpayment shows as 0, not as a negative balance: a total of 10000 with 4000 paid leaves
    // 6000, with 12000 paid it leaves 0. The inner max keeps the upper bound from dropping below
    // the lower one, which std::clamp does not allow.
    r.balance = std::clamp(r.total - r.paid, 0.0, std::max(r.total, 0.0));
    // Collects what was taken off the base prices across all lines, to be shown as discount
    // further down.
    double extra = 0;
    QVariant list = m.value(u"lineItems"_s);
    // The older-style fallback is consulted only when lineItems is not a list; the two are never
    // merged.
    if (!CloudValue::isList(list))
        list = m.value(u"items"_s);
    if (CloudValue::isList(list)) {
        for (const QVariant& entry : CloudValue::toList(list)) {
            if (!CloudValue::isMap(entry))
                continue;
            const QVariantMap l = CloudValue::toMap(entry);
            const double q = parseNumericAmount(firstPresent(l, { "qty", "quantity" }));
            const double u = parseNumericAmount(l.value(u"unitPrice"_s));
            const double b = parseNumericAmount(l.value(u"basePrice"_s));
            // A positive unit price below the base price means the line was marked down, and the
            // base price is printed instead. A unit price of 0 stays 0.
            const double p = (u > 0 && u < b) ? b : u;
            double lineTotal;
            // For 3 pieces with base price 1000 sold at 800, the row shows 1000 each and 3000 in
            // all, and 600 goes to extra. The stored line total is not read here, because the row
            // must agree with the base price it prints.
            if (u < p && q > 0) {
                extra += (p - u) * q;
                lineTotal = p * q;
            } else {
                // Without a markdown the stored total is preferred, and price × quantity serves
                // only when it is missing, zero or negative.
                const double stored = parseNumericAmount(firstPresent(l, { "lineTotal", "total" }));
                lineTotal = stored > 0 ? stored : p * q;
            }
            QString name = textOf(firstPresent(l, { "productName", "name" })).trimmed();
            if (name.isEmpty())
                name = u"-"_s;
            r.lines.append({ name, q, p, lineTotal });
        }
    }
    const double subtotal = parseNumericAmount(m.value(u"subtotal"_s));
    // extra is added to the subtotal and to the discount alike, so their difference does not
    // change. In the example above a stored subtotal of 2400 becomes 3000 with 600 discount, still
    // 2400. A missing or zero subtotal starts from the total.
    r.subtotal = (subtotal > 0 ? subtotal : r.total) + extra;
    r.discount = parseNumericAmount(m.value(u"discountAmount"_s)) + extra;
    r.vat = parseNumericAmount(m.value(u"vatAmount"_s));
    // A method outside the known ones is printed as stored, in lower case. An empty one stays
    // empty, which makes render drop the payment section.
    const QString method = textOf(m.value(u"paymentMethod"_s)).trimmed().toLower();
    if (method == "mpesa"_L1)
        r.payment = u"M-Pesa"_s;
    else if (method == "bank_transfer"_L1)
        r.payment = L(u"Bank transfer"_s, u"Uhamisho wa benki"_s);
    else if (method == "card"_L1)
        r.payment = L(u"Card"_s, u"Kadi"_s);
    else if (method == "credit"_L1)
        r.payment = L(u"Credit (pay later)"_s, u"Mkopo"_s);
    else if (method == "cash"_L1)
        r.payment = L(u"Cash"_s, u"Taslimu"_s);
    else
        r.payment = method;
    r.mpesaRef = textOf(m.value(u"mpesaRef"_s)).trimmed();
    r.notes = textOf(m.value(u"notes"_s)).trimmed();
    return r;
}

// One piece of the column: its height, and how it draws at a given top.
struct Block {
    // Fixed when the block is queued. The page length and the top of the next block both rest on
    // it, so draw has to keep within it.
    double height;
    // Runs after the method that queued it has returned, so whatever it needs is captured by
    // value.
    std::function<void(QPainter&, double)> draw;
};

// A vertical stack of blocks. The adding methods only measure and queue, so their call order is
// the printed order. Text is measured against the device it will be painted on, which must outlive
// the layout.
class Layout {
public:
    explicit Layout(QPaintDevice* device)
        : device_(device)
    {
    }
    double height() const
    {
        double h = 0;
        for (const Block& b : blocks_)
            h += b.height;
        return h;
    }
    // Advances by the same heights that height() adds up, so the last block ends exactly at top +
    // height().
    void render(QPainter& p, double top) const
    {
        for (const Block& b : blocks_) {
            b.draw(p, top);
            top += b.height;
        }
    }

    // A gap is an ordinary block that draws nothing, which lets height() and render() treat it
    // like the rest.
    void space(double h)
    {
        blocks_.push_back({ h, [](QPainter&, double) {} });
    }
    // Wrapped, centred text.
    void centred(const QString& text, const QFont& f, const QColor& c)
    {
        // The very tall box leaves only the width to limit the text. The flags and width match
        // those used for drawing, so the lines break in the same places and the measured height
        // holds.
        const QRectF box = QFontMetricsF(f, device_).boundingRect(
            QRectF(0, 0, kColumn, 1e6), Qt::AlignHCenter | Qt::TextWordWrap, text);
        blocks_.push_back({ box.height(), [=](QPainter& p, double y) {
                               p.setFont(f);
                               p.setPen(c);
                               p.drawText(QRectF(kLeft, y, kColumn, box.height()),
                                   Qt::AlignHCenter | Qt::TextWordWrap, text);
                           } });
    }
    void perforation()
    {
        blocks_.push_back({ 4, [](QPainter& p, double y) {
                               p.setPen(Qt::NoPen);
                               p.setBrush(ruleGrey);
                               // Sixteen dots have fifteen gaps. Taking one dot's width off first
                               // puts the last dot flush with the right edge: (194.77 - 4) / 15 is
                               // about 12.72 from one dot to the next.
                               const double step = (kColumn - 4) / 15;
                               for (int i = 0; i < 16; ++i)
                                   p.drawEllipse(QRectF(kLeft + i * step, y, 4, 4));
                           } });
    }
    void dottedRule()
    {
        // The height is 2 above, the 1.2 thick dots and 2 below. Spacing works as in perforation,
        // with 34 dots and 33 gaps.
        blocks_.push_back({ 5.2, [](QPainter& p, double y) {
                               p.setPen(Qt::NoPen);
                               p.setBrush(ruleGrey);
                               const double step = (kColumn - 2) / 33;
                               for (int i = 0; i < 34; ++i)
                                   p.drawRect(QRectF(kLeft + i * step, y + 2, 2, 1.2));
                           } });
    }
    void bar()
    {
        blocks_.push_back({ 2, [](QPainter& p, double y) {
                               p.fillRect(QRectF(kLeft + (kColumn - 32) / 2, y, 32, 2), amber);
                           } });
    }
    void badge(const QImage& logo, const QString& initial)
    {
        blocks_.push_back({ 42, [=](QPainter& p, double y) {
                               const QRectF circle(kLeft + (kColumn - 42) / 2, y, 42, 42);
                               // The image is null when no logo was given or its bytes could not
                               // be decoded; the initial then takes its place.
                               if (!logo.isNull()) {
                                   QPainterPath clip;
                                   clip.addEllipse(circle);
                                   // The clip has to be undone before the ring is drawn, or it
                                   // would cut the outer half of the ring and hide the blocks that
                                   // follow.
                                   p.save();
                                   p.setClipPath(clip);
                                   // The logo fills the circle and loses what sticks out: 200 ×
                                   // 100 pixels scales to 84 × 42, centred, with 21 cut off on
                                   // each side.
                                   const QSizeF cover
                                       = QSizeF(logo.size()).scaled(circle.size(), Qt::KeepAspectRatioByExpanding);
                                   p.drawImage(QRectF(circle.center().x() - cover.width() / 2,
                                                   circle.center().y() - cover.height() / 2, cover.width(),
                                                   cover.height()),
                                       logo);
                                   p.restore();
                               } else {
                                   p.setFont(font(15, true));
                                   p.setPen(teal);
                                   p.drawText(circle, Qt::AlignCenter, initial);
                               }
                               // Painter settings carry over from block to block. Without this the
                               // brush left by the perforation would fill the circle and cover the
                               // logo or initial.
                               p.setBrush(Qt::NoBrush);
                               p.setPen(QPen(teal, 1.1));
                               p.drawEllipse(circle);
                           } });
    }
    // Label on the left, value on the right, on one line.
    void pair(const QString& label, const QFont& lf, const QColor& lc, const QString& value,
        const QFont& vf, const QColor& vc, double above, double below)
    {
        // The taller font sets the row height and both texts are centred in it. Neither wraps and
        // both are given the full row, so label and value together must fit the column.
        const double h = std::max(QFontMetricsF(lf, device_).height(), QFontMetricsF(vf, device_).height());
        blocks_.push_back({ above + h + below, [=](QPainter& p, double y) {
                               const QRectF row(kLeft, y + above, kColumn, h);
                               p.setFont(lf);
                               p.setPen(lc);
                               p.drawText(row, Qt::AlignLeft | Qt::AlignVCenter, label);
                               p.setFont(vf);
                               p.setPen(vc);
                               p.drawText(row, Qt::AlignRight | Qt::AlignVCenter, value);
                           } });
    }
    // The amount keeps its sign, so a deduction has to be passed as a negative number.
    void totalRow(const QString& label, double amount, bool emphasized)
    {
        const QFont f = emphasized ? font(11, true) : font(9);
        pair(label, f, emphasized ? navy : slate, money(amount), f, emphasized ? navy : Qt::black, 4, 4);
    }
    void totalPanel(const QString& label, double amount)
    {
        const QFont f = font(12, true);
        // The 16 is the 8 above and 8 below that the inner box takes off again when drawing.
        const double h = QFontMetricsF(f, device_).height() + 16;
        blocks_.push_back({ h, [=](QPainter& p, double y) {
                               const QRectF box(kLeft, y, kColumn, h);
                               p.setPen(Qt::NoPen);
                               p.setBrush(panel);
                               p.drawRoundedRect(box, 5, 5);
                               const QRectF inner = box.adjusted(10, 8, -10, -8);
                               p.setFont(f);
                               p.setPen(navy);
                               p.drawText(inner, Qt::AlignLeft | Qt::AlignVCenter, label);
                               p.drawText(inner, Qt::AlignRight | Qt::AlignVCenter, money(amount));
                           } });
    }
    void itemRow(const Line& l)
    {
        const QFont nf = font(9.5, true);
        const QFont sf = font(7.8);
        const QFontMetricsF nm(nf, device_);
        const QString total = money(l.total);
        const double totalWidth = nm.horizontalAdvance(total);
        // The total gets the width it needs and the name wraps in the rest, 8 apart: a total 60
        // wide leaves about 126.77 for the name.
        const double nameWidth = kColumn - totalWidth - 8;
        const double nameHeight = nm.boundingRect(QRectF(0, 0, nameWidth, 1e6), Qt::TextWordWrap, l.name).height();
        const double sub = QFontMetricsF(sf, device_).height();
        const QString detail = quantity(l.quantity) + u" x "_s + money(l.price);
        // From the top: the wrapped name, a gap of 2, the quantity and price line, then 9 before
        // the next row.
        blocks_.push_back({ nameHeight + 2 + sub + 9, [=](QPainter& p, double y) {
                               p.setFont(nf);
                               p.setPen(navy);
                               p.drawText(QRectF(kLeft, y, nameWidth, nameHeight), Qt::TextWordWrap, l.name);
                               // Only one line high, so the total stays level with the first line
                               // of a name that wraps.
                               p.drawText(QRectF(kLeft, y, kColumn, nm.height()), Qt::AlignRight, total);
                               p.setFont(sf);
                               p.setPen(slate);
                               p.drawText(QRectF(kLeft, y + nameHeight + 2, kColumn, sub), Qt::AlignLeft, detail);
                           } });
    }
    // Two stacked columns side by side: left free width, right aligned right, 10 apart.
    struct Stack {
        std::vector<std::tuple<QString, QFont, QColor, double>> parts; // text, font, colour, space above
    };
    void columns(const Stack& left, const Stack& right)
    {
        // Has to add up space and line heights just as the drawing step does, or the block's
        // height would not match what is painted.
        const auto measure = [this](const Stack& s) {
            double h = 0;
            for (const auto& [t, f, c, above] : s.parts)
                h += above + QFontMetricsF(f, device_).height();
            return h;
        };
        double rightWidth = 0;
        // The right column is as wide as its widest text plus 1 to spare; the left column gets
        // what remains after the gap of 10.
        for (const auto& [t, f, c, above] : right.parts)
            rightWidth = std::max(rightWidth, QFontMetricsF(f, device_).horizontalAdvance(t) + 1);
        const double h = std::max(measure(left), measure(right));
        // A local copy of the pointer, so that the drawing step captures the device itself and not
        // this layout.
        QPaintDevice* d = device_;
        blocks_.push_back({ h, [=](QPainter& p, double y) {
                               const auto draw = [&](const Stack& s, double x, double w, Qt::Alignment a) {
                                   double top = y;
                                   for (const auto& [t, f, c, above] : s.parts) {
                                       top += above;
                                       const double lh = QFontMetricsF(f, d).height();
                                       p.setFont(f);
                                       p.setPen(c);
                                       p.drawText(QRectF(x, top, w, lh), a, t);
                                       top += lh;
                                   }
                               };
                               draw(left, kLeft, kColumn - rightWidth - 10, Qt::AlignLeft);
                               draw(right, kLeft + kColumn - rightWidth, rightWidth, Qt::AlignRight);
                           } });
    }
    void footer(const QString& powered, const QImage& wordmark)
    {
        const QFont pf = font(6.6);
        const QFont nf = font(7.3, true);
        const QFontMetricsF pm(pf, device_);
        const double pw = pm.horizontalAdvance(powered);
        // Text and mark are centred as one unit, so the mark's width must be known first: 18 for
        // the image, or the width of the name when the image could not be loaded.
        const double markWidth = wordmark.isNull() ? QFontMetricsF(nf, device_).horizontalAdvance(u"Kivora"_s) : 18;
        const double h = std::max(18.0, pm.height());
        blocks_.push_back({ h, [=](QPainter& p, double y) {
                               const double x = kLeft + (kColumn - pw - markWidth) / 2;
                               p.setFont(pf);
                               p.setPen(slate);
                               p.drawText(QRectF(x, y, pw, h), Qt::AlignVCenter, powered);
                               if (!wordmark.isNull()) {
                                   // The image keeps its proportions within 18 × 18: one of 400 ×
                                   // 100 becomes 18 × 4.5 and is moved down 6.75 to sit in the
                                   // middle.
                                   const QSizeF fit = QSizeF(wordmark.size()).scaled(18, 18, Qt::KeepAspectRatio);
                                   p.drawImage(QRectF(x + pw, y + (18 - fit.height()) / 2, fit.width(), fit.height()), wordmark);
                               } else {
                                   p.setFont(nf);
                                   p.setPen(navy);
                                   p.drawText(QRectF(x + pw, y, markWidth, h), Qt::AlignVCenter, u"Kivora"_s);
                               }
                           } });
    }

private:
    QPaintDevice* device_;
    std::vector<Block> blocks_;
};

QString dateTimeText(const QDateTime& at)
{
    return at.toString(u"dd/MM/yyyy HH:mm"_s);
}

// The ampersand goes first; done later, it would escape the ones that &lt; and &gt; bring in. "A &
// <B>" becomes "A &amp; &lt;B&gt;". Quotes are left alone because the results are placed in
// element text, not in attributes.
QString xmpEscape(QString s)
{
    return s.replace(u'&', u"&amp;"_s).replace(u'<', u"&lt;"_s).replace(u'>', u"&gt;"_s);
}

} // namespace

// The invoice number, else the id, else "-". The printed number and the file name both come from
// here, so they refer to the same document.
QString ReceiptPdfService::documentNumber(const QVariantMap& sale)
{
    QString n = textOf(sale.value(u"invoiceNumber"_s));
    if (n.isEmpty())
        n = textOf(sale.value(u"id"_s));
    return n.isEmpty() ? u"-"_s : n;
}

QString ReceiptPdfService::filename(const QString& documentNumber)
{
    // A whole run of other characters becomes a single underscore, so "INV/12 #7" turns into
    // "INV_12_7".
    static const QRegularExpression others(u"[^A-Za-z0-9_-]+"_s);
    QString cleaned = documentNumber.trimmed().replace(others, u"_"_s);
    // Underscores at either end are dropped, so "#12#" gives "12". A number made up only of
    // replaced characters ends up empty and falls back to "sale".
    while (cleaned.startsWith(u'_'))
        cleaned.remove(0, 1);
    while (cleaned.endsWith(u'_'))
        cleaned.chop(1);
    return u"receipt_"_s + (cleaned.isEmpty() ? u"sale"_s : cleaned) + u".pdf"_s;
}

// Does its work synchronously and in memory, without touching the network. Throws when painting
// cannot start.
QByteArray ReceiptPdfService::render(const ReceiptPdfInputs& in, const std::optional<QByteArray>& logoBytes)
{
    const Receipt r = prepare(in);
    const auto L = [&in](const QString& en, const QString& sw) { return in.swahili ? sw : en; };
    QImage logo;
    // Bytes that cannot be decoded leave the image null, so a bad logo does not stop the receipt.
    if (logoBytes)
        logo.loadFromData(*logoBytes);
    const QImage wordmark(AppAssets::path(u"assets/branding/kivora_wordmark.png"_s));

    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    // Must come before anything is measured: font metrics follow the device's resolution, and the
    // layout constants assume one unit per point.
    writer.setResolution(72);
    writer.setCreator(u"Kivora"_s);
    writer.setTitle(r.title + QLatin1Char(' ') + r.number);
    const QString subject = r.kind == "debt"_L1
        ? L(u"Customer debt receipt"_s, u"Risiti ya deni la mteja"_s)
        : L(u"Customer sale receipt"_s, u"Risiti ya mauzo ya mteja"_s);
    // The writer embeds this XML as it is given, so the number and business name must pass through
    // xmpEscape or a character such as & would make it malformed.
    writer.setDocumentXmpMetadata(
        (u"<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?>"
         "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF "
         "xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'><rdf:Description rdf:about='' "
         "xmlns:dc='http://purl.org/dc/elements/1.1/'><dc:title><rdf:Alt><rdf:li "
         "xml:lang='x-default'>"_s
            + xmpEscape(r.title + QLatin1Char(' ') + r.number)
            + u"</rdf:li></rdf:Alt></dc:title><dc:creator><rdf:Seq><rdf:li>"_s + xmpEscape(in.businessName)
            + u"</rdf:li></rdf:Seq></dc:creator><dc:description><rdf:Alt><rdf:li xml:lang='x-default'>"_s
            + xmpEscape(subject)
            + u"</rdf:li></rdf:Alt></dc:description></rdf:Description></rdf:RDF></x:xmpmeta>"
              "<?xpacket end='w'?>"_s)
            .toUtf8());

    Layout lay(&writer);
    lay.perforation();
    lay.space(14);
    const QString trimmedName = in.businessName.trimmed();
    // The initial comes from the trimmed name, so leading spaces do not leave the badge blank; a
    // blank name gives "B".
    lay.badge(logo, trimmedName.isEmpty() ? u"B"_s : trimmedName.left(1).toUpper());
    lay.space(10);
    // The literal "Business" is treated like a missing name, so that it appears in the receipt's
    // language.
    const QString name = (in.businessName.isEmpty() || in.businessName == "Business"_L1)
        ? L(u"Business"_s, u"Biashara"_s)
        : in.businessName;
    lay.centred(name, font(13.5, true, false, 0.2), navy);
    QStringList contact;
    // Empty parts are skipped, so the separator stands only between details that are there.
    for (const QString& part : { in.businessAddress, in.businessPhone, in.businessEmail })
        if (!part.isEmpty())
            contact << part;
    if (!contact.isEmpty()) {
        lay.space(4);
        lay.centred(contact.join(u"  •  "_s), font(7.3), slate);
    }
    lay.space(12);
    lay.bar();
    lay.space(12);
    lay.centred(r.title, font(9.5, true, false, 2.0), teal);
    lay.space(3);
    lay.centred(L(u"No."_s, u"Namba"_s) + QLatin1Char(' ') + r.number, font(8.3), slate);
    lay.space(14);
    lay.dottedRule();
    lay.space(12);

    const QFont label = font(8, true, false, 0.8);
    Layout::Stack left;
    left.parts.push_back({ L(u"CUSTOMER"_s, u"MTEJA"_s), label, teal, 0 });
    left.parts.push_back({ r.customer, font(9.5), navy, 3 });
    if (!r.phone.isEmpty())
        left.parts.push_back({ r.phone, font(7.8), slate, 0 });
    Layout::Stack right;
    if (r.date) {
        right.parts.push_back({ L(u"DATE"_s, u"TAREHE"_s), label, teal, 0 });
        right.parts.push_back({ dateTimeText(*r.date), font(9), navy, 3 });
    }
    // A quotation shows no due date even when the map has one.
    if (r.due && !r.quotation()) {
        // The gap of 6 separates this heading from the date above it; with no date it starts level
        // with the customer heading.
        right.parts.push_back({ L(u"DUE"_s, u"MWISHO"_s), label, teal, right.parts.empty() ? 0.0 : 6.0 });
        right.parts.push_back({ r.due->toString(u"dd/MM/yyyy"_s), font(9), navy, 3 });
    }
    lay.columns(left, right);
    lay.space(14);
    lay.dottedRule();
    lay.space(12);

    // A sale without readable lines still gets one row, quantity 1 at the full total, so the rows
    // agree with the total below.
    if (r.lines.isEmpty())
        lay.itemRow({ L(u"Sale item"_s, u"Bidhaa ya mauzo"_s), 1, r.total, r.total });
    for (const Line& l : r.lines)
        lay.itemRow(l);
    lay.dottedRule();
    lay.space(10);
    lay.totalRow(L(u"Subtotal"_s, u"Jumla ndogo"_s), r.subtotal, false);
    // Includes the markdowns gathered from the lines, so this row can appear when the sale itself
    // stores no discount.
    if (r.discount > 0)
        lay.totalRow(L(u"Discount"_s, u"Punguzo"_s), -r.discount, false);
    if (r.vat > 0)
        lay.totalRow(u"VAT (18%)"_s, r.vat, false);
    lay.space(8);
    lay.totalPanel(L(u"TOTAL"_s, u"JUMLA KUU"_s), r.total);
    // A quotation ends at its total: the paid amount, balance and payment method are left out.
    if (!r.quotation()) {
        lay.space(8);
        lay.totalRow(L(u"Paid"_s, u"Imelipwa"_s), r.paid, false);
        if (r.balance > 0)
            lay.totalRow(L(u"Balance due"_s, u"Baki"_s), r.balance, true);
        if (!r.payment.isEmpty()) {
            lay.space(14);
            lay.dottedRule();
            lay.space(12);
            lay.centred(L(u"PAYMENT"_s, u"MALIPO"_s), label, teal);
            lay.space(3);
            lay.centred(r.payment, font(9.5), navy);
            if (!r.mpesaRef.isEmpty())
                lay.centred(L(u"Ref"_s, u"Kumb"_s) + u": "_s + r.mpesaRef, font(8), slate);
        }
    }
    if (!r.notes.isEmpty()) {
        lay.space(12);
        lay.centred(L(u"NOTES"_s, u"MAELEZO"_s), label, teal);
        lay.space(3);
        lay.centred(r.notes, font(8.3), navy);
    }
    lay.space(16);
    lay.dottedRule();
    lay.space(14);
    lay.centred(L(u"Thank you for your business!"_s, u"Asante kwa kutuamini!"_s), font(9.5, false, true), teal);
    lay.space(8);
    // As with the business name, the literal "User" counts as no name and is replaced by the word
    // in the receipt's language.
    const QString recorder = (in.printedBy.isEmpty() || in.printedBy == "User"_L1)
        ? L(u"User"_s, u"Mtumiaji"_s)
        : in.printedBy;
    lay.centred(L(u"Recorded by"_s, u"Imerekodiwa na"_s) + QLatin1Char(' ') + recorder, font(7.3), slate);
    lay.space(14);
    lay.footer(L(u"Powered by"_s, u"Imetengenezwa na"_s) + QLatin1Char(' '), wordmark);
    lay.space(14);
    lay.perforation();

    // Whole points: the page is laid out first, then sized before painting begins.
    const double height = std::ceil(kTop + lay.height() + kBottom);
    writer.setPageSize(QPageSize(QSizeF(std::ceil(kWidth), height), QPageSize::Point));
    // With no page margins the painter's origin is the corner of the page; the blocks already
    // allow for kLeft and kTop themselves.
    writer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Point);
    QPainter painter;
    if (!painter.begin(&writer))
        throw std::runtime_error("Could not start the receipt document");
    painter.setRenderHint(QPainter::Antialiasing);
    lay.render(painter, kTop);
    // Ending the painter completes the PDF in the buffer; before this, bytes does not hold a whole
    // document.
    painter.end();
    return bytes;
}

// https passes with any host. http passes only for the three loopback hosts, and these are
// compared whole, so a longer name that merely starts with one of them is refused.
bool ReceiptPdfService::logoUrlAllowed(const QUrl& url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    if (url.scheme() == "https"_L1)
        return true;
    // The stand-in runs on the loopback interface without TLS.
    return url.scheme() == "http"_L1
        && (url.host() == "127.0.0.1"_L1 || url.host() == "localhost"_L1 || url.host() == "::1"_L1);
}

// Returns the undecoded bytes of the logo. A refused address, failed download or unsuitable image
// gives nullopt and not an error, so the receipt is printed all the same.
QCoro::Task<std::optional<QByteArray>> ReceiptPdfService::fetchLogo(QString url)
{
    const QUrl target(url.trimmed());
    if (url.trimmed().isEmpty() || !logoUrlAllowed(target))
        co_return std::nullopt;
    QNetworkAccessManager network;
    QNetworkRequest request(target);
    // Four seconds without any data aborts the transfer, which then counts as a failed download; a
    // slow transfer that keeps moving is not cut off.
    request.setTransferTimeout(4000);
    // Redirects are followed, but not from https to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply* reply = network.get(request);
    // Past the size limit the download stops.
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
        // Aborting finishes the reply with an error, so the wait below ends and the error check
        // returns nullopt.
        if (received > kLogoLimit)
            reply->abort();
    });
    co_await reply;
    // Deletion waits until control returns to the event loop. The reply can still be read below
    // because there is no further co_await.
    reply->deleteLater();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // When no HTTP answer arrived the status attribute converts to 0, which falls outside the
    // accepted range.
    if (reply->error() != QNetworkReply::NoError || status < 200 || status > 299)
        co_return std::nullopt;
    const QByteArray body = reply->readAll();
    // The progress handler acts only on the signals it gets; this check covers the body actually
    // received.
    if (body.size() > kLogoLimit)
        co_return std::nullopt;
    // The size is read before any pixel is decoded.
    QBuffer probe;
    probe.setData(body);
    probe.open(QIODevice::ReadOnly);
    const QSize size = QImageReader(&probe).size();
    // A small file can declare a huge picture, so the byte limit alone does not bound the memory
    // needed for decoding. A side of 4096 is accepted, 4097 is not; a size that cannot be read is
    // refused as well.
    if (!size.isValid() || size.width() > kLogoSide || size.height() > kLogoSide)
        co_return std::nullopt;
    co_return body;
}

// The logo is awaited here because render cannot wait. The inputs are held by value and so survive
// the suspension.
QCoro::Task<QByteArray> ReceiptPdfService::build(ReceiptPdfInputs inputs)
{
    const std::optional<QByteArray> logo = co_await fetchLogo(inputs.businessLogoUrl);
    co_return render(inputs, logo);
}

QCoro::Task<void> ReceiptPdfService::open(ReceiptPdfInputs inputs)
{
    // The name is worked out first, as the next line moves the inputs away.
    const QString name = filename(documentNumber(inputs.sale));
    const QByteArray bytes = co_await build(std::move(inputs));
    co_await PdfExportService::openPdf(bytes, name);
}

// Gives true when a copy was saved and false when saveCopy returns no value.
QCoro::Task<bool> ReceiptPdfService::share(ReceiptPdfInputs inputs, QString subject)
{
    Q_UNUSED(subject); // the save dialog has no subject line
    const QString name = filename(documentNumber(inputs.sale));
    const QByteArray bytes = co_await build(std::move(inputs));
    // Written first: a missing dialog leaves the file to hand over, not a failure.
    const QString path = PdfExportService::writePdf(bytes, name);
    std::optional<QString> saved;
    // Only the hand-over is guarded. Errors from building or writing the PDF pass through
    // unchanged, since there is then no finished file to point to.
    try {
        saved = co_await PdfHandOver::saveCopy(path, name);
    } catch (const std::exception& e) {
        // Carries the path of the PDF already written, so the caller can still offer that file.
        throw PdfNotShown(e.what(), path);
    }
    co_return saved.has_value();
}

} // namespace kivora
