/*
 * Tells whether the device has a connection by asking a connectivity source, and presents a notice
 * when an action needs one and there is none. The factory has to be installed before the first
 * check; the source it makes is then reused until another factory is installed. Factory, source
 * and presenter share one static state.
 */
#include "core/services/online_guard.h"

#include "core/services/localization_service.h"

namespace kivora {

namespace {

struct GuardState {
    OnlineGuard::SourceFactory factory;
    std::shared_ptr<ConnectivitySource> source;
    OnlineGuard::NoticePresenter presenter;
};

GuardState& state()
{
    static GuardState s;
    return s;
}

std::shared_ptr<ConnectivitySource> connectivitySource()
{
    GuardState& s = state();
    // After a factory that throws or gives null the source stays empty, so the next check calls
    // the factory again.
    if (!s.source) {
        if (!s.factory)
            throw ConnectivityUnavailableError("No connectivity monitor is installed");
        s.source = s.factory();
        if (!s.source)
            throw ConnectivityUnavailableError("The connectivity monitor could not be created");
    }
    return s.source;
}

} // namespace

void OnlineGuard::setConnectivitySourceFactory(SourceFactory factory)
{
    state().factory = std::move(factory);
    state().source.reset();
}

void OnlineGuard::setNoticePresenter(NoticePresenter presenter)
{
    state().presenter = std::move(presenter);
}

QCoro::Task<bool> OnlineGuard::isDeviceOnline()
{
    // Held by the frame so that a factory swapped during the check cannot free it.
    const std::shared_ptr<ConnectivitySource> source = connectivitySource();
    const QStringList kinds = co_await source->checkConnectivity();
    // An empty list counts as offline, while "none" together with "wifi" counts as online.
    for (const QString& kind : kinds) {
        if (kind != QLatin1String("none"))
            co_return true;
    }
    co_return false;
}

QCoro::Task<bool> OnlineGuard::ensureOnline(QPointer<QObject> view)
{
    const bool online = co_await isDeviceOnline();
    if (online)
        co_return true;
    // The QPointer turns null if the view was destroyed during the wait. Without a view or a
    // presenter the result is still false, only without a notice.
    if (view && state().presenter)
        state().presenter(view.data(), offlineMessage());
    co_return false;
}

QString OnlineGuard::offlineMessage()
{
    return LocalizationService::tr(
        QStringLiteral("This action requires internet. Connect and try again."),
        QStringLiteral("Hatua hii inahitaji intaneti. Unganisha mtandao kisha ujaribu tena."));
}

} // namespace kivora
