#pragma once

#include "core/platform/cloud_documents_channel.h"
#include "core/platform/document_snapshot.h"
#include "core/platform/query_snapshot.h"

#include <QCborMap>
#include <QObject>

#include <QCoro/QCoroTask>

#include <deque>
#include <optional>

namespace kivora {

// Live snapshots of one document or one query: the first as soon as it is known (from the
// cache, flagged, when the server cannot be reached), then one after every change. The
// subscription starts when the stream is made and ends when it is cancelled or destroyed.
class CloudSnapshotStream : public QObject {
    Q_OBJECT
public:
    ~CloudSnapshotStream() override;

    bool isActive() const { return active_; }
    // Ends the subscription; snapshots still in flight are dropped.
    void cancel();

signals:
    void failed(const QString& code, const QString& message);
    void itemQueued();

protected:
    CloudSnapshotStream(CloudDocumentsChannelPtr channel, QCborMap target, QObject* parent);
    virtual void deliver(const QCborMap& event) = 0;
    // The next event; throws CloudException for an error, or "cancelled" at the end.
    QCoro::Task<QCborMap> nextEvent();

private:
    struct Item {
        bool failed = false;
        QCborMap event;
        QString code;
        QString message;
    };
    void onMessage(const QByteArray& message);
    void push(Item item);

    CloudDocumentsChannelPtr channel_;
    QPointer<engine::AppMessenger> messenger_;
    QString name_;
    bool active_ = false;
    std::deque<Item> queue_;
};

class DocumentSnapshotStream final : public CloudSnapshotStream {
    Q_OBJECT
public:
    DocumentSnapshotStream(CloudDocumentsChannelPtr channel, const QString& path, QObject* parent);
    QCoro::Task<DocumentSnapshot> next();

signals:
    void snapshot(const kivora::DocumentSnapshot& snapshot);

protected:
    void deliver(const QCborMap& event) override;
};

class QuerySnapshotStream final : public CloudSnapshotStream {
    Q_OBJECT
public:
    QuerySnapshotStream(CloudDocumentsChannelPtr channel, const QCborMap& query, QObject* parent);
    QCoro::Task<QuerySnapshot> next();

signals:
    void snapshot(const kivora::QuerySnapshot& snapshot);

protected:
    void deliver(const QCborMap& event) override;
};

} // namespace kivora
