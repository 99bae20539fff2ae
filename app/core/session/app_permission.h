#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <initializer_list>
#include <optional>
#include <vector>

namespace kivora {

// What a team member may do, in their fixed order; stored as lists of these member names.
enum class AppPermission {
    viewSales,
    createSale,
    editSale,
    deleteSale,
    applyDiscount,
    issueRefund,
    viewInventory,
    addStock,
    editStock,
    adjustStock,
    deleteStock,
    viewFinancialReports,
    manageExpenses,
    viewCashFlow,
    viewCustomers,
    manageCustomers,
    grantCredit,
    viewDebt,
    manageDebt,
    writeOffDebt,
    manageTeam,
    exportData,
};

// A set of permissions that keeps the order in which its members were added (a custom role's
// stored order); adding a member it holds already changes nothing.
class PermissionSet {
public:
    PermissionSet() = default;
    PermissionSet(std::initializer_list<AppPermission> permissions);

    void insert(AppPermission permission);
    void remove(AppPermission permission);
    bool contains(AppPermission permission) const;
    qsizetype size() const { return static_cast<qsizetype>(items_.size()); }
    bool isEmpty() const { return items_.empty(); }
    void clear() { items_.clear(); }

    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }

    friend bool operator==(const PermissionSet&, const PermissionSet&) = default;

private:
    std::vector<AppPermission> items_;
};

struct AppPermissionX {
    static const QList<AppPermission>& all();
    static PermissionSet allAsSet();
    static QString name(AppPermission permission);
    // The permission of exactly this member name; none for any other text.
    static std::optional<AppPermission> fromString(const QString& text);
    // "Sales", "Inventory", "Finance", "Customers", "Debt" or "Admin".
    static QString group(AppPermission permission);

    // Known names in their list order, duplicates collapsed; other entries are dropped.
    static PermissionSet fromNames(const QVariantList& names);
    static QStringList names(const PermissionSet& permissions);
};

} // namespace kivora
