/*
 * Tells a single tap from a double one by holding each click back on a timer that a second click
 * cancels.
 */
#include "shared/widgets/kit/double_tap_button.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyleHints>

namespace kivora {

DoubleTapButton::DoubleTapButton(QWidget* parent)
    : QPushButton(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    tapTimer_.setSingleShot(true);
    connect(&tapTimer_, &QTimer::timeout, this, [this] {
        if (onTap)
            onTap();
    });
    connect(this, &QPushButton::clicked, this,
        [this] { tapTimer_.start(QGuiApplication::styleHints()->mouseDoubleClickInterval()); });
}

// The base class is not called, so the second press never arms the button and its release sends no
// further click to restart the timer.
void DoubleTapButton::mouseDoubleClickEvent(QMouseEvent* event)
{
    tapTimer_.stop();
    event->accept();
    if (isEnabled() && onDoubleTap)
        onDoubleTap();
}

void DoubleTapButton::keyPressEvent(QKeyEvent* event)
{
    // Goes through clicked, so onTap waits out the timer here too.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && isEnabled()) {
        click();
        return;
    }
    QPushButton::keyPressEvent(event);
}

} // namespace kivora
