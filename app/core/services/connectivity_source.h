#pragma once

#include <QCoroTask>
#include <QStringList>

#include <functional>
#include <memory>

namespace kivora {

// A registration for connectivity changes; destroying it ends the reports.
class ConnectivitySubscription {
public:
    virtual ~ConnectivitySubscription() = default;
};

// The platform's connectivity monitor as the online check and the sync engine see it.
class ConnectivitySource {
public:
    using Listener = std::function<void(const QStringList& kinds)>;

    virtual ~ConnectivitySource() = default;

    // The kinds of the current connections ("wifi", "ethernet", "mobile", ..., or "none").
    // Errors of the monitor are thrown.
    virtual QCoro::Task<QStringList> checkConnectivity() = 0;

    // Calls `listener` on the event loop with the kinds after each change, until the returned
    // registration is destroyed. A monitor that reports no changes returns none.
    virtual std::unique_ptr<ConnectivitySubscription> subscribe(Listener listener)
    {
        (void)listener;
        return nullptr;
    }

    // Online when at least one kind is other than "none".
    static bool isOnline(const QStringList& kinds)
    {
        for (const QString& kind : kinds) {
            if (kind != QLatin1String("none")) {
                return true;
            }
        }
        return false;
    }
};

} // namespace kivora
