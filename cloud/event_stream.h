#pragma once

#include <QByteArray>

#include <functional>

namespace kivora::cloud {

// One open server-sent-event reply. Lives on the server thread.
class EventStream {
public:
    virtual ~EventStream() = default;
    // Sends one event; false when the client has gone.
    virtual bool send(const QByteArray& event, const QByteArray& data) = 0;
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
    // Called once when the connection ends, whichever side ends it.
    std::function<void()> onClosed;
};

} // namespace kivora::cloud
