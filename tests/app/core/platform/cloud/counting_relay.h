#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QUrl>

class QTcpServer;
class QTcpSocket;

namespace kivora::test {

// A relay between the clients and a server that counts the HTTP requests it forwards and can
// lose the replies of commits: such a commit reaches the server and is carried out, then the
// relay closes the client's (kept-alive) connection instead of answering.
class CountingRelay : public QObject {
public:
    explicit CountingRelay(const QUrl& target);
    ~CountingRelay() override;

    QUrl url() const;
    // The next `count` commits forwarded lose their reply.
    void loseCommitReplies(int count) { loseReplies_ = count; }
    // Request lines ("POST /v1/...:commit HTTP/1.1") forwarded so far.
    const QStringList& requests() const { return requests_; }
    int commits() const;

private:
    struct Link;
    void accept();
    void fromClient(Link* link);
    void fromServer(Link* link);
    void drop(Link* link);

    QUrl target_;
    QTcpServer* listener_ = nullptr;
    QList<Link*> links_;
    QStringList requests_;
    int loseReplies_ = 0;
};

} // namespace kivora::test
