#pragma once

#include "features/finance/domain/models/expense_category.h"

#include <QColor>
#include <QString>

namespace kivora {

// How a category shows: its label in the current language, its icon and its colour.
struct ExpenseCategoryStyle {
    static QString label(const ExpenseCategory& category);
    // A Material icon name; an unknown key gets the generic category shapes.
    static QString icon(const QString& iconKey);
    static QString icon(const ExpenseCategory& category) { return icon(category.iconKey()); }
    static QColor color(const ExpenseCategory& category);
};

} // namespace kivora
