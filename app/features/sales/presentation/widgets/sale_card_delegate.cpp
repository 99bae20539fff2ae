/*
 * Draws a sale card straight onto the view's painter, without child widgets, from the ready-made
 * texts that the model hands out under cardRole. The rows sit at fixed offsets from the card's
 * top, so paint, shareRect and cardHeight have to change together. Widths are measured before
 * anything is placed: the amount and the tags keep their full size, and the title is shortened to
 * what remains.
 */
#include "features/sales/presentation/widgets/sale_card_delegate.h"

#include "core/services/localization_service.h"
#include "features/sales/presentation/screens/sales_screen_logic.h"
#include "features/sales/presentation/widgets/sales_history_model.h"
#include "shared/theme/app_theme.h"
#include "shared/widgets/kit/material_icons.h"
#include "shared/widgets/kit/responsive_card_list.h"

#include <QPainter>
#include <QPainterPath>

using namespace Qt::Literals::StringLiterals;

namespace kivora {

namespace {

constexpr double side = 16;

struct ChipLook {
    QRgb background;
    QRgb foreground;
    const char* icon;
};

// Unpaid leaves the switch and shares the look at the end, which also catches a value outside the
// enum. With no default label, a compiler can warn about a chip that was added but not handled.
ChipLook lookOf(SaleChip chip)
{
    switch (chip) {
    case SaleChip::overdue: return { 0xFFFEE2E2, AppColors::error, "warning_amber" };
    case SaleChip::paid: return { 0xFFD1FAE5, AppColors::success, "check_circle" };
    case SaleChip::partial: return { AppColors::warningContainer, AppColors::warning, "timelapse" };
    case SaleChip::draft: return { AppColors::paleSurface, AppColors::muted, "edit" };
    case SaleChip::cancelled: return { AppColors::paleSurface, AppColors::faint, "cancel" };
    case SaleChip::quotation: return { AppColors::tertiaryContainer, AppColors::tertiary, "description" };
    case SaleChip::unpaid: break;
    }
    return { 0xFFFEE2E2, AppColors::error, "hourglass_empty" };
}

QFont sized(TextStyle style, int pixels, int weight)
{
    QFont f = AppTheme::font(style);
    f.setPixelSize(pixels);
    f.setWeight(QFont::Weight(weight));
    return f;
}

// A small rounded tag; returns its width.
double paintTag(QPainter& p, double x, double centreY, const QString& text, QRgb bg, QRgb fg,
    const QString& icon = {})
{
    const QFont f = sized(TextStyle::labelSmall, 10, 700);
    const double iconW = icon.isEmpty() ? 0 : 13;
    // The 12 is the 6 pixel padding on both sides, and an icon adds 13. A text 40 wide with an
    // icon gives 40 + 12 + 13 = 65: the text starts at 6 + 13 = 19 and ends 6 before the right
    // edge. The tag measuring in paint repeats this sum and has to follow any change here.
    const double w = QFontMetricsF(f).horizontalAdvance(text) + 12 + iconW;
    const QRectF box(x, centreY - 9, w, 18);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(bg));
    p.drawRoundedRect(box, 6, 6);
    if (!icon.isEmpty())
        MaterialIcons::paint(p, QRectF(box.left() + 5, box.top() + 3, 12, 12), icon,
            QColor::fromRgba(fg), 12);
    p.setFont(f);
    p.setPen(QColor::fromRgba(fg));
    p.drawText(box.adjusted(6 + iconW, 0, -6, 0), Qt::AlignVCenter | Qt::AlignLeft, text);
    return w;
}

} // namespace

// The result is in the same coordinates as the rectangle passed in, so paint can give it the
// view's rectangle. For a card 360 wide at 0,0 the button spans x 260 to 344 and y 38 to 66.
QRectF SaleCardDelegate::shareRect(const QRectF& card)
{
    return QRectF(card.right() - side - 84, card.top() + 38, 84, 28);
}

QSize SaleCardDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    return QSize(option.rect.width(), cardHeight);
}

