/*
 * Both coroutines finish without suspending, so a caller's co_await continues at once.
 */
#include "core/services/sms_code_autofill.h"

namespace kivora {

QCoro::Task<std::optional<QString>> SmsCodeAutofill::listen()
{
    co_return std::nullopt;
}

QCoro::Task<void> SmsCodeAutofill::cancel()
{
    co_return;
}

} // namespace kivora
