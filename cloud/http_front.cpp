/*
 * Accepts TCP connections and turns their bytes into HTTP requests, which it hands to a
 * dispatcher, and writes the answers back as plain replies or event streams. The listener passes
 * each descriptor to accept(), which counts it against the caps and wraps it in a connection
 * object. That object parses one request at a time as a state machine and goes to Busy while the
 * front runs dispatch(), process() and deliver(); respond() then frees it to read the next. Work
 * runs through Qt signals and timers, so an answer can come inside the call that parsed the
 * request or much later, and QPointers guard against a connection that has gone by then.
 */
#include "http_front.h"

#include "cloud_switches.h"
#include "event_stream.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>

#ifdef Q_OS_UNIX
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cctype>
#include <cstring>

namespace kivora::cloud {

namespace {

// The text is only for people, as clients go by the number. A status without a case still gets a
// phrase: 418 is sent as "HTTP/1.1 418 Status".
QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 409:
        return "Conflict";
    case 413:
        return "Payload Too Large";
    case 415:
        return "Unsupported Media Type";
    case 431:
        return "Request Header Fields Too Large";
    case 429:
        return "Too Many Requests";
    case 499:
        return "Client Closed Request";
    case 500:
        return "Internal Server Error";
    case 501:
        return "Not Implemented";
    case 503:
        return "Service Unavailable";
    case 504:
        return "Gateway Timeout";
    default:
        return "Status";
    }
}

// A chunked text/event-stream reply on a kept-open socket.
class SocketEventStream : public EventStream {
public:
    SocketEventStream(QTcpSocket* socket, int heartbeatMs)
        : socket_(socket)
    {
        socket->write(
            "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nCache-Control: no-cache\r\n"
            "Transfer-Encoding: chunked\r\n\r\n");
        // The slots can run when the peer leaves or when the socket object is destroyed, whichever
        // comes first; done_ makes the second one a no-op. They capture this, so the destructor
        // has to cut them.
        links_[0] = QObject::connect(socket, &QTcpSocket::disconnected, socket, [this] { ended(); });
        links_[1] = QObject::connect(socket, &QObject::destroyed, [this] { ended(); });
        if (heartbeatMs > 0) {
            // A comment now and then, so that a client can tell a quiet stream from a dead
            // link. The timer goes with the socket.
            heartbeat_ = new QTimer(socket);
            // The timer belongs to the socket and may fire once more after this stream is gone, so
            // its slot holds a guarded socket pointer and nothing of the stream.
            QPointer<QTcpSocket> guard(socket);
            QObject::connect(heartbeat_, &QTimer::timeout, socket, [guard] {
                if (guard && guard->state() == QAbstractSocket::ConnectedState) {
                    // One whole chunk: size 3, then the three bytes ":\n\n", then the chunk's
                    // closing CRLF. Changing the comment text means changing the 3 with it.
                    guard->write("3\r\n:\n\n\r\n");
                    guard->flush();
                }
            });
            heartbeat_->start(heartbeatMs);
        }
    }
    ~SocketEventStream() override
    {
        // Null if the socket has already taken its child timer with it.
        if (heartbeat_) {
            heartbeat_->deleteLater();
        }
        // Only our own links: the connection keeps listening to its socket.
        for (const QMetaObject::Connection& link : links_) {
            QObject::disconnect(link);
        }
    }
    // Writes one event as one chunk, or returns false with nothing written once the socket is no
    // longer connected. Line breaks in the data become separate data fields, since a bare one
    // would end the field: event "put" with data "a\nb" becomes "event: put\ndata: a\ndata:
    // b\n\n". Empty data still gives one empty data field.
    bool send(const QByteArray& event, const QByteArray& data) override
    {
        if (!isOpen()) {
            return false;
        }
        QByteArray text = "event: " + event + '\n';
        for (const QByteArray& line : data.split('\n')) {
            text += "data: " + line + '\n';
        }
        text += '\n';
        // Chunk sizes are hexadecimal and leave out the CRLF after the chunk. The 28 bytes of the
        // "put" example go out with the size line "1c".
        socket_->write(QByteArray::number(text.size(), 16) + "\r\n" + text + "\r\n");
        socket_->flush();
        return true;
    }
    void close() override
    {
        // The zero-size chunk tells the client that the stream ended on purpose and was not cut
        // off. disconnectFromHost() lets pending bytes go out first.
        if (isOpen()) {
            socket_->write("0\r\n\r\n");
            socket_->disconnectFromHost();
        }
        ended();
    }
    bool isOpen() const override
    {
        return socket_ && socket_->state() == QAbstractSocket::ConnectedState;
    }

private:
    // Runs onClosed at most once, whichever side ended the stream. The callback is moved to a
    // local and no member is touched after it, so it may release the last reference to this
    // stream.
    void ended()
    {
        if (done_) {
            return;
        }
        done_ = true;
        if (heartbeat_) {
            heartbeat_->stop();
        }
        if (auto cb = std::move(onClosed)) {
            onClosed = nullptr;
            cb();
        }
    }
    QPointer<QTcpSocket> socket_;
    QPointer<QTimer> heartbeat_;
    QMetaObject::Connection links_[2];
    bool done_ = false;
};


