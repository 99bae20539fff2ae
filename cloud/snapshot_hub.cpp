/*
 * Holds the live targets, each tying a stream to one document name or one query, and sends a new
 * snapshot when a change touches it. add() pushes the first snapshot before it stores the target,
 * changed() sends later ones through the same push(), and a target leaves through remove() or its
 * stream's onClosed handler. Closing a stream can therefore edit subscriptions_, so the loops that
 * push or close walk a separate list.
 */
#include "snapshot_hub.h"

#include "event_stream.h"
#include "http_types.h"

#include <algorithm>

namespace kivora::cloud {

void SnapshotHub::watchDocument(std::shared_ptr<EventStream> stream, const QString& name,
    Snapshot snapshot, int targetId, const QString& uid)
{
    add(Subscription {
        std::move(stream), name, std::nullopt, std::move(snapshot), {}, targetId, uid });
}

void SnapshotHub::watchQuery(std::shared_ptr<EventStream> stream, const Query& query,
    Snapshot snapshot, int targetId, const QString& uid)
{
    add(Subscription { std::move(stream), {}, query, std::move(snapshot), {}, targetId, uid });
}

void SnapshotHub::endSessionOf(const QString& uid)
{
    if (uid.isEmpty())
        return;
    // A stream with several targets is listed once. The shared pointers keep it alive while
    // closing drops the subscriptions that held it.
    std::vector<std::shared_ptr<EventStream>> streams;
    for (const auto& s : subscriptions_) {
        if (s->uid == uid && std::find(streams.begin(), streams.end(), s->stream) == streams.end())
            streams.push_back(s->stream);
    }
    // Closing runs each stream's onClosed, which drops its subscriptions.
    for (const auto& stream : streams)
        stream->close();
}

bool SnapshotHub::watches(const EventStream* stream) const
{
    return std::any_of(subscriptions_.begin(), subscriptions_.end(),
        [stream](const auto& s) { return s->stream.get() == stream; });
}

QByteArray SnapshotHub::withTarget(int targetId, const QByteArray& payload)
{
    // The payload is a JSON object: the id goes in as its first member.
    QByteArray out = "{\"targetId\":" + QByteArray::number(targetId);
    // Cuts the opening brace. For id 3, {"a":1} becomes {"targetId":3,"a":1}, while {} becomes
    // {"targetId":3}, where a comma would break the JSON.
    const QByteArray rest = payload.trimmed().mid(1);
    if (!rest.trimmed().startsWith('}')) {
        out += ',';
    }
    return out + rest;
}

void SnapshotHub::add(Subscription s)
{
    auto sub = std::make_shared<Subscription>(std::move(s));
    // A target that fails its first push was not stored yet, so there is nothing to remove.
    if (!push(*sub)) {
        return;
    }
    // Every target of the stream goes when it closes.
    const EventStream* raw = sub->stream.get();
    // A later target of the same stream sets this handler again, to the same effect. It captures
    // the raw pointer, for comparison only: a shared one would let the stream keep itself alive
    // through its own handler.
    sub->stream->onClosed = [this, raw] {
        std::erase_if(subscriptions_, [raw](const auto& p) { return p->stream.get() == raw; });
    };
    subscriptions_.push_back(std::move(sub));
}

void SnapshotHub::remove(const std::shared_ptr<Subscription>& s)
{
    std::erase_if(subscriptions_, [&](const auto& p) { return p == s; });
    // A refused target without an id had its stream closed by push(). A stream shared by ids
    // closes here, once no other target uses it.
    if (s->targetId >= 0 && s->stream->isOpen() && !watches(s->stream.get())) {
        s->stream->close(); // its last target has ended
    }
}

bool SnapshotHub::push(Subscription& s)
{
    if (!s.stream->isOpen()) {
        return false;
    }
    const auto payload = s.snapshot();
    if (!payload) {
        const QByteArray refusal = HttpResponse::permissionDenied().body;
        if (s.targetId >= 0) {
            // Only this target ends: the stream may carry others, so it is not closed here.
            s.stream->send("error", withTarget(s.targetId, refusal));
            return false;
        }
        s.stream->send("error", refusal);
        s.stream->close();
        return false;
    }
    // An unchanged payload is not sent again, yet the subscription lives on, hence true. `last`
    // holds the payload without the target id, so both sides compare in the same form.
    if (*payload == s.last) {
        return true;
    }
    s.last = *payload;
    if (!s.stream->send(
            "snapshot", s.targetId >= 0 ? withTarget(s.targetId, *payload) : *payload)) {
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
        // businesses/b1 and businesses/b1/staff/s1 set the flag; a document in another collection
        // of the business, four segments long too, does not.
        if (path && path->segments.size() >= 2 && path->segments[0] == QLatin1String("businesses")
            && (path->segments.size() == 2
                || (path->segments.size() == 4 && path->segments[2] == QLatin1String("staff")))) {
            rulesChanged = true;
        }
    }
    // The copy shares the Subscription objects, so push() still updates the stored `last`. A
    // target whose stream closed earlier in this loop is still met here, and push() turns it away
    // at isOpen().
    const auto current = subscriptions_;
    for (const auto& sub : current) {
        bool affected = rulesChanged;
        for (const QString& name : names) {
            if (sub->query ? sub->query->covers(name) : sub->document == name) {
                affected = true;
                break;
            }
        }
        if (affected && !push(*sub)) {
            remove(sub);
        }
    }
}

void SnapshotHub::closeAll()
{
    const auto current = subscriptions_;
    for (const auto& sub : current) {
        // Without its handler, closing leaves subscriptions_ alone, and the list is emptied in one
        // step at the end.
        sub->stream->onClosed = nullptr;
        sub->stream->close();
    }
    subscriptions_.clear();
}

} // namespace kivora::cloud
