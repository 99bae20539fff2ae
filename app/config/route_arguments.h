#pragma once

#include "core/routing/router_state.h"

#include <QString>

#include <optional>

namespace kivora {

// What the route table hands its screens from a navigation's extra value and query. Extras are
// taken only in the types the screens expect: a flag only as a bool, texts only as texts.
class RouteArguments {
public:
    RouteArguments() = delete;

    // "/phone": the extra map's "switchAccount" is the bool true.
    static bool switchAccount(const RouterState& state);
    // "/login": the extra map's "phone" text.
    static std::optional<QString> loginPhone(const RouterState& state);
    // "/reset-pin": the query parameter "token".
    static std::optional<QString> resetPinToken(const RouterState& state);
    // "/reset-pin-code": the extra map's "maskedPhone" and "maskedEmail" texts.
    static std::optional<QString> maskedPhone(const RouterState& state);
    static std::optional<QString> maskedEmail(const RouterState& state);
};

} // namespace kivora