// Content-Length is taken from the body here, so a handler doesn't have to set it. Without a
// Connection header an HTTP/1.1 client takes the connection as staying open.
QByteArray responseBytes(const HttpResponse& response, bool close)
{
    QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + ' '
        + reasonPhrase(response.status) + "\r\n";
    head += "Content-Type: " + response.contentType + "\r\n";
    head += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    for (const auto& [key, val] : response.headers) {
        head += key + ": " + val + "\r\n";
    }
    if (close) {
        head += "Connection: close\r\n";
    }
    return head + "\r\n" + response.body;
}

bool isTokenChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
        || std::strchr("!#$%&'*+-.^_`|~", c) != nullptr;
}

// The check for empty text is needed because all_of is true for an empty range.
bool isToken(const QByteArray& text)
{
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), isTokenChar);
}

// Signs, spaces and empty text fail. Eighteen digits are the most that fit a qint64 whatever their
// value, so a later toLongLong() cannot overflow.
bool isDigits(const QByteArray& text)
{
    return !text.isEmpty() && text.size() <= 18
        && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Serves both as the socket's own buffer limit and as the most that pump() moves into buffer_ in
// one read.
constexpr qint64 kReadChunk = 64 * 1024;
// How much may pile up in buffer_ while a chunk-size line has not ended.
constexpr qint64 kChunkLineBytes = 4096;
// How long a refused connection may linger before it is aborted.
constexpr int kLingerMs = 2000;

} // namespace

// One client connection: reads its requests one at a time within the limits, and writes their
// replies in order.
class HttpConnection : public QObject {
public:
    HttpConnection(HttpFront& front, QTcpSocket* socket, QString address)
        : front_(front)
        , socket_(socket)
        , address_(std::move(address))
    {
        // The socket becomes a child, so deleting the connection deletes it too.
        socket_->setParent(this);
        // Qt stops reading from the network when this much waits unread, so a client that
        // sends while a request is handled fills its own window, not our memory.
        socket_->setReadBufferSize(kReadChunk);
        // One timer serves the idle time-out, the request deadline and the linger after a refusal.
        // They don't overlap, and each ends in abort().
        timer_.setSingleShot(true);
        connect(&timer_, &QTimer::timeout, this, [this] { socket_->abort(); });
        connect(socket_, &QTcpSocket::readyRead, this, [this] { pump(); });
        connect(socket_, &QTcpSocket::disconnected, this, [this] { ended(); });
        // An error that leaves the socket connected is ignored here. When a disconnected signal
        // comes as well, ended() still acts only once.
        connect(socket_, &QTcpSocket::errorOccurred, this, [this] {
            if (socket_->state() == QAbstractSocket::UnconnectedState)
                ended();
        });
        // A refusal may still be in Qt's write buffer when it is issued; our side is shut only
        // when the last of it has been handed to the system.
        connect(socket_, &QTcpSocket::bytesWritten, this, [this] {
            if (phase_ == Phase::Closing && socket_->bytesToWrite() == 0)
                shutDownWrites();
        });
        armTimer();
    }

    QTcpSocket* socket() const { return socket_; }
    bool isOpen() const { return socket_->state() == QAbstractSocket::ConnectedState; }
    const QString& address() const { return address_; }
    // Between requests with nothing of the next one read: the first to go when the cap is near.
    bool isIdle() const
    {
        // Unread input can sit in three places: buffer_, Qt's socket buffer and the kernel. All
        // three must be empty, and no request clock may be running.
        return phase_ == Phase::Head && !started_ && buffer_.isEmpty()
            && socket_->bytesAvailable() == 0 && unreadBytes() == 0;
    }
    qint64 idleMs() const { return lastRead_.elapsed(); }
    // Bytes the client sent that the event loop has not read yet: a busy server must not take a
    // connection that has begun a request for an idle one.
    qint64 unreadBytes() const
    {
#ifdef Q_OS_UNIX
        int pending = 0;
        if (::ioctl(int(socket_->socketDescriptor()), FIONREAD, &pending) == 0)
            return pending;
#endif
        return 0;
    }

