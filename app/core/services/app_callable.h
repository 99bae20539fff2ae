#pragma once

#include "core/services/app_callable_result.h"
#include "core/services/call_timer.h"

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <typeinfo>

class QNetworkAccessManager;

namespace kivora {

// What a callable function call needs from the rest of the program.
struct CallableEnvironment {
    // The callable endpoint base of a region ("https://us-central1-p.cloudfunctions.net");
    // "/" and the function name follow.
    std::function<QString(const QString& region)> endpointBase;
    std::function<bool()> isSignedIn;
    // The signed-in user's ID token; its errors reach the caller unchanged.
    std::function<QCoro::Task<QString>()> idToken;
    // The app check token; empty when there is no app check client.
    std::function<QCoro::Task<QString>()> appCheckToken;
    QNetworkAccessManager* network = nullptr;
    std::shared_ptr<CallTimer> timer = CallTimer::system();
};

// One callable function: its name, region and the time limit of one call. Creating it does
// no work.
class AppCallable {
public:
    AppCallable(QString name, QString region, std::chrono::milliseconds timeout,
        std::shared_ptr<const CallableEnvironment> environment);

    const QString& name() const { return name_; }
    const QString& region() const { return region_; }
    std::chrono::milliseconds timeout() const { return timeout_; }

    // Performs one call with `data` (null when none is given). Throws
    // CallableFunctionException on every failure of the call; a result that is not a T throws
    // std::bad_cast.
    template <typename T = QVariantMap>
    QCoro::Task<AppCallableResult<T>> call(std::optional<QVariantMap> data = std::nullopt) const
    {
        const QVariant value = co_await callValue(std::move(data));
        co_return AppCallableResult<T> { convert<T>(value) };
    }

    // The result as it came: an invalid QVariant for a null or missing result.
    QCoro::Task<QVariant> callValue(std::optional<QVariantMap> data) const;

private:
    template <typename T> static T convert(const QVariant& value)
    {
        if constexpr (std::is_same_v<T, QVariant>) {
            return value;
        } else {
            if (!value.isValid() || value.isNull()) {
                return T {};
            }
            if (!value.canConvert<T>()) {
                throw std::bad_cast();
            }
            return value.value<T>();
        }
    }

    QString name_;
    QString region_;
    std::chrono::milliseconds timeout_;
    std::shared_ptr<const CallableEnvironment> environment_;
};

} // namespace kivora
