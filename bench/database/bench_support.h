/*
 * Offers sample rows and a median to the database benchmarks.
 */
#pragma once

#include "bench_tasks.h"
#include "core/database/app_database.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <algorithm>
#include <vector>

namespace kivora::bench {

CustomersTableCompanion customerRow(int i, const QString& business, qint64 now);
SyncQueueTableCompanion queueEntry(int i, qint64 now);

// Sorts its own copy. An even count yields the upper middle: 1, 2, 3, 4 gives 3.
inline double median(std::vector<double> values)
{
    if (values.empty()) {
        return 0.0;
    }
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace kivora::bench