    // The reply to the request being handled; the next one is read after it.
    void respond(const HttpResponse& response)
    {
        // Only a Busy connection takes a reply, so a second answer to the same request, or one
        // after the socket closed, is dropped.
        if (phase_ != Phase::Busy || !isOpen())
            return;
        const bool close = closeAfter_;
        socket_->write(responseBytes(response, close));
        if (close) {
            phase_ = Phase::Done;
            socket_->disconnectFromHost();
            return;
        }
        // Clearing the request ends the life of what dispatch() passed by reference. The pump()
        // call is needed because a client may have sent its next request already: those bytes wait
        // in buffer_ or the socket, and no new readyRead need come for them.
        phase_ = Phase::Head;
        request_ = HttpRequest();
        pump();
    }
    // The connection now carries an event stream until either side ends it.
    void streaming()
    {
        // Leaving Busy makes later respond() calls do nothing, and pump() now discards what the
        // client sends. Without stopping the timer a quiet stream could be aborted.
        phase_ = Phase::Streaming;
        timer_.stop();
    }
    void abort() { socket_->abort(); }

private:
    // A request goes from Head to Body, or through ChunkSize, ChunkData and ChunkEnd in a circle
    // until a zero chunk leads to Trailers; then Busy, and back to Head after the reply. Busy can
    // also become Streaming or Done. Closing follows a refusal, and Done is final.
    enum class Phase { Head, Body, ChunkSize, ChunkData, ChunkEnd, Trailers, Busy, Streaming,
        Closing, Done };

    // Drives step() until input runs out or a request is being handled. A handler that answers at
    // once calls respond(), and so pump(), from inside step(); that inner call only sets again_,
    // and the outer loop carries on. Many pipelined requests are thus served in a loop rather than
    // by ever deeper recursion.
    void pump()
    {
        if (pumping_) {
            again_ = true;
            return;
        }
        pumping_ = true;
        bool read = false;
        do {
            again_ = false;
            for (;;) {
                // Stopping here leaves later requests unread, which keeps replies in order and
                // lets the socket's buffer limit slow the sender.
                if (phase_ == Phase::Busy || phase_ == Phase::Done)
                    break;
                if (phase_ == Phase::Streaming || phase_ == Phase::Closing) {
                    socket_->readAll(); // nothing more is expected: dropped unread
                    break;
                }
                // Buffered bytes are parsed before more are read, so the size limits apply after
                // each chunk read and buffer_ stays bounded.
                if (step())
                    continue;
                if (socket_->bytesAvailable() == 0)
                    break;
                buffer_ += socket_->read(kReadChunk);
                read = true;
                lastRead_.start();
            }
        } while (again_);
        pumping_ = false;
        // After a reply the phase is Head although nothing was read, and the idle time-out must
        // start then. Otherwise a wake-up without new bytes doesn't extend the running timer.
        if (read || phase_ == Phase::Head)
            armTimer();
    }

    // Idle between requests: the idle time-out. Within one: the time left of its deadline,
    // counted from its first byte (the head's time, and the body's credit for what it brought),
    // and never more than the time-out of silence.
    void armTimer()
    {
        const HttpLimits& limits = front_.limits_;
        switch (phase_) {
        case Phase::Head:
            if (buffer_.isEmpty() && !started_) {
                timer_.start(limits.idleTimeoutMs);
                break;
            }
            [[fallthrough]];
        case Phase::Body:
        case Phase::ChunkSize:
        case Phase::ChunkData:
        case Phase::ChunkEnd:
        case Phase::Trailers: {
            // The clock starts once per request and later bytes don't restart it, so trickling
            // bytes cannot put off the deadline; dispatch() resets the flag.
            if (!started_) {
                started_ = true;
                requestClock_.start();
            }
            // With a request time-out of 10000 ms and a minimum of 1000 bytes per second, 50000
            // body bytes received give 10000 + 50000 = 60000 ms. A minimum of 0 gives no credit
            // and avoids the division.
            qint64 deadline = limits.requestTimeoutMs;
            if (phase_ != Phase::Head && limits.minBytesPerSecond > 0)
                deadline += request_.body.size() * 1000 / limits.minBytesPerSecond;
            const qint64 left = deadline - requestClock_.elapsed();
            if (left <= 0) {
                socket_->abort();
                break;
            }
            // In that example, at 5000 ms, 55000 ms are left but the timer is set to 10000: a
            // client that then falls silent is cut off after that, not after the whole credit.
            timer_.start(int(std::min<qint64>(left, limits.requestTimeoutMs)));
            break;
        }
        case Phase::Busy:
        case Phase::Streaming:
        case Phase::Done:
            timer_.stop();
            break;
        // The linger timer set by refuseWith() keeps running; bytes still arriving must not extend
        // it.
        case Phase::Closing:
            break;
        }
    }

