#include "core/state/stream_adapters.h"

#include <QPointer>

namespace kivora {

namespace {

// Each queued item is taken at once, so next() never waits here and the stream's queue does
// not grow for as long as it lives.
template <class Stream, class Item>
QCoro::Task<> takeQueued(QPointer<Stream> stream, Ref ref, std::function<void(const Item&)> onItem,
    std::function<void(const CloudException&)> onError)
{
    try {
        const Item item = co_await stream->next();
        if (ref.isCurrent())
            onItem(item);
    } catch (const CloudException& e) {
        if (ref.isCurrent() && onError)
            onError(e);
    }
}

template <class Stream, class Item>
void follow(const Ref& ref, std::unique_ptr<Stream> owned, std::function<void(const Item&)> onItem,
    std::function<void(const CloudException&)> onError)
{
    QPointer<Stream> stream(owned.release()); // the build's scope is its parent
    ref.onDispose([stream] {
        if (stream)
            stream->cancel();
    });
    QObject::connect(
        stream.data(), &Stream::itemQueued, ref.scope(), [stream, ref, onItem, onError] {
            if (stream)
                takeQueued<Stream, Item>(stream, ref, onItem, onError);
        });
}

} // namespace

void followAuthState(
    const Ref& ref, CloudAuth& auth, std::function<void(const std::optional<CloudUser>&)> onUser)
{
    QPointer<AuthStateStream> stream(auth.authStateChanges(ref.scope()).release());
    QObject::connect(
        stream.data(), &AuthStateStream::itemQueued, ref.scope(), [stream, ref, onUser] {
            if (!stream)
                return;
            [](QPointer<AuthStateStream> s, Ref r,
                std::function<void(const std::optional<CloudUser>&)> f) -> QCoro::Task<> {
                const std::optional<CloudUser> user = co_await s->next();
                if (r.isCurrent())
                    f(user);
            }(stream, ref, onUser);
        });
}

void followDocument(const Ref& ref, const DocumentReference& document,
    std::function<void(const DocumentSnapshot&)> onSnapshot,
    std::function<void(const CloudException&)> onError)
{
    follow<DocumentSnapshotStream, DocumentSnapshot>(
        ref, document.snapshots(ref.scope()), std::move(onSnapshot), std::move(onError));
}

void followQuery(const Ref& ref, const CloudQuery& query,
    std::function<void(const QuerySnapshot&)> onSnapshot,
    std::function<void(const CloudException&)> onError)
{
    follow<QuerySnapshotStream, QuerySnapshot>(
        ref, query.snapshots(ref.scope()), std::move(onSnapshot), std::move(onError));
}

} // namespace kivora