void SaleCardDelegate::paint(
    QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const SaleCardText card = index.data(SalesHistoryModel::cardRole).value<SaleCardText>();
    const QRectF r = QRectF(option.rect);
    const bool grid = ResponsiveCardList::isInGrid(option);
    QPainter& p = *painter;
    // The view uses one painter for its rows, so the pens, brushes and fonts set below must not
    // leak into the next one.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // A list row gets its own white ground, while a grid card keeps what is already painted there.
    // The hover tint is nearly transparent and has to come after the white, which would cover it.
    if (!grid)
        p.fillRect(r, Qt::white);
    if (option.state & QStyle::State_MouseOver)
        p.fillRect(r, QColor(0x0D, 0x1B, 0x3E, 8));

    // First row: title and tags, the amount at the right.
    const QFont amountFont = sized(TextStyle::titleMedium, 15, 700);
    const double amountW = QFontMetricsF(amountFont).horizontalAdvance(card.amount);
    const QRectF row1(r.left() + side, r.top() + 12, r.width() - 2 * side, 22);
    p.setFont(amountFont);
    p.setPen(QColor::fromRgba(AppColors::navy));
    p.drawText(row1, Qt::AlignRight | Qt::AlignVCenter, card.amount);

    QList<std::pair<QString, bool>> tags; // text, returned
    if (card.quotationTag)
        tags.append({ tr2("QUO", "NUK"), false });
    if (card.returnedTag)
        tags.append({ tr2("Returned", "Imerudishwa"), true });
    const QFont tagFont = sized(TextStyle::labelSmall, 10, 700);
    // Sums the tag widths as paintTag will draw them, plus the gap of 6 that goes with each tag,
    // because the title needs its limit before a tag is painted.
    double tagsW = 0;
    for (const auto& [text, returned] : tags)
        tagsW += QFontMetricsF(tagFont).horizontalAdvance(text) + 12 + (returned ? 13 : 0) + 6;

    const QFont titleFont = sized(TextStyle::titleMedium, 15, 600);
    const QFontMetricsF titleMetrics(titleFont);
    // With a row of 328, an amount of 90 and tags of 71, the title gets 328 - 90 - 12 - 71 = 155.
    // On a very narrow card the difference can fall below zero, hence the lower bound.
    const double titleRoom = std::max(0.0, row1.width() - amountW - 12 - tagsW);
    const QString title = titleMetrics.elidedText(card.title, Qt::ElideRight, titleRoom);
    p.setFont(titleFont);
    p.setPen(QColor::fromRgba(AppColors::navy));
    p.drawText(QRectF(row1.left(), row1.top(), titleRoom, row1.height()),
        Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, title);
    // Tags follow the title's drawn width, not its room, so they stay next to a short title.
    double x = row1.left() + titleMetrics.horizontalAdvance(title) + 6;
    for (const auto& [text, returned] : tags) {
        x += paintTag(p, x, row1.center().y(), text, returned ? AppColors::warningContainer : AppColors::tertiaryContainer,
                 returned ? AppColors::warning : AppColors::tertiary, returned ? u"undo"_s : QString())
            + 6;
    }

    // Second row: date and lines, the status chip, Share.
    const QRectF share = shareRect(r);
    // The second row takes its height from the Share button, so moving shareRect moves the date
    // and the chip along with it.
    const double row2Y = share.center().y();
    const QFont smallFont = sized(TextStyle::bodySmall, 12, 400);
    p.setFont(smallFont);
    p.setPen(QColor::fromRgba(AppColors::muted));
    const double secondW = QFontMetricsF(smallFont).horizontalAdvance(card.second);
    p.drawText(QRectF(r.left() + side, row2Y - 10, secondW + 1, 20), Qt::AlignLeft | Qt::AlignVCenter,
        card.second);
    const ChipLook look = lookOf(card.chip);
    paintTag(p, r.left() + side + secondW + 8, row2Y, card.chipLabel, look.background,
        look.foreground, QString::fromLatin1(look.icon));

    const QColor teal = QColor::fromRgba(AppColors::tertiary);
    p.setPen(QPen(QColor::fromRgba(AppColors::outline), 1));
    p.setBrush(Qt::NoBrush);
    // The inset of half a pixel puts the 1 pixel outline on whole pixels, and a radius of 14, half
    // the button's height, makes it a pill.
    p.drawRoundedRect(share.adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
    MaterialIcons::paint(p, QRectF(share.left() + 10, share.center().y() - 8, 16, 16), u"share"_s,
        teal, 16);
    p.setFont(sized(TextStyle::labelMedium, 12, 600));
    p.setPen(teal);
    p.drawText(share.adjusted(30, 0, -8, 0), Qt::AlignLeft | Qt::AlignVCenter,
        tr2("Share", "Shiriki"));

    // Third row: overdue or balance.
    if (card.third != SaleThirdRow::none) {
        // Whatever is neither none nor dueWas is drawn as a balance, in the warning colour with
        // the wallet sign.
        const bool due = card.third == SaleThirdRow::dueWas;
        const QColor c = QColor::fromRgba(due ? AppColors::error : AppColors::warning);
        const QRectF row3(r.left() + side, r.top() + 68, r.width() - 2 * side, 16);
        MaterialIcons::paint(p, QRectF(row3.left(), row3.top(), 14, 14),
            due ? u"schedule"_s : u"account_balance_wallet"_s, c, 14);
        p.setFont(sized(TextStyle::bodySmall, 12, 600));
        p.setPen(c);
        // The 18 is the 14 pixel icon and a gap of 4; the shortening has to subtract the same 18
        // or a long text would run past the margin.
        p.drawText(row3.adjusted(18, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
            QFontMetricsF(p.font()).elidedText(card.thirdText, Qt::ElideRight, row3.width() - 18));
    }

    // The divider separates list rows, so the last row and grid cards go without it.
    const bool last = index.row() == index.model()->rowCount() - 1;
    if (!grid && !last) {
        p.setPen(QPen(QColor::fromRgba(AppColors::outline), 1));
        p.drawLine(QPointF(r.left() + side, r.bottom()), QPointF(r.right() - side, r.bottom()));
    }
    // The focus ring is drawn last so that no other part of the card covers it.
    if (option.state & QStyle::State_HasFocus) {
        p.setPen(QPen(teal, 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(r.adjusted(2, 2, -2, -2), 10, 10);
    }
    p.restore();
}

} // namespace kivora
