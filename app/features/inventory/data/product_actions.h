#pragma once

#include "core/session/permission_service.h"
#include "features/inventory/data/sync_inventory_repository.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>

namespace kivora {

struct ProductActionOutcome {
    enum class Kind {
        Done,
        Ignored, // nothing to act on (no id): nothing written, no toast
        Refused, // a right is missing: nothing written
        Failed, // nothing written
    };
    Kind kind = Kind::Done;
    QString message {}; // the toast, in the current language
};

// What the stock screens do to one product besides the form's save: the right is checked
// here, where the write happens, not only by hiding the control.
class ProductActions {
public:
    ProductActions(
        std::shared_ptr<SyncInventoryRepository> inventory, PermissionService permissions);

    // Deletes the product (kept locally as deleted, queued for the cloud) when the user may
    // delete stock.
    QCoro::Task<ProductActionOutcome> remove(QString id) const;
    // Gives a service to another team member (a record id, or empty for nobody) when the user
    // may edit stock. Only the assignee and the update time change; the stock stays as stored,
    // so sales written meanwhile survive. An item no longer stored is Ignored.
    QCoro::Task<ProductActionOutcome> reassign(QString id, QString assignee, QString updatedAt) const;

    friend bool operator==(const ProductActions&, const ProductActions&) = default;

private:
    std::shared_ptr<SyncInventoryRepository> inventory_;
    PermissionService permissions_;
};

} // namespace kivora
