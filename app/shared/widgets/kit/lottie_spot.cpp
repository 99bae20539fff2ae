/*
 * Plays a Lottie animation by rendering one frame per timer tick into an image, which paintEvent
 * then draws centred. The file is loaded in the constructor, and playing starts when the widget is
 * shown. If loading fails, `animation_` stays null, so the timer is not started and nothing is
 * drawn.
 */
#include "shared/widgets/kit/lottie_spot.h"

#include "core/constants/app_assets.h"
#include "shared/theme/app_motion.h"

#include <rlottie.h>

#include <QFile>
#include <QPainter>
#include <QTimer>

namespace kivora {

LottieSpot::LottieSpot(const QString& assetPath, bool repeat, QWidget* parent)
    : QWidget(parent)
    , repeat_(repeat)
    , timer_(new QTimer(this))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    QFile file(AppAssets::path(assetPath));
    if (file.open(QIODevice::ReadOnly)) {
        const QByteArray json = file.readAll();
        // The key keeps rlottie's own cache from mixing two files of the same text.
        animation_ = rlottie::Animation::loadFromData(json.toStdString(), assetPath.toStdString(), "", false);
    }
    if (animation_) {
        const double rate = animation_->frameRate();
        // The interval is cut to whole milliseconds: 60 frames a second give 16, 30 give 33.
        timer_->setInterval(rate > 0 ? int(1000.0 / rate) : 16);
    }
    connect(timer_, &QTimer::timeout, this, [this] {
        const int count = frameCount();
        if (count <= 0)
            return;
        ++frameIndex_;
        // With 60 frames the indexes run from 0 to 59. The tick that reaches 60 starts over, or
        // stops and clears the picture, leaving the spot empty.
        if (frameIndex_ >= count) {
            if (!repeat_) {
                timer_->stop();
                frame_ = QImage();
                update();
                return;
            }
            frameIndex_ = 0;
        }
        render(frameIndex_);
    });
}

LottieSpot::~LottieSpot() = default;

bool LottieSpot::isPlaying() const
{
    return timer_->isActive();
}

int LottieSpot::frameCount() const
{
    return animation_ ? int(animation_->totalFrame()) : 0;
}

void LottieSpot::showFrame(int frame)
{
    timer_->stop();
    frameIndex_ = frame;
    render(frame);
}

void LottieSpot::render(int frame)
{
    if (!animation_ || width() <= 0 || height() <= 0)
        return;
    const int side = std::min(width(), height());
    // rlottie writes premultiplied 32-bit ARGB, so the image needs this format for the pixels to
    // be read correctly.
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    rlottie::Surface surface(reinterpret_cast<uint32_t*>(image.bits()), size_t(side), size_t(side),
        size_t(image.bytesPerLine()));
    animation_->renderSync(size_t(std::max(0, frame)), surface);
    frame_ = image;
    update();
}

void LottieSpot::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A timer still running keeps its place when the widget is shown again; a finished animation
    // plays anew from frame 0.
    if (!animation_ || AppMotion::reduceMotion(this) || timer_->isActive())
        return;
    frameIndex_ = 0;
    render(0);
    timer_->start();
}

void LottieSpot::paintEvent(QPaintEvent*)
{
    if (frame_.isNull())
        return;
    QPainter p(this);
    p.drawImage(QPointF((width() - frame_.width()) / 2.0, (height() - frame_.height()) / 2.0), frame_);
}

} // namespace kivora
