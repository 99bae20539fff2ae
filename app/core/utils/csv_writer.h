#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace kivora {

// One cell of a spreadsheet text. Text from people or data is neutralised against formula
// injection; amounts, counts and percents are numbers a spreadsheet reads as numbers and are
// never prefixed.
class CsvCell {
public:
    CsvCell() = default;
    // Plain text (also from a QString or a literal).
    CsvCell(QString text); // NOLINT(google-explicit-constructor): rows read as lists of texts
    CsvCell(const char* text); // NOLINT(google-explicit-constructor)

    static CsvCell text(const QString& text);
    // Two decimals, "." and no grouping: "1234.50", "-5000.00".
    static CsvCell amount(double value);
    // A whole number.
    static CsvCell count(qint64 value);
    // A figure already written as text ("-12.5%"); left as written.
    static CsvCell number(const QString& text);

    // The cell as written in the row: a text starting with =, +, -, @, TAB or CR gets a leading
    // "'"; then any cell with a comma, a quote, CR or LF is quoted with its quotes doubled.
    QString encoded() const;

private:
    QString value_;
    bool isText_ = true;
};

using CsvRow = QList<CsvCell>;

// Rows joined by "\n", none after the last; cells joined by ",".
class CsvWriter {
public:
    void row(const CsvRow& cells);
    // A row of `cells` empty cells ("," for two).
    void blank(int cells = 2);
    QString text() const { return rows_.join(QLatin1Char('\n')); }

    static QString encodeRow(const CsvRow& cells);

private:
    QStringList rows_;
};

} // namespace kivora
