#pragma once

#include <QString>
#include <QWidget>

class QLabel;
class QVariantAnimation;

namespace kivora {

enum class EmotionalStatusTone { neutral, success, energy, error };

// A rounded pill with an icon and a message in its tone's colour: neutral (teal dot), success
// (green check), energy (amber bolt) and error (red). With the pulse on its opacity swings
// between 0.88 and 1.0 over 1100 ms, unless motion is reduced.
class EmotionalStatusChip : public QWidget {
    Q_OBJECT
public:
    EmotionalStatusChip(const QString& message, EmotionalStatusTone tone, bool pulse = false,
        QWidget* parent = nullptr);
    void setStatus(const QString& message, EmotionalStatusTone tone);
    void setPulse(bool pulse);
    QString message() const;
    EmotionalStatusTone tone() const { return tone_; }
    static QColor colorOf(EmotionalStatusTone tone);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* text_;
    EmotionalStatusTone tone_;
    double opacity_ = 1.0;
    QVariantAnimation* pulse_ = nullptr;
};

} // namespace kivora
