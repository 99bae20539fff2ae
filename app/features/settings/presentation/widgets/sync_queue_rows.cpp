/*
 * Holds the rows of the sync diagnostics list and paints them. The model keeps one vector with the
 * health row first, the actions row last and the section rows between them; setHealth and setBody
 * change it and notify the view. The delegate reads whole rows through modelOf instead of asking
 * data() for roles. Its sizeHint gives a row its height and paint draws at fixed offsets inside
 * it, so the two have to change together. A section looks like one card but is drawn in slices,
 * one per row, which relies on the flags set in each row.
 */
#include "features/settings/presentation/widgets/sync_queue_rows.h"

#include "core/services/localization_service.h"
#include "features/settings/presentation/screens/sync_diagnostics_logic.h"
#include "shared/theme/app_theme.h"
#include "shared/widgets/kit/material_icons.h"

#include <QFontDatabase>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

namespace kivora {

namespace {

constexpr int side = 16;
// Empty space under a card. It is part of the height of a section's last row: sizeHint adds it and
// paintCardPart leaves it unpainted.
constexpr int sectionGap = 14;
// Includes 16 above the card and sectionGap below, leaving a card of 184. The value rows start 52
// down and step by 30, so four end at 170 and a fifth would run past the edge.
constexpr int healthHeight = 214;
constexpr int headHeight = 52;
// An entry without error or buttons: 12 of padding, 22 for the title, 20 for the id and 16 for the
// meta line make 70, with 8 to spare.
constexpr int entryHeight = 78;
// Two lines of 16 plus a gap of 2, as paint draws them. The full amount is reserved even when the
// message fits on one line.
constexpr int errorLines = 34;
constexpr int entryActionsHeight = 44;
constexpr int lineHeight = 48;
constexpr int actionsHeight = 144; // two rows of buttons

// The cast is unchecked, so the index must come straight from a DiagnosticsModel. With a proxy
// model in between, index.model() would be the proxy and the pointer would be wrong.
const DiagnosticsModel* modelOf(const QModelIndex& index)
{
    return static_cast<const DiagnosticsModel*>(index.model());
}

// Sizes are in pixels, not points, so the text keeps fitting the fixed pixel heights of the rows.
QFont font(int px, int weight, bool mono = false)
{
    QFont f = mono ? QFontDatabase::systemFont(QFontDatabase::FixedFont) : QFont();
    f.setPixelSize(px);
    f.setWeight(QFont::Weight(weight));
    return f;
}

// The part of a white card this row covers: rounded at the top of a head, at the bottom of a
// section's last row.
void paintCardPart(QPainter& p, const QRect& box, bool top, bool bottom)
{
    // The half pixels centre the 1-pixel pen on whole pixels. For a box 400 wide the card runs
    // from 16.5 to 383.5; a last row 92 high ends its card at 77.5, leaving the section gap free.
    const QRectF r = QRectF(box).adjusted(side + 0.5, top ? 0.5 : 0, -side - 0.5, bottom ? -sectionGap - 0.5 : 0);
    const double radius = 14;
    // The outline: the sides always, the rounded ends only where the card starts or ends, so
    // rows stacked inside one card show no seams.
    QPainterPath outline;
    // Runs from the bottom left up, across and down the right side. Qt measures angles
    // counter-clockwise from three o'clock, so starting at 180 and sweeping -90 turns clockwise
    // from the left edge to the top.
    if (top) {
        outline.moveTo(r.left(), r.bottom());
        outline.lineTo(r.left(), r.top() + radius);
        outline.arcTo(QRectF(r.left(), r.top(), 2 * radius, 2 * radius), 180, -90);
        outline.lineTo(r.right() - radius, r.top());
        outline.arcTo(QRectF(r.right() - 2 * radius, r.top(), 2 * radius, 2 * radius), 90, -90);
        outline.lineTo(r.right(), r.bottom());
    } else if (bottom) {
        outline.moveTo(r.right(), r.top());
        outline.lineTo(r.right(), r.bottom() - radius);
        outline.arcTo(QRectF(r.right() - 2 * radius, r.bottom() - 2 * radius, 2 * radius, 2 * radius), 0, -90);
        outline.lineTo(r.left() + radius, r.bottom());
        outline.arcTo(QRectF(r.left(), r.bottom() - 2 * radius, 2 * radius, 2 * radius), 270, -90);
        outline.lineTo(r.left(), r.top());
    }
    // Closing a copy leaves the outline itself open, so no stroke crosses the joint with the next
    // row. A middle row has an empty outline and is filled as a plain rectangle.
    QPainterPath fill = outline;
    if (top || bottom) {
        fill.closeSubpath();
    } else {
        fill.addRect(r);
    }
    p.fillPath(fill, Qt::white);
    p.setPen(QPen(QColor::fromRgba(AppColors::outline), 1));
    p.setBrush(Qt::NoBrush);
    if (top || bottom) {
        p.drawPath(outline);
    } else {
        p.drawLine(QPointF(r.left(), r.top()), QPointF(r.left(), r.bottom()));
        p.drawLine(QPointF(r.right(), r.top()), QPointF(r.right(), r.bottom()));
    }
}

} // namespace

// Creates the two rows that stay for the life of the model. setHealth relies on the first being
// row 0, setBody replaces what lies between them, and actionsRow() expects the second to be last.
DiagnosticsModel::DiagnosticsModel(QObject* parent)
    : QAbstractListModel(parent)
{
    DiagnosticsRow health;
    health.kind = DiagnosticsRow::Kind::health;
    DiagnosticsRow actions;
    actions.kind = DiagnosticsRow::Kind::actions;
    rows_.push_back(health);
    rows_.push_back(actions);
}

int DiagnosticsModel::rowCount(const QModelIndex& parent) const
{
    // The list is flat, so a valid parent has no children.
    return parent.isValid() ? 0 : int(rows_.size());
}

QVariant DiagnosticsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= int(rows_.size()))
        return {};
    const DiagnosticsRow& r = rows_[size_t(index.row())];
    // Only the display and accessible texts are served here; colours, icons and flags reach the
    // delegate through rowAt.
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) {
        switch (r.kind) {
        case DiagnosticsRow::Kind::entry:
            return SyncDiagnosticsLogic::entryTitle(r.entry) + u' ' + r.entry.entityId;
        case DiagnosticsRow::Kind::health:
            // The health row is only a marker in rows_; its content is kept apart in health_.
            return health_.statusLabel;
        default:
            return r.text;
        }
    }
    return {};
}

