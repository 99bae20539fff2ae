/*
 * Turns a screen builder into a page payload for the router and waits for its result; an empty
 * builder yields no widget.
 */
#include "shared/routing/task_route.h"

#include "shared/routing/page_payload.h"

namespace kivora {

QCoro::Task<std::optional<QVariant>> pushTaskRoute(
    Router& router, std::function<QWidget*(Router& router)> builder)
{
    auto payload = pageBuilder([builder = std::move(builder)](const RouterState&, Router& r) {
        return builder ? builder(r) : nullptr;
    });
    co_return co_await router.pushTask(std::move(payload), PageKind::task);
}

} // namespace kivora
