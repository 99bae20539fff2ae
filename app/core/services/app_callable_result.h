#pragma once

#include <QVariantMap>

namespace kivora {

// The result of a callable function, as the type the caller asked for.
template <typename T = QVariantMap> struct AppCallableResult {
    T data;
};

} // namespace kivora
