/*
 * Draws a sale receipt as a strip of paper with a torn lower edge and shows it as a dialog. The
 * constructor turns the map into PaperReceipt texts and lays them out once in a scroll area, while
 * paintEvent() fills the paper shape behind it. For opening and closing, animateScale() swaps the
 * live widgets for a picture of them and scales that. present() ties it together: it wires the
 * buttons to the closing animation and the share callback, then waits on the overlay.
 */
#include "features/sales/presentation/widgets/sale_receipt_view.h"

#include "core/services/localization_service.h"
#include "core/services/motion_service.h"
#include "features/sales/presentation/widgets/sale_receipt_logic.h"
#include "shared/theme/app_theme.h"
#include "shared/widgets/kit/material_icons.h"
#include "shared/widgets/overlay/overlay_entry.h"
#include "shared/widgets/overlay/overlay_host.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace kivora {

namespace {

constexpr QRgb kPaper = 0xFFFFFDF7; // warm white
constexpr QRgb kSlate = 0xFF64748B;
// Depth of the torn teeth in pixels. The edge path, the layout's bottom margin and sizeHint()
// share it, so the content stays clear of the teeth.
constexpr int kTooth = 7;

// The size is scaled by 1.3 and rounded to whole pixels: 10.5 gives 13.65 and so 14 px, 9 gives
// 11.7 and so 12 px. The colour goes through the palette, leaving the label without a style sheet
// of its own.
QLabel* mono(const QString& text, double size, int weight, QRgb colour, QWidget* parent,
    double spacing = 0, Qt::Alignment align = Qt::AlignLeft)
{
    auto* l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    QFont f(AppTheme::monoFontFamily);
    f.setPixelSize(int(std::round(size * 1.3)));
    f.setWeight(QFont::Weight(weight));
    if (spacing > 0)
        f.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
    l->setFont(f);
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, QColor::fromRgba(colour));
    l->setPalette(p);
    l->setAlignment(align | Qt::AlignVCenter);
    return l;
}

// The check mark in a navy ring.
class CheckRing : public QWidget {
public:
    explicit CheckRing(QWidget* parent)
        : QWidget(parent)
    {
        setFixedSize(42, 42);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor::fromRgba(AppColors::navy), 1.5));
        // Drawn one pixel inside the widget, since a 1.5 px pen reaches 0.75 px beyond the ellipse
        // and would be cut off at the border.
        p.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
        MaterialIcons::paint(p, QRectF(rect()), u"check"_s, QColor::fromRgba(AppColors::navy), 22);
    }
};

// The stamp: its text in a small navy box.
QWidget* stampOf(const QString& text, QWidget* parent)
{
    auto* box = new QLabel(text, parent);
    box->setObjectName(u"receiptStampLabel"_s);
    box->setTextFormat(Qt::PlainText);
    QFont f(AppTheme::monoFontFamily);
    f.setPixelSize(14);
    f.setWeight(QFont::ExtraBold);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 2);
    box->setFont(f);
    box->setStyleSheet(u"QLabel { color: #0D1B3E; border: 1px solid #0D1B3E; border-radius: 2px; padding: 4px 12px; }"_s);
    return box;
}

} // namespace

PerforatedLine::PerforatedLine(QWidget* parent)
    : QWidget(parent)
{
    setFixedHeight(12);
}

void PerforatedLine::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xCB, 0xD5, 0xE0));
    // Allows about 9 px for each 5 px dash; a widget narrower than 9 px draws nothing.
    const int n = width() / 9;
    if (n < 1)
        return;
    // The distance between the left ends of neighbouring dashes, stretched so that the last one
    // ends at the right border. At a width of 330 there are 36 dashes, 325 / 35 = 9.29 px apart,
    // and the last runs from 325 to 330. A single dash would divide by zero, hence the 0.
    const double gap = n > 1 ? (width() - 5.0) / (n - 1) : 0;
    for (int i = 0; i < n; ++i)
        p.drawRoundedRect(QRectF(i * gap, height() / 2.0 - 0.75, 5, 1.5), 1, 1);
}

// Goes along the top, down the right side and back along the bottom in steps of 6 px, alternating
// between the full height and kTooth above it. For a width of 20 the points lie at x = 14 (low), 8
// (high), 2 (low) and 0 (high). The last step is cut short at 0 so the path never passes the left
// side.
QPainterPath SaleReceiptView::tornEdgePath(const QSizeF& size)
{
    const double w = size.width();
    const double h = size.height();
    QPainterPath path;
    path.moveTo(0, 0);
    path.lineTo(w, 0);
    path.lineTo(w, h - kTooth);
    double x = w;
    bool up = false;
    while (x > 0) {
        x = std::max(x - 6, 0.0);
        path.lineTo(x, up ? h - kTooth : h);
        up = !up;
    }
    path.lineTo(0, 0);
    path.closeSubpath();
    return path;
}

