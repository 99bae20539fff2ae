/*
 * Turns a list of blocks into the bytes of an A4 PDF held in memory. The builder methods append
 * blocks in the order they are called, after the heading the constructor puts first, and nothing
 * is measured until render(). render() walks the list once: it asks the layout class for a block's
 * height, moves to a new page if the block does not fit, then has the same routine paint it. The
 * vertical position is the one thing carried from block to block, so pages follow from the block
 * order alone.
 */
#include "features/reports/presentation/export/report_pdf_document.h"

#include <QBuffer>
#include <QFont>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTextLayout>

#include <algorithm>
#include <memory>
#include <vector>

namespace kivora {

using namespace Qt::Literals::StringLiterals;

namespace {

const QColor kHeadGrey(0x75, 0x75, 0x75);
const QColor kPeriodGrey(0x61, 0x61, 0x61);
const QColor kRule(0xE0, 0xE0, 0xE0);
const QColor kHeaderBand(0xEE, 0xEE, 0xEE);
const QColor kShade(0xFA, 0xFA, 0xFA);
const QColor kBucketBand(0xF5, 0xF5, 0xF5);

QFont pdfFont(double size, bool bold = false)
{
    // The receipt's face: the base PDF sans, resolved to the installed metric twin and embedded.
    QFont f(u"Helvetica"_s);
    f.setPointSizeF(size);
    f.setBold(bold);
    return f;
}

double lineHeight(const QFont& font)
{
    return QFontMetricsF(font).height();
}

// Lays a table cell out over as many lines as it needs: at word boundaries, and inside a
// word only when the word alone is wider than the column.
std::unique_ptr<QTextLayout> cellLayout(const QString& text, const QFont& font, double width)
{
    // The page is laid out at 72 dots per inch, so a point is one unit; a layout without a
    // device would size the font for the screen.
    QFont unitFont = font;
    // setPixelSize takes whole numbers, so the point size is rounded: 9 points become 9 units.
    unitFont.setPixelSize(qRound(font.pointSizeF()));
    auto layout = std::make_unique<QTextLayout>(text, unitFont);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout->setTextOption(option);
    layout->beginLayout();
    double y = 0;
    // Each line must get its width before the next one is created, because the width decides where
    // the next line's text starts. createLine() gives an invalid line once the text is used up,
    // which ends the loop.
    for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
        line.setLineWidth(width);
        // Lines are stacked by their own heights from 0, so the layout's bounding rectangle later
        // gives the height of the whole cell.
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout->endLayout();
    return layout;
}

// Measures and paints blocks; the same code does both so that a height never disagrees with
// what is drawn.
class Painter {
public:
    // `width` is the printable width without the margins. Painting starts at x = 0 because the
    // painter's origin on the page is already the corner inside the margins.
    explicit Painter(double width)
        : width_(width)
    {
    }

    // A null painter makes draw() skip the painting and just add up the height. The height does
    // not depend on `top`, so 0 will do.
    double height(const ReportPdfDocument& doc, const ReportPdfDocument::Block& b) const
    {
        return draw(nullptr, doc, b, 0);
    }

