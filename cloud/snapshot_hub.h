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
// stream with an error event. Many targets may share one stream: each is watched with its
// target id, which every event of it carries, and a refused target ends alone.
class SnapshotHub {
public:
    // Builds the snapshot payload, or none when the caller may no longer read it.
    using Snapshot = std::function<std::optional<QByteArray>()>;

    // `targetId` -1: the stream carries this one target, and its events no id. `uid`: whose
    // session opened it.
    void watchDocument(std::shared_ptr<EventStream> stream, const QString& name, Snapshot snapshot,
        int targetId = -1, const QString& uid = {});
    void watchQuery(std::shared_ptr<EventStream> stream, const Query& query, Snapshot snapshot,
        int targetId = -1, const QString& uid = {});
    // Closes the connection of every stream the account opened: its session has ended, and a
    // client reconnects with whatever token it holds now.
    void endSessionOf(const QString& uid);
    // Whether any target still goes to `stream`.
    bool watches(const EventStream* stream) const;
    // The data of a target's event: the payload object with "targetId" put in.
    static QByteArray withTarget(int targetId, const QByteArray& payload);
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
        int targetId = -1;
        QString uid;
    };
    void add(Subscription s);
    // False when the subscription has ended.
    bool push(Subscription& s);
    void remove(const std::shared_ptr<Subscription>& s);

    std::vector<std::shared_ptr<Subscription>> subscriptions_;
};

} // namespace kivora::cloud