SaleReceiptView::SaleReceiptView(QVariantMap receipt, QWidget* parent)
    : QWidget(parent)
    , receipt_(std::move(receipt))
{
    setObjectName(u"saleReceiptView"_s);
    // Leaves the area between the teeth see-through; paintEvent() fills just the paper shape.
    setAttribute(Qt::WA_TranslucentBackground);
    // The effect takes its shape from what the widget paints, so the shadow follows the torn edge.
    // setGraphicsEffect() hands ownership to the widget.
    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setBlurRadius(40);
    shadow->setOffset(0, 10);
    QColor navy = QColor::fromRgba(AppColors::navy);
    navy.setAlphaF(0.35);
    shadow->setColor(navy);
    setGraphicsEffect(shadow);

    // The texts are fixed here, in the language of this moment. A receipt without a usable
    // creation time shows the time at which the view was built.
    const PaperReceipt r = PaperReceipt::of(receipt_, QDateTime::currentDateTime());

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, kTooth);
    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The scroll area and its content must not paint a background, or they would cover the paper
    // colour drawn underneath.
    scroll_->setStyleSheet(u"QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"_s);
    outer->addWidget(scroll_);
    content_ = new QWidget;
    content_->setAttribute(Qt::WA_TranslucentBackground);
    // setWidget() gives the scroll area ownership of content_, which was created without a parent.
    scroll_->setWidget(content_);
    auto* col = new QVBoxLayout(content_);
    col->setContentsMargins(20, 14, 20, 14);
    col->setSpacing(6);

    // Heading with the close button; a blank of its width keeps the heading centred.
    auto* top = new QHBoxLayout;
    top->addSpacing(40);
    auto* heading = new QVBoxLayout;
    heading->setSpacing(4);
    auto* ring = new CheckRing(content_);
    heading->addWidget(ring, 0, Qt::AlignHCenter);
    heading->addWidget(mono(u"KIVORA"_s, 19, 800, AppColors::navy, content_, 2.2, Qt::AlignHCenter));
    heading->addWidget(mono(tr2("SALE RECEIPT", "RISITI YA MAUZO"), 10, 500, kSlate, content_, 1.4, Qt::AlignHCenter));
    top->addLayout(heading, 1);
    auto* close = new QPushButton(content_);
    close->setObjectName(u"receiptCloseButton"_s);
    close->setIcon(MaterialIcons::icon(u"close"_s, 20, QColor::fromRgba(AppColors::navy)));
    close->setFixedSize(40, 40);
    close->setToolTip(tr2("Close", "Funga"));
    close->setAccessibleName(tr2("Close", "Funga"));
    close->setCursor(Qt::PointingHandCursor);
    close->setStyleSheet(u"QPushButton { min-height: 32px; padding: 0; background: transparent; border: none; border-radius: 20px; }"
                         "QPushButton:hover { background: rgba(13,27,62,0.06); }"_s);
    // onDone is empty during construction and is checked at the click, so present() can assign it
    // afterwards. The Done button calls the same callback.
    connect(close, &QPushButton::clicked, this, [this] {
        if (onDone)
            onDone();
    });
    top->addWidget(close, 0, Qt::AlignTop);
    col->addLayout(top);
    col->addWidget(new PerforatedLine(content_));

    // Adds one labelled row. The fixed label width lines up the values of the three rows, and a
    // long customer name wraps within its own column. The lambda captures by reference and is used
    // only inside this constructor.
    auto meta = [&](const QString& label, const QString& value, const QString& name) {
        auto* row = new QHBoxLayout;
        QLabel* l = mono(label, 9, 700, kSlate, content_, 0.8);
        l->setFixedWidth(76);
        row->addWidget(l);
        QLabel* v = mono(value, 10.5, 600, AppColors::navy, content_, 0, Qt::AlignRight);
        v->setObjectName(name);
        v->setWordWrap(true);
        row->addWidget(v, 1);
        col->addLayout(row);
    };
    meta(tr2("RECEIPT", "RISITI"), r.number, u"receiptNumberLabel"_s);
    meta(tr2("DATE", "TAREHE"), r.date, u"receiptDateLabel"_s);
    meta(tr2("CUSTOMER", "MTEJA"), r.customer, u"receiptCustomerLabel"_s);
    col->addWidget(new PerforatedLine(content_));

    auto* heads = new QHBoxLayout;
    heads->addWidget(mono(tr2("ITEM", "BIDHAA"), 9, 700, kSlate, content_, 0.8));
    heads->addStretch();
    heads->addWidget(mono(tr2("AMOUNT", "KIASI"), 9, 700, kSlate, content_, 0.8));
    col->addLayout(heads);
    for (const PaperReceipt::Item& item : r.items) {
        auto* row = new QHBoxLayout;
        auto* left = new QVBoxLayout;
        left->setSpacing(0);
        QLabel* name = mono(item.name, 10.5, 600, AppColors::navy, content_);
        name->setWordWrap(true);
        // Limits a name to two lines; with a line spacing of 18 px that is 38 px. What goes beyond
        // is cut off, so one long name cannot stretch the receipt.
        name->setMaximumHeight(name->fontMetrics().lineSpacing() * 2 + 2);
        left->addWidget(name);
        // The placeholder row of a sale without items has neither detail nor amount, so only its
        // name is shown.
        if (!item.detail.isEmpty())
            left->addWidget(mono(item.detail, 9.5, 500, kSlate, content_));
        row->addLayout(left, 1);
        if (!item.amount.isEmpty())
            row->addWidget(mono(item.amount, 10.5, 600, AppColors::navy, content_), 0, Qt::AlignTop);
        col->addLayout(row);
    }
    col->addWidget(new PerforatedLine(content_));

    int n = 0;
    for (const PaperReceipt::Amount& a : r.totals) {
        auto* row = new QHBoxLayout;
        // A warning colours the value only; its label stays navy.
        const QRgb colour = a.warning ? AppColors::error : AppColors::navy;
        QLabel* l = mono(a.label, a.emphasised ? 13 : 10.5, a.emphasised ? 800 : 600, AppColors::navy, content_);
        QLabel* v = mono(a.value, a.emphasised ? 15 : 11, a.emphasised ? 800 : 600, colour, content_, 0, Qt::AlignRight);
        // The number is the row's position, and optional rows shift it: the total is
        // receiptAmount0Label on a plain sale, but receiptAmount1Label when a subtotal comes
        // first.
        v->setObjectName(u"receiptAmount%1Label"_s.arg(n++));
        row->addWidget(l);
        row->addStretch();
        row->addWidget(v);
        col->addLayout(row);
    }
    col->addSpacing(8);
    col->addWidget(stampOf(r.stamp, content_), 0, Qt::AlignHCenter);
    col->addSpacing(6);
    col->addWidget(mono(tr2("Thank you for your business!", "Asante kwa kufanya biashara nasi!"), 10, 500,
                       kSlate, content_, 0, Qt::AlignHCenter));
    col->addWidget(new PerforatedLine(content_));

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    auto* share = new QPushButton(tr2("Share", "Shiriki"), content_);
    share->setObjectName(u"receiptShareButton"_s);
    share->setIcon(MaterialIcons::icon(u"share"_s, 18, QColor::fromRgba(AppColors::navy)));
    share->setMinimumHeight(44);
    share->setCursor(Qt::PointingHandCursor);
    share->setStyleSheet(u"QPushButton { min-height: 32px; padding: 0; background: transparent; color: #0D1B3E; border: 1.5px solid #0D1B3E;"
                         " border-radius: 12px; font-weight: 700; }"
                         "QPushButton:hover { background: rgba(13,27,62,0.05); }"_s);
    connect(share, &QPushButton::clicked, this, [this] {
        if (onShare)
            onShare();
    });
    auto* done = new QPushButton(tr2("Done", "Maliza"), content_);
    done->setObjectName(u"receiptDoneButton"_s);
    done->setMinimumHeight(44);
    done->setCursor(Qt::PointingHandCursor);
    done->setStyleSheet(u"QPushButton { min-height: 32px; padding: 0; background: #0D1B3E; color: white; border: none; border-radius: 12px;"
                        " font-weight: 700; }"
                        "QPushButton:hover { background: #1C3A7A; }"_s);
    connect(done, &QPushButton::clicked, this, [this] {
        if (onDone)
            onDone();
    });
    buttons->addWidget(share, 1);
    buttons->addWidget(done, 1);
    col->addLayout(buttons);
}

