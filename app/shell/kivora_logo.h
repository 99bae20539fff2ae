#pragma once

#include <QImage>
#include <QWidget>

namespace kivora {

// The brand wordmark: the asset image scaled to fit (contain) a box of `size` wide and
// 145/340 of that high, 340 × 145 by default. A missing asset draws nothing.
class KivoraLogo : public QWidget {
    Q_OBJECT
public:
    static constexpr double defaultWidth = 340;
    static constexpr double defaultHeight = 145;
    static QString assetPath() { return QStringLiteral("assets/branding/kivora_wordmark.png"); }

    explicit KivoraLogo(double size = defaultWidth, QWidget* parent = nullptr);

    double logoWidth() const { return width_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    // Where an image of `image` size sits inside `box`, kept whole and centred.
    static QRectF containRect(const QSizeF& image, const QRectF& box);
    // The decoded wordmark (read once); null when the asset is missing.
    static QImage wordmark();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double width_;
};

} // namespace kivora
