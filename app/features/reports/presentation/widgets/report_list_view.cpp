/*
 * Draws the flat rows of the report pages and keeps each list exactly as tall as its content, so
 * that the surrounding page does the scrolling. Rows enter through the view, which passes them to
 * its model; the model compares them with the old ones and signals just the differences. The
 * delegate then paints straight from the model's row structs, with one layout per kind. The row
 * height ties these parts together: it feeds both the size hint and the fixed height of the view,
 * so a changed layout has to fit the height given for its kind.
 */
#include "features/reports/presentation/widgets/report_list_view.h"

#include "shared/theme/app_theme.h"

#include <QPainter>
#include <QPainterPath>

namespace kivora {

namespace {

QFont font(int pixels, int weight = QFont::Normal)
{
    QFont f(AppTheme::fontFamily);
    // Pixels, like the boxes in paint(), so the text keeps its proportion to the fixed row
    // heights.
    f.setPixelSize(pixels);
    f.setWeight(QFont::Weight(weight));
    return f;
}

// Draws one vertically centred line and cuts it with an ellipsis when it is wider than the box.
// Right-aligned text is cut at its left end, so the last digits of a long figure stay readable.
void text(QPainter* p, const QRectF& box, const QString& s, const QFont& f, const QColor& c, Qt::Alignment a)
{
    p->setFont(f);
    p->setPen(c);
    p->drawText(box, a | Qt::AlignVCenter | Qt::TextSingleLine,
        QFontMetricsF(f).elidedText(s, a & Qt::AlignRight ? Qt::ElideLeft : Qt::ElideRight, box.width()));
}

} // namespace

QList<QColor> reportPalette(int size)
{
    // The order matters, since a row refers to its colour by index. A size of 6 leaves out the
    // last colour, and a size above 7 still gives 7.
    QList<QColor> all { QColor(0x0D, 0x1B, 0x3E), QColor(0x05, 0x96, 0x69), QColor(0xFF, 0xC1, 0x07),
        QColor(0x1A, 0x6E, 0x8A), QColor(0xDC, 0x26, 0x26), QColor(0x7C, 0x3A, 0xED), QColor(0xD9, 0x77, 0x06) };
    return all.mid(0, size);
}

int ReportListModel::rowCount(const QModelIndex& parent) const
{
    // The list is flat: rows hang under the invalid root, and a valid parent has no children.
    return parent.isValid() ? 0 : int(rows_.size());
}

QVariant ReportListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rows_.size())
        return {};
    const ReportListRow& r = rows_.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return r.title;
    case subtitleRole:
        return r.subtitle;
    case valueRole:
        return r.value;
    case valueNoteRole:
        return r.valueNote;
    case middleRole:
        return r.middle;
    case rankRole:
        return r.rank;
    case fractionRole:
        return r.fraction;
    default:
        return {};
    }
}

void ReportListModel::setRows(const QList<ReportListRow>& rows)
{
    // Rows are matched by position. Going from 3 rows to 5 compares rows 0 to 2 and inserts 3 to
    // 4; going from 5 to 2 compares rows 0 and 1 and removes 2 to 4.
    const qsizetype common = std::min(rows.size(), rows_.size());
    for (qsizetype i = 0; i < common; ++i) {
        if (rows_.at(i) != rows.at(i)) {
            rows_[i] = rows.at(i);
            emit dataChanged(index(int(i)), index(int(i)));
        }
    }
    if (rows.size() > rows_.size()) {
        // The range is inclusive, hence the minus one, and rows_ may change its size only between
        // the begin and end calls.
        beginInsertRows({}, int(rows_.size()), int(rows.size() - 1));
        rows_.append(rows.mid(rows_.size()));
        endInsertRows();
    } else if (rows.size() < rows_.size()) {
        beginRemoveRows({}, int(rows.size()), int(rows_.size() - 1));
        rows_.resize(rows.size());
        endRemoveRows();
    }
}

ReportListDelegate::ReportListDelegate(Kind kind, QColor accent, QList<QColor> palette, QObject* parent)
    : QStyledItemDelegate(parent)
    , kind_(kind)
    , accent_(std::move(accent))
    , palette_(std::move(palette))
{
}

