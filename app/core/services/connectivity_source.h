#pragma once

#include <QCoroTask>
#include <QStringList>

namespace kivora {

// The platform's connectivity monitor as the online check sees it.
class ConnectivitySource {
public:
    virtual ~ConnectivitySource() = default;

    // The kinds of the current connections ("wifi", "ethernet", "mobile", ..., or "none").
    // Errors of the monitor are thrown.
    virtual QCoro::Task<QStringList> checkConnectivity() = 0;
};

} // namespace kivora
