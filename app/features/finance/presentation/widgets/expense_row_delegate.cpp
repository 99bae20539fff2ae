/*
 * Feeds a list view with expenses and draws each one as a row. The model holds the expenses and
 * the categories and works out title, subtitle, icon and colour at the moment a role is read, so
 * new categories need only a change signal. The delegate takes all its content from those roles
 * and never touches an expense itself. New lists go through setRows, which compares ids with the
 * rows held and picks between small steps and a full reset.
 */
#include "features/finance/presentation/widgets/expense_row_delegate.h"

#include "features/finance/presentation/expense_category_style.h"
#include "features/finance/presentation/screens/expense_list_logic.h"
#include "shared/theme/app_theme.h"
#include "shared/widgets/kit/material_icons.h"
#include "shared/widgets/kit/responsive_card_list.h"

#include <QFontDatabase>
#include <QPainter>
#include <QSet>

namespace kivora {

ExpenseListModel::ExpenseListModel(QObject* parent)
    : QAbstractListModel(parent)
{
}

int ExpenseListModel::rowCount(const QModelIndex& parent) const
{
    // The list is flat: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : int(rows_.size());
}

QVariant ExpenseListModel::data(const QModelIndex& index, int role) const
{
    // Refuses an invalid index, one of another model and one past the end, so the lookup in rows_
    // stays within range.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Expense& e = rows_[size_t(index.row())];
    switch (role) {
    case idRole:
    case ListRoles::key:
        return e.id();
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
    case titleRole:
        // The category is looked up in categories_ on each read and nothing is stored per row,
        // which is why setCategories can leave rows_ alone.
        return ExpenseListLogic::rowTitle(
            e, ExpenseCategoryStyle::label(ExpenseListLogic::categoryFor(e.category(), categories_)));
    case subtitleRole:
        return ExpenseListLogic::rowSubtitle(
            e, ExpenseCategoryStyle::label(ExpenseListLogic::categoryFor(e.category(), categories_)));
    case amountTextRole:
        return ExpenseListLogic::amountText(e);
    case hasReceiptRole:
        return !e.receiptUrl().isEmpty();
    case iconRole:
        return ExpenseCategoryStyle::icon(ExpenseListLogic::categoryFor(e.category(), categories_));
    case colorRole:
        return ExpenseCategoryStyle::color(ExpenseListLogic::categoryFor(e.category(), categories_));
    default:
        return {};
    }
}

QHash<int, QByteArray> ExpenseListModel::roleNames() const
{
    // Starts from the base names so that the standard roles keep theirs beside the new ones.
    QHash<int, QByteArray> names = QAbstractListModel::roleNames();
    names.insert(idRole, "id");
    names.insert(titleRole, "title");
    names.insert(subtitleRole, "subtitle");
    names.insert(amountTextRole, "amountText");
    names.insert(hasReceiptRole, "hasReceipt");
    names.insert(iconRole, "icon");
    names.insert(colorRole, "color");
    return names;
}

namespace {
constexpr qsizetype kMostStepwiseChanges = 64;
} // namespace

// Turns rows_ into `next` with the fewest signals that are worth it: removals, then changes and
// insertions in one walk from the top. Rows are matched by id, and the counting relies on an id
// occurring once in a list. Views can keep selection and scroll position through the steps, which
// a reset would lose.
void ExpenseListModel::setRows(std::vector<Expense> next)
{
    QSet<QString> nextIds;
    nextIds.reserve(qsizetype(next.size()));
    for (const Expense& e : next)
        nextIds.insert(e.id());
    qsizetype removed = 0;
    for (const Expense& e : rows_)
        if (!nextIds.contains(e.id()))
            ++removed;
    // Rows that stay are the old count less the removed; the rest of `next` is new. With 10 rows
    // held, 3 of them gone and 12 coming, 7 stay and 5 are added: 8 changes, well under the limit.
    const qsizetype added = qsizetype(next.size()) - (qsizetype(rows_.size()) - removed);
    // A filter or another month changes hundreds of rows at once: one reset costs less than
    // as many steps, each shifting the rows after it.
    if (removed + added > kMostStepwiseChanges) {
        beginResetModel();
        rows_ = std::move(next);
        endResetModel();
        return;
    }
    // Rows gone from the new list leave first, from the bottom up, in runs.
    for (int i = int(rows_.size()) - 1; i >= 0;) {
        if (nextIds.contains(rows_[size_t(i)].id())) {
            --i;
            continue;
        }
        // Widens the run upwards so that neighbours leave under one signal. From A B C D with B
        // and C gone, i is 2 and first becomes 1; rows 1 to 2 are erased and the walk goes on at
        // 0. Rows above the run keep their numbers.
        int first = i;
        while (first > 0 && !nextIds.contains(rows_[size_t(first - 1)].id()))
            --first;
        beginRemoveRows({}, first, i);
        rows_.erase(rows_.begin() + first, rows_.begin() + i + 1);
        endRemoveRows();
        i = first - 1;
    }
    // Ids that outlived the removals, used below to tell a moved row from a new one.
    QSet<QString> kept;
    kept.reserve(qsizetype(rows_.size()));
    for (const Expense& e : rows_)
        kept.insert(e.id());
    // New rows come in at their places; a row that moved resets the list.
    for (size_t i = 0; i < next.size(); ++i) {
        // At the start of each pass the first i rows already equal the first i of `next`, so i is
        // never past the end of rows_ by more than the place of an append.
        if (i < rows_.size() && rows_[i].id() == next[i].id()) {
            if (!(rows_[i] == next[i])) {
                rows_[i] = next[i];
                emit dataChanged(index(int(i)), index(int(i)));
            }
            continue;
        }
        // The id is held but further down, so the order changed. From A B C to C A B this is met
        // at once, at i = 0. Each earlier step was closed with its own signal, so a reset may
        // follow here.
        if (kept.contains(next[i].id())) {
            beginResetModel();
            rows_ = std::move(next);
            endResetModel();
            return;
        }
        // From A B C to A X B C, X goes in at 1 and B, now at 2, matches on the next pass.
        beginInsertRows({}, int(i), int(i));
        rows_.insert(rows_.begin() + qsizetype(i), next[i]);
        endInsertRows();
    }
}

void ExpenseListModel::setCategories(QList<ExpenseCategory> categories)
{
    if (categories == categories_)
        return;
    categories_ = std::move(categories);
    // With no rows the last index would be -1, so nothing is announced.
    if (!rows_.empty())
        emit dataChanged(index(0), index(int(rows_.size()) - 1));
}

// The pointer leads into rows_ and may dangle after the next setRows; copy the expense to keep it
// longer.
const Expense* ExpenseListModel::find(const QString& id) const
{
    for (const Expense& e : rows_)
        if (e.id() == id)
            return &e;
    return nullptr;
}

// Lays the row out from both ends: badge at the left, amount at the right in its full width, and
// the title and subtitle cut to what remains between them. The vertical offsets assume the fixed
// rowHeight.
void ExpenseRowDelegate::paint(
    QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // The view uses the same painter for other rows, so pen, brush, font and hints are put back at
    // the end.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRectF r = option.rect;
    const bool inGrid = ResponsiveCardList::isInGrid(option);
    if (!inGrid)
        painter->fillRect(r, QColor::fromRgba(AppColors::white));

    const QColor colour = index.data(ExpenseListModel::colorRole).value<QColor>();
    QColor tint = colour;
    tint.setAlphaF(0.10);
    const QRectF badge(r.left() + 16, r.center().y() - 20, 40, 40);
    painter->setPen(Qt::NoPen);
    painter->setBrush(tint);
    painter->drawEllipse(badge);
    MaterialIcons::paint(*painter, badge, index.data(ExpenseListModel::iconRole).toString(), colour, 20);

    QFont amountFont = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    amountFont.setPixelSize(14);
    amountFont.setBold(true);
    const QString amount = index.data(ExpenseListModel::amountTextRole).toString();
    // Measured first, since the text column ends where the amount begins.
    const double amountWidth = QFontMetricsF(amountFont).horizontalAdvance(amount);
    const QRectF amountBox(r.right() - 16 - amountWidth, r.top(), amountWidth, r.height());
    painter->setFont(amountFont);
    painter->setPen(QColor::fromRgba(AppColors::navy));
    painter->drawText(amountBox, Qt::AlignVCenter | Qt::AlignRight, amount);

    const double textLeft = badge.right() + 12;
    // In a row 360 wide with an amount 90 wide, the amount starts at 254 and the text at 68, which
    // leaves 174. A very narrow row gives 0 instead of a negative width.
    const double textWidth = std::max(0.0, amountBox.left() - 12 - textLeft);
    QFont titleFont = option.font;
    titleFont.setPixelSize(15);
    titleFont.setWeight(QFont::DemiBold);
    painter->setFont(titleFont);
    const QString title = QFontMetrics(titleFont).elidedText(
        index.data(ExpenseListModel::titleRole).toString(), Qt::ElideRight, int(textWidth));
    painter->drawText(QRectF(textLeft, r.top() + 14, textWidth, 22), Qt::AlignLeft | Qt::AlignVCenter, title);

    QFont subFont = option.font;
    subFont.setPixelSize(12);
    painter->setFont(subFont);
    painter->setPen(QColor::fromRgba(AppColors::muted));
    const bool receipt = index.data(ExpenseListModel::hasReceiptRole).toBool();
    // The 18 are the 4 of gap and 14 of icon drawn after the subtitle, so a long subtitle is cut
    // before it can push the receipt mark into the amount.
    const double subWidth = std::max(0.0, textWidth - (receipt ? 18 : 0));
    const QString sub = QFontMetrics(subFont).elidedText(
        index.data(ExpenseListModel::subtitleRole).toString(), Qt::ElideRight, int(subWidth));
    const QRectF subBox(textLeft, r.top() + 38, subWidth, 18);
    painter->drawText(subBox, Qt::AlignLeft | Qt::AlignVCenter, sub);
    if (receipt) {
        // Measures the text after cutting, so the mark follows the visible end of the subtitle.
        const double used = QFontMetricsF(subFont).horizontalAdvance(sub);
        MaterialIcons::paint(*painter, QRectF(textLeft + used + 4, subBox.top() + 2, 14, 14),
            QStringLiteral("receipt"), QColor::fromRgba(AppColors::tertiary), 14);
    }

    if (!inGrid && index.row() < index.model()->rowCount() - 1) {
        painter->setPen(QPen(QColor(0xE2, 0xE8, 0xF0), 1));
        painter->drawLine(QPointF(textLeft, r.bottom() + 0.5), QPointF(r.right(), r.bottom() + 0.5));
    }
    painter->restore();
}

QSize ExpenseRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    return { option.rect.width(), rowHeight };
}

} // namespace kivora
