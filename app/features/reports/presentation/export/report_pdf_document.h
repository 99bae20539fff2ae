#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace kivora {

// A report document as plain data: a column of blocks that flows over A4 pages. Built on the UI
// thread from a record, rendered anywhere (it holds no fonts or painters).
class ReportPdfDocument {
public:
    enum class Kind { heading, summary, tableHeader, tableRow, sectionTitle, band, divider, gap };
    struct Block {
        Kind kind = Kind::gap;
        QStringList texts;
        bool bold = false;   // summary rows
        bool shaded = false; // table rows
        double size = 0;     // gap height, section title size (0: normal), divider thickness
    };

    ReportPdfDocument(QString title, QString periodLabel);

    void summary(const QString& label, const QString& value, bool bold = false);
    void tableHeader(const QStringList& titles);
    void tableRow(const QStringList& cells, bool shaded = false);
    void sectionTitle(const QString& text, double size = 0);
    void band(const QString& label);
    void divider(bool thick = false);
    void gap(double points);

    const QString& title() const { return title_; }
    const QList<Block>& blocks() const { return blocks_; }

    // The PDF bytes. A block that does not fit the rest of a page starts the next one.
    QByteArray render() const;

    static constexpr double pageWidth = 595.28;
    static constexpr double pageHeight = 841.89;
    static constexpr double margin = 56.69;
    static constexpr double normalSize = 11;

private:
    QString title_;
    QList<Block> blocks_;
};

} // namespace kivora
