/*
 * Supplies and draws two lists of the cash flow screen: a vertical body and a horizontal strip of
 * account cards. Each list pairs a model, which turns CashFlowLogic data into roles, with a
 * delegate that reads those roles back to size and paint a row. New data enters through
 * setTransactions or setSlots, which change the stored vector between matching begin and end
 * calls, so views can keep their place. The delegates hold no state: the row kind, or the
 * placeholder and activated flags, decides what is drawn. Size hints and painting rely on the same
 * fixed pixel layout and must change together.
 */
#include "features/finance/presentation/widgets/cash_flow_rows.h"

#include "core/services/localization_service.h"
#include "shared/theme/app_theme.h"
#include "shared/widgets/kit/material_icons.h"

#include <QPainter>
#include <QPainterPath>

namespace kivora {

namespace {

QColor toneColour(CashFlowLogic::Tone tone)
{
    switch (tone) {
    case CashFlowLogic::Tone::inflow:
        return QColor::fromRgba(AppColors::success);
    case CashFlowLogic::Tone::outflow:
        return QColor::fromRgba(AppColors::error);
    case CashFlowLogic::Tone::held:
        return QColor::fromRgba(AppColors::tertiary);
    case CashFlowLogic::Tone::locked:
        return QColor::fromRgba(AppColors::warning);
    }
    // The tone comes back from the model as an int, so a value outside the enum can reach this
    // point; it gets the same colour as held.
    return QColor::fromRgba(AppColors::tertiary);
}

// Starts from the view's own font, so family and style carry over. The size is in pixels because
// the row layouts below are too.
QFont fontOf(const QStyleOptionViewItem& option, int pixelSize, int weight)
{
    QFont f = option.font;
    f.setPixelSize(pixelSize);
    f.setWeight(QFont::Weight(weight));
    return f;
}

// Draws one line, cut with an ellipsis when it is wider than the box, so long names can't run into
// what stands beside them. It leaves the painter's font and pen changed, which the save and
// restore in the paint methods undo.
void drawText(QPainter* p, const QRect& box, const QString& text, const QFont& font, QRgb colour,
    Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter)
{
    p->setFont(font);
    p->setPen(QColor::fromRgba(colour));
    p->drawText(box, int(align), QFontMetrics(font).elidedText(text, Qt::ElideRight, box.width()));
}

// The background is the glyph's own colour at 12% opacity, set on a copy so the glyph keeps its
// full strength. The glyph is half the box height: a 40 pixel box gets a 20 pixel glyph.
void drawBadge(QPainter* p, const QRect& box, const QString& glyph, QColor colour, int radius)
{
    QColor tint = colour;
    tint.setAlphaF(0.12);
    p->setPen(Qt::NoPen);
    p->setBrush(tint);
    p->drawRoundedRect(box, radius, radius);
    MaterialIcons::paint(*p, box, glyph, colour, box.height() / 2.0);
}

} // namespace

QString accountGlyph(const QString& iconKey)
{
    if (iconKey == QLatin1String("banknotes"))
        return QStringLiteral("payments");
    if (iconKey == QLatin1String("bank"))
        return QStringLiteral("account_balance");
    if (iconKey == QLatin1String("credit_card"))
        return QStringLiteral("credit_card");
    // Any other key, an empty one included, gets the phone glyph, so a card is not left without an
    // icon.
    return QStringLiteral("phone_android");
}

// ---- body ----

CashFlowBodyModel::CashFlowBodyModel(QObject* parent)
    : QAbstractListModel(parent)
{
}

int CashFlowBodyModel::rowCount(const QModelIndex& parent) const
{
    // With no transactions this is 3 + 0 + 1 + 1 = 5 rows, the last two being the empty state and
    // the bottom space; with two transactions it is 3 + 2 + 0 + 1 = 6.
    return parent.isValid() ? 0 : firstTransactionRow + int(rows_.size()) + (showEmpty_ ? 1 : 0) + 1;
}

// Derives the kind from the position and the same members rowCount() uses, so the two must stay in
// step. The row has to be within rowCount(), as nothing is checked here; one past the end would
// read as bottomSpace.
CashFlowBodyModel::RowKind CashFlowBodyModel::kindAt(int row) const
{
    if (row == 0)
        return RowKind::accountsRow;
    if (row == stripRow)
        return RowKind::strip;
    if (row == 2)
        return RowKind::heading;
    // With two transactions, rows 3 and 4 give 0 and 1, and row 5 gives 2, which falls through to
    // bottomSpace.
    const int t = row - firstTransactionRow;
    if (t < int(rows_.size()))
        return RowKind::transaction;
    if (showEmpty_ && t == 0)
        return RowKind::empty;
    return RowKind::bottomSpace;
}

Qt::ItemFlags CashFlowBodyModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Rows are for reading; none is a control.
    return Qt::ItemIsEnabled;
}

