#pragma once

#include "database_fixture.h"

#include "core/database/app_database.h"
#include "core/database/watch_stream.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>

#include <exception>
#include <memory>
#include <optional>
#include <vector>

namespace kivora::testing {

namespace detail {
template <class T>
QCoro::Task<void> settleInto(QCoro::Task<T>& task, std::optional<T>& result,
    std::exception_ptr& error, bool& done, QEventLoop& loop)
{
    try {
        result.emplace(co_await task);
    } catch (...) {
        error = std::current_exception();
    }
    done = true;
    loop.quit();
}

inline QCoro::Task<void> settleInto(QCoro::Task<void>& task, std::optional<bool>& result,
    std::exception_ptr& error, bool& done, QEventLoop& loop)
{
    try {
        co_await task;
        result.emplace(true);
    } catch (...) {
        error = std::current_exception();
    }
    done = true;
    loop.quit();
}
} // namespace detail

// Waits for a task and returns its result or rethrows its error (QCoro::waitFor would wait
// forever on a task that throws).
template <class T> T await(QCoro::Task<T> task)
{
    QEventLoop loop;
    using Slot = std::conditional_t<std::is_void_v<T>, bool, T>;
    std::optional<Slot> result;
    std::exception_ptr error;
    bool done = false;
    auto waiter = detail::settleInto(task, result, error, done, loop);
    if (!done) {
        loop.exec();
    }
    if (error) {
        std::rethrow_exception(error);
    }
    if constexpr (!std::is_void_v<T>) {
        return std::move(*result);
    }
}

inline constexpr const char* kShop = "biz-shop";
inline constexpr const char* kKiosk = "biz-kiosk";

// Every result a watch stream delivered, in order.
template <class T> struct Recorded {
    std::shared_ptr<std::vector<T>> values = std::make_shared<std::vector<T>>();
    WatchStream<T> stream;

    size_t count() const { return values->size(); }
    const T& last() const
    {
        if (values->empty()) {
            ADD_FAILURE() << "the stream delivered nothing";
            static const T none {};
            return none;
        }
        return values->back();
    }
};

// A database on a fresh file, with helpers for the DAO tests.
class DaoTest : public DatabaseTest {
protected:
    template <class F> auto run(F fn) { return await(db().run(std::move(fn))); }
    template <class F> auto tx(F fn) { return await(db().transaction(std::move(fn))); }

    // Runs one statement on the worker and waits.
    void exec(const QString& sql, const SqlValues& binds = {})
    {
        run([sql, binds](Connection& c) { c.execute(sql, binds); });
    }

    // Subscribes and waits for the first result.
    template <class T> Recorded<T> record(WatchStream<T> stream)
    {
        Recorded<T> r;
        r.stream = std::move(stream);
        auto values = r.values;
        r.stream.listen([values](const T& v) { values->push_back(v); });
        settle();
        return r;
    }

    // Waits until the worker has run everything posted so far and the watched queries it
    // re-ran have delivered. The worker defers re-runs behind waiting jobs for a few
    // milliseconds at most, so a short stretch of empty jobs lets every pending re-run through.
    void settle()
    {
        QElapsedTimer elapsed;
        elapsed.start();
        do {
            run([](Connection&) {});
            QCoreApplication::processEvents();
            QThread::usleep(500);
        } while (elapsed.elapsed() < 30);
        QCoreApplication::processEvents();
    }
};

} // namespace kivora::testing
