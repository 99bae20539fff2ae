#pragma once

#include "core/database/watch_stream.h"
#include "core/platform/cloud_auth.h"
#include "core/platform/cloud_exception.h"
#include "core/platform/cloud_query.h"
#include "core/platform/document_reference.h"
#include "core/state/providers.h"
#include "core/utils/value_notifier.h"

#include <functional>
#include <memory>

namespace kivora {

// Ways for a builder to follow the landed streams for the length of one build. Each
// subscription belongs to the build: it is cancelled when the build ends, and an event that
// arrives after that is dropped, never handed to the callbacks.

// The sign-in state at once (from the event loop), then every change.
void followAuthState(
    const Ref& ref, CloudAuth& auth, std::function<void(const std::optional<CloudUser>&)> onUser);

// Live snapshots of one document; an error ends the subscription.
void followDocument(const Ref& ref, const DocumentReference& document,
    std::function<void(const DocumentSnapshot&)> onSnapshot,
    std::function<void(const CloudException&)> onError);

// Live snapshots of one query; an error ends the subscription.
void followQuery(const Ref& ref, const CloudQuery& query,
    std::function<void(const QuerySnapshot&)> onSnapshot,
    std::function<void(const CloudException&)> onError);

// Every result of a watched database query.
template <class T>
void followWatch(const Ref& ref, WatchStream<T> stream, std::function<void(const T&)> onData,
    std::function<void(std::exception_ptr)> onError = {})
{
    auto holder = std::make_shared<WatchStream<T>>(std::move(stream));
    holder->listen(
        [ref, onData](const T& value) {
            if (ref.isCurrent())
                onData(value);
        },
        [ref, onError](std::exception_ptr error) {
            if (ref.isCurrent() && onError)
                onError(error);
        });
    ref.onDispose([holder] { holder->cancel(); });
}

// A watched database query as a stream provider's events.
template <class T> void pipeWatch(WatchStream<T> stream, StreamSink<T> sink)
{
    followWatch<T>(
        sink.ref(), std::move(stream), [sink](const T& value) { sink.add(value); },
        [sink](std::exception_ptr error) { sink.addError(error); });
}

// The notifier's value; the provider is rebuilt whenever it changes.
template <class T> T watchValueNotifier(const Ref& ref, ValueNotifier<T>& notifier)
{
    QObject::connect(
        &notifier, &ValueNotifierBase::changed, ref.scope(), [ref] { ref.invalidateSelf(); });
    return notifier.value();
}

} // namespace kivora
