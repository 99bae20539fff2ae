/*
 * Works out where the items of a list stand, in content coordinates, without touching a widget or
 * a model. layout() picks tiles, one column or framed cards from its input and stores columns,
 * cell width, heights and content size; the queries read only that stored result. Run layout()
 * again after a change of width, count or heights, before asking for positions or hits.
 */
#include "shared/widgets/kit/responsive_list_layout.h"

#include "shared/widgets/kit/pos_tile.h"

#include <algorithm>
#include <cmath>

namespace kivora {

int ResponsiveListLayout::cardColumnsFor(double width, double cardWidth)
{
    // n cards need n widths and n - 1 gaps, so one gap is added to the room before dividing by
    // width plus gap. Two 340-wide cards thus fit from 2 * sideMargin + 680 + cardGap.
    return std::max(0, static_cast<int>(std::floor((width - 2 * sideMargin + cardGap) / (cardWidth + cardGap))));
}

void ResponsiveListLayout::layout(const Input& in)
{
    count_ = std::max(0, in.count);
    const double width = std::max(0.0, in.width);
    lineTops_.clear();
    lineHeights_.clear();
    itemHeights_.clear();
    double uniformCell = 0;
    if (in.wide) {
        mode_ = Mode::tiles;
        margins_ = QMarginsF(sideMargin, topMargin, sideMargin, in.bottomSpace);
        const double inner = std::max(1.0, width - 2 * sideMargin);
        columns_ = PosTileGrid::columnsFor(inner);
        const QSizeF tile = PosTileGrid::tileSizeFor(inner);
        cellWidth_ = tile.width();
        uniformCell = tile.height();
        gap_ = PosTileGrid::spacing;
        trailingGap_ = 0;
        uniform_ = true;
    } else {
        const int cardColumns = cardColumnsFor(width, in.minCardWidth);
        if (cardColumns < 2) {
            mode_ = Mode::singleColumn;
            margins_ = QMarginsF(0, 0, 0, in.bottomSpace);
            columns_ = 1;
            cellWidth_ = width;
            gap_ = 0;
            trailingGap_ = 0;
        } else {
            mode_ = Mode::gridCards;
            margins_ = QMarginsF(sideMargin, topMargin, sideMargin, in.bottomSpace);
            columns_ = cardColumns;
            cellWidth_ = (width - 2 * sideMargin - cardGap * (columns_ - 1)) / columns_;
            gap_ = cardGap;
            trailingGap_ = cardGap;
        }
        // With no height function the layout must be uniform: the per-item branch below calls
        // itemHeight unchecked. In uniform mode item 0 alone is measured and stands for all.
        uniform_ = in.uniformHeights || !in.itemHeight;
        if (in.itemHeight && count_ > 0 && uniform_)
            uniformCell = std::max(0.0, in.itemHeight(0, cellWidth_));
    }
    // Rounds up, so a part-filled last line counts: 7 items in 3 columns give (7 + 2) / 3 = 3
    // lines.
    rows_ = (count_ + columns_ - 1) / columns_;
    double body = 0;
    if (uniform_) {
        uniformHeight_ = uniformCell;
        body = rows_ * uniformCell + std::max(0, rows_ - 1) * gap_;
    } else {
        itemHeights_.resize(static_cast<size_t>(count_));
        for (int i = 0; i < count_; ++i)
            itemHeights_[static_cast<size_t>(i)] = std::max(0.0, in.itemHeight(i, cellWidth_));
        double y = margins_.top();
        for (int line = 0; line < rows_; ++line) {
            double h = 0;
            for (int c = 0; c < columns_ && line * columns_ + c < count_; ++c)
                h = std::max(h, itemHeights_[static_cast<size_t>(line * columns_ + c)]);
            lineTops_.push_back(y);
            lineHeights_.push_back(h);
            y += h + gap_;
        }
        // The loop added a gap after the last line too; it is taken off here.
        body = rows_ > 0 ? y - gap_ - margins_.top() : 0;
    }
    contentSize_ = QSizeF(width,
        margins_.top() + body + (rows_ > 0 ? trailingGap_ : 0) + margins_.bottom());
}

double ResponsiveListLayout::lineTop(int line) const
{
    if (uniform_)
        return margins_.top() + line * (uniformHeight_ + gap_);
    return lineTops_[static_cast<size_t>(line)];
}

double ResponsiveListLayout::lineHeight(int line) const
{
    return uniform_ ? uniformHeight_ : lineHeights_[static_cast<size_t>(line)];
}

// A gap counts to the line above it, and a y outside the lines is clamped to the first or last; -1
// only when the list is empty.
int ResponsiveListLayout::lineOf(double y) const
{
    if (rows_ == 0)
        return -1;
    if (y < margins_.top())
        return 0;
    if (uniform_) {
        const double pitch = uniformHeight_ + gap_;
        // Lines without height or gap would divide by zero.
        if (pitch <= 0)
            return 0;
        return std::clamp(static_cast<int>((y - margins_.top()) / pitch), 0, rows_ - 1);
    }
    // The last line whose top is at or above y.
    const auto it = std::upper_bound(lineTops_.begin(), lineTops_.end(), y);
    return std::clamp(static_cast<int>(it - lineTops_.begin()) - 1, 0, rows_ - 1);
}

QRectF ResponsiveListLayout::cellRect(int row) const
{
    if (row < 0 || row >= count_)
        return {};
    const int line = row / columns_;
    const int column = row % columns_;
    // A card keeps its own height even when a neighbour makes the line taller.
    const double h = uniform_ ? uniformHeight_ : itemHeights_[static_cast<size_t>(row)];
    return { margins_.left() + column * (cellWidth_ + gap_), lineTop(line), cellWidth_, h };
}

int ResponsiveListLayout::itemAt(QPointF point) const
{
    const int line = lineOf(point.y());
    if (line < 0 || point.x() < margins_.left())
        return -1;
    const double pitch = cellWidth_ + gap_;
    const int column = pitch > 0 ? static_cast<int>((point.x() - margins_.left()) / pitch) : 0;
    if (column >= columns_)
        return -1;
    const int row = line * columns_ + column;
    // Rejects gaps, the space under a shorter card and the unfilled end of the last line, whose
    // cellRect is empty.
    return cellRect(row).contains(point) ? row : -1;
}

int ResponsiveListLayout::firstItemAt(double y) const
{
    const int line = lineOf(y);
    return line < 0 ? -1 : line * columns_;
}

// Both ends are inclusive, so { 0, -1 } makes a first-to-last loop run zero times.
std::pair<int, int> ResponsiveListLayout::itemsBetween(double top, double bottom) const
{
    if (rows_ == 0 || bottom <= top)
        return { 0, -1 };
    const int first = lineOf(top);
    const int last = lineOf(std::max(top, bottom - 0.001));
    return { first * columns_, std::min(count_ - 1, (last + 1) * columns_ - 1) };
}

} // namespace kivora
