#include "core/state/stream_adapters.h"

#include <QPointer>

namespace kivora {

namespace {

// Reads the stream until it ends (cancelled with the build, destroyed, or ended by an error).
// next() holds only the stream's shared state, so the stream may go while this waits.
template <class Stream, class Item>
QCoro::Task<> pump(QPointer<Stream> stream, Ref ref, std::function<void(const Item&)> onItem,
    std::function<void(const CloudException&)> onError)
{
    for (;;) {
        if (!stream) {
            co_return;
        }
        std::optional<Item> item;
        try {
            item = co_await stream->next();
        } catch (const CloudException& e) {
            if (ref.isCurrent() && onError) {
                onError(e);
            }
            continue;
        }
        if (!item) {
            co_return;
        }
        if (ref.isCurrent()) {
            onItem(*item);
        }
    }
}

// Starts reading from the event loop, never inside the build that subscribed.
template <class Stream, class Item>
void follow(const Ref& ref, Stream* owned, std::function<void(const Item&)> onItem,
    std::function<void(const CloudException&)> onError)
{
    QPointer<Stream> stream(owned); // the build's scope is its parent
    ref.onDispose([stream] {
        if (stream)
            stream->cancel();
    });
    QMetaObject::invokeMethod(
        ref.scope(),
        [stream, ref, onItem, onError] { pump<Stream, Item>(stream, ref, onItem, onError); },
        Qt::QueuedConnection);
}

} // namespace

void followAuthState(
    const Ref& ref, CloudAuth& auth, std::function<void(const std::optional<CloudUser>&)> onUser)
{
    follow<AuthStateStream, std::optional<CloudUser>>(
        ref, auth.authStateChanges(ref.scope()).release(), std::move(onUser), {});
}

void followDocument(const Ref& ref, const DocumentReference& document,
    std::function<void(const DocumentSnapshot&)> onSnapshot,
    std::function<void(const CloudException&)> onError)
{
    follow<DocumentSnapshotStream, DocumentSnapshot>(
        ref, document.snapshots(ref.scope()).release(), std::move(onSnapshot), std::move(onError));
}

void followQuery(const Ref& ref, const CloudQuery& query,
    std::function<void(const QuerySnapshot&)> onSnapshot,
    std::function<void(const CloudException&)> onError)
{
    follow<QuerySnapshotStream, QuerySnapshot>(
        ref, query.snapshots(ref.scope()).release(), std::move(onSnapshot), std::move(onError));
}

} // namespace kivora