QVariant CashFlowBodyModel::data(const QModelIndex& index, int role) const
{
    // Rejects an invalid index, or one beyond the present row count, before it is used to reach
    // into rows_.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const RowKind kind = kindAt(index.row());
    // Answered for every kind of row, as the delegate asks for it first to choose a height and a
    // layout.
    if (role == kindRole)
        return int(kind);
    if (kind == RowKind::accountsRow && (role == Qt::DisplayRole || role == Qt::AccessibleTextRole))
        return tr2("My Accounts", "Akaunti Zangu");
    if (kind == RowKind::heading && role == Qt::DisplayRole)
        return tr2("Transactions", "Miamala");
    if (kind != RowKind::transaction)
        return {};
    // The row is known to be a transaction here, so the subtraction stays inside rows_: row 4
    // reads rows_[1].
    const CashFlowLogic::TxnRow& row = rows_[std::size_t(index.row() - firstTransactionRow)];
    switch (role) {
    case Qt::DisplayRole:
        return row.description;
    case Qt::AccessibleTextRole:
        // Joins what the card shows in three separate places, so a screen reader gets it as one
        // phrase.
        return row.description + QStringLiteral(", ") + row.amount + QStringLiteral(", ") + row.detail;
    case detailRole:
        return row.detail;
    case amountRole:
        return row.amount;
    case toneRole:
        return int(row.tone);
    case iconRole:
        return row.icon;
    default:
        return {};
    }
}

// Matches old and new rows by position, not by identity: the tail is removed, the shared part
// overwritten and the surplus appended. From five rows to three, model rows 6 and 7 go and rows 3
// to 5 are refreshed; from two to five, rows 5 to 7 are inserted. Afterwards showEmpty_ is true
// exactly when rows_ is empty.
void CashFlowBodyModel::setTransactions(std::vector<CashFlowLogic::TxnRow> rows)
{
    const int oldCount = int(rows_.size());
    const int newCount = int(rows.size());
    // The empty state sits where the first transaction belongs, so it is taken out before any are
    // inserted and the two never coexist.
    if (newCount > 0 && showEmpty_) {
        // The empty state gives way to the rows.
        beginRemoveRows({}, firstTransactionRow, firstTransactionRow);
        showEmpty_ = false;
        endRemoveRows();
    }
    if (newCount < oldCount) {
        // Qt wants this call before the data changes, and both bounds are inclusive, hence the
        // minus one.
        beginRemoveRows({}, firstTransactionRow + newCount, firstTransactionRow + oldCount - 1);
        rows_.resize(std::size_t(newCount));
        endRemoveRows();
    }
    const int kept = std::min(oldCount, newCount);
    for (int i = 0; i < kept; ++i)
        rows_[std::size_t(i)] = std::move(rows[std::size_t(i)]);
    // With nothing shared the end of the range would be row 3 + 0 - 1 = 2, the heading, so the
    // signal is skipped.
    if (kept > 0)
        emit dataChanged(index(firstTransactionRow), index(firstTransactionRow + kept - 1));
    if (newCount > oldCount) {
        beginInsertRows({}, firstTransactionRow + oldCount, firstTransactionRow + newCount - 1);
        for (int i = oldCount; i < newCount; ++i)
            rows_.push_back(std::move(rows[std::size_t(i)]));
        endInsertRows();
    }
    // The shrinking step has already removed the last transactions by now. Testing the flag
    // prevents a second empty row when the list was empty before.
    if (newCount == 0 && !showEmpty_) {
        beginInsertRows({}, firstTransactionRow, firstTransactionRow);
        showEmpty_ = true;
        endInsertRows();
    }
}

