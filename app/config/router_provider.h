#pragma once

#include "core/state/providers.h"

#include <QString>

namespace kivora {

class Router;

// The platform's default route (empty: none); start-up gives the one it was handed.
extern const Provider<QString> initialLocationProvider;

// The program's one router, built once per container over the route table, with the guard as
// its redirect and a notifier that asks the guard again whenever the sign-in, the onboarding
// state or the member's rights change. It lives as long as the container.
extern const Provider<Router*> goRouterProvider;

} // namespace kivora
