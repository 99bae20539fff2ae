/*
 * Shows a product in a square of fixed size, using a child tile for the picture or initials and
 * its own painting for a service without a picture. setProduct chooses between them by showing or
 * hiding the tile, and paintEvent draws only while the tile is hidden.
 */
#include "features/sales/presentation/widgets/pos_product_image.h"

#include "features/sales/domain/pos_catalogue.h"
#include "shared/theme/app_theme.h"
#include "shared/widgets/kit/material_icons.h"
#include "shared/widgets/kit/pos_tile.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace kivora {

PosProductImage::PosProductImage(const QVariantMap& product, double initialsSize, int side, QWidget* parent)
    : QWidget(parent)
    , initialsSize_(initialsSize)
{
    setFixedSize(side, side);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // setProduct replaces or updates tile_, so a tile has to be in the layout before it is called.
    tile_ = new PosTileImage(PosProduct::name(product), {}, initialsSize, this);
    layout->addWidget(tile_);
    setProduct(product);
}

void PosProductImage::setProduct(const QVariantMap& product)
{
    const QString name = PosProduct::name(product);
    const QString url = PosProduct::imageUrl(product);
    service_ = PosProduct::isService(product) && url.isEmpty();
    // The tile receives its name through its constructor here, so a new name builds a new tile in
    // the same layout place; an unchanged name only passes on the picture's URL.
    if (name != name_) {
        name_ = name;
        auto* fresh = new PosTileImage(name, url, initialsSize_, this);
        layout()->replaceWidget(tile_, fresh);
        delete tile_;
        tile_ = fresh;
    } else {
        tile_->setImageUrl(url);
    }
    tile_->setVisible(!service_);
    update();
}

void PosProductImage::paintEvent(QPaintEvent*)
{
    if (!service_)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath box;
    box.addRoundedRect(QRectF(rect()), 10, 10);
    p.fillPath(box, PosTileImage::backgroundFor(name_));
    QColor ink = QColor::fromRgba(AppColors::navy);
    ink.setAlphaF(0.75);
    MaterialIcons::paint(p, QRectF(rect()), u"design_services"_s, ink, initialsSize_ * 1.2);
}

} // namespace kivora
