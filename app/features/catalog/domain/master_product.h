#pragma once

#include <QString>
#include <QStringList>

namespace kivora {

// A ready-made product of the shared catalog, offered while a product name is typed.
struct MasterProduct {
    QString id;
    QString categorySlug;
    QString productName;
    QString productNameSw;
    QString genericName;
    QStringList brandNames;
    QString unit = QStringLiteral("Piece");
    QStringList commonBarcodes;
    QStringList searchKeywords;
    QString imageUrl;

    // The query lower-cased (not trimmed) against the names, brands, barcodes as stored and
    // search words; an empty query matches.
    bool matchesQuery(const QString& query) const;

    friend bool operator==(const MasterProduct&, const MasterProduct&) = default;
};

} // namespace kivora
