/*
 * Initializes the default app and then starts the sign-in client in one coroutine that nobody
 * awaits. An exception from either step therefore has to end here as a warning, and a failed first
 * step skips the second.
 */
#include "core/platform/cloud_start.h"

#include "core/platform/cloud_app.h"
#include "core/platform/cloud_auth.h"
#include "core/platform/cloud_exception.h"

#include <QDebug>

#include <QCoro/QCoroTask>

namespace kivora {

namespace {

QCoro::Task<> start()
{
    try {
        co_await CloudApp::instance().initializeDefault();
        co_await CloudAuth::instance().start();
    } catch (const CloudException& e) {
        qWarning("Cloud clients did not start (%s).", qPrintable(e.code()));
    } catch (const std::exception&) {
        qWarning("Cloud clients did not start.");
    }
}

} // namespace

void startCloudClients()
{
    start();
}

} // namespace kivora
