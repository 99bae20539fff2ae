/*
 * Takes jobs and watched-query reruns from other threads and carries them out on one worker
 * thread. post and addWatcher fill two queues under mutex_ and wake threadMain, which takes one
 * item per round and opens the connection when first needed. Once a job has run, dispatchUpdates
 * queues the watchers that read the changed tables, then calls the commit listener. connection_
 * and openError_ are touched by the worker alone, so they need no lock.
 */
#include "core/database/database_core.h"

#include "core/database/database_errors.h"
#include "core/platform/private_files.h"

#include <QDir>
#include <QFileInfo>

namespace kivora {

bool WatchEntry::reads(const TableUpdates& updates) const
{
    for (const TableUpdate& u : updates) {
        if (tables_.contains(u.table)) {
            return true;
        }
    }
    return false;
}

DatabaseCore::DatabaseCore(QString path, Opener opener, CommitListener onCommitted)
    : path_(std::move(path))
    , opener_(std::move(opener))
    , onCommitted_(std::move(onCommitted))
{
    thread_ = std::thread([this] { threadMain(); });
}

DatabaseCore::~DatabaseCore()
{
    close();
}

bool DatabaseCore::post(Job job)
{
    {
        std::lock_guard lock(mutex_);
        if (closing_) {
            return false;
        }
        jobs_.push_back(std::move(job));
        pending_.fetch_add(1, std::memory_order_release);
    }
    wake_.notify_one();
    return true;
}

void DatabaseCore::addWatcher(const std::shared_ptr<WatchEntry>& entry)
{
    {
        std::lock_guard lock(mutex_);
        if (closing_) {
            return;
        }
        watchers_.push_back(entry);
        // Marked under the lock, so a commit that comes before the first run does not queue the
        // entry a second time.
        entry->queued = true;
        reruns_.push_back(entry);
    }
    wake_.notify_one();
}

void DatabaseCore::removeWatcher(const WatchEntry* entry)
{
    std::lock_guard lock(mutex_);
    // Entries whose owner is gone are dropped as well. An entry already in reruns_ stays there;
    // its cancelled flag is what makes the worker skip it.
    std::erase_if(watchers_, [&](const std::weak_ptr<WatchEntry>& w) {
        auto locked = w.lock();
        return !locked || locked.get() == entry;
    });
}

void DatabaseCore::close()
{
    {
        std::lock_guard lock(mutex_);
        closing_ = true;
        // This extra count is never taken back, so the worker stops spinning while it drains the
        // remaining jobs.
        pending_.fetch_add(1, std::memory_order_release);
    }
    wake_.notify_one();
    // A second call finds nothing to join. The worker must not call this itself, as a thread
    // cannot join itself.
    if (thread_.joinable()) {
        thread_.join();
    }
}

bool DatabaseCore::isClosed() const
{
    std::lock_guard lock(mutex_);
    return closing_;
}

void DatabaseCore::threadMain()
{
    for (;;) {
        std::shared_ptr<WatchEntry> rerun;
        Job job;
        // Calls usually come in quick succession (an awaited write, then the next): watching
        // for the next one briefly is much cheaper than a sleep and a wake-up.
        const auto spinUntil = std::chrono::steady_clock::now() + kSpin;
        while (pending_.load(std::memory_order_acquire) == 0 && std::chrono::steady_clock::now() < spinUntil) {
            std::this_thread::yield();
        }
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [&] { return closing_ || !jobs_.empty() || !reruns_.empty(); });
            // Reruns go first, so watchers see a commit before the next job changes the data
            // again. Once closing, waiting reruns are dropped while jobs are still taken until
            // none is left.
            if (!reruns_.empty() && !closing_) {
                rerun = std::move(reruns_.front());
                reruns_.pop_front();
            } else if (!jobs_.empty()) {
                job = std::move(jobs_.front());
                jobs_.pop_front();
                pending_.fetch_sub(1, std::memory_order_relaxed);
            } else {
                break;
            }
        }
        if (rerun) {
            rerun->queued = false;
            if (!rerun->cancelled) {
                const bool open = ensureOpen();
                const bool track = open && rerun->tracksReads();
                if (track) {
                    connection_->beginReadTracking();
                }
                rerun->rerun(open ? connection_.get() : nullptr, openError_);
                if (track) {
                    const QStringList reads = connection_->endReadTracking();
                    std::lock_guard lock(mutex_);
                    rerun->setReadTables(reads);
                }
            }
            continue;
        }
        runJob(job);
    }
    connection_.reset();
}

bool DatabaseCore::ensureOpen()
{
    if (connection_) {
        return true;
    }
    // A failed opening is tried again at the next call: a file locked by another program at
    // start must not disable the database until the next start.
    openError_ = nullptr;
    try {
        const QString folder = QFileInfo(path_).absolutePath();
        // SQLite names such as ":memory:" are not files and need no folder.
        if (!path_.startsWith(QLatin1Char(':')) && !QDir().mkpath(folder)) {
            throw DatabaseException(QLatin1String("Cannot create the folder ") + folder);
        }
        PrivateFiles::prepareDatabase(path_);
        auto connection = std::make_unique<Connection>(path_);
        if (opener_) {
            opener_(*connection);
        }
        // Discards what the opening sequence committed, or the first job would announce those
        // changes as its own.
        connection->takeCommittedUpdates();
        // Stored only after the opener succeeded; if it throws, the half-opened connection is
        // destroyed with the local pointer.
        connection_ = std::move(connection);
        return true;
    } catch (...) {
        openError_ = std::current_exception();
        return false;
    }
}

void DatabaseCore::runJob(Job& job)
{
    if (!ensureOpen()) {
        job.fail(openError_);
        return;
    }
    try {
        job.run(*connection_);
    } catch (...) {
        job.fail(std::current_exception());
    }
    // Runs after a failed job too, since it may have committed some work before it threw.
    dispatchUpdates();
}

void DatabaseCore::dispatchUpdates()
{
    const TableUpdates committed = connection_->takeCommittedUpdates();
    if (committed.empty()) {
        return;
    }
    const TableUpdates updates = propagateUpdates(committed);
    {
        std::lock_guard lock(mutex_);
        for (const std::weak_ptr<WatchEntry>& w : watchers_) {
            auto entry = w.lock();
            // The exchange comes last, so only an entry that will be queued is marked, and one
            // already waiting is not added again.
            if (entry && !entry->cancelled && entry->reads(updates)
                && !entry->queued.exchange(true)) {
                reruns_.push_back(entry);
            }
        }
    }
    // Called on the worker with the lock released, so the listener can post a job without a
    // deadlock.
    if (onCommitted_) {
        onCommitted_(updates);
    }
}

} // namespace kivora
