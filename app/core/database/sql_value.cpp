/*
 * Converts the stored value to an integer, a real or text on request; NULL matches none of the
 * branches and comes out as 0, 0.0 or an empty string, so a caller that must tell NULL from zero
 * asks isNull() first.
 */
#include "core/database/sql_value.h"

#include <cmath>

namespace kivora {

qint64 SqlValue::toInt() const
{
    if (const auto* i = std::get_if<qint64>(&value_)) {
        return *i;
    }
    if (const auto* d = std::get_if<double>(&value_)) {
        return std::isfinite(*d) ? static_cast<qint64>(std::trunc(*d)) : 0;
    }
    if (const auto* s = std::get_if<QString>(&value_)) {
        return s->trimmed().toLongLong();
    }
    return 0;
}

double SqlValue::toReal() const
{
    if (const auto* d = std::get_if<double>(&value_)) {
        return *d;
    }
    if (const auto* i = std::get_if<qint64>(&value_)) {
        return static_cast<double>(*i);
    }
    if (const auto* s = std::get_if<QString>(&value_)) {
        return s->trimmed().toDouble();
    }
    return 0.0;
}

QString SqlValue::toText() const
{
    if (const auto* s = std::get_if<QString>(&value_)) {
        return *s;
    }
    if (const auto* i = std::get_if<qint64>(&value_)) {
        return QString::number(*i);
    }
    if (const auto* d = std::get_if<double>(&value_)) {
        // Seventeen significant digits are enough to read back the identical double; 0.1 becomes
        // 0.10000000000000001.
        return QString::number(*d, 'g', 17);
    }
    return {};
}

} // namespace kivora
