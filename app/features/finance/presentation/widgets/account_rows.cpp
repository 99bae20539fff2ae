/*
 * Holds the rows of an account's transaction list and paints them as cards. The model keeps the
 * rows as values and gives them out by role; setRows() compares a new set with the old one and
 * signals only the differences. The delegate reads the roles back and lays out a tinted icon, the
 * description, the amount and, when a row has a date, a second line. The tone chooses the colour
 * of both icon and amount.
 */
#include "features/finance/presentation/widgets/account_rows.h"

#include "features/team/presentation/widgets/issued_by.h"
#include "shared/theme/app_theme.h"
#include "shared/widgets/kit/material_icons.h"

#include <QPainter>

namespace kivora {

namespace {

QFont fontOf(const QStyleOptionViewItem& option, int pixelSize, int weight)
{
    QFont f = option.font;
    f.setPixelSize(pixelSize);
    f.setWeight(QFont::Weight(weight));
    return f;
}

// Draws a single line, left aligned and centred vertically, cut with an ellipsis where it is wider
// than the box.
void drawText(QPainter* p, const QRect& box, const QString& text, const QFont& font, QRgb colour)
{
    p->setFont(font);
    p->setPen(QColor::fromRgba(colour));
    p->drawText(box, int(Qt::AlignLeft | Qt::AlignVCenter), QFontMetrics(font).elidedText(text, Qt::ElideRight, box.width()));
}

} // namespace

// There is no default case, so a compiler can warn when a new tone is added. The held tone, and a
// number that matches no tone, end at the tertiary colour.
QColor accountToneColour(CashFlowLogic::Tone tone)
{
    switch (tone) {
    case CashFlowLogic::Tone::inflow:
        return QColor::fromRgba(AppColors::success);
    case CashFlowLogic::Tone::outflow:
        return QColor::fromRgba(AppColors::error);
    case CashFlowLogic::Tone::locked:
        return QColor::fromRgba(AppColors::warning);
    case CashFlowLogic::Tone::held:
        break;
    }
    return QColor::fromRgba(AppColors::tertiary);
}

AccountRowsModel::AccountRowsModel(QObject* parent)
    : QAbstractListModel(parent)
{
}

// A flat list: a valid parent is a row, and rows have no children.
int AccountRowsModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(rows_.size());
}

Qt::ItemFlags AccountRowsModel::flags(const QModelIndex& index) const
{
    // Rows are not tappable.
    return index.isValid() ? Qt::ItemIsEnabled : Qt::NoItemFlags;
}

QVariant AccountRowsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= int(rows_.size()))
        return {};
    const AccountRow& r = rows_[size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        return r.description;
    case toneRole:
        return int(r.tone);
    case iconRole:
        return r.icon;
    case dateRole:
        return r.date;
    case referenceRole:
        return r.reference;
    case creatorRole:
        // A row without a creator gives an invalid QVariant, which is what paint() tests before it
        // draws the name.
        return r.creator ? QVariant(*r.creator) : QVariant();
    case amountRole:
        return r.amount;
    default:
        return {};
    }
}

// Updates by position so that the view keeps its state and an equal list sends no signal. Going
// from A, B, C to A, X gives shared = 2, removes row 2 and reports row 1 as changed; going from A,
// B to A, X, C reports row 1 and inserts row 2. A row added at the front shifts the others, so
// those that now differ count as changed.
void AccountRowsModel::setRows(std::vector<AccountRow> rows)
{
    const int shared = int(std::min(rows.size(), rows_.size()));
    int firstChanged = -1;
    int lastChanged = -1;
    // The comparison has to come before the old rows are overwritten. Only the first and last
    // difference are kept, so equal rows between them are repainted too.
    for (int i = 0; i < shared; ++i)
        if (!(rows_[size_t(i)] == rows[size_t(i)])) {
            if (firstChanged < 0)
                firstChanged = i;
            lastChanged = i;
        }
    // The surplus tail goes first, between the begin and end calls that views rely on to keep
    // their indexes right.
    if (rows.size() < rows_.size()) {
        beginRemoveRows({}, shared, int(rows_.size()) - 1);
        rows_.resize(rows.size());
        endRemoveRows();
    }
    for (int i = 0; i < shared; ++i)
        rows_[size_t(i)] = rows[size_t(i)];
    if (firstChanged >= 0)
        emit dataChanged(index(firstChanged), index(lastChanged));
    if (rows.size() > rows_.size()) {
        beginInsertRows({}, shared, int(rows.size()) - 1);
        for (size_t i = size_t(shared); i < rows.size(); ++i)
            rows_.push_back(std::move(rows[i]));
        endInsertRows();
    }
}

