#pragma once

#include "auth_session.h"
#include "method_channel.h"

#include <QCoro/QCoroTask>

namespace kivora::plugins::cloud {

// Answers a method call with the outcome of `work`, once it completes: its value, or its
// CloudError as the error answer.
inline QCoro::Task<> answerWith(MethodResultPtr result, QCoro::Task<QCborValue> work)
{
    try {
        const QCborValue value = co_await work;
        result->success(value);
    } catch (const CloudError& e) {
        result->error(e.error().code, e.error().message, e.error().details);
    } catch (const std::exception&) {
        result->error(QStringLiteral("internal"), QStringLiteral("Internal error."));
    }
}

inline CloudError invalidArgument(const QString& message)
{
    return CloudError(ChannelError { QStringLiteral("invalid-argument"), message, QCborValue() });
}

} // namespace kivora::plugins::cloud
