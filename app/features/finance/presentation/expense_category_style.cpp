/*
 * Turns a category into what a page paints: a label in the app's language, an icon name and a
 * colour. The language is read at each call, so a label must be fetched again after it changes.
 */
#include "features/finance/presentation/expense_category_style.h"

#include "core/services/localization_service.h"

#include <QHash>

namespace kivora {

QString ExpenseCategoryStyle::label(const ExpenseCategory& category)
{
    return category.labelFor(LocalizationService::isSwahili() ? QStringLiteral("sw") : QStringLiteral("en"));
}

QString ExpenseCategoryStyle::icon(const QString& iconKey)
{
    // Keys are matched exactly, letter case included. The key "category" has no entry because the
    // default below already gives that name.
    static const QHash<QString, QString> icons {
        { QStringLiteral("home"), QStringLiteral("home") },
        { QStringLiteral("bolt"), QStringLiteral("bolt") },
        { QStringLiteral("people"), QStringLiteral("people") },
        { QStringLiteral("transport"), QStringLiteral("local_shipping") },
        { QStringLiteral("campaign"), QStringLiteral("campaign") },
        { QStringLiteral("inventory"), QStringLiteral("inventory_2") },
        { QStringLiteral("food"), QStringLiteral("restaurant") },
        { QStringLiteral("maintenance"), QStringLiteral("handyman") },
        { QStringLiteral("office"), QStringLiteral("business_center") },
        { QStringLiteral("tax"), QStringLiteral("account_balance") },
        { QStringLiteral("more"), QStringLiteral("keyboard_control") },
    };
    return icons.value(iconKey, QStringLiteral("category"));
}

QColor ExpenseCategoryStyle::color(const ExpenseCategory& category)
{
    // fromRgba keeps the top byte as alpha, whereas the QColor constructor taking a QRgb would
    // ignore it and make the colour opaque.
    return QColor::fromRgba(category.colorValue());
}

} // namespace kivora
