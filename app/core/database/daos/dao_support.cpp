/*
 * Assembles SQL text with positional markers, leaving the caller to run it with binds in the same
 * order.
 */
#include "core/database/daos/dao_support.h"

namespace kivora::dao {

QString placeholders(qsizetype count)
{
    QString marks;
    marks.reserve(count * 3);
    for (qsizetype i = 0; i < count; ++i) {
        marks += i == 0 ? QStringLiteral("?") : QStringLiteral(", ?");
    }
    return marks;
}

QString versionAtMost(const QString& where, SqlValues& binds, std::optional<qint64> version)
{
    if (!version) {
        return where;
    }
    // Appended last because its marker follows those in `where`.
    binds.emplace_back(*version);
    // The parentheses keep an OR inside `where` under the version limit.
    return QLatin1Char('(') + where + QStringLiteral(") AND local_version <= ?");
}

} // namespace kivora::dao