    // Paints at `top` when a painter is given; returns the block's height either way.
    double draw(QPainter* p, const ReportPdfDocument& doc, const ReportPdfDocument::Block& b,
        double top) const
    {
        using Kind = ReportPdfDocument::Kind;
        switch (b.kind) {
        case Kind::heading: {
            const QFont small = pdfFont(10), titleFont = pdfFont(18, true), period = pdfFont(11);
            // y moves down by what each text() call returns, with or without a painter, and the
            // result is the distance from `top`. Missing texts read as empty strings through
            // value(), so a short list does not go out of range.
            double y = top;
            y += text(p, y, b.texts.value(0), small, kHeadGrey);
            y += 4;
            y += text(p, y, doc.title(), titleFont, Qt::black);
            y += text(p, y, u"Period: "_s + b.texts.value(1), period, kPeriodGrey);
            y += 6;
            rule(p, y, 1);
            y += 1 + 8;
            return y - top;
        }
        case Kind::summary: {
            // The value is drawn in full at the right edge and the label is cut to what remains,
            // less a space of 12. In a row 480 wide, a value 100 wide leaves the label 368; a
            // value wider than the row leaves it 0, not a negative width. The 6 added to the
            // height is 3 above and 3 below the text.
            const QFont f = pdfFont(ReportPdfDocument::normalSize, b.bold);
            const double h = lineHeight(f);
            if (p) {
                p->setFont(f);
                p->setPen(Qt::black);
                const QRectF row(0, top + 3, width_, h);
                const QString value = b.texts.value(1);
                const double valueWidth = QFontMetricsF(f).horizontalAdvance(value);
                p->drawText(row, Qt::AlignRight | Qt::AlignVCenter, value);
                const QRectF labelBox(0, top + 3, std::max(0.0, width_ - valueWidth - 12), h);
                p->drawText(labelBox, Qt::AlignLeft | Qt::AlignVCenter,
                    QFontMetricsF(f).elidedText(b.texts.value(0), Qt::ElideRight, labelBox.width()));
            }
            return h + 6;
        }
        case Kind::tableHeader:
        case Kind::tableRow: {
            const bool header = b.kind == Kind::tableHeader;
            const QFont f = pdfFont(9, header);
            const double padV = header ? 5 : 4;
            // The columns share the width equally, by this row's own number of cells, so the rows
            // of a table line up with its header only if they have as many cells. The minimum of 1
            // avoids dividing by zero for an empty row.
            const int n = std::max<int>(1, int(b.texts.size()));
            const double column = width_ / n;
            // Long cells (invoice numbers, names) wrap inside their column: cut short, the
            // invoices of one month would all read alike.
            std::vector<std::unique_ptr<QTextLayout>> cells;
            // Starting from one line of text keeps a row with no cells, or with empty ones, at
            // normal height. The tallest cell then sets the height of the row.
            double textH = lineHeight(f);
            for (const QString& t : b.texts) {
                cells.push_back(cellLayout(t, f, column - 8));
                textH = std::max(textH, cells.back()->boundingRect().height());
            }
            const double h = textH + 2 * padV;
            if (p) {
                const QColor fill = header ? kHeaderBand : (b.shaded ? kShade : QColor(Qt::white));
                p->fillRect(QRectF(0, top, width_, h), fill);
                p->setPen(Qt::black);
                for (size_t i = 0; i < cells.size(); ++i) {
                    const double cellH = cells[i]->boundingRect().height();
                    // Each cell keeps 4 free on both sides, hence the layout width of column - 8,
                    // and shorter cells are centred against the tallest: with textH 33 and a cell
                    // of 11, the cell starts 11 lower.
                    cells[i]->draw(p, QPointF(double(i) * column + 4, top + padV + (textH - cellH) / 2));
                }
            }
            return h;
        }
        case Kind::sectionTitle: {
            const QFont f = pdfFont(b.size > 0 ? b.size : ReportPdfDocument::normalSize, true);
            return text(p, top, b.texts.value(0), f, Qt::black);
        }
        case Kind::band: {
            const QFont f = pdfFont(10, true);
            const double h = lineHeight(f) + 8;
            if (p) {
                p->fillRect(QRectF(0, top, width_, h), kBucketBand);
                p->setFont(f);
                p->setPen(Qt::black);
                p->drawText(QRectF(4, top + 4, width_ - 8, lineHeight(f)),
                    Qt::AlignLeft | Qt::AlignVCenter, b.texts.value(0));
            }
            return h;
        }
        case Kind::divider: {
            // The line has 4 above and 4 below it, so a divider of thickness 2 takes 10.
            const double thickness = b.size > 0 ? b.size : 1;
            rule(p, top + 4, thickness);
            return thickness + 8;
        }
        case Kind::gap:
            return b.size;
        }
        // Each kind returns inside the switch; this is reached only by a value outside the enum.
        return 0;
    }

private:
    // Writes one line, cut with an ellipsis at the full width, and returns the line height even
    // when there is no painter, so callers can use it for measuring too.
    double text(QPainter* p, double top, const QString& s, const QFont& f, const QColor& c) const
    {
        const double h = lineHeight(f);
        if (p) {
            p->setFont(f);
            p->setPen(c);
            p->drawText(QRectF(0, top, width_, h), Qt::AlignLeft | Qt::AlignVCenter,
                QFontMetricsF(f).elidedText(s, Qt::ElideRight, width_));
        }
        return h;
    }

