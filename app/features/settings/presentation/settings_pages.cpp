/*
 * Turns a page name into a new settings widget. The builder refers to itself, so that the legal
 * page can push further pages through it; the returned function owns the builder, and the builder
 * holds only a weak reference to itself. An unknown name gives a placeholder page.
 */
#include "features/settings/presentation/settings_pages.h"

#include "core/routing/router.h"
#include "features/settings/presentation/screens/account_details_screen.h"
#include "features/settings/presentation/screens/audit_log_screen.h"
#include "features/settings/presentation/screens/data_export_screen.h"
#include "features/settings/presentation/screens/delete_account_screen.h"
#include "features/settings/presentation/screens/legal_compliance_screen.h"
#include "shared/routing/page_payload.h"
#include "shared/routing/placeholder_page.h"

#include <QPointer>

namespace kivora {

std::function<QWidget*(const QString& page, Router& router)> settingsPages(ProviderContainer& container)
{
    // Kept as a pointer, so the container must outlive the returned function and the pages it
    // builds.
    ProviderContainer* c = &container;
    // Recursive: the legal page pushes the export and deletion pages too.
    auto build = std::make_shared<std::function<QWidget*(const QString&, Router&)>>();
    *build = [c, weak = std::weak_ptr<std::function<QWidget*(const QString&, Router&)>>(build)](
                 const QString& page, Router& router) -> QWidget* {
        // The callbacks run later, on a click; once the router has gone they do nothing.
        QPointer<Router> r(&router);
        auto back = [r] {
            if (r)
                r->pop();
        };
        if (page == QLatin1String("accountDetails"))
            return new AccountDetailsScreen(*c, back);
        if (page == QLatin1String("legal")) {
            auto open = [r, weak](const QString& next) {
                const auto self = weak.lock();
                if (!r || !self)
                    return;
                // A copy, so the pushed page can still be built if the shared builder is released
                // first.
                const auto builder = *self;
                r->pushTask(pageBuilder([builder, next](const RouterState&, Router& router2) -> QWidget* {
                    return builder(next, router2);
                }),
                    PageKind::detail);
            };
            return new LegalComplianceScreen(back, open);
        }
        if (page == QLatin1String("deleteAccount"))
            return new DeleteAccountScreen(*c, router, back);
        if (page == QLatin1String("auditLog"))
            return new AuditLogScreen(*c, back);
        if (page == QLatin1String("dataExport"))
            return new DataExportScreen(*c, back);
        return new PlaceholderPage(QStringLiteral("/settings/") + page);
    };
    // This capture keeps the builder alive. A strong reference inside the builder as well would
    // form a cycle and never be freed.
    return [build](const QString& page, Router& router) { return (*build)(page, router); };
}

} // namespace kivora
