/*
 * Measures and paints a label naming who issued a record, either as a single line or as a card.
 * The line is drawn by one free function, which the inline widget calls with its own rectangle and
 * a list delegate can call with part of a row. The card does its own painting, with labelBox() as
 * the anchor for both of its texts. Size hints, elision and painting use the same constants and
 * fonts, so a change to one of these moves all three together.
 */
#include "features/team/presentation/widgets/issued_by.h"

#include "core/services/localization_service.h"
#include "shared/theme/app_theme.h"
#include "shared/widgets/kit/material_icons.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace kivora {

namespace {

// Distances are in logical pixels. Text in the line starts 14 + 4 = 18 from the left; in the card
// it starts 14 + 36 + 12 = 62 from the left.
constexpr double kInlineIcon = 14;
constexpr double kInlineGap = 4;
constexpr double kCardPadH = 14;
constexpr double kCardPadV = 12;
constexpr double kBadge = 36;
constexpr double kBadgeGap = 12;

QFont font(double pixelSize, int weight)
{
    QFont f(AppTheme::fontFamily);
    // Pixel sizes are whole numbers in Qt, so the caption's 11.5 is rounded to 12.
    f.setPixelSize(qRound(pixelSize));
    f.setWeight(static_cast<QFont::Weight>(weight));
    return f;
}

QFont inlineFont() { return font(12, 500); }
QFont captionFont() { return font(11.5, 500); }
QFont cardLabelFont() { return font(14, 700); }

// One line of text: line breaks and tabs from the data become blanks.
QString oneLine(const QString& text)
{
    QString s = text;
    for (QChar& c : s) {
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QLatin1Char('\t') || c == QChar::LineSeparator
            || c == QChar::ParagraphSeparator)
            c = QLatin1Char(' ');
    }
    return s;
}

QString elideInline(const QString& label, double width)
{
    // The icon and gap come off first: a width of 100 leaves 82 for the text. The floor of zero
    // keeps a very narrow widget from asking for a negative width.
    return QFontMetricsF(inlineFont()).elidedText(oneLine(label), Qt::ElideRight, std::max(0.0, width - kInlineIcon - kInlineGap));
}

} // namespace

double issuedByInlineWidth(const QString& label)
{
    // Rounding up and the spare pixel keep a label from being elided at its own preferred width. A
    // text 60.3 wide gives 14 + 4 + 60.3 + 1 = 79.3, so 80.
    return std::ceil(kInlineIcon + kInlineGap + QFontMetricsF(inlineFont()).horizontalAdvance(oneLine(label)) + 1);
}

double paintIssuedByInline(QPainter& p, const QRectF& box, const QString& label)
{
    // Takes the smaller of the box and the wanted width, so a short label leaves the rest of the
    // box to the caller. Saving and restoring the painter keeps font, pen and render hint from
    // leaking into what the caller draws next.
    const double width = std::min(box.width(), issuedByInlineWidth(label));
    const QColor grey = QColor::fromRgba(AppColors::muted);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const double iconTop = box.center().y() - kInlineIcon / 2;
    MaterialIcons::paint(p, QRectF(box.left(), iconTop, kInlineIcon, kInlineIcon), QStringLiteral("person_outline"),
        grey, kInlineIcon);
    p.setFont(inlineFont());
    p.setPen(grey);
    const QRectF text(box.left() + kInlineIcon + kInlineGap, box.top(), width - kInlineIcon - kInlineGap, box.height());
    p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, elideInline(label, width));
    p.restore();
    return width;
}

// ---- IssuedByInline

IssuedByInline::IssuedByInline(const QString& label, QWidget* parent)
    : QWidget(parent)
    , label_(label)
{
    setObjectName(QStringLiteral("issuedByInlineWidget"));
    setAccessibleName(label_);
    // Maximum lets a layout shrink the widget but not stretch it past its size hint.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
}

QString IssuedByInline::shownLabel() const
{
    // Runs the same elision as the painting, so it gives the text visible at the current width.
    return elideInline(label_, width());
}

QSize IssuedByInline::sizeHint() const
{
    // The width is already a whole number, so the cast loses nothing.
    return { static_cast<int>(issuedByInlineWidth(label_)), static_cast<int>(std::ceil(QFontMetricsF(inlineFont()).height())) };
}