// The width is the host's less 44, kept between 200 and 370: a host of 400 gives 356. The height
// is what the content wants plus the teeth, up to 82% of the host or the host less 36, whichever
// is smaller: a host of 800 allows 656, one of 150 allows 114. Longer receipts scroll. With no
// host height known yet, the wanted height stands.
QSize SaleReceiptView::sizeHint() const
{
    const QSizeF host = OverlayHost::contextSize(this);
    const int width = int(std::min(370.0, std::max(200.0, host.width() - 44)));
    const int wanted = content_->sizeHint().height() + kTooth + 4;
    const int cap = host.height() > 0 ? int(std::min(host.height() * 0.82, host.height() - 36)) : wanted;
    return { width, std::min(wanted, cap) };
}

void SaleReceiptView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The path depends on the size alone, so it is rebuilt here when that changes and not on each
    // paint.
    if (edgeSize_ != QSizeF(size())) {
        edgeSize_ = size();
        edge_ = tornEdgePath(edgeSize_);
    }
}

void SaleReceiptView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // During an animation only the picture is drawn. It already contains the paper, so the early
    // return keeps the full-size sheet from showing behind the shrunken one.
    if (!snapshot_.isNull()) {
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        const QPointF centre = QRectF(rect()).center();
        // Moves the origin to the centre, scales and moves it back, so the paper grows from its
        // middle: at half scale a width of 300 covers 75 to 225.
        p.translate(centre);
        p.scale(scale_, scale_);
        p.translate(-centre);
        p.drawPixmap(QPointF(0, 0), snapshot_);
        return;
    }
    p.fillPath(edge_, QColor::fromRgba(kPaper));
}

