#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

namespace kivora {

class LottieSpot;

// The scenes a spot can stand for. One animation serves them all; each has its own still icon
// for reduced motion.
enum class EmotionalLottieScene { greeting, dashboard, verified, celebrate, growth };

// A square spot playing the program's vector animation, or, with reduced motion, the scene's
// still icon at half the size in amber. The animation is loaded only while it can play and the
// two forms swap as soon as the setting changes.
class EmotionalLottieSpot : public QWidget {
    Q_OBJECT
public:
    static const QString assetPath;

    EmotionalLottieSpot(EmotionalLottieScene scene, int size, bool repeat, QWidget* parent = nullptr);

    EmotionalLottieScene scene() const { return scene_; }
    // The Material icon a scene shows while motion is reduced.
    static QString stillIconOf(EmotionalLottieScene scene);
    bool isStill() const { return animation_.isNull(); }
    LottieSpot* animation() const { return animation_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void applyMotion();

    EmotionalLottieScene scene_;
    int size_;
    bool repeat_;
    QPointer<LottieSpot> animation_;
};

} // namespace kivora
