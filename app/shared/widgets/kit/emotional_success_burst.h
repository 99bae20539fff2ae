#pragma once

#include <QColor>
#include <QElapsedTimer>
#include <QPointF>
#include <QTimer>
#include <QWidget>

#include <array>
#include <functional>

namespace kivora {

// A short burst of two widening rings and five sparkles that plays once on every change of its
// trigger, fading to nothing; with reduced motion a still ring with a check mark. It never
// takes pointer input.
class EmotionalSuccessBurst : public QWidget {
    Q_OBJECT
public:
    static constexpr int durationMs = 520;
    // The largest ring is 52 across; the sparkles fly out to about 33 from the centre, and a
    // widget cannot paint outside its box, so the box holds them too.
    static constexpr int boxSize = 68;

    // What one moment of the burst draws, all centred on one point.
    struct Frame {
        double outerDiameter = 28;
        double outerOpacity = 0.7;
        double innerDiameter = 18;
        double innerOpacity = 0.9;
        double sparkleOpacity = 1;
        // The whole group's opacity on top of each part's own.
        double groupOpacity = 1;
        std::array<QPointF, 5> sparkles;
    };
    // `v` is the play's linear progress, 0 to 1.
    static Frame frameAt(double v);

    explicit EmotionalSuccessBurst(QColor color, int trigger = 0, QWidget* parent = nullptr);

    int trigger() const { return trigger_; }
    // A different value plays the burst from its first frame; an equal one does nothing.
    void setTrigger(int trigger);
    QColor color() const { return color_; }
    bool isPlaying() const { return playing_; }
    // The play's progress: 0 before the first trigger change, 1 once played.
    double progress() const { return value_; }
    bool isStill() const { return still_; }

    // Milliseconds since some fixed start; tests step it by hand.
    using Clock = std::function<qint64()>;
    void setClock(Clock clock);
    // Reads the clock and moves the play on; the frame timer calls it.
    void advance();

    QSize sizeHint() const override { return { boxSize, boxSize }; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void applyMotion();

    QColor color_;
    int trigger_;
    double value_ = 0;
    bool playing_ = false;
    bool still_ = false;
    qint64 startedAt_ = 0;
    Clock clock_;
    QElapsedTimer elapsed_;
    QTimer frames_;
};

} // namespace kivora
