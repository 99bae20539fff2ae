#pragma once

#include "features/inventory/data/sync_inventory_repository.h"
#include "core/session/app_permission.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace kivora {

// One batch of a manufactured product as the confirmation shows it.
struct ProductionPlan {
    struct Ingredient {
        QString name {};
        QString matId {}; // empty: not taken from stock
        double qty = 0.0;
        QString unit = QStringLiteral("pcs");
        double costPer = 0.0;
    };

    QString productId {};
    QString name {};
    QString unit = QStringLiteral("pcs");
    double batchYield = 1.0;
    QList<Ingredient> ingredients {};
    QList<double> overheads {};
    // Current stock of each linked material whose item exists.
    QHash<QString, double> stockByMaterial {};

    // Other costs plus the ingredients not taken from stock, unrounded.
    double productionCost() const;
    // What the expense and the withdrawal carry: the cost rounded once, to whole shillings.
    double bookedCost() const;
    bool anyLinked() const;
    // A linked ingredient whose material's need over the whole bill exceeds that material's
    // stock (two lines of 5 on a stock of 8 are both short).
    bool isShort(const Ingredient& ingredient) const;
    bool anyShort() const;

    // The plan of a product map; stock read separately.
    static ProductionPlan fromProductMap(const QVariantMap& product);
};

struct ProductionOutcome {
    enum class Kind {
        Recorded,
        NeedsAccount, // a cost and no account: `message` under the chips; nothing written
        Refused,
        Failed, // nothing written
    };
    Kind kind = Kind::Recorded;
    QString message {};
    double producedYield = 0.0;
};

struct ProductionContext {
    std::shared_ptr<SyncInventoryRepository> inventory {};
    std::function<bool(AppPermission)> can {};
    QString uid {}; // signed-in user, "" when nobody is
    std::function<QDateTime()> now {}; // local time; the clock when not given
};

// Records one production batch: the materials leave stock, the product gains its yield, and
// the cash cost is booked as an approved "supplies" expense and withdrawn from the chosen
// account, all in one transaction. One object per confirmation: its ids are drawn once, so
// a retry finds what it wrote and writes nothing.
class ProductionRun {
public:
    ProductionRun();

    // Reads the stock of the plan's linked materials.
    static QCoro::Task<ProductionPlan> prepare(
        QVariantMap product, std::shared_ptr<SyncInventoryRepository> inventory);

    QCoro::Task<ProductionOutcome> record(
        ProductionPlan plan, std::optional<QString> accountId, ProductionContext context);

    static QString paymentMethodFor(const QString& accountId, const QString& accountName);

private:
    QString operationId_ {};
    QString expenseId_ {};
    QString cashId_ {};
};

} // namespace kivora
