#pragma once

#include <QString>
#include <QStringView>

#include <optional>
#include <span>

namespace kivora {

// Status of one outbox entry, stored as text in sync_queue.status.
enum class OutboxStatus { Pending, Processing, Completed, Failed, Conflict, Cancelled };

// What happens to an entry after it was enqueued (enqueue itself always gives Pending).
enum class OutboxEvent {
    Take, // the engine starts pushing it
    Complete, // the handler finished, including "server copy won, entry dropped"
    Fail, // given up: corrupted payload, unknown type, last attempt failed
    Retry, // a failed attempt below the limit
    Conflict, // an invoice whose cloud copy is newer
    RecoverStale, // engine start: left in processing by an interrupted run
    RequeueConflict, // engine start: only debt conflicts are tried again
    Cancel, // the server copy of that record won a conflict
};

QString outboxStatusText(OutboxStatus status);
std::optional<OutboxStatus> parseOutboxStatus(QStringView text);

// The statuses from which `event` moves an entry, for the statements that guard on them.
std::span<const OutboxStatus> outboxEventSources(OutboxEvent event);

// The status an event moves an entry to.
OutboxStatus outboxEventTarget(OutboxEvent event);

// The status after `event`, or none when the event does not apply to an entry in `from`.
// `entityType` matters only for RequeueConflict.
std::optional<OutboxStatus> outboxTransition(
    OutboxStatus from, OutboxEvent event, QStringView entityType = {});

} // namespace kivora
