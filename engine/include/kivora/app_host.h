#pragma once

// What the engine offers the application library it loads. C++ with Qt Core only: the
// application and the engine are built by one toolchain against one Qt.

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

namespace kivora::engine {

// The application's end of the engine's messenger. Every call and callback runs on the UI thread.
class AppMessenger : public QObject {
public:
    // Gets the reply; an empty reply means that no handler answered.
    using Reply = std::function<void(const QByteArray& reply)>;
    // Answers one incoming message. Dropping it unanswered answers with the empty reply.
    using Respond = std::function<void(const QByteArray& reply)>;
    using Handler = std::function<void(const QByteArray& message, Respond respond)>;

    // Sends a message to the platform's handler of the channel; the reply comes later, never
    // inside this call.
    virtual void send(const QString& channel, const QByteArray& message, Reply reply) = 0;
    // Sets (or, with an empty handler, removes) the handler of messages that plugins send on
    // the channel.
    virtual void setMessageHandler(const QString& channel, Handler handler) = 0;

protected:
    using QObject::QObject;
};

class AppHost {
public:
    virtual ~AppHost() = default;
    // The entry-point arguments of the project, in order.
    virtual QStringList arguments() const = 0;
    // The engine's asset folder, as an absolute path.
    virtual QString assetsPath() const = 0;
    // Lives as long as the engine.
    virtual AppMessenger* messenger() = 0;
    // Shows `view` as the application's root view; the engine's view takes ownership of it.
    virtual void setRootView(QWidget* view) = 0;
};

} // namespace kivora::engine

// The entry point the application library exports (named KIVORA_ENGINE_DEFAULT_ENTRY_POINT).
extern "C" {
using KivoraAppEntryPoint = void (*)(kivora::engine::AppHost* host);
}
