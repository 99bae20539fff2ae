#pragma once

#include "core/routing/router.h"

#include <QVariant>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace kivora {

// A task screen (editing an invoice and the like) pushed over the current page with the rise
// transition; completes with the value the screen pops with (`router.pop(value)`), none when it
// is left otherwise.
QCoro::Task<std::optional<QVariant>> pushTaskRoute(
    Router& router, std::function<QWidget*(Router& router)> builder);

} // namespace kivora
