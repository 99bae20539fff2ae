#pragma once

#include <QString>

#include <stdexcept>

namespace kivora {

// An error of a cloud client (document database, authentication, app check), with the code
// callers tell errors apart by: "permission-denied", "not-found", "unavailable",
// "wrong-password", ... Its message carries no token, password or document content.
class CloudException : public std::runtime_error {
public:
    CloudException(QString code, QString message);

    const QString& code() const { return code_; }
    const QString& message() const { return message_; }

    // Runs a channel call and turns the plugin's answer into a CloudException.
    [[noreturn]] static void rethrowFromChannel(std::exception_ptr error);

private:
    QString code_;
    QString message_;
};

} // namespace kivora