int ReportListDelegate::rowHeight() const
{
    // These heights belong to the drawing in paint(). A ranked row ends its bar at 6 + 30 + 4 = 40
    // of 48 pixels; a legend row holds just the text line, which ends at 6 + 24 = 30 of 34.
    switch (kind_) {
    case Kind::plain:
        return 34;
    case Kind::vendor:
        return 40;
    case Kind::ranked:
        return 48;
    case Kind::swatch:
        return legend_ ? 34 : 48;
    case Kind::items:
    case Kind::aging:
        return 50;
    }
    return 40;
}

QSize ReportListDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    return { option.rect.width(), rowHeight() };
}

void ReportListDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // Painting needs colorIndex and shaded, which have no role in data(), so it reads the model's
    // rows directly. Behind a proxy model the cast fails and nothing is drawn.
    const auto* model = qobject_cast<const ReportListModel*>(index.model());
    if (!model)
        return;
    const ReportListRow& r = model->row(index.row());
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(option.rect);
    const QColor navy = QColor::fromRgba(AppColors::navy);
    const QColor grey = QColor::fromRgba(AppColors::muted);
    // An index outside the palette, negative ones included, falls back to the accent. With an
    // empty palette that holds for each row.
    const QColor rowColor = r.colorIndex >= 0 && r.colorIndex < palette_.size() ? palette_.at(r.colorIndex) : accent_;
    // Must stay the font the values are drawn with, or the widths reserved from it would not fit.
    const QFontMetricsF valueMetrics(font(13, QFont::DemiBold));
    switch (kind_) {
    case Kind::ranked:
    case Kind::vendor: {
        const bool vendor = kind_ == Kind::vendor;
        const double top = box.top() + 6;
        const QRectF badge(box.left(), top, 24, 24);
        QColor fill = vendor ? QColor::fromRgba(AppColors::errorContainer) : QColor(accent_);
        if (!vendor)
            fill.setAlphaF(0.12);
        p->setPen(Qt::NoPen);
        p->setBrush(fill);
        p->drawRoundedRect(badge, 6, 6);
        text(p, badge, QString::number(r.rank), font(11, QFont::Bold), vendor ? QColor::fromRgba(AppColors::error) : accent_,
            Qt::AlignHCenter);
        // The value gets its measured width and the title takes the rest. In a box 300 wide with a
        // value 60 wide, 64 is reserved and the title gets 300 - 34 - 64 - 8 = 194.
        const double valueWidth = valueMetrics.horizontalAdvance(r.value) + 4;
        text(p, QRectF(box.left() + 34, top, box.width() - 34 - valueWidth - 8, 24), r.title, font(13, QFont::Medium), navy,
            Qt::AlignLeft);
        text(p, QRectF(box.right() - valueWidth, top, valueWidth, 24), r.value, font(13, QFont::DemiBold), navy, Qt::AlignRight);
        // A negative fraction means no bar. The fill is not clamped, so fractions are expected
        // between 0 and 1: 0.25 of a track 266 wide fills 66.5.
        if (!vendor && r.fraction >= 0) {
            const QRectF track(box.left() + 34, top + 30, box.width() - 34, 4);
            p->setPen(Qt::NoPen);
            p->setBrush(QColor::fromRgba(AppColors::paleSurface));
            p->drawRoundedRect(track, 2, 2);
            p->setBrush(accent_);
            p->drawRoundedRect(QRectF(track.left(), track.top(), track.width() * r.fraction, 4), 2, 2);
        }
        break;
    }
    case Kind::swatch: {
        const double top = box.top() + 6;
        p->setPen(Qt::NoPen);
        p->setBrush(rowColor);
        // 7 above, 10 for the square and 7 below make 24, which centres it on the text line.
        p->drawRoundedRect(QRectF(box.left(), top + 7, 10, 10), 3, 3);
        const double valueWidth = valueMetrics.horizontalAdvance(r.value) + 4;
        text(p, QRectF(box.left() + 18, top, box.width() - 18 - valueWidth - 8, 24), r.title, font(13, QFont::Medium), navy,
            Qt::AlignLeft);
        text(p, QRectF(box.right() - valueWidth, top, valueWidth, 24), r.value, font(13, QFont::DemiBold), navy, Qt::AlignRight);
        if (r.fraction >= 0) {
            const QRectF track(box.left(), top + 30, box.width(), 5);
            p->setPen(Qt::NoPen);
            p->setBrush(QColor::fromRgba(AppColors::paleSurface));
            p->drawRoundedRect(track, 2.5, 2.5);
            p->setBrush(rowColor);
            p->drawRoundedRect(QRectF(track.left(), track.top(), track.width() * r.fraction, 5), 2.5, 2.5);
        }
        break;
    }
    case Kind::plain: {
        const double valueWidth = valueMetrics.horizontalAdvance(r.value) + 4;
        text(p, QRectF(box.left(), box.top(), box.width() - valueWidth - 8, box.height()), r.title, font(13), navy, Qt::AlignLeft);
        text(p, QRectF(box.right() - valueWidth, box.top(), valueWidth, box.height()), r.value, font(13, QFont::DemiBold), navy,
            Qt::AlignRight);
        break;
    }
    case Kind::items: {
        if (r.shaded)
            p->fillRect(box, QColor(0xF8, 0xFA, 0xFC));
        // The columns take 3, 2 and 2 sevenths. At a width of 350 the unit is 50: the title spans
        // 8 to 146, the middle figure 150 to 242 and the value 250 to 342.
        const double unit = box.width() / 7.0;
        const QRectF first(box.left() + 8, box.top() + 6, unit * 3 - 12, 20);
        text(p, first, r.title, font(13, QFont::Medium), navy, Qt::AlignLeft);
        text(p, first.translated(0, 19), r.subtitle, font(11), grey, Qt::AlignLeft);
        text(p, QRectF(box.left() + unit * 3, box.top(), unit * 2 - 8, box.height()), r.middle, font(13), navy, Qt::AlignRight);
        const QRectF third(box.left() + unit * 5, box.top() + 6, unit * 2 - 8, 20);
        text(p, third, r.value, font(13, QFont::DemiBold), navy, Qt::AlignRight);
        text(p, third.translated(0, 19), r.valueNote, font(11), grey, Qt::AlignRight);
        p->fillRect(QRectF(box.left(), box.bottom() - 0.5, box.width(), 1), QColor::fromRgba(AppColors::outline));
        break;
    }
    case Kind::aging: {
        const double half = box.width() / 2;
        // Reaches 40 pixels past the middle, into the left end of the figure's box, which a short
        // right-aligned figure leaves free.
        const QRectF left(box.left(), box.top() + 6, half + 40, 20);
        text(p, left, r.title, font(13, QFont::Medium), navy, Qt::AlignLeft);
        if (!r.subtitle.isEmpty())
            text(p, left.translated(0, 19), r.subtitle, font(11), grey, Qt::AlignLeft);
        const QRectF right(box.left() + half, box.top() + 6, half, 20);
        text(p, right, r.value, font(13, QFont::DemiBold), accent_, Qt::AlignRight);
        text(p, right.translated(0, 19), r.valueNote, font(11), accent_, Qt::AlignRight);
        break;
    }
    }
    p->restore();
}

