#pragma once

#include "core/platform/platform_exception.h"

#include <QCoro/QCoroTask>

#include <exception>
#include <optional>

// QCoro's waitFor swallows a task's exception and never returns: carry it out by hand.
template <typename T> T await(QCoro::Task<T>&& task)
{
    std::exception_ptr error;
    std::optional<T> result;
    QCoro::waitFor([&]() -> QCoro::Task<void> {
        try {
            result = co_await std::move(task);
        } catch (...) {
            error = std::current_exception();
        }
    }());
    if (error) {
        std::rethrow_exception(error);
    }
    return std::move(*result);
}

inline void await(QCoro::Task<void>&& task)
{
    std::exception_ptr error;
    QCoro::waitFor([&]() -> QCoro::Task<void> {
        try {
            co_await std::move(task);
        } catch (...) {
            error = std::current_exception();
        }
    }());
    if (error) {
        std::rethrow_exception(error);
    }
}

// The code of the PlatformException a task throws, or "" when it succeeds.
template <typename Task> QString errorCode(Task&& task)
{
    try {
        await(std::forward<Task>(task));
    } catch (const kivora::PlatformException& error) {
        return error.code();
    }
    return QString();
}
