/*
 * Opens the invoice screens for callers elsewhere in the app. The detail and edit screens are
 * pushed on the router as task routes, while the sales return is shown in a sheet. Each builder
 * callback holds its own copy of the sale map and creates the screen when it is called.
 */
#include "features/invoice/presentation/invoice_links.h"

#include "core/routing/router.h"
#include "core/services/localization_service.h"
#include "features/invoice/presentation/screens/create_invoice_screen.h"
#include "features/invoice/presentation/screens/invoice_detail_screen.h"
#include "features/invoice/presentation/screens/sales_return_screen.h"
#include "shared/routing/task_route.h"
#include "shared/theme/app_theme.h"
#include "shared/widgets/kit/kit_elements.h"
#include "shared/widgets/overlay/app_sheet.h"

#include <QLabel>
#include <QVBoxLayout>

namespace kivora {

namespace {

QCoro::Task<> push(ProviderContainer* container, Router& router, QVariantMap sale)
{
    co_await pushTaskRoute(router, [container, sale](Router& r) -> QWidget* {
        return new InvoiceDetailScreen(*container, r, sale);
    });
}

} // namespace

void openInvoiceDetail(ProviderContainer& container, Router& router, QVariantMap sale)
{
    // Nothing awaits this task: QCoro starts the coroutine at the call and keeps it running after
    // the Task object is gone.
    push(&container, router, std::move(sale));
}

QCoro::Task<std::optional<QVariant>> openInvoiceEdit(
    ProviderContainer& container, Router& router, bool quotation, QVariantMap sale)
{
    // The container is captured by address, so it must outlive the page.
    co_return co_await pushTaskRoute(router, [c = &container, quotation, sale](Router& r) -> QWidget* {
        return new CreateInvoiceScreen(*c, r, quotation, sale);
    });
}

QCoro::Task<std::optional<QVariant>> openSalesReturn(
    QWidget* context, ProviderContainer& container, QVariantMap sale)
{
    AppSheetOptions options;
    options.backgroundColor = Qt::white;
    co_return co_await showAppSheet(
        context, [c = &container, sale]() -> QWidget* { return new SalesReturnScreen(*c, sale); }, options);
}

} // namespace kivora
