/*
 * Keeps the picture of one address for a view: setUrl() starts load(), and each step is told
 * through changed().
 */
#include "shared/widgets/kit/remote_picture.h"

#include <QPointer>

namespace kivora {

RemotePicture::RemotePicture(QObject* parent)
    : QObject(parent)
{
}

void RemotePicture::setUrl(const QString& url)
{
    const QString trimmed = url.trimmed();
    if (trimmed == url_ && state_ != State::none)
        return;
    url_ = trimmed;
    image_ = QImage();
    // Raised for an empty address too, so progress and answers of an earlier load no longer match.
    ++generation_;
    if (trimmed.isEmpty()) {
        state_ = State::none;
        emit changed();
        return;
    }
    load(trimmed);
}

QCoro::Task<> RemotePicture::load(QString url)
{
    QPointer<RemotePicture> self(this);
    const quint64 generation = generation_;
    progress_ = -1;
    state_ = State::loading;
    emit changed();
    const std::optional<QImage> image = co_await RemoteImageLoader::load(
        QUrl(url), policy_, [self, generation](qint64 received, qint64 total) {
            if (!self || self->generation_ != generation)
                return;
            self->progress_ = total > 0 ? double(received) / double(total) : -1;
            emit self->changed();
        });
    // `self` is tested first, since reading generation_ needs a living object. A newer load has
    // already set its own state, which must stay.
    if (!self || generation_ != generation)
        co_return;
    state_ = image ? State::loaded : State::none;
    if (image)
        image_ = *image;
    emit changed();
}

} // namespace kivora
