#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

#include <exception>
#include <string>

namespace kivora {

// The error of a failed callable function call. `code` is lower case with "-" between words
// ("permission-denied", "deadline-exceeded"); `details` is the server's details, or an invalid
// QVariant when there are none.
class CallableFunctionException : public std::exception {
public:
    CallableFunctionException(QString code, QString message, QVariant details = QVariant());

    const QString& code() const { return code_; }
    const QString& message() const { return message_; }
    const QVariant& details() const { return details_; }
    // The call stack where the error was raised, innermost first.
    const QStringList& stackTrace() const { return stackTrace_; }

    const char* what() const noexcept override { return what_.c_str(); }

private:
    QString code_;
    QString message_;
    QVariant details_;
    QStringList stackTrace_;
    std::string what_;
};

} // namespace kivora
