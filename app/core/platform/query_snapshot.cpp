/*
 * Builds a query result from a channel map, keeping the array's order; missing keys give no
 * documents and a false cache flag.
 */
#include "core/platform/query_snapshot.h"

#include <QCborArray>

namespace kivora {

QuerySnapshot QuerySnapshot::fromChannel(const QCborMap& value)
{
    QuerySnapshot s;
    for (const QCborValue& d : value.value(QStringLiteral("docs")).toArray()) {
        s.docs_.append(DocumentSnapshot::fromChannel(d.toMap()));
    }
    s.fromCache_ = value.value(QStringLiteral("fromCache")).toBool();
    return s;
}

} // namespace kivora
