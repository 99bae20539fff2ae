/*
 * Fills both texts of the exception: what() gives UTF-8, message() the original QString.
 */
#include "core/database/database_errors.h"

namespace kivora {

DatabaseException::DatabaseException(const QString& message, int sqliteCode)
    : std::runtime_error(message.toStdString())
    , message_(message)
    , sqliteCode_(sqliteCode)
{
}

} // namespace kivora
