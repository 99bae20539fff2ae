/*
 * Checks that an id can stand as exactly one path segment. The rule lives in isValid; the other
 * two functions differ only in reporting a bad id, one as no value, the other as an exception.
 */
#include "core/utils/path_segment.h"

namespace kivora {

bool PathSegment::isValid(const QString& id)
{
    return !id.isEmpty() && !id.contains(QLatin1Char('/')) && id != QLatin1String(".")
        && id != QLatin1String("..");
}

std::optional<QString> PathSegment::valid(const QString& id)
{
    return isValid(id) ? std::optional<QString>(id) : std::nullopt;
}

const QString& PathSegment::require(const QString& id, const char* what)
{
    if (!isValid(id))
        throw InvalidPathSegment(what, id);
    return id;
}

// An empty id gets its own wording, and neither message repeats the id.
InvalidPathSegment::InvalidPathSegment(const char* what, const QString& id)
    : std::invalid_argument(id.isEmpty()
            ? std::string("no ") + what + " was given"
            : std::string("the ") + what + " is not a single path segment")
{
}

} // namespace kivora
