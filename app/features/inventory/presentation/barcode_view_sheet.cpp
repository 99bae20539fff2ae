/*
 * Draws a SKU as a Code 128 barcode and places it in a sheet with the product's name, price and
 * two buttons. BarcodeView encodes the text once when it is built, then works out the module width
 * from its current size at each paint, so a resize can switch between bars and notice.
 * BarcodeViewSheet builds its widgets in the constructor, and show hands a factory for it to
 * showAppSheet.
 */
#include "features/inventory/presentation/barcode_view_sheet.h"

#include "core/services/localization_service.h"
#include "core/utils/money.h"
#include "shared/theme/app_theme.h"
#include "shared/widgets/kit/kit_elements.h"
#include "shared/widgets/kit/material_icons.h"
#include "shared/widgets/overlay/app_sheet.h"
#include "shared/widgets/toast/app_notification.h"

#include <QClipboard>
#include <QGraphicsDropShadowEffect>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace kivora {

// A code that cannot be encoded leaves symbol_ empty, which moduleWidth reports as 0.
BarcodeView::BarcodeView(const QString& code, QWidget* parent)
    : QWidget(parent)
    , symbol_(Code128Symbol::encode(code))
{
    setObjectName(QStringLiteral("barcodeView"));
    setFixedHeight(barHeight);
    // The view may shrink below its size hint; when the bars no longer fit, the notice takes their
    // place.
    setMinimumWidth(0);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QString BarcodeView::noticeText()
{
    return tr2("This code cannot be shown as a barcode", "Nambari hii haiwezi kuonyeshwa kama barcode");
}

// Works in device pixels, rounded down so the bars do not claim a pixel the widget lacks: 280 wide
// at a ratio of 1.5 gives 420. Both showsBars and paintEvent rely on this result, so they agree on
// whether there are bars.
int BarcodeView::moduleWidth() const
{
    if (!symbol_)
        return 0;
    const int devicePixels = int(std::floor(width() * devicePixelRatioF()));
    return symbol_->moduleWidthFor(devicePixels);
}

bool BarcodeView::showsBars() const
{
    return moduleWidth() >= 1;
}

void BarcodeView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // White goes down first, as background for the notice and for the space beside the bars.
    p.fillRect(rect(), Qt::white);
    const int mw = moduleWidth();
    if (mw < 1) {
        p.setPen(QColor::fromRgba(AppColors::muted));
        QFont f = font();
        f.setPixelSize(13);
        p.setFont(f);
        p.drawText(rect().adjusted(8, 0, -8, 0), Qt::AlignCenter | Qt::TextWordWrap, noticeText());
        return;
    }
    const double dpr = devicePixelRatioF();
    // The image is made at full device resolution, 135 rows for 90 units at a ratio of 1.5.
    // Setting the ratio on it then makes drawImage map one image pixel to one device pixel instead
    // of enlarging it.
    QImage bars = symbol_->render(mw, int(std::round(barHeight * dpr)));
    bars.setDevicePixelRatio(dpr);
    // QImage::width still counts raw pixels after the ratio is set, hence the division. In a view
    // of 280 at a ratio of 1.5, an image of 301 pixels leaves 119 over; half is 59.5, and x lands
    // on device pixel 59.
    const double w = bars.width() / dpr;
    // Centred on a whole device pixel so no module is split.
    const double x = std::floor((width() - w) / 2 * dpr) / dpr;
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    p.drawImage(QPointF(x, 0), bars);
}

