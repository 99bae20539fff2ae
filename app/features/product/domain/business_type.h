#pragma once

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

namespace kivora {

// The twelve kinds of business the product form and the catalog know, as stored keys.
struct BusinessType {
    static const QStringList& keys();

    // The key of a stored business type text ("Pharmacy & Healthcare", "food_beverages", ...):
    // trimmed, lower-cased and composed (an accent may arrive as a separate mark), then looked
    // up whole; "" for every text the table does not list.
    static QString fromText(const QString& text);

    // The key of a business document: its first present of "businessCategory",
    // "businessType" and "category"; "" without data or without any of them. A present value
    // that is not a text throws DocumentFormatError.
    static QString fromBusinessDoc(const std::optional<QVariantMap>& data);

    // Every accepted text with its key, in table order (105 texts).
    static const QList<std::pair<QString, QString>>& table();
};

} // namespace kivora
