/*
 * Answers plugin channel calls from test code, runs the event loop and records the log. A call is
 * queued for a later loop turn and then passed to a function the test supplied, so no answer comes
 * until the loop runs, for example through spinUntil. The credential store sits on such a channel
 * and answers from a map that a test can read and change. The log capture replaces the
 * process-wide Qt message handler, so one capture should be alive at a time.
 */
#pragma once

#include "messenger.h"
#include "method_channel.h"

#include <QCborMap>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QHash>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>

namespace kivora::test {

// A plugin channel answered by a test: each call goes to `answer`, on the next turn of the event
// loop, as a real plugin's answer would come.
class FakeChannel {
public:
    using Answer = std::function<void(const MethodCall&, plugins::MethodResultPtr)>;

    FakeChannel(engine::Messenger& messenger, const QString& name, Answer answer)
        : channel_(messenger.handle(), name)
        , answer_(std::make_shared<Answer>(std::move(answer)))
    {
        // The handler shares ownership of the answer function and does not point to this object,
        // so a queued call can still be answered after the channel object is gone.
        channel_.setMethodCallHandler(
            [answer = answer_](const MethodCall& call, plugins::MethodResultPtr result) {
                QTimer::singleShot(0, [answer, call, result] { (*answer)(call, result); });
            });
    }

private:
    plugins::MethodChannel channel_;
    std::shared_ptr<Answer> answer_;
};

// The credential store plugin over a map; `reachable` false answers every call "unavailable".
class FakeSecureStore {
public:
    // The handler captures this, so the store must stay at one address and outlive its queued
    // calls. The map and the flag are read when the answer runs, not when the call was made.
    explicit FakeSecureStore(engine::Messenger& messenger)
        : channel_(messenger, QStringLiteral("kivora/secure_storage"),
            [this](const MethodCall& call, plugins::MethodResultPtr result) {
                const QString key = call.arguments.toMap().value(QStringLiteral("key")).toString();
                if (!reachable) {
                    result->error(
                        QStringLiteral("unavailable"), QStringLiteral("No secret service"));
                } else if (call.method == QLatin1String("read")) {
                    // A missing key gives an undefined value, which keeps it apart from a key
                    // stored with empty text.
                    result->success(
                        values.contains(key) ? QCborValue(values.value(key)) : QCborValue());
                } else if (call.method == QLatin1String("write")) {
                    values.insert(
                        key, call.arguments.toMap().value(QStringLiteral("value")).toString());
                    result->success();
                } else if (call.method == QLatin1String("delete")) {
                    values.remove(key);
                    result->success();
                } else if (call.method == QLatin1String("containsKey")) {
                    result->success(values.contains(key));
                } else {
                    result->notImplemented();
                }
            })
    {
    }

    QHash<QString, QString> values;
    bool reachable = true;

private:
    FakeChannel channel_;
};

// Runs the event loop until `done` holds; false after `timeoutMs`.
inline bool spinUntil(const std::function<bool()>& done, int timeoutMs = 30000)
{
    QDeadlineTimer deadline(timeoutMs);
    // The condition is tested before the deadline, so one that already holds gives true even with
    // a limit of 0.
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// Collects the debug log while it lives.
class LogCapture {
public:
    LogCapture()
    {
        current() = this;
        previous_
            = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) {
                  if (current())
                      current()->lines.append(text);
              });
    }
    ~LogCapture()
    {
        qInstallMessageHandler(previous_);
        current() = nullptr;
    }
    bool contains(const QString& part) const
    {
        for (const QString& line : lines)
            if (line.contains(part))
                return true;
        return false;
    }

    QStringList lines;

private:
    // A Qt message handler is a plain function pointer and cannot capture, so it finds the live
    // object through this static slot.
    static LogCapture*& current()
    {
        static LogCapture* capture = nullptr;
        return capture;
    }
    QtMessageHandler previous_ = nullptr;
};

} // namespace kivora::test