// Heights depend on the kind alone, never on the text, so longer text has to be cut or wrapped
// inside them. The boxes in paint() are laid out for these numbers.
QSize CashFlowBodyDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const int w = option.rect.width();
    switch (CashFlowBodyModel::RowKind(index.data(CashFlowBodyModel::kindRole).toInt())) {
    case CashFlowBodyModel::RowKind::accountsRow:
        return { w, 44 };
    case CashFlowBodyModel::RowKind::strip:
        return { w, stripHeight + 8 };
    case CashFlowBodyModel::RowKind::heading:
        return { w, 48 };
    case CashFlowBodyModel::RowKind::transaction:
        return { w, transactionHeight };
    case CashFlowBodyModel::RowKind::empty:
        return { w, 220 };
    case CashFlowBodyModel::RowKind::bottomSpace:
        return { w, 100 };
    }
    return { w, 0 };
}

// Draws one row between side margins of 16. The cases leave by break, not return, so that the
// restore at the end is reached and painter changes don't leak into the next row.
void CashFlowBodyDelegate::paint(
    QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const QRect r = option.rect.adjusted(16, 0, -16, 0);
    switch (CashFlowBodyModel::RowKind(index.data(CashFlowBodyModel::kindRole).toInt())) {
    case CashFlowBodyModel::RowKind::accountsRow: {
        drawText(p, r, index.data().toString(), fontOf(option, 16, QFont::Bold), AppColors::navy);
        // "Manage" with an upward chevron: the row opens the accounts sheet.
        const QFont manageFont = fontOf(option, 13, QFont::DemiBold);
        const QString manage = tr2("Manage", "Simamia");
        // Two spare pixels keep rounding in the measured width from making drawText() cut the
        // word.
        const int mw = QFontMetrics(manageFont).horizontalAdvance(manage) + 2;
        MaterialIcons::paint(*p, QRect(r.right() - 18, r.center().y() - 9, 18, 18), QStringLiteral("expand_less"),
            QColor::fromRgba(AppColors::tertiary), 18);
        // Placed from the right, so the label ends 4 pixels before the chevron however long the
        // translated word is.
        drawText(p, QRect(r.right() - 22 - mw, r.top(), mw, r.height()), manage, manageFont, AppColors::tertiary,
            Qt::AlignRight | Qt::AlignVCenter);
        break;
    }
    case CashFlowBodyModel::RowKind::heading:
        drawText(p, r.adjusted(0, 8, 0, 0), index.data().toString(), fontOf(option, 16, QFont::Bold),
            AppColors::navy);
        break;
    case CashFlowBodyModel::RowKind::transaction: {
        const QRect card = r.adjusted(0, 0, 0, -8);
        p->setPen(QPen(QColor::fromRgba(AppColors::outline), 1));
        p->setBrush(QColor::fromRgba(AppColors::white));
        // A one pixel pen is centred on its path; moving the path in by half a pixel puts the line
        // on whole pixels and inside the card.
        p->drawRoundedRect(QRectF(card).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
        const QColor tone = toneColour(CashFlowLogic::Tone(index.data(CashFlowBodyModel::toneRole).toInt()));
        drawBadge(p, QRect(card.left() + 12, card.center().y() - 20, 40, 40),
            index.data(CashFlowBodyModel::iconRole).toString(), tone, 12);
        const QString amount = index.data(CashFlowBodyModel::amountRole).toString();
        const QFont amountFont = fontOf(option, 15, QFont::Bold);
        // The amount is measured first and drawn whole; description and detail share what is left.
        // On a card 300 wide with an amount of 80, the amount starts at 207, so the text gets 207
        // - 12 - 64 = 131 pixels.
        const int amountWidth = QFontMetrics(amountFont).horizontalAdvance(amount);
        const QRect amountBox(card.right() - 12 - amountWidth, card.top(), amountWidth, card.height());
        p->setFont(amountFont);
        p->setPen(tone);
        p->drawText(amountBox, Qt::AlignRight | Qt::AlignVCenter, amount);
        const int textLeft = card.left() + 64;
        // A very wide amount would make this negative; zero keeps the text boxes valid.
        const int textWidth = std::max(0, amountBox.left() - 12 - textLeft);
        drawText(p, QRect(textLeft, card.top() + 12, textWidth, 20), index.data().toString(),
            fontOf(option, 14, QFont::DemiBold), AppColors::navy);
        drawText(p, QRect(textLeft, card.top() + 34, textWidth, 18),
            index.data(CashFlowBodyModel::detailRole).toString(), fontOf(option, 12, QFont::Normal),
            AppColors::muted);
        break;
    }
    case CashFlowBodyModel::RowKind::empty: {
        const QRect icon(r.center().x() - 32, r.top() + 24, 64, 64);
        MaterialIcons::paint(*p, icon, QStringLiteral("swap_horiz"), QColor::fromRgba(AppColors::faint), 56);
        drawText(p, QRect(r.left(), icon.bottom() + 12, r.width(), 24),
            tr2("No transactions this month", "Hakuna miamala mwezi huu"),
            fontOf(option, 16, QFont::Bold), AppColors::navy, Qt::AlignCenter);
        // Drawn directly because this text may wrap, whereas drawText() would cut it to one line.
        p->setFont(fontOf(option, 13, QFont::Normal));
        p->setPen(QColor::fromRgba(AppColors::muted));
        p->drawText(QRect(r.left(), icon.bottom() + 40, r.width(), 44),
            int(Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap),
            tr2("Record a deposit or withdrawal to see it here.", "Rekodi amana au kutoa ili ione hapa."));
        break;
    }
    // These kinds only take up the height given by sizeHint().
    case CashFlowBodyModel::RowKind::strip:
    case CashFlowBodyModel::RowKind::bottomSpace:
        break;
    }
    p->restore();
}

// ---- strip ----

AccountStripModel::AccountStripModel(QObject* parent)
    : QAbstractListModel(parent)
{
}

int AccountStripModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid())
        return 0;
    // While loading, this counts placeholders and slots_ is empty, so code that maps a row to a
    // slot must test loading_ first.
    return loading_ ? 3 : int(slots_.size());
}

