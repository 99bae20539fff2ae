#include "snapshot_hub.h"

#include "event_stream.h"
#include "http_types.h"

namespace kivora::cloud {

void SnapshotHub::watchDocument(
    std::shared_ptr<EventStream> stream, const QString& name, Snapshot snapshot)
{
    add(Subscription { std::move(stream), name, std::nullopt, std::move(snapshot), {} });
}

void SnapshotHub::watchQuery(
    std::shared_ptr<EventStream> stream, const Query& query, Snapshot snapshot)
{
    add(Subscription { std::move(stream), {}, query, std::move(snapshot), {} });
}

void SnapshotHub::add(Subscription s)
{
    auto sub = std::make_shared<Subscription>(std::move(s));
    if (!push(*sub)) {
        return;
    }
    std::weak_ptr<Subscription> weak = sub;
    sub->stream->onClosed = [this, weak] {
        const auto gone = weak.lock();
        std::erase_if(subscriptions_, [&](const auto& p) { return p == gone; });
    };
    subscriptions_.push_back(std::move(sub));
}

bool SnapshotHub::push(Subscription& s)
{
    if (!s.stream->isOpen()) {
        return false;
    }
    const auto payload = s.snapshot();
    if (!payload) {
        s.stream->send("error", HttpResponse::permissionDenied().body);
        s.stream->close();
        return false;
    }
    if (*payload == s.last) {
        return true;
    }
    s.last = *payload;
    if (!s.stream->send("snapshot", *payload)) {
        s.stream->close();
        return false;
    }
    return true;
}

void SnapshotHub::changed(const QSet<QString>& names)
{
    // Copied: a push may close a stream, which removes its subscription.
    // A change to a business or its staff can change who may read what: re-check everything.
    bool rulesChanged = false;
    for (const QString& name : names) {
        const auto path = ResourcePath::parseName(name);
        if (path && path->segments.size() >= 2 && path->segments[0] == QLatin1String("businesses")
            && (path->segments.size() == 2
                || (path->segments.size() == 4 && path->segments[2] == QLatin1String("staff")))) {
            rulesChanged = true;
        }
    }
    const auto current = subscriptions_;
    for (const auto& sub : current) {
        bool affected = rulesChanged;
        for (const QString& name : names) {
            if (sub->query ? sub->query->covers(name) : sub->document == name) {
                affected = true;
                break;
            }
        }
        if (affected) {
            push(*sub);
        }
    }
}

void SnapshotHub::closeAll()
{
    const auto current = subscriptions_;
    for (const auto& sub : current) {
        sub->stream->onClosed = nullptr;
        sub->stream->close();
    }
    subscriptions_.clear();
}

} // namespace kivora::cloud