void DiagnosticsModel::setHealth(DiagnosticsHealth health)
{
    health_ = std::move(health);
    // Row 0 has not changed itself, but the signal makes the view repaint it with the new health_.
    emit dataChanged(index(0), index(0));
}

// Removes the old body and inserts the new one instead of resetting the model, since a reset would
// invalidate the view's index for the actions row. An empty body leaves just the two fixed rows.
void DiagnosticsModel::setBody(std::vector<DiagnosticsRow> body)
{
    // With five rows the body is 3 long and covers rows 1 to 3. The range given to beginRemoveRows
    // includes its last row, while erase stops before its end iterator.
    const int oldBody = int(rows_.size()) - 2;
    if (oldBody > 0) {
        beginRemoveRows({}, 1, oldBody);
        rows_.erase(rows_.begin() + 1, rows_.begin() + 1 + oldBody);
        endRemoveRows();
    }
    // An empty body must skip this, as the range 1 to 0 is not a valid insertion.
    if (!body.empty()) {
        beginInsertRows({}, 1, int(body.size()));
        rows_.insert(rows_.begin() + 1, std::make_move_iterator(body.begin()), std::make_move_iterator(body.end()));
        endInsertRows();
    }
}

// Walks the rows once, switching on at a head with this title and off at the next head with
// another. Placeholder, error and empty rows are passed over. Two sections with equal titles would
// both be collected, and no match gives an empty list.
std::vector<SyncQueueTableData> DiagnosticsModel::entriesUnder(const QString& title) const
{
    std::vector<SyncQueueTableData> out;
    bool inside = false;
    for (const DiagnosticsRow& r : rows_) {
        if (r.kind == DiagnosticsRow::Kind::head)
            inside = r.text == title;
        else if (inside && r.kind == DiagnosticsRow::Kind::entry)
            out.push_back(r.entry);
    }
    return out;
}

// The largest entry, with an error, buttons and the last flag, is 78 + 34 + 44 + 14 = 170 high.
// Error and empty rows keep the default lineHeight.
QSize DiagnosticsDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const DiagnosticsRow& r = modelOf(index)->rowAt(index.row());
    int h = lineHeight;
    switch (r.kind) {
    case DiagnosticsRow::Kind::health:
        h = healthHeight;
        break;
    case DiagnosticsRow::Kind::head:
        h = headHeight;
        break;
    case DiagnosticsRow::Kind::entry:
        h = entryHeight + (r.entry.errorMessage.isEmpty() ? 0 : errorLines) + (r.actions ? entryActionsHeight : 0);
        break;
    case DiagnosticsRow::Kind::skeleton:
        h = 64;
        break;
    case DiagnosticsRow::Kind::actions:
        h = actionsHeight;
        break;
    default:
        break;
    }
    if (r.last)
        h += sectionGap;
    return { option.rect.width(), h };
}

void DiagnosticsDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const DiagnosticsModel* model = modelOf(index);
    const DiagnosticsRow& r = model->rowAt(index.row());
    QPainter& p = *painter;
    // The view uses one painter for many rows, so pens, fonts and hints set here must not leak
    // into the next one.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QRect box = option.rect;
    const QColor navy = QColor::fromRgba(AppColors::navy);
    const QColor muted = QColor::fromRgba(AppColors::muted);
    const bool sw = LocalizationService::isSwahili();
    switch (r.kind) {
    case DiagnosticsRow::Kind::health: {
        const DiagnosticsHealth& h = model->health();
        const QRect card = box.adjusted(side, 16, -side, -sectionGap);
        QPainterPath path;
        path.addRoundedRect(QRectF(card), 16, 16);
        p.fillPath(path, Qt::white);
        p.setPen(QPen(QColor::fromRgba(AppColors::outline), 1));
        p.drawPath(path);
        p.setPen(Qt::NoPen);
        p.setBrush(h.statusColor);
        p.drawEllipse(QRectF(card.left() + 18, card.top() + 22, 10, 10));
        p.setPen(h.statusColor);
        p.setFont(font(16, QFont::Bold));
        p.drawText(QRect(card.left() + 36, card.top() + 14, card.width() - 52, 26), Qt::AlignVCenter | Qt::TextSingleLine,
            h.statusLabel);
        int y = card.top() + 52;
        // Labels get two fifths of the inner width: a card 396 wide has 360 inside, split into 144
        // for the label and 216 for the value. Both are cut with an ellipsis when too long.
        const int labelWidth = (card.width() - 36) * 2 / 5;
        for (const auto& [label, value] : h.rows) {
            p.setPen(muted);
            p.setFont(font(13, QFont::Normal));
            p.drawText(QRect(card.left() + 18, y, labelWidth - 8, 28), Qt::AlignVCenter | Qt::TextSingleLine,
                p.fontMetrics().elidedText(label, Qt::ElideRight, labelWidth - 8));
            p.setPen(navy);
            p.setFont(font(13, QFont::Bold));
            const int valueWidth = card.width() - 36 - labelWidth;
            p.drawText(QRect(card.left() + 18 + labelWidth, y, valueWidth, 28), Qt::AlignVCenter | Qt::TextSingleLine,
                p.fontMetrics().elidedText(value, Qt::ElideRight, valueWidth));
            y += 30;
        }
        break;
    }
    case DiagnosticsRow::Kind::head: {
        paintCardPart(p, box, true, false);
        const QRect inner = box.adjusted(side + 16, 0, -side - 16, 0);
        MaterialIcons::paint(p, QRectF(inner.left(), inner.top() + 15, 22, 22), r.icon, r.accent, 20);
        p.setPen(r.accent);
        p.setFont(font(15, QFont::Bold));
        // The text is centred in headHeight, not in the row's rectangle, and its width stops short
        // of the 60 pixels kept for the count.
        p.drawText(QRect(inner.left() + 30, inner.top(), inner.width() - 80, headHeight), Qt::AlignVCenter, r.text);
        if (!r.count.isEmpty())
            p.drawText(QRect(inner.right() - 60, inner.top(), 60, headHeight), Qt::AlignVCenter | Qt::AlignRight, r.count);
        p.fillRect(QRect(box.left() + side + 1, box.top() + headHeight - 1, box.width() - 2 * side - 2, 1),
            QColor::fromRgba(AppColors::outline));
        break;
    }
    case DiagnosticsRow::Kind::skeleton: {
        paintCardPart(p, box, false, r.last);
        const QRect inner = box.adjusted(side + 16, 12, -side - 16, 0);
        const QColor bar = QColor::fromRgba(AppColors::paleSurface);
        p.setPen(Qt::NoPen);
        p.setBrush(bar);
        p.drawRoundedRect(QRectF(inner.left(), inner.top(), 36, 36), 8, 8);
        p.drawRoundedRect(QRectF(inner.left() + 48, inner.top() + 4, inner.width() * 0.45, 12), 4, 4);
        p.drawRoundedRect(QRectF(inner.left() + 48, inner.top() + 24, inner.width() * 0.3, 10), 4, 4);
        p.drawRoundedRect(QRectF(inner.right() - 56, inner.top() + 10, 56, 14), 7, 7);
        break;
    }
    case DiagnosticsRow::Kind::error:
    case DiagnosticsRow::Kind::empty: {
        paintCardPart(p, box, false, r.last);
        p.setPen(r.kind == DiagnosticsRow::Kind::error ? QColor::fromRgba(AppColors::error) : muted);
        p.setFont(font(13, QFont::Normal));
        // Leaves the section gap out, so the text is centred in the visible card and not in the
        // taller row.
        const QRect inner = box.adjusted(side + 16, 0, -side - 16, r.last ? -sectionGap : 0);
        p.drawText(inner, Qt::AlignVCenter | Qt::TextSingleLine, p.fontMetrics().elidedText(r.text, Qt::ElideRight, inner.width()));
        break;
    }
    case DiagnosticsRow::Kind::entry: {
        paintCardPart(p, box, false, r.last);
        // The first entry needs no line of its own, because the head already draws one along its
        // bottom edge.
        if (!r.first)
            p.fillRect(QRect(box.left() + side + 16, box.top(), box.width() - 2 * side - 16, 1),
                QColor::fromRgba(AppColors::outline));
        const QRect inner = box.adjusted(side + 16, 12, -side - 16, 0);
        const auto icon = SyncDiagnosticsLogic::entityIcon(r.entry.entityType);
        QColor tint = QColor::fromRgb(icon.color);
        // The same colour serves twice, at 12 percent for the square and in full for the icon on
        // it.
        tint.setAlphaF(0.12);
        p.setPen(Qt::NoPen);
        p.setBrush(tint);
        p.drawRoundedRect(QRectF(inner.left(), inner.top(), 36, 36), 8, 8);
        MaterialIcons::paint(p, QRectF(inner.left(), inner.top(), 36, 36), icon.icon, QColor::fromRgb(icon.color), 18);
        const int x = inner.left() + 48;
        const int w = inner.right() - x;
        const auto chip = SyncDiagnosticsLogic::chip(r.entry.status, sw);
        p.setFont(font(11, QFont::Bold));
        // The chip is measured and drawn before the title because its width limits the title. A
        // label 44 wide gives a chip of 60, and with 300 available the title gets 300 - 60 - 8 =
        // 232.
        const int chipW = p.fontMetrics().horizontalAdvance(chip.label) + 16;
        const QRectF chipBox(inner.right() - chipW, inner.top(), chipW, 20);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgb(chip.fill));
        p.drawRoundedRect(chipBox, 10, 10);
        p.setPen(QColor::fromRgb(chip.text));
        p.drawText(chipBox, Qt::AlignCenter, chip.label);
        p.setPen(navy);
        p.setFont(font(14, QFont::Bold));
        p.drawText(QRect(x, inner.top(), w - chipW - 8, 20), Qt::AlignVCenter | Qt::TextSingleLine,
            p.fontMetrics().elidedText(SyncDiagnosticsLogic::entryTitle(r.entry), Qt::ElideRight, w - chipW - 8));
        p.setPen(muted);
        p.setFont(font(12, QFont::Normal, true));
        int y = inner.top() + 22;
        p.drawText(QRect(x, y, w, 18), Qt::AlignVCenter | Qt::TextSingleLine,
            p.fontMetrics().elidedText(r.entry.entityId, Qt::ElideRight, w));
        y += 20;
        if (!r.entry.errorMessage.isEmpty()) {
            // At most two lines, the second cut with an ellipsis.
            p.setPen(QColor::fromRgba(AppColors::error));
            p.setFont(font(12, QFont::Normal));
            const QFontMetrics fm = p.fontMetrics();
            QTextLayout layout(r.entry.errorMessage, p.font());
            layout.beginLayout();
            QStringList lines;
            int from = 0;
            for (int n = 0; n < 2; ++n) {
                QTextLine line = layout.createLine();
                if (!line.isValid())
                    break;
                line.setLineWidth(w);
                // After the loop this holds where the last line starts, which the ellipsis check
                // below needs.
                from = line.textStart();
                lines << r.entry.errorMessage.mid(from, line.textLength());
            }
            layout.endLayout();
            // True when text remains after the second line. With 120 characters and lines of 50,
            // from is 50 and 100 < 120, so the second line is rebuilt from everything after
            // character 50 and elided. With 80 characters it ends exactly at the text's end and
            // stays as it is.
            if (lines.size() == 2 && from + lines[1].size() < r.entry.errorMessage.size())
                lines[1] = fm.elidedText(r.entry.errorMessage.mid(from), Qt::ElideRight, w);
            for (const QString& line : lines) {
                // Trimmed because a wrapped line keeps the space it was broken at.
                p.drawText(QRect(x, y, w, 16), Qt::AlignVCenter | Qt::TextSingleLine, line.trimmed());
                y += 16;
            }
            y += 2;
        }
        p.setPen(QColor::fromRgba(AppColors::faint));
        p.setFont(font(11, QFont::Normal));
        p.drawText(QRect(x, y, w, 16), Qt::AlignVCenter | Qt::TextSingleLine,
            p.fontMetrics().elidedText(SyncDiagnosticsLogic::entryMeta(r.entry, sw), Qt::ElideRight, w));
        break;
    }
    // Nothing is painted, as the buttons are a widget the view holds on this row.
    case DiagnosticsRow::Kind::actions:
        break;
    }
    p.restore();
}

} // namespace kivora
