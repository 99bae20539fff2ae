/*
 * Assigns functions to the shared link slots of the customer and inventory features, so that those
 * can open debts, receipts and returns. Only the sale's return needs a step of its own: the user
 * first picks a sale, then its return opens.
 */
#include "config/screen_links.h"

#include "features/customer/presentation/widgets/customer_debt_links.h"
#include "features/customer/presentation/widgets/customer_reminders.h"
#include "features/debt/presentation/screens/debt_detail_screen.h"
#include "features/debt/presentation/widgets/customer_pay_debt_sheet.h"
#include "features/inventory/presentation/screens/inventory_links.h"
#include "features/invoice/presentation/invoice_links.h"
#include "features/invoice/presentation/receipt/receipt_pdf_service.h"
#include "features/invoice/presentation/widgets/select_sale_for_return_sheet.h"

#include <QPointer>
#include <QWidget>

namespace kivora {

namespace {

QCoro::Task<void> returnSale(QWidget* context, ProviderContainer& container)
{
    // The picker suspends this coroutine, and the widget may be destroyed before it resumes; the
    // QPointer then reads null where the raw pointer would dangle.
    QPointer<QWidget> alive(context);
    const std::optional<QVariantMap> sale = co_await SelectSaleForReturnSheet::pick(context, container);
    if (!alive || !sale)
        co_return;
    co_await openSalesReturn(alive, container, *sale);
}

} // namespace

void installScreenLinks()
{
    CustomerDebtLinks& debts = CustomerDebtLinks::installed();
    debts.openDebt = &DebtDetailScreen::open;
    debts.payDebt = &CustomerPayDebtSheet::open;

    CustomerReminders::PdfActions& reminders = CustomerReminders::pdfActions();
    reminders.share = &ReceiptPdfService::share;
    reminders.open = &ReceiptPdfService::open;

    InventoryLinks::installed().returnSale = &returnSale;
}

} // namespace kivora
