#pragma once

#include <QImage>
#include <QString>
#include <QWidget>

#include <memory>

class QTimer;

namespace rlottie {
class Animation;
}

namespace kivora {

// A vector animation (Lottie JSON) drawn in a box, once or repeating. Nothing plays while
// motion is reduced: the spot stays empty. A file that cannot be read draws nothing.
class LottieSpot : public QWidget {
    Q_OBJECT
public:
    explicit LottieSpot(const QString& assetPath, bool repeat = false, QWidget* parent = nullptr);
    ~LottieSpot() override;

    bool isLoaded() const { return animation_ != nullptr; }
    bool isPlaying() const;
    int frameCount() const;
    // Draws one frame (for pictures and tests); stops playing.
    void showFrame(int frame);
    QImage currentFrame() const { return frame_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void render(int frame);

    std::unique_ptr<rlottie::Animation> animation_;
    bool repeat_;
    int frameIndex_ = 0;
    QImage frame_;
    QTimer* timer_;
};

} // namespace kivora
