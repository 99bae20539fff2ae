#pragma once

#include <QVariantMap>

class QWidget;

namespace kivora {

class Router;

// Opens the full page of one sale or quotation over the current page.
void openInvoiceDetail(Router& router, QVariantMap sale);

// Opens the return of a paid sale in a sheet over `context`, given the sale map of the return
// picker ("id", "invoiceNumber", "customerId", "customerName", "items", "lineItems", ...).
void openSalesReturn(QWidget* context, QVariantMap sale);

} // namespace kivora
