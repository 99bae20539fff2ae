/*
 * Encodes cells and collects finished lines until text() joins them. The way a cell is made
 * settles whether it is text or a figure, and encoded() puts its apostrophe before text only.
 */
#include "core/utils/csv_writer.h"

#include "core/utils/money.h"

namespace kivora {

CsvCell::CsvCell(QString text)
    : value_(std::move(text))
{
}

CsvCell::CsvCell(const char* text)
    : value_(QString::fromUtf8(text))
{
}

CsvCell CsvCell::text(const QString& text)
{
    return CsvCell(text);
}

CsvCell CsvCell::amount(double value)
{
    CsvCell c(Money::fixed(value, 2));
    // Marks a figure, so -5000.00 keeps its bare minus instead of gaining an apostrophe.
    c.isText_ = false;
    return c;
}

CsvCell CsvCell::count(qint64 value)
{
    CsvCell c(QString::number(value));
    c.isText_ = false;
    return c;
}

CsvCell CsvCell::number(const QString& text)
{
    CsvCell c(text);
    c.isText_ = false;
    return c;
}

QString CsvCell::encoded() const
{
    QString out = value_;
    if (isText_ && !out.isEmpty()) {
        const QChar first = out.front();
        if (first == u'=' || first == u'+' || first == u'-' || first == u'@' || first == u'\t'
            || first == u'\r')
            out.prepend(u'\'');
    }
    // Runs after the apostrophe, which thus lands inside the quotes: =A1,"x" becomes "'=A1,""x""".
    // Inner quotes are doubled before the outer pair is added, or that pair would double too.
    if (out.contains(u',') || out.contains(u'"') || out.contains(u'\r') || out.contains(u'\n')) {
        out.replace(QStringLiteral("\""), QStringLiteral("\"\""));
        out = u'"' + out + u'"';
    }
    return out;
}

QString CsvWriter::encodeRow(const CsvRow& cells)
{
    QStringList parts;
    parts.reserve(cells.size());
    for (const CsvCell& c : cells)
        parts << c.encoded();
    return parts.join(QLatin1Char(','));
}

void CsvWriter::row(const CsvRow& cells)
{
    rows_ << encodeRow(cells);
}

void CsvWriter::blank(int cells)
{
    // n cells need n - 1 commas; a count of one or less gives an empty line.
    rows_ << QString(qMax(0, cells - 1), QLatin1Char(','));
}

} // namespace kivora
