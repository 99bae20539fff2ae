/*
 * Cuts a byte stream into lines and folds them into events. feed() holds back the last unfinished
 * line for the next call, while takeLine() collects type and data until a blank line hands them
 * out. After a failure only reset() makes the parser take bytes again.
 */
#include "server_sent_events.h"

namespace kivora::plugins::cloud {

bool ServerSentEventParser::feed(const QByteArray& bytes, QList<ServerSentEvent>& out)
{
    if (failed_) {
        return false;
    }
    buffer_ += bytes;
    qsizetype start = 0;
    qsizetype end = 0;
    while ((end = buffer_.indexOf('\n', start)) >= 0) {
        QByteArray line = buffer_.mid(start, end - start);
        start = end + 1;
        if (line.endsWith('\r')) {
            line.chop(1);
        }
        // Checked ahead of takeLine() so that comment lines and unknown fields are held to the cap
        // too.
        if (line.size() > maxEventBytes_) {
            return fail();
        }
        takeLine(std::move(line), out);
        if (data_.size() + type_.size() > maxEventBytes_) {
            return fail();
        }
    }
    buffer_.remove(0, start);
    // What is still waiting counts as a whole: with a cap of 10, 6 bytes of data and a 5-byte
    // unfinished line fail.
    if (buffer_.size() + data_.size() + type_.size() > maxEventBytes_) {
        return fail();
    }
    return true;
}

bool ServerSentEventParser::fail()
{
    failed_ = true;
    buffer_.clear();
    type_.clear();
    data_.clear();
    hasData_ = false;
    return false;
}

void ServerSentEventParser::takeLine(QByteArray line, QList<ServerSentEvent>& out)
{
    if (line.isEmpty()) {
        if (hasData_ || !type_.isEmpty()) {
            out.append(ServerSentEvent { type_.isEmpty() ? QByteArray("message") : type_, data_ });
        }
        type_.clear();
        data_.clear();
        hasData_ = false;
        return;
    }
    if (line.startsWith(':')) {
        return; // a comment: the heartbeat
    }
    if (line.startsWith("event:")) {
        type_ = line.mid(6).trimmed();
    } else if (line.startsWith("data:")) {
        // Lines "a" and "b" become "a\nb". The flag is tested rather than data_, so that an empty
        // first line keeps its newline.
        if (hasData_) {
            data_ += '\n';
        }
        qsizetype from = 5;
        if (line.size() > 5 && line[5] == ' ') {
            from = 6;
        }
        data_ += QByteArrayView(line).sliced(from);
        hasData_ = true;
    }
}

void ServerSentEventParser::reset()
{
    buffer_.clear();
    type_.clear();
    data_.clear();
    hasData_ = false;
    failed_ = false;
}

} // namespace kivora::plugins::cloud
