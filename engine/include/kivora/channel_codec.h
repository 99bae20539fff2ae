#pragma once

#include <QByteArray>
#include <QCborValue>
#include <QString>

#include <optional>

namespace kivora {

// A call of a named method on a method channel.
struct MethodCall {
    QString method;
    QCborValue arguments;
};

// The error half of a method result, and an error event of an event stream.
struct ChannelError {
    QString code;
    QString message;
    QCborValue details;
};

// What a reply (or an event) on a channel carries.
struct ChannelEnvelope {
    enum class Kind { Success, Error, NotImplemented, Malformed };
    Kind kind = Kind::NotImplemented;
    QCborValue result;
    ChannelError error;
};

// Binary form of channel messages, shared by the plugins and the application. Messages are CBOR:
// a call is {"method": text, "args": value}; a reply is [0, result] or [1, code, message,
// details]; an empty message means "not implemented" as a reply and "end of stream" as an event.
namespace channel_codec {

QByteArray encodeMethodCall(const MethodCall& call);
std::optional<MethodCall> decodeMethodCall(const QByteArray& bytes);

QByteArray encodeSuccess(const QCborValue& result);
QByteArray encodeError(const ChannelError& error);
ChannelEnvelope decodeEnvelope(const QByteArray& bytes);

// Methods an event channel answers.
inline constexpr auto listenMethod = "listen";
inline constexpr auto cancelMethod = "cancel";

} // namespace channel_codec

} // namespace kivora