BarcodeViewSheet::BarcodeViewSheet(const QString& name, const QString& sku, double price, QWidget* parent)
    : QWidget(parent)
    , sku_(sku)
{
    // The object name must match the id in the style sheet below. The id selector also keeps the
    // white background from spreading to the child widgets.
    setObjectName(QStringLiteral("barcodeViewSheet"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#barcodeViewSheet { background: white; }"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 0, 20, 24);
    column->setSpacing(8);
    column->addWidget(new SheetHandle(this));
    QLabel* title = makeTextLabel(name, 18, QFont::Bold, QColor::fromRgba(AppColors::navy), this);
    title->setObjectName(QStringLiteral("barcodeNameLabel"));
    title->setAlignment(Qt::AlignHCenter);
    title->setWordWrap(true);
    column->addWidget(title);
    QLabel* priceLabel = makeTextLabel(QStringLiteral("TSh ") + Money::fixed(price, 0), 15, QFont::DemiBold,
        QColor::fromRgba(AppColors::tertiary), this);
    priceLabel->setObjectName(QStringLiteral("barcodePriceLabel"));
    priceLabel->setAlignment(Qt::AlignHCenter);
    column->addWidget(priceLabel);
    column->addSpacing(8);

    auto* card = new QWidget(this);
    card->setObjectName(QStringLiteral("barcodeCard"));
    card->setAttribute(Qt::WA_StyledBackground);
    card->setStyleSheet(QStringLiteral("#barcodeCard { background: white; border: 1px solid #E2E8F0; border-radius: 14px; }"));
    auto* shadow = new QGraphicsDropShadowEffect(card);
    shadow->setBlurRadius(18);
    shadow->setOffset(0, 4);
    shadow->setColor(QColor(0, 0, 0, 20));
    // The card takes ownership of the effect.
    card->setGraphicsEffect(shadow);
    auto* cardColumn = new QVBoxLayout(card);
    cardColumn->setContentsMargins(12, 16, 12, 16);
    cardColumn->addWidget(new BarcodeView(sku, card));
    column->addWidget(card);
    column->addSpacing(4);

    auto* codeLine = new QWidget(this);
    auto* codeRow = new QHBoxLayout(codeLine);
    codeRow->setContentsMargins(0, 0, 0, 0);
    codeRow->setSpacing(6);
    codeRow->addStretch(1);
    auto* icon = new QLabel(codeLine);
    icon->setPixmap(MaterialIcons::pixmap(QStringLiteral("qr_code_scanner"), 16, QColor::fromRgba(AppColors::muted),
        devicePixelRatioF()));
    codeRow->addWidget(icon);
    QLabel* code = makeTextLabel(sku, 14, QFont::DemiBold, QColor::fromRgba(AppColors::navy), codeLine);
    code->setObjectName(QStringLiteral("barcodeSkuLabel"));
    // The font is replaced after makeTextLabel has set its own, so size and weight are given again
    // here. The letter spacing sets the characters of the code apart for reading aloud or typing.
    QFont mono(AppTheme::monoFontFamily);
    mono.setPixelSize(14);
    mono.setWeight(QFont::DemiBold);
    mono.setLetterSpacing(QFont::AbsoluteSpacing, 2);
    code->setFont(mono);
    codeRow->addWidget(code);
    codeRow->addStretch(1);
    column->addWidget(codeLine);
    column->addSpacing(12);

    auto* buttons = new QWidget(this);
    auto* buttonRow = new QHBoxLayout(buttons);
    buttonRow->setContentsMargins(0, 0, 0, 0);
    buttonRow->setSpacing(12);
    auto* copy = new QPushButton(MaterialIcons::icon(QStringLiteral("content_copy"), 18, QColor::fromRgba(AppColors::navy)),
        tr2("Copy Code", "Nakili Nambari"), buttons);
    copy->setObjectName(QStringLiteral("copyCodeButton"));
    copy->setProperty("variant", QStringLiteral("outlined"));
    copy->setMinimumHeight(48);
    copy->setCursor(Qt::PointingHandCursor);
    auto* print = new QPushButton(MaterialIcons::icon(QStringLiteral("print"), 18, QColor::fromRgba(AppColors::navy)),
        tr2("Print Label", "Chapisha Lebo"), buttons);
    print->setObjectName(QStringLiteral("printLabelButton"));
    print->setMinimumHeight(48);
    print->setCursor(Qt::PointingHandCursor);
    buttonRow->addWidget(copy, 1);
    buttonRow->addWidget(print, 1);
    column->addWidget(buttons);
    column->addStretch(1);

    // Uses the member sku_, since the constructor's sku is a reference that may be gone by the
    // time of the click.
    connect(copy, &QPushButton::clicked, this, [this] {
        QGuiApplication::clipboard()->setText(sku_);
        AppNotification::info(this, tr2("Barcode copied to clipboard", "Barcode imenakiliwa"), 2000);
    });
    // Built here and captured by value, so the label keeps the language in use when the sheet was
    // created, whereas the copy message picks its language at the click.
    const QString label = labelText(name, sku, price);
    connect(print, &QPushButton::clicked, this, [this, label] {
        AppNotification::info(this, label, std::nullopt, std::nullopt,
            ToastAction { tr2("OK", "Sawa"), {}, QColor(Qt::white) });
    });
}

// The price has no decimals, as on the sheet. In English, name "Soap", SKU "AB12" and price 500
// give "Label: Soap | AB12 | TSh 500", followed by the hint on a second line.
QString BarcodeViewSheet::labelText(const QString& name, const QString& sku, double price)
{
    const QString amount = Money::fixed(price, 0);
    if (LocalizationService::isSwahili())
        return QStringLiteral("Lebo: ") + name + QStringLiteral(" | ") + sku + QStringLiteral(" | TSh ") + amount
            + QStringLiteral("\nTumia programu yako ya kuchapisha lebo kuchapisha barcode hii.");
    return QStringLiteral("Label: ") + name + QStringLiteral(" | ") + sku + QStringLiteral(" | TSh ") + amount
        + QStringLiteral("\nUse your label printer app to print this barcode.");
}

// The strings are taken by value because a coroutine keeps its parameters across the wait, where
// references could dangle.
QCoro::Task<void> BarcodeViewSheet::show(QWidget* context, QString name, QString sku, double price)
{
    co_await showAppSheet(context, [name, sku, price]() -> QWidget* { return new BarcodeViewSheet(name, sku, price); });
}

} // namespace kivora
