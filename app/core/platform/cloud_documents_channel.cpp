/*
 * Sends method calls to the document database plugin with failures turned into CloudException, and
 * picks the messenger that snapshot streams listen on.
 */
#include "core/platform/cloud_documents_channel.h"

#include "core/platform/channel_messenger.h"
#include "core/platform/cloud_exception.h"

namespace kivora {

CloudDocumentsChannel::CloudDocumentsChannel(engine::AppMessenger* messenger)
    : channel_(QLatin1String(name), messenger)
    , messenger_(messenger)
    , explicitMessenger_(messenger != nullptr)
{
}

engine::AppMessenger* CloudDocumentsChannel::messenger() const
{
    // The flag tells a given messenger that has since been destroyed, which yields null, from none
    // given, which yields the messenger ChannelMessenger has now.
    return explicitMessenger_ ? messenger_.data() : ChannelMessenger::messenger();
}

QCoro::Task<QCborValue> CloudDocumentsChannel::invoke(QString method, QCborValue arguments) const
{
    // Copied: the task may outlive this object.
    const MethodChannelClient channel = channel_;
    std::exception_ptr failure;
    QCborValue result;
    try {
        result = co_await channel.invoke(method, arguments);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        CloudException::rethrowFromChannel(failure);
    }
    co_return result;
}

} // namespace kivora
