#pragma once

#include "kivora/channel_codec.h"
#include "kivora/engine.h"

#include <QString>

#include <functional>
#include <memory>

namespace kivora::plugins {

// Answers one method call exactly once; a result dropped unanswered answers "not implemented".
class MethodResult {
public:
    MethodResult(KivoraMessenger* messenger, KivoraMessageResponseHandle* handle);
    MethodResult(const MethodResult&) = delete;
    MethodResult& operator=(const MethodResult&) = delete;
    ~MethodResult();

    void success(const QCborValue& result = QCborValue());
    void error(
        const QString& code, const QString& message, const QCborValue& details = QCborValue());
    void notImplemented();
    bool answered() const { return handle_ == nullptr; }

private:
    void send(const QByteArray& bytes);

    KivoraMessenger* messenger_;
    KivoraMessageResponseHandle* handle_;
};

using MethodResultPtr = std::shared_ptr<MethodResult>;
using MethodCallHandler = std::function<void(const MethodCall& call, MethodResultPtr result)>;

// A named method channel of a plugin. Removes its handler from the messenger when destroyed.
class MethodChannel {
public:
    MethodChannel(KivoraMessenger* messenger, QString name);
    MethodChannel(const MethodChannel&) = delete;
    MethodChannel& operator=(const MethodChannel&) = delete;
    ~MethodChannel();

    const QString& name() const { return name_; }
    KivoraMessenger* messenger() const { return messenger_; }

    // Calls that are not valid method calls are answered with the error "bad-call".
    void setMethodCallHandler(MethodCallHandler handler);

private:
    static void onMessage(KivoraMessenger* messenger, const char* channel, const uint8_t* data,
        size_t size, KivoraMessageResponseHandle* handle, void* userData);

    KivoraMessenger* messenger_;
    QString name_;
    MethodCallHandler handler_;
};

// Argument readers for method calls whose arguments are a map.
QString stringArgument(const MethodCall& call, const QString& key);
bool hasArgument(const MethodCall& call, const QString& key);

} // namespace kivora::plugins
