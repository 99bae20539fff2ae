#pragma once

#include "core/platform/method_channel_client.h"

#include <QCborValue>
#include <QPointer>

#include <QCoro/QCoroTask>

#include <memory>

namespace kivora {

// The document database plugin's channel as the references share it. Calls raise
// CloudException.
class CloudDocumentsChannel {
public:
    static constexpr auto name = "kivora/cloud_documents";
    static constexpr auto snapshotChannelPrefix = "kivora/cloud_documents/snapshots/";

    explicit CloudDocumentsChannel(engine::AppMessenger* messenger);

    QCoro::Task<QCborValue> invoke(QString method, QCborValue arguments) const;
    // The messenger of this client, for snapshot streams.
    engine::AppMessenger* messenger() const;

private:
    MethodChannelClient channel_;
    QPointer<engine::AppMessenger> messenger_;
    bool explicitMessenger_;
};

using CloudDocumentsChannelPtr = std::shared_ptr<const CloudDocumentsChannel>;

} // namespace kivora
