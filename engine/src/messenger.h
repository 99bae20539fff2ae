#pragma once

#include "kivora/app_host.h"
#include "kivora/engine.h"

#include <QHash>
#include <QMutex>

namespace kivora::engine {

// The engine's messenger: named channels between the application (AppMessenger) and the
// plugins (the C interface). Every handler and reply runs on the messenger's thread, the UI
// thread; messages and answers from other threads are posted there.
class Messenger final : public AppMessenger {
public:
    explicit Messenger(QObject* parent = nullptr);
    ~Messenger() override;

    static Messenger* from(KivoraMessenger* handle);
    KivoraMessenger* handle();

    // Application side.
    void send(const QString& channel, const QByteArray& message, Reply reply) override;
    void setMessageHandler(const QString& channel, Handler handler) override;

    // Plugin side; sendToApp and respond may be called from any thread.
    bool sendToApp(
        const QString& channel, const QByteArray& message, KivoraBinaryReply reply, void* userData);
    void setPlatformHandler(const QString& channel, KivoraMessageHandler handler, void* userData);
    bool respond(KivoraMessageResponseHandle* responseHandle, const QByteArray& reply);

private:
    struct PlatformHandler {
        KivoraMessageHandler handler = nullptr;
        void* userData = nullptr;
    };

    void deliverToPlatform(const QString& channel, const QByteArray& message, Reply reply);
    void deliverToApp(
        const QString& channel, const QByteArray& message, KivoraBinaryReply reply, void* userData);

    QHash<QString, PlatformHandler> platformHandlers_;
    QHash<QString, Handler> appHandlers_;
    // Replies owed to the application, by response handle; answered from any thread.
    QMutex pendingMutex_;
    QHash<quintptr, Reply> pendingReplies_;
    quintptr nextResponseId_ = 1;
};

} // namespace kivora::engine
