#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <QCoroTask>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace kivora::test {

// How one next() of a stream ended, awaited in a coroutine of its own.
template <class T> struct NextProbe {
    bool done = false;
    std::optional<T> value;
    std::exception_ptr error;
};

// Starts a coroutine that awaits stream.next() and holds nothing of the stream itself.
template <class S> auto probeNext(S& stream)
{
    using T = typename S::value_type;
    auto probe = std::make_shared<NextProbe<T>>();
    auto await = [](QCoro::Task<std::optional<T>> task,
                     std::shared_ptr<NextProbe<T>> p) -> QCoro::Task<> {
        try {
            p->value = co_await std::move(task);
        } catch (...) {
            p->error = std::current_exception();
        }
        p->done = true;
    };
    await(stream.next(), probe);
    return probe;
}

// Runs the event loop until `done` holds or the time is up; returns `done()`.
inline bool runEventsUntil(const std::function<bool()>& done, int timeoutMs = 10000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < timeoutMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::usleep(200);
    }
    return done();
}

} // namespace kivora::test
