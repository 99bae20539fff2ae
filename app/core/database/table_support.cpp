/*
 * Formats cells as text, reports a NULL read from a non-null column, and compares and hashes
 * column lists for the templates in the header.
 */
#include "core/database/table_support.h"

#include <cmath>

namespace kivora::detail {

QString formatText(const QString& v)
{
    return v;
}

QString formatInteger(qint64 v)
{
    return QString::number(v);
}

QString formatReal(double v)
{
    if (std::isnan(v)) {
        return QStringLiteral("NaN");
    }
    if (std::isinf(v)) {
        return v > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    }
    // This is the shortest form that reads back as the same double. Whole numbers get ".0" to tell
    // them from integers: 2.0 first gives "2", then "2.0", while "1e+300" stays as it is.
    QString text = QString::number(v, 'g', QLocale::FloatingPointShortest);
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e'))) {
        text += QLatin1String(".0");
    }
    return text;
}

void throwNullValue(const TableSchema& schema, const ColumnDef& def)
{
    throw NullValueException(QLatin1String("Null value read from the non-null column ")
        + schema.sqlName() + QLatin1Char('.') + QLatin1String(def.sqlName));
}

bool sameColumns(const ColumnMap& a, const ColumnMap& b)
{
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i].index != b[i].index || !(a[i].value == b[i].value)) {
            return false;
        }
    }
    return true;
}

size_t hashColumns(const ColumnMap& columns, size_t seed)
{
    size_t h = seed;
    for (const ColumnValue& c : columns) {
        // NULL and empty text both give an empty toText(); the null flag keeps their hashes apart.
        h = qHashMulti(h, c.index, c.value.toText(), c.value.isNull());
    }
    return h;
}

} // namespace kivora::detail
