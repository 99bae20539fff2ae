#include "engine_view.h"

#include <QImage>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

namespace kivora::engine {

EngineView::EngineView(const QSize& size, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("engineView"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    resize(size);
    setFocusPolicy(Qt::StrongFocus);
    // Plugins hold back what must not happen before the first frame (showing the window).
    setProperty(firstFrameProperty, false);
}

void EngineView::setRootView(QWidget* view)
{
    if (rootView_ == view) {
        return;
    }
    delete rootView_;
    rootView_ = view;
    if (view != nullptr) {
        layout()->addWidget(view);
        setFocusProxy(view);
    }
    update();
}

void EngineView::forceRedraw()
{
    if (isVisible()) {
        repaint();
        return;
    }
    layout()->activate();
    QImage frame(size().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    frame.fill(Qt::transparent);
    render(&frame);
}

void EngineView::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event);
    QPainter painter(this);
    painter.fillRect(rect(), palette().window());
    // Only a frame of the application's own view counts: the empty view is no frame to show.
    // The frame is complete once the children have painted too: report it afterwards.
    if (rootView_ && !frameSignalQueued_) {
        frameSignalQueued_ = true;
        QTimer::singleShot(0, this, [this] {
            frameSignalQueued_ = false;
            emit frameDrawn();
        });
    }
}

} // namespace kivora::engine