    // One step of reading the current request; false when it needs more bytes.
    bool step()
    {
        switch (phase_) {
        case Phase::Head:
            return readHead();
        case Phase::Body: {
            // With 10 bytes remaining and 14 in the buffer, 10 go to the body and 4 stay as the
            // start of the next request.
            const qint64 take = std::min<qint64>(remaining_, buffer_.size());
            if (take == 0)
                return false;
            request_.body += buffer_.left(take);
            buffer_.remove(0, take);
            remaining_ -= take;
            if (remaining_ == 0)
                dispatch();
            return true;
        }
        case Phase::ChunkSize:
            return readChunkSize();
        case Phase::ChunkData: {
            const qint64 take = std::min<qint64>(remaining_, buffer_.size());
            if (take == 0)
                return false;
            request_.body += buffer_.left(take);
            buffer_.remove(0, take);
            remaining_ -= take;
            if (remaining_ == 0)
                phase_ = Phase::ChunkEnd;
            return true;
        }
        case Phase::ChunkEnd:
            // The CRLF after a chunk's data is not part of its size, and may arrive split across
            // two reads.
            if (buffer_.size() < 2)
                return false;
            if (!buffer_.startsWith("\r\n"))
                return refuse(400, "Malformed chunked body.");
            buffer_.remove(0, 2);
            phase_ = Phase::ChunkSize;
            return true;
        case Phase::Trailers:
            return readTrailers();
        default:
            return false;
        }
    }

    bool readHead()
    {
        // Empty lines before a request line are allowed and skipped.
        while (buffer_.startsWith("\r\n"))
            buffer_.remove(0, 2);
        const qint64 max = front_.limits_.maxHeaderBytes;
        const qsizetype end = buffer_.indexOf("\r\n\r\n");
        if (end < 0) {
            // Checked even before the end is found, or a head without an end would grow without
            // bound.
            if (buffer_.size() > max)
                return refuse(431, "Request headers may be at most %1 bytes.", max);
            return false;
        }
        // Counts the blank line too: for "GET / HTTP/1.1\r\nHost: a\r\n\r\n", end is 23 and
        // headBytes_ is 27. Trailers add to the same count later.
        headBytes_ = end + 4;
        if (headBytes_ > max)
            return refuse(431, "Request headers may be at most %1 bytes.", max);
        const QByteArray head = buffer_.left(end);
        buffer_.remove(0, end + 4);
        return parseHead(head);
    }

