#pragma once

#include <QString>

#include <optional>
#include <stdexcept>

namespace kivora {

// Ids that come from sign-in, documents or the device's store are placed into cloud paths
// ("businesses/{id}/staff/{id}"). Each must be exactly one segment, or a crafted id would
// address another document.
struct PathSegment {
    // Not empty, no "/", and neither "." nor "..".
    static bool isValid(const QString& id);
    // The id when valid; an invalid one reads as absent.
    static std::optional<QString> valid(const QString& id);
    // The id, or throws InvalidPathSegment naming `what` ("business id").
    static const QString& require(const QString& id, const char* what);
};

class InvalidPathSegment : public std::invalid_argument {
public:
    InvalidPathSegment(const char* what, const QString& id);
};

} // namespace kivora
