/*
 * Turns short ASCII text into a row of bar and space modules with ZXing and paints it at a whole
 * number of pixels per module, so that bar edges stay sharp.
 */
#include "features/inventory/presentation/widgets/code128_symbol.h"

#include <ZXing/BarcodeFormat.h>
#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>

#include <QPainter>

#include <exception>

namespace kivora {

bool Code128Symbol::canEncode(const QString& text)
{
    // The limit counts UTF-16 units, which equal characters once the loop below has admitted ASCII
    // only.
    if (text.isEmpty() || text.size() > maxLength)
        return false;
    for (QChar c : text)
        if (c.unicode() > 127)
            return false;
    return true;
}

std::optional<Code128Symbol> Code128Symbol::encode(const QString& text)
{
    if (!canEncode(text))
        return std::nullopt;
    try {
        ZXing::MultiFormatWriter writer(ZXing::BarcodeFormat::Code128);
        // The margin is left out because render and moduleWidthFor add the quiet zones themselves.
        writer.setMargin(0);
        // Width 0: one pixel per module, the symbol's own width.
        const ZXing::BitMatrix matrix = writer.encode(text.toStdString(), 0, 1);
        Code128Symbol symbol;
        symbol.bars_.reserve(size_t(matrix.width()));
        for (int x = 0; x < matrix.width(); ++x)
            symbol.bars_.push_back(matrix.get(x, 0));
        if (symbol.bars_.empty())
            return std::nullopt;
        return symbol;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// With 90 modules the total is 90 + 2 * 10 = 110, so 350 pixels give 3 per module and 100 pixels
// give 0.
int Code128Symbol::moduleWidthFor(int devicePixels) const
{
    const int total = modules() + 2 * quietModules;
    return total > 0 ? devicePixels / total : 0;
}

// For 90 modules at width 3 the image is 330 pixels wide and the first module starts at x = 30.
QImage Code128Symbol::render(int moduleWidth, int height) const
{
    const int total = modules() + 2 * quietModules;
    QImage image(total * moduleWidth, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, false);
    for (int i = 0; i < modules(); ++i)
        if (bars_[size_t(i)])
            p.fillRect((quietModules + i) * moduleWidth, 0, moduleWidth, height, Qt::black);
    return image;
}

} // namespace kivora
