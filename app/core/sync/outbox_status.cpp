/*
 * Holds the life cycle of outbox entries as pure functions over fixed tables: the statuses an
 * event may start from, the one it leads to, and the stored spelling of each. outboxTransition
 * joins the source and target lookups, so a check on one entry follows the same rules as a
 * statement guarded by outboxEventSources.
 */
#include "core/sync/outbox_status.h"

#include <algorithm>
#include <array>

namespace kivora {

namespace {

struct StatusName {
    OutboxStatus status;
    const char* text;
};

// Both text directions search this table, so a written status parses back to itself. A status
// without a row here would be written as empty text.
constexpr std::array<StatusName, 6> statusNames { {
    { OutboxStatus::Pending, "pending" },
    { OutboxStatus::Processing, "processing" },
    { OutboxStatus::Completed, "completed" },
    { OutboxStatus::Failed, "failed" },
    { OutboxStatus::Conflict, "conflict" },
    { OutboxStatus::Cancelled, "cancelled" },
} };

// The source arrays need static storage, because outboxEventSources returns spans that point into
// them.
constexpr std::array<OutboxStatus, 1> fromPending { OutboxStatus::Pending };
constexpr std::array<OutboxStatus, 1> fromProcessing { OutboxStatus::Processing };
constexpr std::array<OutboxStatus, 1> fromConflict { OutboxStatus::Conflict };
// A processing entry is being pushed right now; cancelling it would race the push.
constexpr std::array<OutboxStatus, 2> fromPendingOrConflict { OutboxStatus::Pending,
    OutboxStatus::Conflict };

} // namespace

OutboxStatus outboxEventTarget(OutboxEvent event)
{
    switch (event) {
    case OutboxEvent::Take:
        return OutboxStatus::Processing;
    case OutboxEvent::Complete:
        return OutboxStatus::Completed;
    case OutboxEvent::Fail:
        return OutboxStatus::Failed;
    case OutboxEvent::Conflict:
        return OutboxStatus::Conflict;
    case OutboxEvent::Cancel:
        return OutboxStatus::Cancelled;
    case OutboxEvent::Retry:
    case OutboxEvent::RecoverStale:
    case OutboxEvent::RequeueConflict:
        return OutboxStatus::Pending;
    }
    return OutboxStatus::Pending;
}

QString outboxStatusText(OutboxStatus status)
{
    for (const auto& name : statusNames) {
        if (name.status == status) {
            return QString::fromLatin1(name.text);
        }
    }
    return {};
}

std::optional<OutboxStatus> parseOutboxStatus(QStringView text)
{
    for (const auto& name : statusNames) {
        // The match is exact and case-sensitive: "pending" parses, "Pending" gives none.
        if (text == QLatin1String(name.text)) {
            return name.status;
        }
    }
    return std::nullopt;
}

std::span<const OutboxStatus> outboxEventSources(OutboxEvent event)
{
    switch (event) {
    case OutboxEvent::Take:
        return fromPending;
    case OutboxEvent::Complete:
    case OutboxEvent::Fail:
    case OutboxEvent::Retry:
    case OutboxEvent::Conflict:
    case OutboxEvent::RecoverStale:
        return fromProcessing;
    case OutboxEvent::RequeueConflict:
        return fromConflict;
    case OutboxEvent::Cancel:
        return fromPendingOrConflict;
    }
    // An empty span matches no status, so outboxTransition then refuses the event.
    return {};
}

std::optional<OutboxStatus> outboxTransition(
    OutboxStatus from, OutboxEvent event, QStringView entityType)
{
    const auto sources = outboxEventSources(event);
    // Completed, Failed and Cancelled appear in no source list, so no event leaves them. Complete
    // on a Pending entry gives none, too: it must be taken first.
    if (std::find(sources.begin(), sources.end(), from) == sources.end()) {
        return std::nullopt;
    }
    // A Conflict entry of type "debt" goes back to Pending, while an "invoice" stays in conflict.
    // The default empty type is refused as well.
    if (event == OutboxEvent::RequeueConflict && entityType != u"debt") {
        return std::nullopt;
    }
    return outboxEventTarget(event);
}

} // namespace kivora
