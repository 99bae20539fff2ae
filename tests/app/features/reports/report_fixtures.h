#pragma once

#include <QDateTime>
#include <QVariantList>
#include <QVariantMap>

#include <initializer_list>
#include <utility>

namespace kivora::testing {

// The clock every report test runs at: Thursday 17 December 2026, 10:00 in Dar es Salaam.
inline QDateTime testNow()
{
    return QDateTime(QDate(2026, 12, 17), QTime(10, 0), Qt::LocalTime);
}

inline QDateTime localAt(int y, int m, int d, int h = 12, int min = 0)
{
    return QDateTime(QDate(y, m, d), QTime(h, min), Qt::LocalTime);
}

inline QVariantMap map(std::initializer_list<std::pair<const char*, QVariant>> entries)
{
    QVariantMap result;
    for (const auto& [key, value] : entries) {
        result.insert(QString::fromUtf8(key), value);
    }
    return result;
}

// A sale map of the given status and total, dated at `date` (ISO text, as local rows hold it).
inline QVariantMap sale(const char* status, double total, const QDateTime& date,
    std::initializer_list<std::pair<const char*, QVariant>> extra = {})
{
    QVariantMap result = map({ { "id", QStringLiteral("s-%1").arg(total) },
        { "status", QString::fromUtf8(status) }, { "totalAmount", total }, { "total", total },
        { "amount", total }, { "date", date.toString(Qt::ISODate) } });
    for (const auto& [key, value] : extra) {
        result.insert(QString::fromUtf8(key), value);
    }
    return result;
}

} // namespace kivora::testing