    // Fills request_ from the head, decides how the body is framed and sets the next phase. It
    // returns true on each path, since a refusal is progress too.
    bool parseHead(const QByteArray& head)
    {
        const QList<QByteArray> lines = head.split('\n');
        QList<QByteArray> requestLine;
        int hosts = 0;
        for (qsizetype i = 0; i < lines.size(); ++i) {
            // The last line has no CR, as readHead() cut the head before its final CRLF pair; each
            // other line must have one.
            if (!lines[i].endsWith('\r') && i + 1 < lines.size())
                return refuse(400, "Malformed request."); // a bare LF
        }
        const auto text = [&](qsizetype i) { return lines[i].endsWith('\r') ? lines[i].chopped(1) : lines[i]; };
        requestLine = text(0).split(' ');
        // Exactly three parts: a doubled space gives an empty fourth one and is refused.
        if (requestLine.size() != 3 || !isToken(requestLine[0])
            || (requestLine[2] != "HTTP/1.1" && requestLine[2] != "HTTP/1.0")) {
            return refuse(400, "Malformed request line.");
        }
        const bool http10 = requestLine[2] == "HTTP/1.0";
        HttpRequest& r = request_;
        r.method = requestLine[0];
        QByteArray target = requestLine[1];
        if (target.startsWith("http://") || target.startsWith("https://")) {
            const qsizetype slash = target.indexOf('/', target.indexOf("//") + 2);
            target = slash < 0 ? QByteArray("/") : target.mid(slash);
        }
        if (!target.startsWith('/'))
            return refuse(400, "Malformed request target.");
        const qsizetype question = target.indexOf('?');
        r.rawPath = question < 0 ? target : target.left(question);
        if (question >= 0)
            r.query = QUrlQuery(QString::fromUtf8(target.mid(question + 1)));
        // Splitting comes before decoding, so an encoded slash stays inside its segment:
        // "/a/b%2Fc" gives "a" and "b/c". Index 0 is the empty text before the first slash; a
        // trailing slash gives an empty last segment.
        const QList<QByteArray> parts = r.rawPath.split('/');
        for (qsizetype i = 1; i < parts.size(); ++i)
            r.segments.append(QUrl::fromPercentEncoding(parts[i]));
        QList<QByteArray> lengths;
        QList<QByteArray> codings;
        bool hasCodings = false;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = text(i);
            const qsizetype colon = line.indexOf(':');
            // Folded lines and names with spaces are how requests are smuggled past a proxy.
            if (colon <= 0 || !isToken(line.left(colon)))
                return refuse(400, "Malformed header.");
            const QByteArray name = line.left(colon);
            const QByteArray value = line.mid(colon + 1).trimmed();
            if (value.contains('\r') || value.contains('\0'))
                return refuse(400, "Malformed header.");
            // Repeated headers and comma lists are pooled, so that every length given can be
            // compared below.
            if (name.compare("Content-Length", Qt::CaseInsensitive) == 0) {
                for (const QByteArray& v : value.split(','))
                    lengths.append(v.trimmed());
            } else if (name.compare("Transfer-Encoding", Qt::CaseInsensitive) == 0) {
                hasCodings = true;
                for (const QByteArray& v : value.split(','))
                    codings.append(v.trimmed().toLower());
            } else if (name.compare("Host", Qt::CaseInsensitive) == 0 && ++hosts > 1) {
                // Two hosts: a front and a proxy may each take another one.
                return refuse(400, "More than one Host header.");
            }
            r.headers.append(qMakePair(name, value));
        }
        // Peer and local address come from the socket itself, not from anything the client wrote
        // in a header.
        r.peer = socket_->peerAddress().toString();
        r.fromLoopback = socket_->peerAddress().isLoopback();
        r.local = socket_->localAddress().toString();
        r.localPort = socket_->localPort();
        const QByteArray connection = r.header("Connection").toLower();
        // HTTP/1.1 stays open unless told to close, HTTP/1.0 closes unless asked to stay.
        closeAfter_ = connection.contains("close") || (http10 && !connection.contains("keep-alive"));

