#pragma once

#include <QImage>
#include <QPointF>
#include <QUrl>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <memory>

class QLabel;
class QPushButton;

namespace kivora {

class LinksClient;

// The picture of a stored receipt, whole and centred, zoomed by the wheel or the keys between
// half and five times its fitted size and moved by dragging.
class ReceiptZoomView : public QWidget {
    Q_OBJECT
public:
    static constexpr double minScale = 0.5;
    static constexpr double maxScale = 5.0;
    static double clampScale(double scale);

    explicit ReceiptZoomView(QWidget* parent = nullptr);
    void setImage(QImage image);
    bool hasImage() const { return !image_.isNull(); }
    void setScale(double scale);
    double scale() const { return scale_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QImage image_;
    double scale_ = 1.0; // of the fitted size
    QPointF offset_; // of the picture's centre from the view's centre
    QPointF dragFrom_;
};

// The full-window receipt: a black page with its title, "Open in browser" for an https
// address, and the zoomable picture, a ring while it loads.
class ReceiptViewer : public QWidget {
    Q_OBJECT
public:
    ReceiptViewer(QUrl url, std::shared_ptr<LinksClient> links, QWidget* parent = nullptr);
    static QCoro::Task<void> open(QWidget* context, QUrl url, std::shared_ptr<LinksClient> links = {});
    // Only secure addresses are handed to the browser.
    static bool mayOpenInBrowser(const QUrl& url);
    ReceiptZoomView* zoomView() const { return view_; }

private:
    QCoro::Task<void> load();

    QUrl url_;
    std::shared_ptr<LinksClient> links_;
    ReceiptZoomView* view_;
    QLabel* loading_;
};

} // namespace kivora
