#pragma once

#include <QMargins>
#include <QRectF>
#include <QSizeF>

#include <functional>
#include <vector>

namespace kivora {

// Where every item of a responsive list stands, without widgets: a grid of tiles on a wide
// window, else cards in one column, or in several equal columns when the width allows. Item
// heights come from the caller (the delegate's size hints); one height serves all items when
// they are uniform, so a list of any length is laid out without asking every row.
class ResponsiveListLayout {
public:
    enum class Mode { tiles, singleColumn, gridCards };

    static constexpr double minCardWidth = 340;
    static constexpr double cardGap = 12;
    static constexpr double sideMargin = 16;
    static constexpr double topMargin = 4;

    // Card columns for the width available to the list: floor((W − 32 + 12) / (card + 12)).
    static int cardColumnsFor(double width, double minCardWidth = ResponsiveListLayout::minCardWidth);

    struct Input {
        double width = 0; // the viewport's width
        bool wide = false;
        int count = 0;
        double bottomSpace = 0;
        double minCardWidth = ResponsiveListLayout::minCardWidth;
        // The height of item `row` when laid out `cellWidth` wide; with `uniformHeights` only
        // row 0 is asked.
        std::function<double(int row, double cellWidth)> itemHeight;
        bool uniformHeights = true;
    };

    void layout(const Input& input);

    Mode mode() const { return mode_; }
    int columns() const { return columns_; }
    int rows() const { return rows_; }
    int count() const { return count_; }
    double cellWidth() const { return cellWidth_; }
    QMarginsF margins() const { return margins_; }
    // Everything the list scrolls through, margins and bottom space included.
    QSizeF contentSize() const { return contentSize_; }

    // The item's cell in content coordinates; empty for rows out of range.
    QRectF cellRect(int row) const;
    // The item under a content point, or -1 (gaps, margins and empty cells hold none).
    int itemAt(QPointF point) const;
    // The first and last items whose lines meet [top, bottom); {0, -1} when none.
    std::pair<int, int> itemsBetween(double top, double bottom) const;
    // The first item of the line that holds content offset `y`.
    int firstItemAt(double y) const;

private:
    int lineOf(double y) const;
    double lineTop(int line) const;
    double lineHeight(int line) const;

    Mode mode_ = Mode::singleColumn;
    int columns_ = 1;
    int rows_ = 0;
    int count_ = 0;
    double cellWidth_ = 0;
    double gap_ = 0; // between columns and between lines
    double trailingGap_ = 0; // below the last line, before the bottom space
    QMarginsF margins_;
    QSizeF contentSize_;
    // Uniform lines: one pitch; otherwise the top of every line and one past the last.
    bool uniform_ = true;
    double uniformHeight_ = 0;
    std::vector<double> lineTops_;
    std::vector<double> lineHeights_;
    std::vector<double> itemHeights_;
};

} // namespace kivora
