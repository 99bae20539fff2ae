#pragma once

#include <QByteArray>
#include <QList>

namespace kivora::plugins::cloud {

struct ServerSentEvent {
    QByteArray type; // "message" when the event names none
    QByteArray data;
    bool operator==(const ServerSentEvent&) const = default;
};

// Reads a text/event-stream as it arrives, in pieces of any size: "event:" and "data:" lines,
// a blank line ending each event, comment lines (":" first, the server's heartbeat) skipped.
// An event or a line larger than the cap is a broken stream: feed() returns false and the
// parser stays failed, so a server can never make the client hold an unbounded buffer.
class ServerSentEventParser {
public:
    static constexpr qsizetype kDefaultMaxEventBytes = 8 * 1024 * 1024;

    explicit ServerSentEventParser(qsizetype maxEventBytes = kDefaultMaxEventBytes)
        : maxEventBytes_(maxEventBytes)
    {
    }

    // Appends the complete events found to `out`; false once the cap has been passed.
    bool feed(const QByteArray& bytes, QList<ServerSentEvent>& out);
    void reset();
    bool failed() const { return failed_; }

private:
    void takeLine(QByteArray line, QList<ServerSentEvent>& out);
    bool fail();

    qsizetype maxEventBytes_;
    QByteArray buffer_; // an unfinished line
    QByteArray type_;
    QByteArray data_;
    bool hasData_ = false;
    bool failed_ = false;
};

} // namespace kivora::plugins::cloud