    // The thickness also picks the colour: above 1 the line is black, otherwise light grey.
    void rule(QPainter* p, double y, double thickness) const
    {
        if (p)
            p->fillRect(QRectF(0, y, width_, thickness), thickness > 1 ? QColor(Qt::black) : kRule);
    }

    double width_;
};

} // namespace

// draw() finds the texts of a heading by position: the issuer line at 0 and the period at 1. The
// title is not among them, as draw() takes it from title().
ReportPdfDocument::ReportPdfDocument(QString title, QString periodLabel)
    : title_(std::move(title))
{
    blocks_.append(Block { Kind::heading, { u"Kivora \u2014 Financial Report"_s, periodLabel } });
}

void ReportPdfDocument::summary(const QString& label, const QString& value, bool bold)
{
    blocks_.append(Block { Kind::summary, { label, value }, bold });
}

void ReportPdfDocument::tableHeader(const QStringList& titles)
{
    blocks_.append(Block { Kind::tableHeader, titles });
}

// The block is filled by position, so the order of the fields in Block matters here: kind, texts,
// bold, shaded, size.
void ReportPdfDocument::tableRow(const QStringList& cells, bool shaded)
{
    blocks_.append(Block { Kind::tableRow, cells, false, shaded });
}

void ReportPdfDocument::sectionTitle(const QString& text, double size)
{
    blocks_.append(Block { Kind::sectionTitle, { text }, false, false, size });
}

void ReportPdfDocument::band(const QString& label)
{
    blocks_.append(Block { Kind::band, { label } });
}

// The thick divider gets 2.0, which rule() paints black; the thin one gets 1.0 and comes out grey.
void ReportPdfDocument::divider(bool thick)
{
    blocks_.append(Block { Kind::divider, {}, false, false, thick ? 2.0 : 1.0 });
}

void ReportPdfDocument::gap(double points)
{
    blocks_.append(Block { Kind::gap, {}, false, false, points });
}

// Throws std::runtime_error if the writer cannot start, add a page or finish, so a caller does not
// receive a partial document.
QByteArray ReportPdfDocument::render() const
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    // At 72 dots per inch one painter unit is one point, which lets the sizes in the blocks and
    // the page area in points be used as coordinates without scaling.
    writer.setResolution(72);
    writer.setCreator(u"Kivora"_s);
    writer.setTitle(title_);
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
        QMarginsF(margin, margin, margin, margin), QPageLayout::Point));
    QPainter painter(&writer);
    if (!painter.isActive())
        throw std::runtime_error("The PDF writer could not start.");
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // The page less its margins, about 482 by 729 points.
    const QRectF area = writer.pageLayout().paintRect(QPageLayout::Point);
    const Painter layout(area.width());
    double y = 0;
    for (const Block& b : blocks_) {
        const double h = layout.height(*this, b);
        // Whole blocks only: one that does not fit starts the next page (a gap just ends this one).
        if (y > 0 && y + h > area.height()) {
            if (!writer.newPage())
                throw std::runtime_error("The PDF writer could not add a page.");
            y = 0;
            // Skipping the gap leaves y at 0, so the next block starts at the very top of the new
            // page.
            if (b.kind == Kind::gap)
                continue;
        }
        layout.draw(&painter, *this, b, y);
        y += h;
    }
    // end() writes the closing part of the PDF into the buffer, so it has to run before the bytes
    // are returned.
    if (!painter.end())
        throw std::runtime_error("The PDF writer could not finish the document.");
    return bytes;
}

} // namespace kivora
