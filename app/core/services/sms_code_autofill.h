#pragma once

#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

namespace kivora {

// Reading one-time codes from incoming SMS. The desktop receives no SMS: `listen` gives none at
// once, so a code screen waits for typed input only.
class SmsCodeAutofill {
public:
    SmsCodeAutofill() = delete;

    static QCoro::Task<std::optional<QString>> listen();
    static QCoro::Task<void> cancel();
};

} // namespace kivora