        // A front that reads a body's length other than a proxy before it would answer a
        // request the proxy never saw: every doubtful shape is refused and the connection ends.
        if (hasCodings && !lengths.isEmpty())
            return refuse(400, "Content-Length and Transfer-Encoding together are not accepted.");
        if (hasCodings && codings != QList<QByteArray> { "chunked" })
            return refuse(400, "Only the chunked transfer coding is accepted.");
        qint64 length = 0;
        // "5, 5" or two headers of 5 count as 5, while "5, 6", "+5" and an empty value are
        // refused. With no header the length stays 0, meaning no body.
        for (const QByteArray& v : lengths) {
            if (!isDigits(v) || (v != lengths.front()))
                return refuse(400, "Invalid Content-Length.");
            length = v.toLongLong();
        }
        const qint64 maxBody = front_.limits_.maxBodyBytes;
        if (length > maxBody)
            return refuse(413, "A request body may be at most %1 bytes.", maxBody);
        // Runs before any body byte is read and before 100 Continue, so a refused client that
        // waits for the go-ahead need not send its body. A chunked body's length isn't known yet
        // and is passed as -1.
        if (front_.headCheck_) {
            if (auto refusal = front_.headCheck_(r, hasCodings ? -1 : length))
                return refuseWith(*refusal);
        }
        if (hasCodings || length > 0) {
            if (r.header("Expect").compare("100-continue", Qt::CaseInsensitive) == 0)
                socket_->write("HTTP/1.1 100 Continue\r\n\r\n");
        }
        if (hasCodings) {
            phase_ = Phase::ChunkSize;
        } else if (length > 0) {
            remaining_ = length;
            phase_ = Phase::Body;
        } else {
            // The reply may already be written when this returns, with phase_ back at Head, so
            // nothing after it may rely on request_.
            dispatch();
        }
        return true;
    }

    bool readChunkSize()
    {
        const qsizetype end = buffer_.indexOf("\r\n");
        if (end < 0) {
            if (buffer_.size() > kChunkLineBytes)
                return refuse(400, "Malformed chunked body.");
            return false;
        }
        QByteArray size = buffer_.left(end);
        buffer_.remove(0, end + 2);
        if (const qsizetype semicolon = size.indexOf(';'); semicolon >= 0)
            size.truncate(semicolon); // chunk extensions carry nothing we use
        size = size.trimmed();
        bool ok = false;
        // Fifteen hex digits make at most 60 bits, which fits a qint64. "1a;x=y" gives 26; the
        // digit check also turns away a sign or a "0x" prefix that the conversion could accept.
        const qint64 n = size.size() <= 15 ? size.toLongLong(&ok, 16) : -1;
        if (!ok || n < 0 || !std::all_of(size.begin(), size.end(), [](char c) {
                return std::isxdigit(static_cast<unsigned char>(c)) != 0;
            })) {
            return refuse(400, "Malformed chunked body.");
        }
        const qint64 maxBody = front_.limits_.maxBodyBytes;
        // The announced size counts before its data arrives, so the body never grows past the
        // limit by even one chunk.
        if (request_.body.size() + n > maxBody)
            return refuse(413, "A request body may be at most %1 bytes.", maxBody);
        if (n == 0) {
            phase_ = Phase::Trailers;
        } else {
            remaining_ = n;
            phase_ = Phase::ChunkData;
        }
        return true;
    }

    // Takes one line per step until an empty line ends the request. Trailers share maxHeaderBytes
    // with the head, so many short lines cannot go on forever.
    bool readTrailers()
    {
        const qsizetype end = buffer_.indexOf("\r\n");
        const qint64 max = front_.limits_.maxHeaderBytes;
        if (end < 0) {
            if (headBytes_ + buffer_.size() > max)
                return refuse(431, "Request headers may be at most %1 bytes.", max);
            return false;
        }
        headBytes_ += end + 2;
        if (headBytes_ > max)
            return refuse(431, "Request headers may be at most %1 bytes.", max);
        buffer_.remove(0, end + 2);
        if (end == 0)
            dispatch(); // trailer fields are read past, never used
        return true;
    }

    void dispatch()
    {
        // Busy must be set before the front is called, because the answer may come inside that
        // call and respond() ignores other phases. The timer is stopped so that a slow handler
        // doesn't get its client aborted.
        phase_ = Phase::Busy;
        started_ = false;
        timer_.stop();
        front_.dispatch(this, request_);
    }

    // A limit of 0 or more replaces %1 in the message; -1 leaves the text as it is. The result is
    // true so that callers can return it straight from a step.
    bool refuse(int status, const char* message, qint64 limit = -1)
    {
        QString text = QString::fromLatin1(message);
        if (limit >= 0)
            text = text.arg(limit);
        return refuseWith(HttpResponse::apiError(status, "INVALID_ARGUMENT", text));
    }

    // Answers and ends the connection without reading the rest of the request. The unread
    // bytes are drained for a moment after our side is shut, so the client reads the answer
    // instead of a reset.
    bool refuseWith(const HttpResponse& response)
    {
        // Set before writing, as the bytesWritten handler acts only in Closing.
        phase_ = Phase::Closing;
        buffer_.clear();
        request_ = HttpRequest();
        socket_->write(responseBytes(response, true));
        timer_.start(kLingerMs);
        if (socket_->bytesToWrite() == 0)
            shutDownWrites();
        return true;
    }

    void shutDownWrites()
    {
        // Closing the write side alone lets the client see the end of the answer while pump()
        // still drains what it sends. The connection ends when the client closes or the linger
        // timer fires.
        if (shutDown_)
            return;
        shutDown_ = true;
#ifdef Q_OS_UNIX
        ::shutdown(int(socket_->socketDescriptor()), SHUT_WR);
#else
        socket_->disconnectFromHost();
#endif
    }

    // The common end of every connection: gives its place back to the front once, however many
    // signals report the close. Deletion is deferred because this runs inside a signal of the
    // socket, a child of this object.
    void ended()
    {
        if (done_)
            return;
        done_ = true;
        phase_ = Phase::Done;
        timer_.stop();
        front_.forget(this);
        deleteLater();
    }

    HttpFront& front_;
    QTcpSocket* socket_;
    QString address_;
    QTimer timer_;
    QElapsedTimer requestClock_; // from the first byte of the request being read
    // Started at construction, so a client that has sent nothing yet also has an idle time.
    QElapsedTimer lastRead_ = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    bool started_ = false;
    Phase phase_ = Phase::Head;
    QByteArray buffer_;
    HttpRequest request_;
    // Bytes still to come of the body, or of the current chunk.
    qint64 remaining_ = 0;
    qint64 headBytes_ = 0;
    bool closeAfter_ = false;
    bool pumping_ = false;
    bool again_ = false;
    bool shutDown_ = false;
    bool done_ = false;
};

