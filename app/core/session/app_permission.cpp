/*
 * Keeps permissions in a list without duplicates and converts them to and from their stored names
 * and group labels. The constructor, `allAsSet` and `fromNames` all add through `insert`, which is
 * what keeps duplicates out. Reading goes through `fromString`, which walks `all()` and compares
 * each `name()`. A permission missing from `all()` could therefore be written by `names` but not
 * read back.
 */
#include "core/session/app_permission.h"

#include "core/utils/cloud_value.h"

#include <QVariantList>

#include <algorithm>

namespace kivora {

PermissionSet::PermissionSet(std::initializer_list<AppPermission> permissions)
{
    for (AppPermission p : permissions)
        insert(p);
}

// Equality compares the items one by one in order, so two sets with the same members added in a
// different order are not equal.
void PermissionSet::insert(AppPermission permission)
{
    if (!contains(permission))
        items_.push_back(permission);
}

// Removing an absent permission does nothing. The others keep their order, so one that is removed
// and added again moves to the end.
void PermissionSet::remove(AppPermission permission)
{
    std::erase(items_, permission);
}

bool PermissionSet::contains(AppPermission permission) const
{
    return std::find(items_.begin(), items_.end(), permission) != items_.end();
}

PermissionSet AppPermissionX::allAsSet()
{
    PermissionSet set;
    for (AppPermission p : all())
        set.insert(p);
    return set;
}

// C++ cannot enumerate an enum, so this list is kept by hand: a new permission needs an entry here
// as well as a case in `name` and `group`. It is built once, on first use.
const QList<AppPermission>& AppPermissionX::all()
{
    using P = AppPermission;
    static const QList<AppPermission> list { P::viewSales, P::createSale, P::editSale,
        P::deleteSale, P::applyDiscount, P::issueRefund, P::viewInventory, P::addStock,
        P::editStock, P::adjustStock, P::deleteStock, P::viewFinancialReports, P::manageExpenses,
        P::viewCashFlow, P::viewCustomers, P::manageCustomers, P::grantCredit, P::viewDebt,
        P::manageDebt, P::writeOffDebt, P::manageTeam, P::exportData };
    return list;
}

// These texts are what records hold. Changing one means that `fromNames` no longer knows the old
// text and drops that permission from records written before.
QString AppPermissionX::name(AppPermission permission)
{
    // There is no default case, so a compiler can warn when a new member has no name.
    switch (permission) {
    case AppPermission::viewSales:
        return QStringLiteral("viewSales");
    case AppPermission::createSale:
        return QStringLiteral("createSale");
    case AppPermission::editSale:
        return QStringLiteral("editSale");
    case AppPermission::deleteSale:
        return QStringLiteral("deleteSale");
    case AppPermission::applyDiscount:
        return QStringLiteral("applyDiscount");
    case AppPermission::issueRefund:
        return QStringLiteral("issueRefund");
    case AppPermission::viewInventory:
        return QStringLiteral("viewInventory");
    case AppPermission::addStock:
        return QStringLiteral("addStock");
    case AppPermission::editStock:
        return QStringLiteral("editStock");
    case AppPermission::adjustStock:
        return QStringLiteral("adjustStock");
    case AppPermission::deleteStock:
        return QStringLiteral("deleteStock");
    case AppPermission::viewFinancialReports:
        return QStringLiteral("viewFinancialReports");
    case AppPermission::manageExpenses:
        return QStringLiteral("manageExpenses");
    case AppPermission::viewCashFlow:
        return QStringLiteral("viewCashFlow");
    case AppPermission::viewCustomers:
        return QStringLiteral("viewCustomers");
    case AppPermission::manageCustomers:
        return QStringLiteral("manageCustomers");
    case AppPermission::grantCredit:
        return QStringLiteral("grantCredit");
    case AppPermission::viewDebt:
        return QStringLiteral("viewDebt");
    case AppPermission::manageDebt:
        return QStringLiteral("manageDebt");
    case AppPermission::writeOffDebt:
        return QStringLiteral("writeOffDebt");
    case AppPermission::manageTeam:
        return QStringLiteral("manageTeam");
    case AppPermission::exportData:
        return QStringLiteral("exportData");
    }
    // Reached only by a value outside the enum. The empty name matches nothing in `fromString`.
    return {};
}

// The match is case-sensitive and does not trim, so "ViewSales" gives none.
std::optional<AppPermission> AppPermissionX::fromString(const QString& text)
{
    for (AppPermission p : all())
        if (name(p) == text)
            return p;
    return std::nullopt;
}

QString AppPermissionX::group(AppPermission permission)
{
    using P = AppPermission;
    switch (permission) {
    case P::viewSales:
    case P::createSale:
    case P::editSale:
    case P::deleteSale:
    case P::applyDiscount:
    case P::issueRefund:
        return QStringLiteral("Sales");
    case P::viewInventory:
    case P::addStock:
    case P::editStock:
    case P::adjustStock:
    case P::deleteStock:
        return QStringLiteral("Inventory");
    case P::viewFinancialReports:
    case P::manageExpenses:
    case P::viewCashFlow:
        return QStringLiteral("Finance");
    case P::viewCustomers:
    case P::manageCustomers:
    case P::grantCredit:
        return QStringLiteral("Customers");
    case P::viewDebt:
    case P::manageDebt:
    case P::writeOffDebt:
        return QStringLiteral("Debt");
    // Takes manageTeam and exportData, and also a later permission without a case of its own.
    // Unlike in `name`, the default keeps a compiler from warning about it.
    default:
        return QStringLiteral("Admin");
    }
}

// For example "addStock", 7, "viewSales", "addStock" gives addStock, viewSales.
PermissionSet AppPermissionX::fromNames(const QVariantList& names)
{
    PermissionSet out;
    for (const QVariant& entry : names) {
        if (!CloudValue::isText(entry))
            continue;
        // An unknown name costs only that one permission; the rest of the list still counts.
        const auto p = fromString(entry.toString());
        if (p)
            out.insert(*p);
    }
    return out;
}

// Keeps the order of the set, so reading the result back with `fromNames` gives an equal set.
QStringList AppPermissionX::names(const PermissionSet& permissions)
{
    QStringList out;
    out.reserve(permissions.size());
    for (AppPermission p : permissions)
        out.append(name(p));
    return out;
}

} // namespace kivora
