#pragma once

#include "core/platform/cloud_documents_channel.h"
#include "core/platform/document_snapshot.h"
#include "core/platform/query_snapshot.h"
#include "core/utils/async_stream.h"

#include <QCborMap>
#include <QObject>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

namespace kivora {

// Live snapshots of one document or one query: the first as soon as it is known (from the
// cache, flagged, when the server cannot be reached), then one after every change. The
// subscription starts when the stream is made and ends when it is cancelled or destroyed.
// Streams of the shape in async_stream.h: next() throws CloudException for the error that
// ends a subscription, then gives std::nullopt.
class CloudSnapshotStream : public QObject {
    Q_OBJECT
public:
    ~CloudSnapshotStream() override;

    bool isActive() const { return active_; }
    // Ends the subscription; snapshots still in flight are dropped and a waiting next() ends.
    void cancel();

signals:
    void failed(const QString& code, const QString& message);

protected:
    using State = AsyncStreamState<QCborMap>;

    CloudSnapshotStream(CloudDocumentsChannelPtr channel, QCborMap target, QObject* parent);
    virtual void deliver(const QCborMap& event) = 0;
    // What next() reads; it outlives this object while a coroutine waits on it.
    const std::shared_ptr<State>& state() const { return state_; }

private:
    void onMessage(const QByteArray& message);
    void fail(const QString& code, const QString& message);
    void unsubscribe();

    CloudDocumentsChannelPtr channel_;
    QPointer<engine::AppMessenger> messenger_;
    QString name_;
    bool active_ = false;
    std::shared_ptr<State> state_;
};

class DocumentSnapshotStream final : public CloudSnapshotStream {
    Q_OBJECT
public:
    using value_type = DocumentSnapshot;
    DocumentSnapshotStream(CloudDocumentsChannelPtr channel, const QString& path, QObject* parent);
    QCoro::Task<std::optional<DocumentSnapshot>> next();

signals:
    void snapshot(const kivora::DocumentSnapshot& snapshot);

protected:
    void deliver(const QCborMap& event) override;
};

class QuerySnapshotStream final : public CloudSnapshotStream {
    Q_OBJECT
public:
    using value_type = QuerySnapshot;
    QuerySnapshotStream(CloudDocumentsChannelPtr channel, const QCborMap& query, QObject* parent);
    QCoro::Task<std::optional<QuerySnapshot>> next();

signals:
    void snapshot(const kivora::QuerySnapshot& snapshot);

protected:
    void deliver(const QCborMap& event) override;
};

} // namespace kivora
