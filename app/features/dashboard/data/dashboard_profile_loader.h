#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace kivora {

class ProviderContainer;

// The home page's profile: the cached copy at once, then the cloud's at most once a day, at
// once when forced or when the business changed, and on every business-profile signal.
// A failed fetch keeps what is shown and the cache and stamps no time; of overlapping
// refreshes the newest started wins and older ones are dropped before shown or cached.
class DashboardProfileLoader : public QObject {
    Q_OBJECT
public:
    enum class RefreshOutcome { fresh, fetched, failed, superseded, signedOut };
    // The profile of a uid; throws when it could not be read.
    using Fetch = std::function<QCoro::Task<QVariantMap>(QString uid)>;

    explicit DashboardProfileLoader(ProviderContainer& container, QObject* parent = nullptr);
    // Tests give their own fetch.
    DashboardProfileLoader(ProviderContainer& container, Fetch fetch, QObject* parent = nullptr);

    // None until loadCached() or a fetch.
    const std::optional<QVariantMap>& profile() const { return profile_; }

    // The cached profile from the preferences store.
    void loadCached();
    QCoro::Task<RefreshOutcome> maybeRefresh(bool force = false);

signals:
    void profileChanged();
    void refreshFinished(kivora::DashboardProfileLoader::RefreshOutcome outcome);

private:
    qint64 nowMs() const;
    QString signedInUid() const; // empty when nobody is signed in

    ProviderContainer& container_;
    Fetch fetch_;
    std::optional<QVariantMap> profile_;
    quint64 started_ = 0;
};

} // namespace kivora
