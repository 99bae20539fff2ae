#pragma once

#include <QString>

#include <memory>
#include <vector>

namespace kivora {

// How a page enters and leaves: each kind has its transition and its two durations.
enum class PageKind {
    splash,
    auth,
    primary,
    detail,
    shellPage,
    task,
};

struct PageTiming {
    int forwardMs = 0;
    int reverseMs = 0;
};

PageTiming pageTimingFor(PageKind kind);

// What the interface layer hangs on a route (its page builder). The router itself never looks
// inside, which keeps this layer free of widgets.
class RoutePayload {
public:
    virtual ~RoutePayload() = default;
};

// One entry of the route table. A shell route has no path of its own: its children's pages are
// shown inside the shell's own page. A child's path is relative to its parent's ("vat" under
// "/reports"); a segment starting with ":" is a parameter.
struct Route {
    QString path;
    PageKind kind = PageKind::primary;
    bool lazy = false;
    bool shell = false;
    std::shared_ptr<const RoutePayload> payload;
    std::vector<Route> children;

    static Route page(QString path, PageKind kind, bool lazy,
        std::shared_ptr<const RoutePayload> payload, std::vector<Route> children = {});
    static Route shellRoute(
        PageKind kind, std::shared_ptr<const RoutePayload> payload, std::vector<Route> children);
};

} // namespace kivora
