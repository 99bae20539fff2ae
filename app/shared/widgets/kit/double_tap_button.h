#pragma once

#include <QPushButton>
#include <QTimer>

#include <functional>

namespace kivora {

// A button with a single and a double tap: the single tap waits out the desktop's double-click
// interval, so a double tap never also runs the single one. Enter and Space tap it too.
class DoubleTapButton : public QPushButton {
    Q_OBJECT
public:
    explicit DoubleTapButton(QWidget* parent = nullptr);

    std::function<void()> onTap;
    std::function<void()> onDoubleTap;

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QTimer tapTimer_;
};

} // namespace kivora
