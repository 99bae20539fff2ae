#pragma once

#include <QString>

#include <stdexcept>

namespace kivora {

// A write that the rules do not allow (a missing right, a customer that still owes, a value
// that is not a number). Nothing was written; `message()` is the text for the user, in the
// language active when it was raised.
class WriteRefusedException : public std::runtime_error {
public:
    explicit WriteRefusedException(const QString& message)
        : std::runtime_error(message.toStdString())
        , message_(message)
    {
    }
    const QString& message() const { return message_; }

private:
    QString message_;
};

} // namespace kivora
