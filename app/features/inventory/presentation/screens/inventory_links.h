#pragma once

#include <qcoro/qcorotask.h>

#include <functional>

class QWidget;

namespace kivora {

class ProviderContainer;

// What the stock page opens of the sales above it, put in at start-up
// (config/screen_links.cpp) instead of being included.
struct InventoryLinks {
    // The return of a sold item: pick the sale, then return from it over `context`.
    std::function<QCoro::Task<void>(QWidget* context, ProviderContainer&)> returnSale;

    static InventoryLinks& installed();
};

} // namespace kivora
