#pragma once

#include "wait_for_task.h"

#include <QCoroTask>
#include <QDir>
#include <QString>

#include <sqlite3.h>

#include <stdexcept>
#include <utility>

namespace kivora::bench {

// Runs the event loop until the task ends and gives its value; its exception is thrown here.
template <typename T> T await(QCoro::Task<T> task)
{
    return test::waitForTask(std::move(task));
}

// The temporary folder's disk by default, as on a device; KIVORA_BENCH_DIR=/dev/shm takes the
// flush time out and leaves the cost of the layers above SQLite.
inline QString benchFolder()
{
    return qEnvironmentVariableIsSet("KIVORA_BENCH_DIR") ? qEnvironmentVariable("KIVORA_BENCH_DIR")
                                                         : QDir::tempPath();
}

// A bare SQLite call's result: anything but OK, DONE or ROW throws the connection's message.
inline void checkSqlite(int rc, sqlite3* db)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
        throw std::runtime_error(sqlite3_errmsg(db));
}

} // namespace kivora::bench
