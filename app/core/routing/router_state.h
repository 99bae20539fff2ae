#pragma once

#include "core/routing/route.h"

#include <QHash>
#include <QString>
#include <QUrlQuery>
#include <QVariant>

#include <memory>
#include <optional>

namespace kivora {

// What a page is built from: where the navigation asked to go and what came with it.
struct RouterState {
    // The whole location, query included ("/reset-pin?token=abc").
    QString uri;
    // The location's path without query ("/reset-pin").
    QString path;
    // The part of the path this page's route matched ("/reports" for the hub under "/reports/vat").
    QString matchedLocation;
    // The route's full pattern ("/reports/vat", "/item/:id").
    QString fullPath;
    QHash<QString, QString> pathParameters;
    QUrlQuery query;
    QVariant extra;
    // Why no page could be shown; empty when a route matched.
    QString error;

    std::optional<QString> queryParameter(const QString& name) const;
    // The extra value's entry `key` when the extra is a map with that text key.
    QVariant extraEntry(const QString& key) const;
};

// A page of the router's stack: its route (none for the error page), its state and a key that
// stays the same while the page stays, so the interface keeps the page's widget.
struct RoutePage {
    QString key;
    const Route* route = nullptr;
    RouterState state;
    // The shell route the page sits in, or none for a top-level page.
    const Route* shell = nullptr;
    // Pushed for a result (a task page) rather than by location.
    bool task = false;
    std::shared_ptr<const RoutePayload> taskPayload;
    PageKind taskKind = PageKind::task;

    PageKind kind() const { return route != nullptr ? route->kind : taskKind; }
    const RoutePayload* payload() const
    {
        return route != nullptr ? route->payload.get() : taskPayload.get();
    }
};

} // namespace kivora