// The height is the constant that the reconciliation screen multiplies by the row count to size
// its list, so a row must not ask for more.
QSize AccountRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    return { option.rect.width(), rowHeight };
}

void AccountRowDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    // The card is inset by 16 pixels on each side, and the 8 left free at the bottom form the gap
    // between rows.
    const QRect card = option.rect.adjusted(16, 0, -16, -8);
    p->setPen(QPen(QColor::fromRgba(AppColors::outline), 1));
    p->setBrush(QColor::fromRgba(AppColors::white));
    // Moving the edge in by half a pixel puts the 1 pixel pen on whole pixels, which keeps the
    // outline sharp under antialiasing.
    p->drawRoundedRect(QRectF(card).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    const QColor tone = accountToneColour(CashFlowLogic::Tone(index.data(AccountRowsModel::toneRole).toInt()));
    const QRect badge(card.left() + 12, card.center().y() - 20, 40, 40);
    QColor tint = tone;
    tint.setAlphaF(0.12f);
    p->setPen(Qt::NoPen);
    p->setBrush(tint);
    p->drawRoundedRect(badge, 12, 12);
    MaterialIcons::paint(*p, badge, index.data(AccountRowsModel::iconRole).toString(), tone, 20);

    const QString amount = index.data(AccountRowsModel::amountRole).toString();
    const QFont amountFont = fontOf(option, 15, QFont::Bold);
    // The amount is measured first and is not shortened; the description gets what remains. In a
    // row 400 wide the card runs from 16 to 383, so an amount of 90 starts at 281 and the
    // description has 80 to 269.
    const int amountWidth = QFontMetrics(amountFont).horizontalAdvance(amount);
    const QRect amountBox(card.right() - 12 - amountWidth, card.top(), amountWidth, card.height());
    p->setFont(amountFont);
    p->setPen(tone);
    p->drawText(amountBox, Qt::AlignRight | Qt::AlignVCenter, amount);

    // 64 is the 12 pixel margin, the 40 pixel icon square and another 12 pixels of space.
    const int left = card.left() + 64;
    const int right = amountBox.left() - 12;
    const QString date = index.data(AccountRowsModel::dateRole).toString();
    const bool twoLines = !date.isEmpty();
    drawText(p, QRect(left, twoLines ? card.top() + 12 : card.top(), std::max(0, right - left), twoLines ? 20 : card.height()),
        index.data().toString(), fontOf(option, 14, QFont::DemiBold), AppColors::navy);
    // Reference and creator are drawn only together with a date; without one the row has a single
    // centred line.
    if (twoLines) {
        const QFont small = fontOf(option, 12, QFont::Normal);
        int x = left;
        const int y = card.top() + 34;
        const int dateWidth = QFontMetrics(small).horizontalAdvance(date);
        // Two spare pixels keep a date that just fits from being elided by rounding.
        drawText(p, QRect(x, y, std::min(dateWidth + 2, std::max(0, right - x)), 18), date, small, AppColors::muted);
        x += dateWidth + 8;
        const QString reference = index.data(AccountRowsModel::referenceRole).toString();
        if (!reference.isEmpty() && x < right) {
            const QFont chipFont = fontOf(option, 11, QFont::Medium);
            // A reference 60 wide gets a chip of 74, leaving 62 for its text after 6 pixels of
            // padding on each side. If the chip is cut to the space left, x ends up past right and
            // the creator is skipped.
            const int w = std::min(QFontMetrics(chipFont).horizontalAdvance(reference) + 14, right - x);
            const QRect chip(x, y + 1, w, 16);
            p->setPen(Qt::NoPen);
            p->setBrush(QColor::fromRgba(AppColors::paleSurface));
            p->drawRoundedRect(chip, 6, 6);
            drawText(p, chip.adjusted(6, 0, -6, 0), reference, chipFont, AppColors::muted);
            x += w + 8;
        }
        const QVariant creator = index.data(AccountRowsModel::creatorRole);
        if (creator.isValid() && x < right)
            paintIssuedByInline(*p, QRectF(x, y, right - x, 18), creator.toString());
    }
    p->restore();
}

} // namespace kivora
