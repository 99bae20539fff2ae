/*
 * Builds the exception of a failed call, taking the call stack and the "[code] message" text for
 * what() once, at construction.
 */
#include "core/services/callable_function_exception.h"

#include <execinfo.h>

#include <cstdlib>

namespace kivora {

namespace {

QStringList currentStack()
{
    // Stacks deeper than 32 frames lose their outermost callers.
    void* frames[32];
    const int count = ::backtrace(frames, 32);
    QStringList out;
    char** symbols = ::backtrace_symbols(frames, count);
    if (symbols == nullptr) {
        return out;
    }
    // The first two frames are this function and the constructor.
    for (int i = 2; i < count; ++i) {
        out.append(QString::fromLocal8Bit(symbols[i]));
    }
    // backtrace_symbols allocates the array and its strings as one block, so a single free
    // releases both.
    std::free(symbols);
    return out;
}

} // namespace

CallableFunctionException::CallableFunctionException(
    QString code, QString message, QVariant details)
    : code_(std::move(code))
    , message_(std::move(message))
    , details_(std::move(details))
    , stackTrace_(currentStack())
    , what_((QStringLiteral("[") + code_ + QStringLiteral("] ") + message_).toStdString())
{
}

} // namespace kivora
