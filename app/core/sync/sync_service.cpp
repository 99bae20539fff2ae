#include "core/sync/sync_service.h"

#include "core/data/preferences_store.h"
#include "core/database/app_database.h"
#include "core/database/daos/settings_dao.h"
#include "core/database/daos/sync_queue_dao.h"
#include "core/platform/cloud_exception.h"
#include "core/services/sentry_metrics_service.h"
#include "core/sync/offline_policy_notifier.h"
#include "core/sync/outbox_status.h"
#include "core/sync/remote_documents.h"
#include "core/sync/sync_coordinator.h"
#include "core/sync/sync_markers.h"
#include "core/sync/sync_pull.h"
#include "core/sync/sync_utils.h"
#include "core/utils/ordered_json.h"

#include <QLoggingCategory>

#include <algorithm>
#include <stdexcept>

namespace kivora {

namespace {

Q_LOGGING_CATEGORY(lcSync, "kivora.sync")

const QString kChecksumMismatch = QStringLiteral("Checksum mismatch — payload corrupted");
const QString kInvalidId = QStringLiteral("Invalid document id");

const QString kNotAnObject = QStringLiteral("Payload is not a JSON object");

std::optional<QVariantMap> decodedPayload(const QString& payload)
{
    const QVariant parsed = OrderedJson::parse(payload.toUtf8());
    if (!parsed.canConvert<OrderedMap>() || parsed.metaType() != QMetaType::fromType<OrderedMap>()) {
        return std::nullopt;
    }
    return parsed.value<OrderedMap>().toVariantMap();
}

QString errorText(const std::exception& e)
{
    return QString::fromUtf8(e.what());
}

// The ready entries of a batch from `from` on, as candidates to be taken.
std::vector<NextEntry> candidatesOf(const DueBatch& batch, size_t from)
{
    std::vector<NextEntry> next;
    for (size_t j = from; j < batch.ready.size(); ++j) {
        next.push_back({ batch.ready[j].id, batch.after.value(batch.ready[j].id, 0) });
    }
    return next;
}

// A batch and the indexes in it of its first entries, taken with its read.
struct TakenBatch {
    DueBatch batch;
    std::vector<int> taken;
};

// The entries that may go next, taken in the transaction of the outcome before them;
// `justCompleted` is the entry that transaction completed, or 0.
std::vector<int> takeFollowing(const EngineQueue& queue, Connection& c,
    const EntryTakes& takes, const QSet<qint64>& completed, qint64 justCompleted,
    qint64 now)
{
    if (takes.next.empty() || takes.count <= 0) {
        return {};
    }
    if (justCompleted == 0) {
        return queue.takeNext(c, takes.next, completed, now, takes.count, takes.unsettled);
    }
    QSet<qint64> done = completed;
    done.insert(justCompleted);
    return queue.takeNext(c, takes.next, done, now, takes.count, takes.unsettled);
}

} // namespace

std::shared_ptr<SyncService> SyncService::create(SyncServiceDeps deps, SyncServiceConfig config)
{
    return std::shared_ptr<SyncService>(new SyncService(std::move(deps), std::move(config)));
}

SyncService::SyncService(SyncServiceDeps deps, SyncServiceConfig config)
    : deps_(std::move(deps))
    , config_(std::move(config))
    , queue_(*deps_.database)
    , pushContext_(*deps_.database, deps_.cloud, config_.businessId, queue_, deps_.clock)
{
    for (const auto& kind : deps_.kinds) {
        for (const QString& type : kind->entityTypes()) {
            pushers_.insert(type, kind);
        }
    }
    if (!deps_.coordinator) {
        deps_.coordinator = &SyncCoordinator::instance();
    }
    askTimer_ = new QTimer(this);
    askTimer_->setSingleShot(true);
    // Writes of one business operation, and a few made together, share one cycle.
    askTimer_->setInterval(750);
    connect(askTimer_, &QTimer::timeout, this, [this] { syncNow(); });
    wakeTimer_ = new QTimer(this);
    wakeTimer_->setSingleShot(true);
    connect(wakeTimer_, &QTimer::timeout, this, [this] { syncNow(); });
}

SyncService::~SyncService() = default;

WatchStream<qint64> SyncService::pendingCountStream() const
{
    return deps_.database->syncQueueDao().watchPendingCount();
}

qint64 SyncService::backoffMillis(int failedAttempts)
{
    constexpr qint64 base = 30'000;
    // Attempts are not limited: past 2^5 the cap holds, and the shift never overflows.
    const int power = std::clamp(failedAttempts - 1, 0, 5);
    return std::min<qint64>(base * (qint64(1) << power), kMaxBackoffMs);
}

CloudAnswer SyncService::classify(const QString& code)
{
    // Refusals the cloud gives again for the same write: its rules, a malformed value, an
    // update of a document that is not there, a condition the conflict rule could not meet.
    static const QSet<QString> refusals { QStringLiteral("permission-denied"),
        QStringLiteral("invalid-argument"), QStringLiteral("not-found"),
        QStringLiteral("failed-precondition"), QStringLiteral("already-exists"),
        QStringLiteral("out-of-range"), QStringLiteral("unimplemented") };
    if (code == QLatin1String("unavailable")) {
        return CloudAnswer::noAnswer;
    }
    // Timeouts, rate limits, server errors, aborted transactions, an expired sign-in and
    // anything unknown go through later.
    return refusals.contains(code) ? CloudAnswer::final : CloudAnswer::transient;
}

void SyncService::requestCycle()
{
    if (disposed_ || !deps_.selfScheduling) {
        return;
    }
    if (running_) {
        cycleAsked_ = true;
        return;
    }
    if (!askTimer_->isActive()) {
        askTimer_->start();
    }
}

void SyncService::armWake(qint64 delayMs)
{
    nextWakeMs_ = nowMs() + delayMs;
    wakeTimer_->start(int(std::clamp<qint64>(delayMs, 1'000, kMaxBackoffMs)));
}

QCoro::Task<void> SyncService::scheduleWake(bool failed)
{
    const std::shared_ptr<SyncService> self = shared_from_this();
    wakeTimer_->stop();
    nextWakeMs_.reset();
    failedCycles_ = failed ? failedCycles_ + 1 : 0;
    if (disposed_ || !deps_.selfScheduling) {
        co_return;
    }
    const EngineQueue* queue = &queue_;
    const qint64 now = nowMs();
    struct Waiting {
        bool any = false;
        std::optional<qint64> retryAt;
    };
    Waiting waiting;
    try {
        auto read = [queue, now](Connection& c) {
            Waiting w;
            w.any = !c.scalar(QStringLiteral("SELECT 1 FROM sync_queue WHERE status = ? LIMIT 1"),
                          { outboxStatusText(OutboxStatus::Pending) })
                         .isNull();
            w.retryAt = queue->nextRetryAfter(c, now);
            return w;
        };
        waiting = co_await deps_.database->run(std::move(read));
    } catch (const std::exception& e) {
        qCWarning(lcSync, "Outbox not read for the next cycle: %s", e.what());
        co_return;
    }
    if (disposed_ || !waiting.any) {
        co_return;
    }
    if (failed) {
        // The cloud did not answer, or the cycle failed: tried again after a back-off of its own.
        armWake(backoffMillis(failedCycles_));
    } else if (waiting.retryAt) {
        armWake(*waiting.retryAt - now);
    }
}

void SyncService::setState(SyncState state)
{
    if (disposed_ || state == state_) {
        return;
    }
    state_ = state;
    emit changed();
}

QCoro::Task<void> SyncService::start()
{
    const std::shared_ptr<SyncService> self = shared_from_this();
    SyncCoordinator* coordinator = deps_.coordinator;
    // The outbox may still be in the hands of an engine built before this one.
    co_await coordinator->acquire();
    if (disposed_) {
        coordinator->release();
        co_return;
    }
    try {
        const EngineQueue* queue = &queue_;
        const qint64 now = nowMs();
        auto recover = [queue, now](Connection& c) { queue->recoverStaleProcessing(c, now); };
        co_await deps_.database->run(std::move(recover));
        if (!disposed_) {
            auto requeue = [queue, now](Connection& c) { queue->requeueConflicts(c, now); };
            co_await deps_.database->run(std::move(requeue));
        }
    } catch (const std::exception& e) {
        qCWarning(lcSync, "Could not prepare the outbox: %s", e.what());
    }
    coordinator->release();
    if (disposed_) {
        co_return;
    }
    bool online = true;
    try {
        const QStringList kinds = co_await deps_.connectivity->checkConnectivity();
        online = ConnectivitySource::isOnline(kinds);
    } catch (const std::exception&) {
        online = true; // a monitor that cannot answer does not hold the engine back
    }
    if (disposed_) {
        co_return;
    }
    if (online) {
        reportedOffline_ = false;
        syncNow();
    } else {
        reportedOffline_ = true;
        setState(SyncState::offline);
        co_await deps_.offlinePolicy->markOffline();
    }
    if (!disposed_ && deps_.selfScheduling && !outboxWatch_) {
        // The outbox asks for a cycle after each commit that gave it work, so no writer has to.
        const SyncQueueDao* dao = &deps_.database->syncQueueDao();
        outboxWrites_ = dao->writes();
        outboxWatch_ = connect(deps_.database, &AppDatabase::tablesChanged, this,
            [this, dao](const TableUpdates& updates) {
                const bool queue = std::any_of(updates.begin(), updates.end(),
                    [](const TableUpdate& u) { return u.table == QLatin1String("sync_queue"); });
                if (!queue || dao->writes() == outboxWrites_) {
                    return;
                }
                outboxWrites_ = dao->writes();
                requestCycle();
            });
    }
    if (!disposed_) {
        const std::weak_ptr<SyncService> weak = self;
        subscription_ = deps_.connectivity->subscribe([weak](const QStringList& kinds) {
            if (const auto engine = weak.lock()) {
                engine->onConnectivity(kinds);
            }
        });
    }
}

QCoro::Task<void> SyncService::onConnectivity(QStringList kinds)
{
    const std::shared_ptr<SyncService> self = shared_from_this();
    if (disposed_) {
        co_return;
    }
    try {
        if (ConnectivitySource::isOnline(kinds)) {
            reportedOffline_ = false;
            const SettingsDao* settings = &deps_.database->settingsDao();
            const qint64 now = nowMs();
            auto store = [settings, now](Connection& c) { settings->updateLastOnlineAt(c, now); };
            co_await deps_.database->run(std::move(store));
            if (!disposed_) {
                co_await syncNow();
            }
        } else {
            reportedOffline_ = true;
            setState(SyncState::offline);
            co_await deps_.offlinePolicy->markOffline();
        }
    } catch (const std::exception& e) {
        qCWarning(lcSync, "Connectivity change not recorded: %s", e.what());
    }
}

QCoro::Task<void> SyncService::syncNow()
{
    const std::shared_ptr<SyncService> self = shared_from_this();
    if (disposed_ || running_ || config_.businessId.isEmpty() || !config_.memberActive
        || reportedOffline_) {
        co_return;
    }
    SyncCoordinator* coordinator = deps_.coordinator;
    if (!coordinator->tryAcquire()) {
        co_return;
    }
    running_ = true;
    noAnswer_ = false;
    askTimer_->stop();
    setState(SyncState::syncing);
    std::optional<QString> failure;
    try {
        co_await pushQueue();
        if (!disposed_ && config_.permissionsLoaded) {
            SyncPull pull(*deps_.database, deps_.cloud, *deps_.preferences, queue_, deps_.kinds,
                SyncPullOptions { config_.businessId, config_.pullScope, config_.scopedMemberId,
                    config_.ownUid },
                deps_.clock);
            std::exception_ptr pullError;
            try {
                co_await pull.run();
            } catch (...) {
                pullError = std::current_exception();
            }
            pulledCount_ = pull.pulledCount();
            if (pullError) {
                std::rethrow_exception(pullError);
            }
        }
        if (!disposed_) {
            co_await deps_.offlinePolicy->markOnline();
            lastSyncTime_ = QDateTime::fromMSecsSinceEpoch(nowMs());
            lastError_.reset();
        }
    } catch (const std::exception& e) {
        failure = errorText(e);
    }
    // The usage-metrics hook: the entries still due after a good cycle, 0 after a failed one.
    int stillDue = 0;
    if (!failure && !disposed_) {
        try {
            const SyncQueueDao* dao = &deps_.database->syncQueueDao();
            auto count = [dao](Connection& c) { return int(dao->fetchPending(c, 999).size()); };
            stillDue = co_await deps_.database->run(std::move(count));
        } catch (const std::exception& e) {
            qCWarning(lcSync, "Outbox not counted: %s", e.what());
        }
    }
    SentryMetricsService::syncCycleCompleted(failure ? 0 : stillDue, !failure);
    if (failure) {
        if (!disposed_) {
            lastError_ = failure;
        }
        setState(SyncState::error);
    } else {
        setState(SyncState::idle);
    }
    running_ = false;
    coordinator->release();
    if (cycleAsked_) {
        cycleAsked_ = false;
        requestCycle();
    }
    co_await scheduleWake(failure.has_value() || noAnswer_);
}

QCoro::Task<void> SyncService::pushQueue()
{
    // A clean-up still under way is waited for whatever ends the pass.
    std::optional<QCoro::Task<void>> cleaning;
    std::exception_ptr failure;
    try {
        co_await pushBatches(cleaning);
    } catch (...) {
        failure = std::current_exception();
    }
    if (cleaning) {
        co_await std::move(*cleaning);
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}

QCoro::Task<void> SyncService::pushBatches(std::optional<QCoro::Task<void>>& cleaning)
{
    const EngineQueue* queue = &queue_;
    const QString businessId = config_.businessId;
    const QString pusherUid = config_.signedInUid.value_or(QString());
    // Entries set aside for this pass: an earlier entry of their record is still open, or their
    // record is not this business's.
    QSet<qint64> skip;
    // The batch before completed entries whose markers have not been sent for removal yet.
    bool toClean = false;
    auto finishCleaning = [&]() -> QCoro::Task<void> {
        if (cleaning) {
            QCoro::Task<void> task = std::move(*cleaning);
            cleaning.reset();
            co_await std::move(task);
        }
    };
    while (!disposed_) {
        const qint64 now = nowMs();
        // The first that may go, and the one after it unless it waits for that one, are taken
        // in the same call as the read: a new batch waits for one local call, not two.
        auto read = [queue, now, businessId, skip, pusherUid](Connection& c) {
            TakenBatch out { queue->readDue(c, now, kBatchSize, businessId, skip, pusherUid), {} };
            if (!out.batch.ready.empty()) {
                const std::vector<NextEntry> next = candidatesOf(out.batch, 0);
                out.taken = unflushedTransaction(
                    c, [&](Connection& t) { return queue->takeNext(t, next, {}, now, 2); });
            }
            return out;
        };
        TakenBatch due = co_await deps_.database->run(std::move(read));
        const DueBatch& batch = due.batch;
        // Taken with the read: the entries the loop below starts with.
        std::vector<int> firstTaken = std::move(due.taken);
        for (qint64 id : batch.setAside) {
            skip.insert(id);
        }
        if (batch.ready.empty() && (batch.setAside.empty() || !batch.full)) {
            break;
        }
        bool endPass = false;
        QSet<qint64> completed;
        const std::vector<SyncQueueTableData>& ready = batch.ready;
        size_t i = 0;
        bool taken = false; // ready[i] is marked processing
        // An entry taken to go after ready[i], pushed while ready[i]'s outcome is recorded.
        std::optional<size_t> ahead;
        // The outcome of the entry pushed before, recorded while the next one is pushed; its
        // transaction takes the entry after that one, the first of ready[recordingFrom...].
        std::optional<QCoro::Task<Recorded>> recording;
        qint64 recordingId = 0;
        size_t recordingFrom = 0;
        // A recording that failed ends the pass; what was taken and not recorded goes back.
        std::exception_ptr recordFailure;
        auto settle = [&]() -> QCoro::Task<void> {
            if (!recording) {
                co_return;
            }
            QCoro::Task<Recorded> task = std::move(*recording);
            recording.reset();
            try {
                const Recorded r = co_await std::move(task);
                if (r.completed) {
                    completed.insert(recordingId);
                }
                if (!r.taken.empty()) {
                    ahead = recordingFrom + size_t(r.taken.front());
                }
            } catch (...) {
                recordFailure = std::current_exception();
            }
        };
        // The push of ready[i], when it was started before the outcome before it was queued.
        std::optional<QCoro::Task<Pushed>> started;
        // Taken, not pushed: back to pending, with the entry taken ahead.
        auto untaken = [&](std::vector<qint64> ids) {
            if (ahead) {
                ids.push_back(ready[*ahead].id);
                ahead.reset();
            }
            return putBack(std::move(ids));
        };
        while (i < ready.size()) {
            if (!taken) {
                if (disposed_) {
                    std::vector<qint64> back;
                    for (int k : firstTaken) {
                        back.push_back(ready[size_t(k)].id);
                    }
                    if (!back.empty()) {
                        co_await putBack(std::move(back));
                    }
                    break;
                }
                const std::vector<int> t = std::move(firstTaken);
                firstTaken.clear();
                if (t.empty()) {
                    break; // none of the rest may go now
                }
                ahead = t.size() > 1 ? std::optional<size_t>(i + size_t(t[1])) : std::nullopt;
                i += size_t(t[0]);
                taken = true;
            }
            const SyncQueueTableData& entry = ready[i];
            if (!started && disposed_) {
                co_await settle();
                std::vector<qint64> back { entry.id };
                if (recordFailure) {
                    back.push_back(recordingId);
                }
                co_await untaken(std::move(back));
                break;
            }
            QCoro::Task<Pushed> pushing = started ? std::move(*started) : pushEntry(entry);
            started.reset();
            if (toClean) {
                // The markers of what the batch before completed go while this batch is
                // pushed: a long pass leaves no pile of them, and the cloud's commits stay as
                // quick as on a small outbox.
                toClean = false;
                co_await finishCleaning();
                cleaning = removeCompleted();
            }
            co_await settle();
            if (recordFailure) {
                co_await std::move(pushing);
                // Pushed or not, its outcome is not recorded: pushed again, it counts once.
                co_await untaken({ recordingId, entry.id });
                break;
            }
            Pushed pushed = co_await std::move(pushing);
            if (pushed.failure == Failure::unavailable) {
                // No answer is no attempt: the entry waits, and so does the rest of the pass.
                noAnswer_ = true;
                co_await untaken({ entry.id });
                endPass = true;
                break;
            }
            if (ahead) {
                const size_t a = *ahead;
                ahead.reset();
                if (disposed_) {
                    co_await record(entry, std::move(pushed), {}, completed);
                    co_await putBack({ ready[a].id });
                    break;
                }
                // ready[a] goes at once. Its local reads are of its own record, whose earlier
                // entries are all recorded: it never waits for this one. This one's outcome is
                // recorded while ready[a] is pushed, and the entry after that one taken with it
                // unless it waits for ready[a].
                started = pushEntry(ready[a]);
                recording = record(
                    entry, std::move(pushed), EntryTakes { candidatesOf(batch, a + 1), 1, ready[a].id }, completed);
                recordingId = entry.id;
                recordingFrom = a + 1;
                i = a;
                continue;
            }
            // Nothing may go before this outcome is recorded: the next entry is taken with it,
            // and the one after that unless it waits for the next.
            Recorded r;
            try {
                r = co_await record(entry, std::move(pushed), EntryTakes { candidatesOf(batch, i + 1), 2, 0 }, completed);
            } catch (...) {
                recordFailure = std::current_exception();
            }
            if (recordFailure) {
                co_await putBack({ entry.id });
                break;
            }
            if (r.completed) {
                completed.insert(entry.id);
            }
            if (r.taken.empty()) {
                break; // none of the rest may go now
            }
            ahead = r.taken.size() > 1 ? std::optional<size_t>(i + 1 + size_t(r.taken[1])) : std::nullopt;
            i += 1 + size_t(r.taken[0]);
            taken = true;
        }
        co_await settle();
        if (ahead) {
            co_await putBack({ ready[*ahead].id });
            ahead.reset();
        }
        if (recordFailure) {
            std::rethrow_exception(recordFailure);
        }
        toClean = true;
        if (endPass || disposed_) {
            break;
        }
    }
    // The last batch's markers go before the pass ends, as do those of entries completed
    // before it.
    co_await finishCleaning();
    co_await removeCompleted();
}

QCoro::Task<void> SyncService::removeCompleted()
{
    const std::shared_ptr<SyncService> self = shared_from_this();
    // A marker matters only while its entry may be pushed again; a completed entry never is.
    // Each entry leaves the outbox once its marker is gone, so a clean-up that fails leaves
    // it for a later pass, and never fails the cycle.
    constexpr size_t kWritesPerCommit = 500;
    const EngineQueue* queue = &queue_;
    const QString businessId = config_.businessId;
    try {
        // The completions are flushed to disk before their markers go: an entry whose
        // completion a power cut took back is pushed again, and its marker must still be there.
        const qint64 now = nowMs();
        auto read = [queue, businessId, now](Connection& c) {
            return transactionFlushed(c, true, [&](Connection& t) {
                std::vector<SyncQueueTableData> completed = queue->completedOf(t, businessId);
                std::vector<qint64> ids;
                for (const SyncQueueTableData& e : completed) {
                    ids.push_back(e.id);
                }
                if (!ids.empty()) {
                    queue->settleCompleted(t, ids, now);
                }
                return completed;
            });
        };
        const std::vector<SyncQueueTableData> completed
            = co_await deps_.database->run(std::move(read));
        for (size_t start = 0; start < completed.size() && !disposed_;
             start += kWritesPerCommit) {
            const size_t end = std::min(completed.size(), start + kWritesPerCommit);
            WriteBatch batch = deps_.cloud.batch();
            std::vector<qint64> ids;
            for (size_t i = start; i < end; ++i) {
                if (remote::isDocumentId(completed[i].operationId)) {
                    batch.remove(SyncMarkers::document(
                        deps_.cloud, businessId, completed[i].operationId));
                }
                ids.push_back(completed[i].id);
            }
            if (batch.size() > 0) {
                co_await batch.commit();
            }
            auto drop = [queue, ids](Connection& c) {
                unflushedTransaction(c, [&](Connection& t) { queue->deleteCompleted(t, ids); });
            };
            co_await deps_.database->run(std::move(drop));
        }
    } catch (const std::exception& e) {
        qCWarning(lcSync, "Markers of completed entries not removed yet: %s", e.what());
    }
}

QCoro::Task<void> SyncService::putBack(std::vector<qint64> ids)
{
    const EngineQueue* queue = &queue_;
    const qint64 now = nowMs();
    auto job = [queue, ids, now](Connection& c) {
        c.transaction([&](Connection& t) {
            for (qint64 id : ids) {
                queue->putBack(t, id, now);
            }
        });
    };
    co_await deps_.database->run(std::move(job));
}

QCoro::Task<SyncService::Pushed> SyncService::pushEntry(SyncQueueTableData entry)
{
    Pushed result;
    try {
        if (SyncUtils::sha256(entry.payload) != entry.checksum) {
            result.outcome = PushOutcome::failed(kChecksumMismatch);
        } else if (const auto pusher = pushers_.value(entry.entityType); !pusher) {
            result.outcome
                = PushOutcome::failed(QStringLiteral("Unknown entityType: ") + entry.entityType);
        } else if (std::optional<QVariantMap> payload = decodedPayload(entry.payload); !payload) {
            // Its checksum holds: the same text would fail the same way every time.
            result.outcome = PushOutcome::failed(kNotAnObject);
        } else {
            remote::checkedId(config_.businessId);
            remote::checkedId(entry.entityId);
            result.outcome = co_await pusher->push(pushContext_, entry, std::move(*payload));
        }
    } catch (const InvalidDocumentIdError&) {
        result.failure = Failure::invalidId;
    } catch (const CloudException& e) {
        switch (classify(e.code())) {
        case CloudAnswer::noAnswer:
            result.failure = Failure::unavailable;
            break;
        case CloudAnswer::transient:
            result.failure = Failure::transient;
            break;
        case CloudAnswer::final:
            result.failure = Failure::refused;
            break;
        }
        result.message = errorText(e);
    } catch (const std::exception& e) {
        result.failure = Failure::local;
        result.message = errorText(e);
    }
    co_return result;
}

QCoro::Task<SyncService::Recorded> SyncService::record(SyncQueueTableData entry, Pushed pushed,
    EntryTakes next, QSet<qint64> completed)
{
    const EngineQueue* queue = &queue_;
    const int attempts = static_cast<int>(entry.attempts) + 1;
    auto job = [queue, entry, attempts, next, completed](
                   Pushed pushed, qint64 now) {
        return [queue, entry, attempts, next, completed, pushed = std::move(pushed), now](
                   Connection& c) {
            const qint64 id = entry.id;
            return unflushedTransaction(c, [&](Connection& t) {
                bool done = false;
                switch (pushed.failure) {
                case Failure::none: {
                    const PushOutcome& outcome = *pushed.outcome;
                    if (outcome.localWrite) {
                        outcome.localWrite(t);
                    }
                    switch (outcome.kind) {
                    case PushOutcome::Kind::completed:
                        done = queue->markCompleted(t, id, now);
                        if (done) {
                            queue->supersedeFailedSaves(t, entry, now);
                        }
                        break;
                    case PushOutcome::Kind::failed:
                        queue->markFailed(t, entry, outcome.message, now);
                        break;
                    case PushOutcome::Kind::conflict:
                        queue->markConflict(t, id, now);
                        break;
                    }
                    for (qint64 other : outcome.alsoCompleted) {
                        queue->completePending(t, other, now);
                    }
                    break;
                }
                case Failure::invalidId:
                    queue->markFailed(t, entry, kInvalidId, now);
                    break;
                case Failure::refused:
                    queue->markFailed(t, entry, pushed.message, now);
                    break;
                case Failure::local:
                    // Not the cloud's answer: tried a few times, then left on the sync page.
                    if (attempts >= kMaxAttempts) {
                        queue->markFailed(t, entry, pushed.message, now);
                        break;
                    }
                    [[fallthrough]];
                case Failure::transient:
                case Failure::unavailable:
                    queue->scheduleRetry(
                        t, id, attempts, now + backoffMillis(attempts), pushed.message, now);
                    break;
                }
                return Recorded { done, takeFollowing(*queue, t, next, completed, done ? id : 0, now) };
            });
        };
    };
    std::optional<QString> writeFailure;
    try {
        co_return co_await deps_.database->run(job(std::move(pushed), nowMs()));
    } catch (const std::exception& e) {
        writeFailure = errorText(e);
    }
    // The outcome's local writes failed: the entry is tried again like a failed push.
    co_return co_await deps_.database->run(job(Pushed { std::nullopt, Failure::local, *writeFailure }, nowMs()));
}

void SyncService::stop()
{
    subscription_.reset();
}

void SyncService::dispose()
{
    disposed_ = true;
    askTimer_->stop();
    wakeTimer_->stop();
    disconnect(outboxWatch_);
    stop();
    disconnect(this, nullptr, nullptr, nullptr);
}

} // namespace kivora
