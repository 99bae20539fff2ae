#include "features/reports/data/side_by_side.h"

#include <exception>
#include <utility>

namespace kivora {

void runSideBySide(std::vector<std::function<void()>>& jobs, const ThreadStarter& start)
{
    std::vector<std::exception_ptr> errors(jobs.size());
    const auto guarded = [&jobs, &errors](std::size_t i) {
        try {
            jobs[i]();
        } catch (...) {
            errors[i] = std::current_exception();
        }
    };
    std::vector<std::thread> threads;
    std::size_t started = 1;
    // A thread that cannot be started (too many threads, no memory) leaves its job, and those
    // after it, to this thread: the work is done all the same, and no started thread is left
    // running unjoined.
    try {
        threads.reserve(jobs.size());
        for (; started < jobs.size(); ++started) {
            std::function<void()> work = [&guarded, started] { guarded(started); };
            threads.push_back(start ? start(std::move(work)) : std::thread(std::move(work)));
        }
    } catch (...) {
    }
    if (!jobs.empty()) {
        guarded(0);
    }
    for (std::size_t i = started; i < jobs.size(); ++i) {
        guarded(i);
    }
    for (std::thread& t : threads) {
        if (t.joinable()) {
            t.join();
        }
    }
    for (const std::exception_ptr& error : errors) {
        if (error) {
            std::rethrow_exception(error);
        }
    }
}

} // namespace kivora
