#pragma once

#include "core/platform/document_snapshot.h"

#include <QList>

namespace kivora {

// The documents of a query, in the query's order.
class QuerySnapshot {
public:
    QuerySnapshot() = default;
    static QuerySnapshot fromChannel(const QCborMap& value);

    const QList<DocumentSnapshot>& docs() const { return docs_; }
    qsizetype size() const { return docs_.size(); }
    bool isEmpty() const { return docs_.isEmpty(); }
    bool isFromCache() const { return fromCache_; }

private:
    QList<DocumentSnapshot> docs_;
    bool fromCache_ = false;
};

} // namespace kivora
