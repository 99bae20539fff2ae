#pragma once

#include "core/database/app_database.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <algorithm>
#include <vector>

namespace kivora::bench {

CustomersTableCompanion customerRow(int i, const QString& business, qint64 now);
SyncQueueTableCompanion queueEntry(int i, qint64 now);

// Waits for a task; rethrows its exception (QCoro::waitFor would never return).
template <class T> T await(QCoro::Task<T> task)
{
    std::exception_ptr error;
    auto guarded = [](QCoro::Task<T> inner, std::exception_ptr& out) -> QCoro::Task<void> {
        try {
            co_await std::move(inner);
        } catch (...) {
            out = std::current_exception();
        }
    };
    QCoro::waitFor(guarded(std::move(task), error));
    if (error) {
        std::rethrow_exception(error);
    }
}

inline double median(std::vector<double> values)
{
    if (values.empty()) {
        return 0.0;
    }
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace kivora::bench
