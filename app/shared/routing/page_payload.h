#pragma once

#include "core/routing/route.h"
#include "core/routing/router_state.h"

#include <QWidget>

#include <functional>
#include <memory>

namespace kivora {

class Router;

// The interface half of a route: how its screen is built. The router (Qt Core only, it cannot
// know widgets) carries it opaquely; the page layer builds from it.
class PagePayload : public RoutePayload {
public:
    using Builder = std::function<QWidget*(const RouterState& state, Router& router)>;
    explicit PagePayload(Builder builder)
        : build(std::move(builder))
    {
    }
    Builder build;
};

// The shell route's page: the shell around `child`, the nested stack of the shell's pages.
class ShellPayload : public RoutePayload {
public:
    using Builder = std::function<QWidget*(QWidget* child, Router& router)>;
    explicit ShellPayload(Builder builder)
        : build(std::move(builder))
    {
    }
    Builder build;
};

inline std::shared_ptr<const RoutePayload> pageBuilder(PagePayload::Builder builder)
{
    return std::make_shared<PagePayload>(std::move(builder));
}

inline std::shared_ptr<const RoutePayload> shellBuilder(ShellPayload::Builder builder)
{
    return std::make_shared<ShellPayload>(std::move(builder));
}

} // namespace kivora
