#pragma once

#include <QLabel>
#include <QWidget>

class QAbstractButton;
class QVariantAnimation;

namespace kivora {

// Enter and Return press the button as Space does.
void pressOnEnter(QAbstractButton* button);

// The kit's plain-text label; the colour also as a style rule, which the application's style
// sheet would otherwise override.
QLabel* shellTextLabel(const QString& text, int pixelSize, QRgb color, bool bold, QWidget* parent);

// The amber bell over the menu button while notifications are unread: its opacity follows
// 0.55 + 0.45·v, v rising over 1400 ms and falling back, without end; fully opaque and still
// under reduced motion. It takes no pointer input.
class PulsingBell : public QWidget {
public:
    explicit PulsingBell(QWidget* parent = nullptr);

    void setActive(bool active);
    double opacity() const { return opacity_; }
    bool pulsing() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QVariantAnimation* pulse_;
    double opacity_ = 1;
};

// The badge over the business switcher: a red "Offline" pill, or a teal "Syncing" one whose
// sync glyph turns once every 1200 ms (still under reduced motion).
class ConnectionBadge : public QLabel {
public:
    explicit ConnectionBadge(QWidget* parent = nullptr);

    void setState(bool offline, bool syncing);
    void stop();
    bool spinning() const;
    double angle() const { return angle_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QVariantAnimation* spin_;
    double angle_ = 0;
    bool syncing_ = false;
};

} // namespace kivora
