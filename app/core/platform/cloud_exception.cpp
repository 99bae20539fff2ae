/*
 * Builds cloud errors and translates channel exceptions into them; other exception types pass
 * through unchanged.
 */
#include "core/platform/cloud_exception.h"

#include "core/platform/platform_exception.h"

namespace kivora {

// The base text joins both: code "not-found" and message "Gone" give "not-found: Gone".
CloudException::CloudException(QString code, QString message)
    : std::runtime_error((code + QStringLiteral(": ") + message).toStdString())
    , code_(std::move(code))
    , message_(std::move(message))
{
}

void CloudException::rethrowFromChannel(std::exception_ptr error)
{
    try {
        // A null pointer is not allowed here.
        std::rethrow_exception(error);
    } catch (const PlatformException& e) {
        throw CloudException(e.code(), e.message());
    } catch (const NotImplementedException&) {
        throw CloudException(
            QStringLiteral("unimplemented"), QStringLiteral("The cloud plugin is not available."));
    }
}

} // namespace kivora
