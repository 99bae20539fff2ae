#pragma once

#include "shared/widgets/kit/remote_image_loader.h"

#include <QImage>
#include <QObject>
#include <QString>

namespace kivora {

// The picture at one address as a view shows it: nothing (no address, or the load failed),
// loading (with the fraction loaded when the size is known) or the decoded picture. A new
// address replaces the load under way; a late answer of the old one is dropped.
class RemotePicture : public QObject {
    Q_OBJECT
public:
    enum class State { none, loading, loaded };

    explicit RemotePicture(QObject* parent = nullptr);

    void setPolicy(RemoteImagePolicy policy) { policy_ = std::move(policy); }
    // Trimmed; the same address as before keeps what it has unless it failed.
    void setUrl(const QString& url);

    State state() const { return state_; }
    const QImage& image() const { return image_; }
    // Fraction loaded, or -1 while the total is unknown.
    double progress() const { return progress_; }

signals:
    void changed();

private:
    QCoro::Task<> load(QString url);

    RemoteImagePolicy policy_ = RemoteImageLoader::defaultPolicy();
    QString url_;
    State state_ = State::none;
    QImage image_;
    double progress_ = -1;
    quint64 generation_ = 0;
};

} // namespace kivora