void SaleReceiptView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The opening animation belongs to the first showing; hiding and showing the view again does
    // not replay it.
    if (shownOnce_)
        return;
    shownOnce_ = true;
    if (MotionService::reducedMotionEnabled())
        return;
    // After the layout has given the paper its size.
    QPointer<SaleReceiptView> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->animateScale(true, {});
    });
}

void SaleReceiptView::animateScale(bool opening, std::function<void()> done)
{
    // grab() paints through paintEvent(), which would draw an old picture instead of the paper if
    // one were left, so it is cleared first. The scroll area is hidden only after the grab; hidden
    // earlier it would be missing from the picture, and left visible it would show at full size
    // over the scaled one.
    snapshot_ = QPixmap();
    snapshot_ = grab();
    scroll_->hide();
    scale_ = opening ? 0 : 1;
    update();
    auto* animation = new QVariantAnimation(this);
    animation->setStartValue(opening ? 0.0 : 1.0);
    animation->setEndValue(opening ? 1.0 : 0.0);
    animation->setDuration(opening ? 260 : 200);
    // OutBack runs a little past full size before settling at 1; InCubic shrinks slowly at first
    // and then faster.
    animation->setEasingCurve(opening ? QEasingCurve::OutBack : QEasingCurve::InCubic);
    connect(animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        scale_ = std::max(0.0, v.toDouble());
        update();
    });
    // Dropping the picture returns paintEvent() to the live paper. The scroll area comes back only
    // after opening; after closing it stays hidden. The callback runs last because it may close
    // the overlay, and nothing here touches the view after it.
    connect(animation, &QVariantAnimation::finished, this, [this, opening, done] {
        snapshot_ = QPixmap();
        scale_ = 1;
        if (opening)
            scroll_->show();
        update();
        if (done)
            done();
    });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

// Only the first call counts: closing_ is never reset, and the callback of a later call is
// dropped. A callback is required, since the path without animation calls it unchecked. That path
// serves reduced motion and a view that is not visible, and it finishes before returning.
void SaleReceiptView::closeAnimated(std::function<void()> done)
{
    if (closing_)
        return;
    closing_ = true;
    if (MotionService::reducedMotionEnabled() || !isVisible()) {
        done();
        return;
    }
    animateScale(false, std::move(done));
}

QCoro::Task<void> SaleReceiptView::present(
    QWidget* context, QVariantMap receipt, std::function<void(QWidget*, QVariantMap)> onShare)
{
    auto* view = new SaleReceiptView(receipt);
    QPointer<SaleReceiptView> paper(view);
    // The callbacks are stored in the view they refer to, so they hold it through a QPointer,
    // which does not keep it alive and turns null once it is gone. The inner check is needed as
    // well, because the view can disappear while the closing animation runs.
    view->onDone = [paper] {
        if (paper)
            paper->closeAnimated([paper] {
                if (paper)
                    OverlayEntry::closeOf(paper);
            });
    };
    // Captures its own copy of the map and of the outer callback, and passes the paper along as
    // the widget to open from.
    view->onShare = [paper, onShare, receipt] {
        if (paper && onShare)
            onShare(paper, receipt);
    };
    OverlayOptions options;
    QColor barrier = QColor::fromRgba(AppColors::navy);
    barrier.setAlphaF(0.42);
    options.barrierColor = barrier;
    options.barrierDismissible = true;
    view->setAccessibleDescription(tr2("Close receipt", "Funga risiti"));
    co_await showOverlay(context, OverlayKind::dialog, view, options);
}

} // namespace kivora