void AccountStripModel::setLoading()
{
    // A repeated call changes nothing, which spares the view a reset while the placeholders are
    // already up.
    if (loading_)
        return;
    beginResetModel();
    loading_ = true;
    slots_.clear();
    endResetModel();
}

void AccountStripModel::setSlots(std::vector<CashFlowLogic::Slot> slotList)
{
    // Placeholders have no counterpart among the slots, so the first list replaces them in a
    // reset, whatever its length, zero included.
    if (loading_) {
        beginResetModel();
        loading_ = false;
        slots_ = std::move(slotList);
        endResetModel();
        return;
    }
    // An equal list sends no signal, so views don't repaint for nothing.
    if (slotList == slots_)
        return;
    // The four method slots keep their places; custom accounts come and go after them.
    const int old = int(slots_.size());
    const int count = int(slotList.size());
    // The order is that of setTransactions(): drop the tail, refresh the shared part, append. From
    // six cards to four, rows 4 and 5 are removed; from four to six, they are inserted.
    if (count < old) {
        beginRemoveRows({}, count, old - 1);
        slots_.resize(std::size_t(count));
        endRemoveRows();
    }
    const int kept = std::min(old, count);
    for (int i = 0; i < kept; ++i)
        slots_[std::size_t(i)] = slotList[std::size_t(i)];
    if (kept > 0)
        emit dataChanged(index(0), index(kept - 1));
    if (count > old) {
        beginInsertRows({}, old, count - 1);
        for (int i = old; i < count; ++i)
            slots_.push_back(slotList[std::size_t(i)]);
        endInsertRows();
    }
}

QVariant AccountStripModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    if (role == placeholderRole)
        return loading_;
    // Must stay ahead of the slot lookup: three rows exist while slots_ is empty, so indexing
    // would run past its end.
    if (loading_)
        return {};
    const CashFlowLogic::Slot& slot = slots_[std::size_t(index.row())];
    const bool swahili = LocalizationService::isSwahili();
    switch (role) {
    case Qt::DisplayRole:
        return CashFlowLogic::slotTitle(slot, swahili);
    case Qt::AccessibleTextRole:
        // The balance is read through slot.account, so activated() is tested first.
        return slot.activated()
            ? CashFlowLogic::slotTitle(slot, swahili) + QStringLiteral(", ")
                + CashFlowLogic::fmtCompact(slot.account->balance())
            : CashFlowLogic::slotTitle(slot, swahili) + QStringLiteral(", ") + tr2("Activate", "Washa");
    case activatedRole:
        return slot.activated();
    case balanceRole:
        return slot.activated() ? CashFlowLogic::fmtCompact(slot.account->balance()) : QString();
    case iconRole:
        return CashFlowLogic::cardIcon(slot);
    case accountIdRole:
        // A slot without an account must have a spec, whose method account id is given instead, so
        // a card not yet activated still has an id.
        return slot.account ? slot.account->id() : slot.spec->methodAccountId;
    default:
        return {};
    }
}

