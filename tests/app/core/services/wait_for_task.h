#pragma once

#include <QCoroTask>

#include <exception>
#include <optional>
#include <type_traits>

namespace kivora::test {

// QCoro::waitFor never returns when the awaited task throws (its helper coroutine swallows the
// exception before quitting the loop); this one passes the exception on.
template <typename T> T waitForTask(QCoro::Task<T> task)
{
    std::exception_ptr error;
    if constexpr (std::is_void_v<T>) {
        auto run = [&]() -> QCoro::Task<> {
            try {
                co_await task;
            } catch (...) {
                error = std::current_exception();
            }
        };
        QCoro::waitFor(run());
        if (error)
            std::rethrow_exception(error);
    } else {
        std::optional<T> result;
        auto run = [&]() -> QCoro::Task<> {
            try {
                result = co_await task;
            } catch (...) {
                error = std::current_exception();
            }
        };
        QCoro::waitFor(run());
        if (error)
            std::rethrow_exception(error);
        return std::move(*result);
    }
}

} // namespace kivora::test