class HttpFront::Listener : public QTcpServer {
public:
    explicit Listener(HttpFront& front)
        : QTcpServer(&front)
        , front_(front)
    {
        // Out of descriptors, Qt stops accepting for good; wait a moment and accept again
        // rather than stop serving (or retry in a tight loop).
        connect(this, &QTcpServer::acceptError, this, [this] {
            pauseAccepting();
            QTimer::singleShot(100, this, [this] {
                // The front may have gone offline and closed the listener during the wait.
                if (isListening())
                    resumeAccepting();
            });
        });
    }

protected:
    // Takes the raw descriptor instead of letting Qt build and queue a socket, so accept() can
    // turn a connection away before anything is allocated for it.
    void incomingConnection(qintptr descriptor) override { front_.accept(descriptor); }

private:
    HttpFront& front_;
};

namespace {

// The most descriptors the process may hold, raised to the hard limit first.
int descriptorLimit()
{
#ifdef Q_OS_UNIX
    rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return 1024;
    if (limit.rlim_cur < limit.rlim_max) {
        rlimit raised = limit;
        // The hard limit may be unlimited, so both this and the result are capped at 1048576,
        // which fits an int. If raising fails, the old soft limit is used.
        raised.rlim_cur = std::min<rlim_t>(limit.rlim_max, 1 << 20);
        if (raised.rlim_cur > limit.rlim_cur && ::setrlimit(RLIMIT_NOFILE, &raised) == 0)
            limit = raised;
    }
    return int(std::min<rlim_t>(limit.rlim_cur, 1 << 20));
#else
    return 1 << 20;
#endif
}

} // namespace

HttpFront::HttpFront(CloudSwitches& switches, Dispatcher dispatcher, HttpLimits limits, QObject* parent)
    : QObject(parent)
    , switches_(switches)
    , dispatcher_(std::move(dispatcher))
    , limits_(limits)
{
}

HttpFront::~HttpFront()
{
    // abort() can lead through ended() to forget(), which removes from connections_, so the loop
    // walks a copy. What is still listed afterwards is deleted directly.
    const auto open = connections_;
    for (HttpConnection* c : open) {
        c->abort();
    }
    qDeleteAll(connections_);
    connections_.clear();
}

bool HttpFront::listenOn(const QHostAddress& host, quint16 port, QString* error)
{
    // Room is kept for the database, the log and what the embedding program holds open.
    constexpr int kReserved = 128;
    // With maxConnections at 1000 and 1024 descriptors, the cap is 896. It is at least 1, even
    // when the reserve is larger than the limit.
    cap_ = std::max(1, std::min(limits_.maxConnections, descriptorLimit() - kReserved));
    tcp_ = new Listener(*this);
    tcp_->setMaxPendingConnections(cap_);
    if (!tcp_->listen(host, port)) {
        if (error) {
            *error = tcp_->errorString();
        }
        return false;
    }
    host_ = host;
    // With port 0 the system picks one; keeping the actual number lets applyOffline() listen on
    // the same port again.
    port_ = tcp_->serverPort();
    return true;
}

namespace {

// The peer of an accepted descriptor, an IPv4 peer of a dual-stack socket as IPv4.
QString peerOf(qintptr descriptor)
{
#ifdef Q_OS_UNIX
    sockaddr_storage peer {};
    socklen_t size = sizeof(peer);
    if (::getpeername(int(descriptor), reinterpret_cast<sockaddr*>(&peer), &size) != 0)
        return {};
    QHostAddress address(reinterpret_cast<const sockaddr*>(&peer));
#else
    QTcpSocket s;
    s.setSocketDescriptor(descriptor);
    QHostAddress address = s.peerAddress();
    s.setSocketDescriptor(-1);
#endif
    bool isV4 = false;
    const quint32 v4 = address.toIPv4Address(&isV4);
    return isV4 ? QHostAddress(v4).toString() : address.toString();
}

void closeDescriptor(qintptr descriptor)
{
#ifdef Q_OS_UNIX
    ::close(int(descriptor));
#else
    QTcpSocket s;
    s.setSocketDescriptor(descriptor);
    s.abort();
#endif
}

} // namespace

