/*
 * Feeds and paints a strip of filter pills. The model keeps a category list and an optional filter
 * id, and adds one fixed row at each end; the delegate reads label, icon, colour and selection
 * through roles and holds no state. A new category list resets the model, while a new filter or
 * language only announces changed roles on rows that stay. The size hint and the painting share a
 * font and the same spacing numbers, so they must be changed together.
 */
#include "features/finance/presentation/widgets/category_pill_delegate.h"

#include "core/services/localization_service.h"
#include "features/finance/presentation/expense_category_style.h"
#include "shared/theme/app_theme.h"
#include "shared/widgets/kit/material_icons.h"

#include <QPainter>

namespace kivora {

namespace {

QFont pillFont(const QFont& base)
{
    QFont f = base;
    f.setPixelSize(13);
    f.setWeight(QFont::DemiBold);
    return f;
}

} // namespace

CategoryPillModel::CategoryPillModel(QObject* parent)
    : QAbstractListModel(parent)
{
}

int CategoryPillModel::rowCount(const QModelIndex& parent) const
{
    // The two fixed rows make the count at least 2, so the ranges built from it in setFilter() and
    // refreshTexts() are valid even without categories.
    return parent.isValid() ? 0 : int(categories_.size()) + 2;
}

QVariant CategoryPillModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    if (index.row() == 0) {
        switch (role) {
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole:
            return tr2("All", "Zote");
        case idRole:
            // Both fixed rows give an empty id; isAllRole and isManageRole tell them apart.
            return QString();
        case colorRole:
            return QColor::fromRgba(AppColors::navy);
        case selectedRole:
            return !filter_.has_value();
        case isAllRole:
            return true;
        default:
            return {};
        }
    }
    if (index.row() == rowCount() - 1) {
        switch (role) {
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole:
            return tr2("Manage", "Simamia");
        case idRole:
            return QString();
        case iconRole:
            return QStringLiteral("tune");
        case colorRole:
            return QColor::fromRgba(0xFF1A6E8A);
        case selectedRole:
        case isAllRole:
            return false;
        case isManageRole:
            return true;
        default:
            return {};
        }
    }
    // Row 0 is taken, so categories are shifted by one: with three of them, rows 1 to 3 read
    // entries 0 to 2 and row 4 is the last pill, handled above.
    const ExpenseCategory& c = categories_[index.row() - 1];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return ExpenseCategoryStyle::label(c);
    case idRole:
        return c.id();
    case iconRole:
        return ExpenseCategoryStyle::icon(c);
    case colorRole:
        return ExpenseCategoryStyle::color(c);
    case selectedRole:
        // An unset filter equals no id, so a category is never selected together with the first
        // pill. A filter id that isn't in the list leaves all pills unselected.
        return filter_ == c.id();
    case isAllRole:
    case isManageRole:
        return false;
    default:
        return {};
    }
}

QHash<int, QByteArray> CategoryPillModel::roleNames() const
{
    // Starting from the base names keeps those of the standard roles, such as display.
    QHash<int, QByteArray> names = QAbstractListModel::roleNames();
    names.insert(idRole, "id");
    names.insert(iconRole, "icon");
    names.insert(colorRole, "color");
    names.insert(selectedRole, "selected");
    names.insert(isAllRole, "isAll");
    names.insert(isManageRole, "isManage");
    return names;
}

void CategoryPillModel::setCategories(QList<ExpenseCategory> categories)
{
    // A reset makes views drop their current item and selection, so an equal list is ignored.
    if (categories == categories_)
        return;
    beginResetModel();
    categories_ = std::move(categories);
    endResetModel();
}

void CategoryPillModel::setFilter(std::optional<QString> filter)
{
    if (filter == filter_)
        return;
    filter_ = std::move(filter);
    // Selection leaves one pill and reaches another, so the whole strip is announced instead of
    // looking up the two rows.
    emit dataChanged(index(0), index(rowCount() - 1), { selectedRole });
}

void CategoryPillModel::refreshTexts()
{
    emit dataChanged(index(0), index(rowCount() - 1), { Qt::DisplayRole, Qt::AccessibleTextRole });
}

void CategoryPillDelegate::paint(
    QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const bool selected = index.data(CategoryPillModel::selectedRole).toBool();
    const QColor colour = index.data(CategoryPillModel::colorRole).value<QColor>();
    const QString icon = index.data(CategoryPillModel::iconRole).toString();
    // Centres the pill in its cell: a cell 48 high leaves 6 pixels above and 6 below. The 4 at
    // each side put 8 between neighbours.
    const QRectF pill = QRectF(option.rect).adjusted(4, (option.rect.height() - pillHeight) / 2.0,
        -4, -(option.rect.height() - pillHeight) / 2.0);
    if (selected) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(colour);
    } else {
        painter->setPen(QPen(QColor(0xE2, 0xE8, 0xF0), 1));
        painter->setBrush(QColor::fromRgba(AppColors::white));
    }
    painter->drawRoundedRect(pill.adjusted(0.5, 0.5, -0.5, -0.5), pill.height() / 2, pill.height() / 2);
    // Focus is a ring drawn over the fill, so it doesn't depend on whether the pill is selected.
    if (option.state & QStyle::State_HasFocus) {
        painter->setPen(QPen(QColor::fromRgba(AppColors::navy), 1.5));
        painter->setBrush(Qt::NoBrush);
        painter->drawRoundedRect(pill.adjusted(1, 1, -1, -1), pill.height() / 2, pill.height() / 2);
    }
    double x = pill.left() + 14;
    if (!icon.isEmpty()) {
        MaterialIcons::paint(*painter, QRectF(x, pill.center().y() - 8, 16, 16), icon,
            selected ? QColor::fromRgba(AppColors::white) : colour, 16);
        // The icon's 16 pixels and a gap of 6. Without an icon the label starts at the left
        // padding.
        x += 22;
    }
    painter->setFont(pillFont(option.font));
    painter->setPen(selected ? QColor::fromRgba(AppColors::white) : QColor::fromRgba(AppColors::muted));
    painter->drawText(QRectF(x, pill.top(), pill.right() - 14 - x, pill.height()),
        Qt::AlignVCenter | Qt::AlignLeft, index.data(Qt::DisplayRole).toString());
    painter->restore();
}

QSize CategoryPillDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QString text = index.data(Qt::DisplayRole).toString();
    const bool icon = !index.data(CategoryPillModel::iconRole).toString().isEmpty();
    const int textWidth = QFontMetrics(pillFont(option.font)).horizontalAdvance(text);
    // Mirrors paint(): 8 for the side margins, 28 for the padding and 22 for icon and gap. A label
    // 40 wide with an icon needs 98 pixels. Too small a sum would clip the label.
    return { 8 + 28 + (icon ? 22 : 0) + textWidth, pillHeight + 12 };
}

} // namespace kivora
