#pragma once

#include <QPointer>
#include <QWidget>

namespace kivora::engine {

// The engine's view: hosts the application's root view and reports each frame it draws once
// that view is there.
class EngineView final : public QWidget {
    Q_OBJECT

public:
    // A bool property, false until the first frame of the application's view was reported.
    static constexpr const char* firstFrameProperty = "kivoraFirstFrameDrawn";

    explicit EngineView(const QSize& size, QWidget* parent = nullptr);

    void setRootView(QWidget* view);
    QWidget* rootView() const { return rootView_; }

    // Draws a frame now: on screen when the view is visible, otherwise into an offscreen
    // image, so that a hidden host still learns of its first frame.
    void forceRedraw();

signals:
    void frameDrawn();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPointer<QWidget> rootView_;
    bool frameSignalQueued_ = false;
};

} // namespace kivora::engine
