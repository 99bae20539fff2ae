/*
 * Builds the what() texts of the channel exceptions.
 */
#include "core/platform/platform_exception.h"

namespace kivora {

PlatformException::PlatformException(ChannelError error)
    : std::runtime_error((error.code + QStringLiteral(": ") + error.message).toStdString())
    , error_(std::move(error))
{
}

NotImplementedException::NotImplementedException(const QString& channel, const QString& method)
    : std::runtime_error(
        (QStringLiteral("not implemented: ") + channel + u' ' + method).toStdString())
    , channel_(channel)
    , method_(method)
{
}

} // namespace kivora
