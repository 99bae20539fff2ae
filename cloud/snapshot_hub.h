#pragma once

#include "access_rules.h"
#include "query_engine.h"

#include <QJsonObject>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kivora::cloud {

class EventStream;

// Live snapshots, which the REST protocol lacks, as server-sent-event streams of one document
// or one query: a first snapshot at once, then a new one after every commit that changes it.
// Each snapshot is checked against the access rules as the subscriber; a refused one ends the
// stream with an error event.
class SnapshotHub {
public:
    // Builds the snapshot payload, or none when the caller may no longer read it.
    using Snapshot = std::function<std::optional<QByteArray>()>;

    void watchDocument(std::shared_ptr<EventStream> stream, const QString& name, Snapshot snapshot);
    void watchQuery(std::shared_ptr<EventStream> stream, const Query& query, Snapshot snapshot);
    // After a commit: re-sends every snapshot that the changed documents can affect.
    void changed(const QSet<QString>& names);
    void closeAll();
    size_t size() const { return subscriptions_.size(); }

private:
    struct Subscription {
        std::shared_ptr<EventStream> stream;
        QString document;
        std::optional<Query> query;
        Snapshot snapshot;
        QByteArray last;
    };
    void add(Subscription s);
    // False when the stream has ended.
    bool push(Subscription& s);

    std::vector<std::shared_ptr<Subscription>> subscriptions_;
};

} // namespace kivora::cloud
