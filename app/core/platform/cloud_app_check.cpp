/*
 * Fetches an integrity token through a method channel and turns channel failures into
 * CloudException.
 */
#include "core/platform/cloud_app_check.h"

#include "core/platform/cloud_exception.h"

#include <QCborMap>

namespace kivora {

CloudAppCheck::CloudAppCheck(engine::AppMessenger* messenger)
    : channel_(QStringLiteral("kivora/app_integrity"), messenger)
{
}

CloudAppCheck& CloudAppCheck::instance()
{
    static CloudAppCheck appCheck;
    return appCheck;
}

QCoro::Task<QString> CloudAppCheck::token(bool forceRefresh) const
{
    // The task runs on this copy, so it can go on after the CloudAppCheck is gone.
    const MethodChannelClient channel = channel_;
    QCborMap args;
    args.insert(QStringLiteral("forceRefresh"), forceRefresh);
    std::exception_ptr failure;
    QCborValue result;
    try {
        result = co_await channel.invoke(QStringLiteral("getToken"), args);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        CloudException::rethrowFromChannel(failure);
    }
    // An answer without a text token gives an empty string, not an exception.
    co_return result.toMap().value(QStringLiteral("token")).toString();
}

} // namespace kivora