ReportListView::ReportListView(ReportListDelegate::Kind kind, QColor accent, QList<QColor> palette, QWidget* parent)
    : QListView(parent)
    , model_(new ReportListModel(this))
    , delegate_(new ReportListDelegate(kind, std::move(accent), std::move(palette), this))
{
    setFrameShape(QFrame::NoFrame);
    setSelectionMode(QAbstractItemView::NoSelection);
    setFocusPolicy(Qt::NoFocus);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Valid only while the delegate gives each row the same height.
    setUniformItemSizes(true);
    setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    setModel(model_);
    setItemDelegate(delegate_);
    // The model can also be filled directly through rows(); these connections keep the height
    // right in that case.
    connect(model_, &QAbstractItemModel::rowsInserted, this, [this] { fitHeight(); });
    connect(model_, &QAbstractItemModel::rowsRemoved, this, [this] { fitHeight(); });
    fitHeight();
}

void ReportListView::setRows(const QList<ReportListRow>& rows)
{
    model_->setRows(rows);
    // Needed besides the connections: with an unchanged row count no insert or remove signal
    // comes, yet the delegate's legend flag may have changed the row height.
    fitHeight();
}

void ReportListView::fitHeight()
{
    // Five vendor rows give 5 * 40 = 200 pixels; no rows give 0, so an empty list takes up no
    // height.
    setFixedHeight(model_->rowCount() * delegate_->rowHeight());
}

} // namespace kivora
