#pragma once

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <initializer_list>

namespace kivora {

// Readers shared by the invoice and line conversions. Sale documents have many writers, so
// amounts and dates are read leniently.
struct InvoiceDocumentValues {
    // A number gives itself, a text that parses as a number gives that number, anything else 0.
    static double readNum(const QVariant& value);
    // A timestamp or date-time gives local ISO-8601 text, a text is kept, anything else "".
    static QString readDate(const QVariant& value);

    // The first of the keys that holds a value (invalid when none does).
    static QVariant firstPresent(const QVariantMap& map, std::initializer_list<const char*> keys);
};

} // namespace kivora
