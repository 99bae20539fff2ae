#pragma once

#include "core/services/connectivity_source.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <stdexcept>

namespace kivora {

// Thrown by the online check when the program installed no connectivity monitor.
class ConnectivityUnavailableError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Stops an action that needs the network while the device is offline, and tells the user why.
class OnlineGuard {
public:
    OnlineGuard() = delete;

    using SourceFactory = std::function<std::shared_ptr<ConnectivitySource>()>;
    // Shows the offline notice over a view (the information toast in the program).
    using NoticePresenter = std::function<void(QObject* view, const QString& text)>;

    // The monitor is created by the factory on first use and kept for the process; installing
    // a factory drops the monitor made by an earlier one.
    static void setConnectivitySourceFactory(SourceFactory factory);
    static void setNoticePresenter(NoticePresenter presenter);

    // True when at least one current connection is of a kind other than "none". The monitor's
    // errors reach the caller.
    static QCoro::Task<bool> isDeviceOnline();
    // True when online. Offline: shows the notice over `view` if it still exists after the
    // check, and gives false; the caller abandons its action.
    static QCoro::Task<bool> ensureOnline(QPointer<QObject> view);

    static QString offlineMessage();
};

} // namespace kivora
