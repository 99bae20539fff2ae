#pragma once

#include "kivora/channel_codec.h"

#include <stdexcept>

namespace kivora {

// A plugin answered a call with an error, or no plugin could be reached.
class PlatformException : public std::runtime_error {
public:
    explicit PlatformException(ChannelError error);

    const QString& code() const { return error_.code; }
    const QString& message() const { return error_.message; }
    const QCborValue& details() const { return error_.details; }

private:
    ChannelError error_;
};

// No plugin implements the method on that channel.
class NotImplementedException : public std::runtime_error {
public:
    NotImplementedException(const QString& channel, const QString& method);

    const QString& channel() const { return channel_; }
    const QString& method() const { return method_; }

private:
    QString channel_;
    QString method_;
};

} // namespace kivora