// Measured from the fixed card width, not the cell's right edge, because a cell can include the
// gap. In a cell starting at 0 the button spans 90 to 114, 4 pixels short of the card's edge.
// paint() places the dots with this same rectangle, so a hit test made with it matches the
// drawing.
QRect AccountCardDelegate::moreButtonRect(const QRect& cell)
{
    return QRect(cell.left() + cardWidth - 28, cell.top() + 4, 24, 24);
}

QSize AccountCardDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const
{
    // The gap sits after every card but the last.
    const bool last = index.row() == index.model()->rowCount() - 1;
    // Five cards take 4 × 128 + 118 = 630 pixels, with no blank tail.
    return { cardWidth + (last ? 0 : gap), CashFlowBodyDelegate::stripHeight };
}

void AccountCardDelegate::paint(
    QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    // Uses cardWidth, not the cell's width, so the gap stays unpainted.
    const QRectF card = QRectF(option.rect.left(), option.rect.top(), cardWidth, option.rect.height())
                            .adjusted(0.5, 0.5, -0.5, -0.5);
    // The other roles have no value while loading, so the card stays blank. This early exit has to
    // restore the painter itself.
    if (index.data(AccountStripModel::placeholderRole).toBool()) {
        p->setPen(Qt::NoPen);
        p->setBrush(QColor::fromRgba(AppColors::chipDisabled));
        p->drawRoundedRect(card, 12, 12);
        p->restore();
        return;
    }
    const bool activated = index.data(AccountStripModel::activatedRole).toBool();
    const QColor accent = QColor::fromRgba(activated ? AppColors::tertiary : AppColors::warning);
    p->setPen(QPen(activated ? QColor::fromRgba(AppColors::outline) : accent, activated ? 1 : 1.5));
    p->setBrush(QColor::fromRgba(option.state & QStyle::State_MouseOver ? AppColors::paleSurface
                                                                         : AppColors::surface));
    p->drawRoundedRect(card, 12, 12);
    // toAlignedRect rounds the half pixel inset outward again, so a 118 × 76 card leaves 98 × 60
    // inside the padding.
    const QRect inner = card.toAlignedRect().adjusted(10, 8, -10, -8);
    MaterialIcons::paint(*p, QRect(inner.left(), inner.top(), 20, 20),
        accountGlyph(index.data(AccountStripModel::iconRole).toString()), accent, 18);
    if (!activated) {
        MaterialIcons::paint(*p, QRect(inner.right() - 16, inner.top(), 16, 16),
            QStringLiteral("lock"), accent, 14);
        drawText(p, QRect(inner.left(), inner.top() + 24, inner.width(), 16), index.data().toString(),
            fontOf(option, 12, QFont::DemiBold), AppColors::navy);
        const QFont badgeFont = fontOf(option, 10, QFont::Bold);
        const QString badge = tr2("Activate", "Washa");
        // Six pixels on each side of the word, so the badge grows with the translation.
        const int bw = QFontMetrics(badgeFont).horizontalAdvance(badge) + 12;
        const QRect badgeBox(inner.left(), inner.bottom() - 15, bw, 16);
        QColor tint = accent;
        tint.setAlphaF(0.14);
        p->setPen(Qt::NoPen);
        p->setBrush(tint);
        p->drawRoundedRect(badgeBox, 8, 8);
        drawText(p, badgeBox, badge, badgeFont, AppColors::warning, Qt::AlignCenter);
    } else {
        MaterialIcons::paint(*p, moreButtonRect(option.rect), QStringLiteral("more_vert"),
            QColor::fromRgba(AppColors::muted), 16);
        // Both lines are placed up from the bottom: the balance takes 20 pixels and the name the
        // 14 directly beneath it.
        drawText(p, QRect(inner.left(), inner.bottom() - 34, inner.width(), 20),
            index.data(AccountStripModel::balanceRole).toString(), fontOf(option, 15, QFont::Bold),
            AppColors::navy);
        drawText(p, QRect(inner.left(), inner.bottom() - 14, inner.width(), 14), index.data().toString(),
            fontOf(option, 11, QFont::Normal), AppColors::muted);
    }
    p->restore();
}

} // namespace kivora