void HttpFront::accept(qintptr descriptor)
{
    // Closed at once, never queued: a crowd of connections cannot starve the rest, and one
    // address holds no more than its share.
    if (switches_.offline()) {
        closeDescriptor(descriptor);
        return;
    }
    const QString address = peerOf(descriptor);
    if (perAddress_.value(address) >= std::max(1, limits_.maxConnectionsPerAddress)) {
        closeDescriptor(descriptor);
        return;
    }
    // Only a connection between requests may be pushed out; one that is being served or has begun
    // to send keeps its place.
    if (int(connections_.size()) >= cap_) {
        // The connection idle the longest makes room; with none idle the new one waits outside.
        HttpConnection* idlest = nullptr;
        for (HttpConnection* c : std::as_const(connections_)) {
            if (c->isIdle() && (!idlest || c->idleMs() > idlest->idleMs()))
                idlest = c;
        }
        if (!idlest) {
            closeDescriptor(descriptor);
            return;
        }
        // Forgotten first, so the counts are right at once; the forget() that abort() may trigger
        // through ended() then finds nothing to remove.
        forget(idlest);
        idlest->abort();
        idlest->deleteLater();
    }
    auto* socket = new QTcpSocket;
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    // Counted only once the socket has taken the descriptor, and undone by forget() under the same
    // address text.
    ++perAddress_[address];
    connections_.append(new HttpConnection(*this, socket, address));
}

void HttpFront::forget(HttpConnection* connection)
{
    // A second call for the same connection stops here, so the address count drops only once.
    if (!connections_.removeOne(connection))
        return;
    const auto it = perAddress_.find(connection->address());
    // Erased at zero, so the map holds only addresses with open connections.
    if (it != perAddress_.end() && --*it <= 0)
        perAddress_.erase(it);
}

void HttpFront::applyOffline(bool offline)
{
    if (offline) {
        tcp_->close(); // new connections are refused from here on
        const auto open = connections_;
        for (HttpConnection* c : open) {
            c->abort();
        }
    } else if (!tcp_->isListening()) {
        tcp_->listen(host_, port_);
    }
}

void HttpFront::dispatch(HttpConnection* connection, const HttpRequest& request)
{
    if (switches_.offline()) {
        connection->abort();
        return;
    }
    const int delay = switches_.delayMs();
    QPointer<HttpConnection> guard(connection);
    if (delay > 0) {
        // The request is copied because the original lives in the connection, which may be gone
        // when the delay ends. With this as context, the timer does nothing if the front is
        // destroyed first.
        QTimer::singleShot(delay, this, [this, request, guard] { process(request, guard); });
    } else {
        process(request, guard);
    }
}

void HttpFront::process(const HttpRequest& request, QPointer<HttpConnection> connection)
{
    // Checked again as the client may have left, or the service gone offline, during the delay.
    if (!connection || !connection->isOpen() || switches_.offline()) {
        return;
    }
    // Asked before the dispatcher runs, so a request failed this way has no effect on stored data.
    if (switches_.takeFailure()) {
        connection->respond(HttpResponse::apiError(
            503, "UNAVAILABLE", QStringLiteral("The service is currently unavailable.")));
        return;
    }
    HttpResponse response;
    try {
        response = dispatcher_(request);
    } catch (const std::exception&) {
        // A throwing handler costs one 500 reply; the connection stays usable for the next
        // request.
        response = HttpResponse::apiError(500, "INTERNAL", QStringLiteral("Internal error."));
    }
    if (response.deferred) {
        // Answered when the work ends; the connection waits in its busy state meanwhile and
        // may be gone by then.
        QPointer<HttpFront> self(this);
        response.deferred([self, connection](const HttpResponse& later) {
            if (self)
                self->deliver(connection, later);
        });
        return;
    }
    deliver(connection, response);
}

void HttpFront::deliver(QPointer<HttpConnection> connection, const HttpResponse& response)
{
    if (!connection || !connection->isOpen()) {
        return;
    }
    // committed is tested first, so takeDropReply() is asked only for replies to stored writes.
    if (response.committed && switches_.takeDropReply()) {
        connection->abort(); // the write is stored; the client never hears of it
        return;
    }
    if (response.openStream) {
        // The phase changes before the stream exists, since the stream writes its own response
        // head and the callback may send events right away.
        connection->streaming();
        response.openStream(
            std::make_shared<SocketEventStream>(connection->socket(), streamHeartbeatMs_));
        return;
    }
    connection->respond(response);
}

} // namespace kivora::cloud
