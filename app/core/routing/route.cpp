/*
 * Holds the table of page durations and the two builders for route table entries. The builders
 * keep the two forms of Route apart: page() leaves the shell flag off, and shellRoute() sets it
 * and leaves the path empty.
 */
#include "core/routing/route.h"

namespace kivora {

PageTiming pageTimingFor(PageKind kind)
{
    switch (kind) {
    case PageKind::splash:
        return { 0, 0 };
    case PageKind::auth:
        return { 300, 220 };
    case PageKind::primary:
        return { 200, 200 };
    case PageKind::detail:
        return { 260, 220 };
    case PageKind::shellPage:
        return { 200, 220 };
    case PageKind::task:
        // The toolkit's usual page time forward; back is fixed.
        return { 300, 220 };
    }
    // There is no default case, so a compiler can warn about a kind left out above. A value
    // outside the enumeration gets zero durations.
    return {};
}

Route Route::page(QString path, PageKind kind, bool lazy,
    std::shared_ptr<const RoutePayload> payload, std::vector<Route> children)
{
    Route route;
    route.path = std::move(path);
    route.kind = kind;
    route.lazy = lazy;
    route.payload = std::move(payload);
    route.children = std::move(children);
    return route;
}

Route Route::shellRoute(
    PageKind kind, std::shared_ptr<const RoutePayload> payload, std::vector<Route> children)
{
    Route route;
    route.kind = kind;
    route.shell = true;
    route.payload = std::move(payload);
    route.children = std::move(children);
    return route;
}

} // namespace kivora
