#include "features/invoice/presentation/invoice_links.h"

#include "shared/routing/placeholder_page.h"
#include "shared/routing/task_route.h"

#include <QCoroTask>

namespace kivora {

namespace {

QCoro::Task<> push(Router& router, QVariantMap sale)
{
    const QString number = sale.value(QStringLiteral("invoiceNumber")).toString();
    // The detail page comes with the invoice screens; until then a titled placeholder.
    co_await pushTaskRoute(router, [number](Router&) -> QWidget* {
        auto* page = new PlaceholderPage(QStringLiteral("/invoice/") + number);
        page->setObjectName(QStringLiteral("invoiceDetailPlaceholder"));
        return page;
    });
}

} // namespace

void openInvoiceDetail(Router& router, QVariantMap sale)
{
    push(router, std::move(sale));
}

} // namespace kivora
