/*
 * Shows either a looping or one-time animation or a painted icon, depending on the motion setting.
 * The animation_ pointer is the only state that tells the two apart: applyMotion creates or
 * deletes the animation, and paintEvent draws the icon only while there is none. Both motion
 * notifiers lead to applyMotion, which the constructor also calls to choose the first form.
 */
#include "shared/widgets/kit/emotional_lottie_spot.h"

#include "core/services/motion_service.h"
#include "shared/theme/app_motion.h"
#include "shared/theme/app_theme.h"
#include "shared/theme/desktop_animations.h"
#include "shared/widgets/kit/lottie_spot.h"
#include "shared/widgets/kit/material_icons.h"

#include <QPainter>
#include <QVBoxLayout>

namespace kivora {

const QString EmotionalLottieSpot::assetPath
    = QStringLiteral("assets/lottie/Appointment booking with smartphone.json");

// Growth leaves the switch and takes the final return, which also covers a value outside the enum.
QString EmotionalLottieSpot::stillIconOf(EmotionalLottieScene scene)
{
    switch (scene) {
    case EmotionalLottieScene::greeting:
    case EmotionalLottieScene::dashboard:
        return QStringLiteral("waving_hand");
    case EmotionalLottieScene::verified:
        return QStringLiteral("verified");
    case EmotionalLottieScene::celebrate:
        return QStringLiteral("celebration");
    case EmotionalLottieScene::growth:
        break;
    }
    return QStringLiteral("trending_up");
}

// A size below 1 is raised to 1.
EmotionalLottieSpot::EmotionalLottieSpot(
    EmotionalLottieScene scene, int size, bool repeat, QWidget* parent)
    : QWidget(parent)
    , scene_(scene)
    , size_(qMax(1, size))
    , repeat_(repeat)
{
    setObjectName(QStringLiteral("emotionalLottieSpot"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(size_, size_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    connect(&MotionService::reducedMotionNotifier(), &ValueNotifierBase::changed, this,
        &EmotionalLottieSpot::applyMotion);
    connect(&DesktopAnimations::disabledNotifier(), &ValueNotifierBase::changed, this,
        &EmotionalLottieSpot::applyMotion);
    applyMotion();
}

void EmotionalLottieSpot::applyMotion()
{
    const bool still = AppMotion::reduceMotion(this);
    if (still && animation_) {
        // The QPointer becomes null with the deletion, which is what makes isStill() true.
        delete animation_.data();
    } else if (!still && !animation_) {
        animation_ = new LottieSpot(assetPath, repeat_, this);
        animation_->setObjectName(QStringLiteral("emotionalLottieAnimation"));
        layout()->addWidget(animation_);
        // A child added to a widget already on screen stays hidden until it is shown.
        if (isVisible())
            animation_->show();
    }
    update();
}

void EmotionalLottieSpot::paintEvent(QPaintEvent*)
{
    if (!isStill())
        return;
    QPainter p(this);
    const double iconSize = size_ / 2.0;
    // Centres the icon: a spot of 40 gives a 20 pixel icon at (10, 10).
    const QRectF box((width() - iconSize) / 2, (height() - iconSize) / 2, iconSize, iconSize);
    MaterialIcons::paint(p, box, stillIconOf(scene_), QColor::fromRgba(AppColors::primary), iconSize);
}

} // namespace kivora
