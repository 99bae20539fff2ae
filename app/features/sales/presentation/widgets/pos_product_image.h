#pragma once

#include <QVariantMap>
#include <QWidget>

class QPainter;

namespace kivora {

class PosTileImage;

// A product's thumbnail: its picture, else the pastel initials of its name; a service shows the
// service sign in place of the initials.
class PosProductImage : public QWidget {
    Q_OBJECT
public:
    PosProductImage(const QVariantMap& product, double initialsSize, int side, QWidget* parent = nullptr);
    void setProduct(const QVariantMap& product);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double initialsSize_;
    bool service_ = false;
    QString name_;
    PosTileImage* tile_;
};

} // namespace kivora