QSize IssuedByInline::minimumSizeHint() const
{
    // The icon and an ellipsis: the label gives way to its neighbours.
    return { static_cast<int>(kInlineIcon + kInlineGap + 16), sizeHint().height() };
}

void IssuedByInline::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    paintIssuedByInline(p, QRectF(rect()), label_);
}

// ---- IssuedByCard

IssuedByCard::IssuedByCard(const QString& label, QWidget* parent)
    : QWidget(parent)
    , label_(oneLine(label))
{
    // The label is made one line when it is stored, so the card's measuring and painting use it
    // directly. The inline widget stores the text as given and cleans it on use.
    setObjectName(QStringLiteral("issuedByCardWidget"));
    setAccessibleName(caption() + QStringLiteral(": ") + label_);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QString IssuedByCard::caption() const
{
    return tr2("Issued by", "Imetolewa na");
}

QRectF IssuedByCard::labelBox() const
{
    const double left = kCardPadH + kBadge + kBadgeGap;
    const double h = QFontMetricsF(cardLabelFont()).height();
    // The label starts one pixel below the middle and the caption ends two pixels above the label,
    // which centres the gap between them. At a height of 60 the label starts at 31 and the caption
    // ends at 29.
    const double top = height() / 2.0 + 1;
    return { left, top, std::max(0.0, width() - left - kCardPadH), h };
}

QString IssuedByCard::shownLabel() const
{
    return QFontMetricsF(cardLabelFont()).elidedText(label_, Qt::ElideRight, labelBox().width());
}

QSize IssuedByCard::sizeHint() const
{
    // The wider of the two texts sets the width, added to 76 for the paddings, the badge and its
    // gap.
    const double textW = std::max(QFontMetricsF(captionFont()).horizontalAdvance(caption()),
        QFontMetricsF(cardLabelFont()).horizontalAdvance(label_));
    return { static_cast<int>(std::ceil(kCardPadH * 2 + kBadge + kBadgeGap + textW)), minimumSizeHint().height() };
}

QSize IssuedByCard::minimumSizeHint() const
{
    // The 2 is the gap that paintEvent() leaves between caption and label. The taller of text and
    // badge decides the height, so it is at least 36 + 24 = 60; the minimum width is 76 + 40 =
    // 116.
    const double textH = QFontMetricsF(captionFont()).height() + 2 + QFontMetricsF(cardLabelFont()).height();
    return { static_cast<int>(kCardPadH * 2 + kBadge + kBadgeGap + 40),
        static_cast<int>(std::ceil(std::max(kBadge, textH) + 2 * kCardPadV)) };
}

void IssuedByCard::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A one-pixel pen is centred on its path. The half-pixel inset puts the border on whole pixels
    // and keeps it inside the widget.
    const QRectF card = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath outline;
    outline.addRoundedRect(card, 14, 14);
    p.fillPath(outline, Qt::white);
    p.setPen(QPen(QColor::fromRgba(AppColors::outline), 1));
    p.drawPath(outline);

    const QRectF badge(kCardPadH, (height() - kBadge) / 2.0, kBadge, kBadge);
    QColor teal = QColor::fromRgba(AppColors::tertiary);
    QColor tint = teal;
    tint.setAlphaF(0.12);
    p.setPen(Qt::NoPen);
    p.setBrush(tint);
    p.drawRoundedRect(badge, 10, 10);
    // An inset of 8 on each side leaves 20 of the badge's 36, the size asked of the icon.
    MaterialIcons::paint(p, badge.adjusted(8, 8, -8, -8), QStringLiteral("badge"), teal, 20);

    const QRectF label = labelBox();
    const QFontMetricsF captionMetrics(captionFont());
    p.setFont(captionFont());
    p.setPen(QColor::fromRgba(AppColors::muted));
    // Placed upwards from the label's box, so the two texts stay together when the card's height
    // changes.
    p.drawText(QRectF(label.left(), label.top() - 2 - captionMetrics.height(), label.width(), captionMetrics.height()),
        Qt::AlignLeft | Qt::AlignVCenter, captionMetrics.elidedText(caption(), Qt::ElideRight, label.width()));
    p.setFont(cardLabelFont());
    p.setPen(QColor::fromRgba(AppColors::navy));
    p.drawText(label, Qt::AlignLeft | Qt::AlignVCenter, shownLabel());
}

} // namespace kivora
