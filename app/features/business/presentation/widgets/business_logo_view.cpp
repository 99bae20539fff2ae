/*
 * Shows a business's logo as a round picture, a loading ring or a letter on a disc. setBusiness
 * passes the address to a RemotePicture, whose changed signal runs follow(); follow() maps the
 * loader's state to state_ and requests a repaint, and paintEvent draws from state_ alone. The
 * picture, cropped to size, is cached in scaled_, which follow() empties whenever no picture is
 * loaded. The load policy is set in the constructor, so it is in place before the first address
 * arrives.
 */
#include "features/business/presentation/widgets/business_logo_view.h"

#include "core/platform/cloud_app.h"
#include "features/business/domain/business_entries.h"
#include "shared/theme/app_motion.h"

#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

namespace kivora {

// The letter takes 44 % of the diameter unless setLetterPixelSize changes it: 46 gives 20.24,
// rounded to 20 pixels. Mouse events pass through to the widget beneath, so a row or tile holding
// the logo still receives its taps.
BusinessLogoView::BusinessLogoView(int diameter, QWidget* parent)
    : QWidget(parent)
    , diameter_(diameter)
    , picture_(new RemotePicture(this))
    , letterPixelSize_(qRound(diameter * 0.44))
{
    picture_->setPolicy(loadPolicy());
    connect(picture_, &RemotePicture::changed, this, &BusinessLogoView::follow);
    setFixedSize(diameter, diameter);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

QSize BusinessLogoView::sizeHint() const
{
    return { diameter_, diameter_ };
}

bool BusinessLogoView::mayLoad(const QUrl& url)
{
    // The same addresses the cloud clients send credentials to: https, loopback, the stand-in.
    return url.isValid() && url.userInfo().isEmpty()
        && CloudApp::instance().mayCarryCredentials(url);
}

RemoteImagePolicy BusinessLogoView::loadPolicy()
{
    RemoteImagePolicy policy;
    policy.allowed = &BusinessLogoView::mayLoad;
    policy.maxBytes = maxLogoBytes;
    policy.timeout = std::chrono::seconds(15);
    return policy;
}

// The repaint is requested here as well because the name can change while the address stays the
// same, and then the loader need not report anything.
void BusinessLogoView::setBusiness(const QString& name, const QString& logoUrl)
{
    letter_ = BusinessEntries::initialLetter(name);
    setAccessibleName(name.trimmed());
    picture_->setUrl(logoUrl);
    update();
}

void BusinessLogoView::setDiscColors(const QColor& background, const QColor& letter)
{
    disc_ = background;
    letterColor_ = letter;
    update();
}

// Must be above zero, as QFont::setPixelSize requires.
void BusinessLogoView::setLetterPixelSize(int pixelSize)
{
    letterPixelSize_ = pixelSize;
    update();
}

void BusinessLogoView::follow()
{
    const State state = picture_->state() == RemotePicture::State::loaded ? State::picture
        : picture_->state() == RemotePicture::State::loading             ? State::loading
                                                                          : State::initial;
    // paintEvent rebuilds the cache only when it is null or of another width, so a leftover pixmap
    // would be drawn in place of the next logo of the same size.
    if (state != State::picture)
        scaled_ = QPixmap();
    // With reduced motion no animation is started and the arc stands still. Otherwise one turn
    // takes 900 ms and repeats until stop(), each step asking for a repaint.
    if (state == State::loading && !AppMotion::reduceMotion(this)) {
        if (!spin_) {
            spin_ = new QVariantAnimation(this);
            spin_->setStartValue(0.0);
            spin_->setEndValue(360.0);
            spin_->setDuration(900);
            spin_->setLoopCount(-1);
            connect(spin_, &QVariantAnimation::valueChanged, this, [this] { update(); });
        }
        if (spin_->state() != QAbstractAnimation::Running)
            spin_->start();
    } else if (spin_) {
        spin_->stop();
    }
    update();
    // state_ is stored before the signal, so a slot that calls state() sees the new value, and
    // repeated loader changes within one state emit nothing.
    if (state != state_) {
        state_ = state;
        emit stateChanged(state);
    }
}

void BusinessLogoView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // Half a pixel inside on each side, so the 1-pixel border is not cut off: for 46 the box runs
    // from 0.5 to 45.5 and the stroke covers 0 to 46.
    const QRectF box(0.5, 0.5, diameter_ - 1.0, diameter_ - 1.0);
    if (state_ == State::picture) {
        const qreal dpr = devicePixelRatioF();
        const int side = qRound(diameter_ * dpr);
        // The cache is kept in device pixels: a diameter of 46 at a ratio of 1.5 needs 69. Moving
        // to a screen with another ratio changes the width and rebuilds it.
        if (scaled_.isNull() || scaled_.width() != side) {
            // Scaled until the shorter side fits, then cut from the middle: a 200 x 100 picture
            // for side 69 becomes 138 x 69, and the copy starts at x = 34.
            const QImage cover = picture_->image().scaled(
                side, side, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
            scaled_ = QPixmap::fromImage(cover.copy(
                (cover.width() - side) / 2, (cover.height() - side) / 2, side, side));
            scaled_.setDevicePixelRatio(dpr);
        }
        QPainterPath clip;
        clip.addEllipse(box);
        p.save();
        p.setClipPath(clip);
        p.drawPixmap(QRectF(0, 0, diameter_, diameter_), scaled_, QRectF(scaled_.rect()));
        // Lifts the circular clip, which would otherwise cut off the outer half of the border
        // stroke.
        p.restore();
        p.setPen(QPen(QColor(0xE2, 0xE8, 0xF0), 1));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(box);
        return;
    }
    if (state_ == State::loading) {
        p.setPen(QPen(QColor(0xE2, 0xE8, 0xF0), 1));
        p.setBrush(Qt::white);
        p.drawEllipse(box);
        // A fixed 18-pixel ring in the centre whatever the diameter; with its 2-pixel pen it
        // covers 20. For 46 it starts at 14.
        const QRectF ring(diameter_ / 2.0 - 10 + 1, diameter_ / 2.0 - 10 + 1, 18, 18);
        p.setPen(QPen(QColor(0xE2, 0xE8, 0xF0), 2));
        p.drawEllipse(ring);
        p.setPen(QPen(QColor(0x1A, 0x6E, 0x8A), 2, Qt::SolidLine, Qt::RoundCap));
        if (const double progress = picture_->progress(); progress >= 0) {
            // Qt counts arcs in sixteenths of a degree, from three o'clock and anticlockwise. 90 *
            // 16 is therefore the top and a negative span runs clockwise: a progress of 0.25 gives
            // -1440, a quarter turn.
            p.drawArc(ring, 90 * 16, -qRound(progress * 360 * 16));
        } else {
            // With the total unknown a quarter arc circles clockwise instead: at a spin value of
            // 90 it starts at three o'clock.
            const int start = spin_ ? qRound(spin_->currentValue().toDouble()) : 0;
            p.drawArc(ring, (90 - start) * 16, -90 * 16);
        }
        return;
    }
    p.setPen(Qt::NoPen);
    p.setBrush(disc_);
    p.drawEllipse(box);
    QFont font = p.font();
    font.setPixelSize(letterPixelSize_);
    font.setWeight(QFont::ExtraBold);
    p.setFont(font);
    p.setPen(letterColor_);
    p.drawText(QRectF(0, 0, diameter_, diameter_), Qt::AlignCenter, letter_);
}

} // namespace kivora
