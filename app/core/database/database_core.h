#pragma once

#include "core/database/connection.h"
#include "core/database/table_schema.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace kivora {

// A watched query as the worker sees it: the tables it reads and how to run it again. Without
// a list of tables given, they are the ones its statements read at their last run.
class WatchEntry {
public:
    explicit WatchEntry(QStringList tables)
        : tables_(std::move(tables))
        , tracksReads_(tables_.isEmpty())
    {
    }
    virtual ~WatchEntry() = default;
    // Worker thread only.
    const QStringList& tables() const { return tables_; }
    bool tracksReads() const { return tracksReads_; }
    void setReadTables(QStringList tables)
    {
        // A run that failed before reading anything keeps the last known tables.
        if (!tables.isEmpty()) {
            tables_ = std::move(tables);
        }
    }
    bool reads(const TableUpdates& updates) const;

    // Runs on the worker; hands the result (or the error) to the UI thread.
    virtual void rerun(Connection* connection, std::exception_ptr openError) = 0;

    std::atomic<bool> queued { false };
    std::atomic<bool> cancelled { false };

private:
    QStringList tables_;
    const bool tracksReads_;
};

// The worker thread that owns the one connection. Jobs run one at a time in the order they
// were posted; the opening sequence runs before the first of them.
class DatabaseCore {
public:
    struct Job {
        std::function<void(Connection&)> run;
        std::function<void(std::exception_ptr)> fail;
    };
    using Opener = std::function<void(Connection&)>;
    using CommitListener = std::function<void(const TableUpdates&)>;

    DatabaseCore(QString path, Opener opener, CommitListener onCommitted);
    ~DatabaseCore();
    DatabaseCore(const DatabaseCore&) = delete;
    DatabaseCore& operator=(const DatabaseCore&) = delete;

    QString path() const { return path_; }
    // False once the database is closed; the job is then not run.
    bool post(Job job);
    void addWatcher(const std::shared_ptr<WatchEntry>& entry);
    void removeWatcher(const WatchEntry* entry);
    // Runs the jobs already posted, closes the connection and stops the thread.
    void close();
    bool isClosed() const;

private:
    void threadMain();
    void runJob(Job& job);
    void dispatchUpdates();
    bool ensureOpen();

    QString path_;
    Opener opener_;
    CommitListener onCommitted_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> jobs_;
    std::deque<std::shared_ptr<WatchEntry>> reruns_;
    std::vector<std::weak_ptr<WatchEntry>> watchers_;
    bool closing_ = false;
    std::atomic<int> pending_ {0};
    static constexpr std::chrono::microseconds kSpin {200};
    std::unique_ptr<Connection> connection_;
    std::exception_ptr openError_;
    std::thread thread_;
};

} // namespace kivora
