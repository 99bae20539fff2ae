#pragma once

#include "core/services/call_timer.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QNetworkAccessManager;

namespace kivora {

// What an uploaded image is for; its text goes to the service as the "kind" query value.
enum class UploadKind { logo, receipt, returnProof };

QString uploadKindText(UploadKind kind);

// A failed upload: "unauthenticated", "empty", "too-large", "http-<status>", "bad-response",
// "timeout" or "network", with an optional message.
class FileUploadException : public std::exception {
public:
    explicit FileUploadException(QString code, std::optional<QString> message = std::nullopt);

    const QString& code() const { return code_; }
    const std::optional<QString>& message() const { return message_; }
    // "FileUploadException(code)" or "FileUploadException(code: message)".
    QString toString() const;
    const char* what() const noexcept override { return text_.c_str(); }

private:
    QString code_;
    std::optional<QString> message_;
    std::string text_;
};

// Sends a picture of a record (logo, receipt, return proof) to the upload service and gives
// back the public address of the stored file, which the caller stores as given.
class FileUploadService {
public:
    FileUploadService() = delete;

    static constexpr qint64 maxBytes = 5242880;
    static constexpr std::chrono::milliseconds attemptLimit { 60000 };

    static QCoro::Task<QString> uploadImage(QString filePath, UploadKind kind);
    static QString contentTypeForPath(const QString& path);
    // The reply's "error" as text, when the reply is a JSON object that has one.
    static std::optional<QString> errorCode(const QByteArray& reply);

    // What an upload needs; the program's cloud clients unless replaced (tests).
    struct Environment {
        std::function<bool()> isSignedIn;
        // Errors are the authentication client's (CloudException).
        std::function<QCoro::Task<QString>(bool forceRefresh)> idToken;
        std::function<QUrl()> baseUrl;
        std::function<bool(const QUrl&)> mayCarryCredentials;
        QNetworkAccessManager* network = nullptr;
        std::shared_ptr<CallTimer> timer = CallTimer::system();
    };
    static void setEnvironment(std::optional<Environment> environment);
};

} // namespace kivora
