/*
 * Shows a receipt picture full window, with zooming and dragging, and a button that opens the
 * address in the browser where that is allowed. The static open puts a ReceiptViewer into an
 * overlay; its constructor builds the page and starts load, which hands the picture to
 * ReceiptZoomView or swaps the loading text for a broken-image icon. ReceiptZoomView keeps a scale
 * and an offset, and each paint works out the picture's place from them.
 */
#include "features/finance/presentation/widgets/receipt_viewer.h"

#include "core/platform/links_client.h"
#include "core/services/localization_service.h"
#include "shared/theme/app_theme.h"
#include "shared/widgets/kit/kit_elements.h"
#include "shared/widgets/kit/material_icons.h"
#include "shared/widgets/kit/remote_image_loader.h"
#include "shared/widgets/overlay/overlay_entry.h"
#include "shared/widgets/overlay/overlay_host.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace kivora {

// NaN and infinity go back to the fitted size, since std::clamp would let NaN through to the
// painting. Finite values are held to the limits: 0.1 becomes 0.5 and 9 becomes 5.
double ReceiptZoomView::clampScale(double scale)
{
    if (!std::isfinite(scale))
        return 1.0;
    return std::clamp(scale, minScale, maxScale);
}

ReceiptZoomView::ReceiptZoomView(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(u"receiptZoomView"_s);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::OpenHandCursor);
}

// A new picture starts fitted and centred, whatever zoom and drag the last one had.
void ReceiptZoomView::setImage(QImage image)
{
    image_ = std::move(image);
    scale_ = 1.0;
    offset_ = {};
    update();
}

void ReceiptZoomView::setScale(double scale)
{
    scale_ = clampScale(scale);
    update();
}

void ReceiptZoomView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    if (image_.isNull())
        return;
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // Fitted whole, then scaled about the centre.
    const QSizeF fitted = QSizeF(image_.size()).scaled(QSizeF(size()), Qt::KeepAspectRatio) * scale_;
    // A 1000 by 2000 picture in a 500 by 500 view fits as 250 by 500; at scale 2 it is 500 by
    // 1000, and with no offset its top left corner lies at (0, -250).
    const QPointF centre = QPointF(width() / 2.0, height() / 2.0) + offset_;
    p.drawImage(QRectF(centre - QPointF(fitted.width() / 2, fitted.height() / 2), fitted), image_);
}

void ReceiptZoomView::wheelEvent(QWheelEvent* event)
{
    // Qt reports 120 for one notch of a common wheel, and finer devices send parts of that. The
    // factor multiplies, so two notches give 1.44 and two back return to the start, unless a limit
    // was hit.
    const double steps = event->angleDelta().y() / 120.0;
    setScale(scale_ * std::pow(1.2, steps));
    event->accept();
}

void ReceiptZoomView::mousePressEvent(QMouseEvent* event)
{
    dragFrom_ = event->position();
}

void ReceiptZoomView::mouseMoveEvent(QMouseEvent* event)
{
    if (!(event->buttons() & Qt::LeftButton))
        return;
    // Adds the movement since the last event and moves the anchor along; measuring from the first
    // press would count earlier movement again.
    offset_ += event->position() - dragFrom_;
    dragFrom_ = event->position();
    update();
}

void ReceiptZoomView::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Plus:
    case Qt::Key_Equal: setScale(scale_ * 1.2); break;
    case Qt::Key_Minus: setScale(scale_ / 1.2); break;
    case Qt::Key_0:
        offset_ = {};
        setScale(1.0);
        break;
    // Unhandled keys go to QWidget, which ignores them so that a parent can act on them.
    default: QWidget::keyPressEvent(event);
    }
}

// Other schemes such as http and file are refused, as is an https address without a host. The
// constructor leaves the button out when this is false.
bool ReceiptViewer::mayOpenInBrowser(const QUrl& url)
{
    return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty();
}

ReceiptViewer::ReceiptViewer(QUrl url, std::shared_ptr<LinksClient> links, QWidget* parent)
    : QWidget(parent)
    , url_(std::move(url))
    , links_(links ? std::move(links) : std::make_shared<LinksClient>())
{
    setObjectName(u"receiptViewer"_s);
    // A QWidget subclass does not paint a style sheet background without this attribute. The id
    // selector below keeps the rule from reaching the child widgets.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(u"#receiptViewer { background: black; }"_s);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* bar = new QWidget(this);
    bar->setFixedHeight(56);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 0, 8, 0);
    const auto barButton = [bar](const QString& icon, const QString& tip, const QString& name) {
        auto* b = new QPushButton(MaterialIcons::icon(icon, 22, Qt::white), {}, bar);
        b->setObjectName(name);
        b->setToolTip(tip);
        b->setAccessibleName(tip);
        b->setCursor(Qt::PointingHandCursor);
        b->setStyleSheet(u"QPushButton { background: transparent; border: none; min-height: 40px; max-height: 40px;"
                         " min-width: 40px; padding: 0; } QPushButton:hover { background: #222; }"_s);
        return b;
    };
    QPushButton* back = barButton(u"arrow_back"_s, tr2("Back", "Rudi"), u"receiptViewerBackButton"_s);
    connect(back, &QPushButton::clicked, this, [this] { OverlayEntry::closeOf(this); });
    row->addWidget(back);
    row->addWidget(makeTextLabel(tr2("Receipt", "Risiti"), 18, QFont::Bold, Qt::white, bar), 1);
    if (mayOpenInBrowser(url_)) {
        QPushButton* browser = barButton(u"open_in_new"_s, tr2("Open in browser", "Fungua kivinjari"), u"openInBrowserButton"_s);
        // The inner coroutine takes the client and address as parameters, which are copied into
        // its frame. It can therefore finish after the viewer is closed; captures would die with
        // the lambda.
        connect(browser, &QPushButton::clicked, this, [this] {
            // Its outcome is not reported.
            [](std::shared_ptr<LinksClient> links, QUrl url) -> QCoro::Task<void> {
                co_await links->launch(url);
            }(links_, url_);
        });
        row->addWidget(browser);
    }
    column->addWidget(bar);
    view_ = new ReceiptZoomView(this);
    column->addWidget(view_, 1);
    loading_ = makeTextLabel(tr2("Loading\u2026", "Inapakia\u2026"), 14, QFont::Medium, Qt::white, view_);
    loading_->setAlignment(Qt::AlignCenter);
    auto* over = new QVBoxLayout(view_);
    over->addWidget(loading_);
    // Comes last because load runs at once up to its first suspension and uses view_ and loading_.
    load();
}

QCoro::Task<void> ReceiptViewer::load()
{
    // The viewer can be closed while the picture is on its way, so no member may be touched after
    // the co_await until self has been checked.
    QPointer<ReceiptViewer> self(this);
    const std::optional<QImage> image = co_await RemoteImageLoader::load(url_);
    if (!self)
        co_return;
    if (!image || image->isNull()) {
        loading_->setPixmap(MaterialIcons::pixmap(u"broken_image"_s, 40, QColor(0xDC, 0x26, 0x26)));
        co_return;
    }
    loading_->hide();
    view_->setImage(*image);
}

QCoro::Task<void> ReceiptViewer::open(QWidget* context, QUrl url, std::shared_ptr<LinksClient> links)
{
    if (url.isEmpty())
        co_return;
    OverlayOptions options;
    options.backgroundColor = Qt::black;
    co_await showOverlay<QVariant>(context, OverlayKind::fullWindow, new ReceiptViewer(std::move(url), std::move(links)), options);
}

} // namespace kivora
