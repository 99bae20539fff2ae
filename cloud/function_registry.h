#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>

namespace kivora::cloud {

class CloudAdmin;

// One call of a callable function, as its handler sees it.
struct CallContext {
    // The caller, taken from a verified ID token only; never from the request data.
    std::optional<QString> uid;
    QJsonObject authClaims;
    bool appCheckVerified = false;
    QJsonValue data; // the request's "data", null when the caller sent none
    CloudAdmin& admin;
    // The address the call came from, for per-client limits.
    QString client = {};
    // Set by a handler that needs a password hashed, instead of hashing on the server thread:
    // it returns at once, the hash is made on a worker, and `then` gives the call's result on
    // the server thread (an empty hash: hashing failed). `then` may throw CallableError and
    // must check again what may have changed meanwhile.
    struct PasswordStep {
        QString password;
        std::function<QJsonValue(CloudAdmin& admin, const QString& hash)> then;
    };
    std::optional<PasswordStep> afterHashing = {};
};

// Thrown by a handler to answer with an error: `code` as the clients see it ("permission-denied",
// "failed-precondition", "not-found", ...); the reply carries it in upper case with "_".
class CallableError : public std::runtime_error {
public:
    CallableError(QString code, QString message, QJsonValue details = QJsonValue::Undefined)
        : std::runtime_error(message.toStdString())
        , code_(std::move(code))
        , message_(std::move(message))
        , details_(std::move(details))
    {
    }
    const QString& code() const { return code_; }
    const QString& message() const { return message_; }
    const QJsonValue& details() const { return details_; }

private:
    QString code_;
    QString message_;
    QJsonValue details_;
};

// The server side of callable functions, by name. A handler runs on the server thread and
// returns the "result" value or throws CallableError. Safe to use from any thread.
class FunctionRegistry {
public:
    using Handler = std::function<QJsonValue(CallContext&)>;

    void add(const QString& name, Handler handler)
    {
        std::lock_guard lock(mutex_);
        handlers_[name] = std::move(handler);
    }
    void remove(const QString& name)
    {
        std::lock_guard lock(mutex_);
        handlers_.erase(name);
    }
    std::optional<Handler> find(const QString& name) const
    {
        std::lock_guard lock(mutex_);
        const auto it = handlers_.find(name);
        if (it == handlers_.end()) {
            return std::nullopt;
        }
        return it->second;
    }

private:
    mutable std::mutex mutex_;
    std::map<QString, Handler> handlers_;
};

} // namespace kivora::cloud
