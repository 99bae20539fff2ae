#include "features/invoice/presentation/invoice_links.h"

#include "core/services/localization_service.h"
#include "shared/routing/placeholder_page.h"
#include "shared/theme/app_theme.h"
#include "shared/widgets/kit/kit_elements.h"
#include "shared/widgets/overlay/app_sheet.h"
#include "shared/routing/task_route.h"

#include <QCoroTask>
#include <QLabel>
#include <QVBoxLayout>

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

void openSalesReturn(QWidget* context, QVariantMap sale)
{
    // The return screen comes with the return work; until then a sheet naming the sale.
    openAppSheet(context, [sale]() -> QWidget* {
        auto* sheet = new QWidget;
        sheet->setObjectName(QStringLiteral("salesReturnPlaceholder"));
        sheet->setProperty("saleMap", sale);
        sheet->setAttribute(Qt::WA_StyledBackground);
        sheet->setStyleSheet(QStringLiteral("#salesReturnPlaceholder { background: white; }"));
        auto* column = new QVBoxLayout(sheet);
        column->setContentsMargins(20, 0, 20, 24);
        column->addWidget(new SheetHandle(sheet));
        column->addWidget(makeTextLabel(tr2("Return", "Urejesho") + QStringLiteral(" · ")
                + sale.value(QStringLiteral("invoiceNumber")).toString(),
            18, QFont::Bold, QColor::fromRgba(AppColors::navy), sheet));
        column->addWidget(makeTextLabel(sale.value(QStringLiteral("customerName")).toString(), 14,
            QFont::Normal, QColor::fromRgba(AppColors::muted), sheet));
        column->addStretch(1);
        return sheet;
    });
}

} // namespace kivora
