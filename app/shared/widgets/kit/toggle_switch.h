#pragma once

#include <QAbstractButton>
#include <QColor>

#include <optional>

namespace kivora {

// The on/off switch of settings rows and permission lists: a rounded track with a round thumb,
// teal when on.
class ToggleSwitch : public QAbstractButton {
    Q_OBJECT
public:
    explicit ToggleSwitch(QWidget* parent = nullptr);
    QSize sizeHint() const override { return { 44, 26 }; }
    // The thumb's colour while on (white when not given).
    void setOnThumbColor(std::optional<QColor> colour);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<QColor> onThumb_;
};

} // namespace kivora
