#pragma once

#include <QCoroTask>
#include <QVariant>
#include <QVariantMap>

#include <optional>

class QWidget;

namespace kivora {

class ProviderContainer;
class Router;

// Opens the full page of one sale or quotation over the current page.
void openInvoiceDetail(ProviderContainer& container, Router& router, QVariantMap sale);

// Pushes the edit form of an invoice or quotation as a task page; completes with the value the
// form pops with ({"saved": true, "id"} after a save), none when it is left otherwise.
QCoro::Task<std::optional<QVariant>> openInvoiceEdit(
    ProviderContainer& container, Router& router, bool quotation, QVariantMap sale);

// Opens the return of a paid sale in a sheet over `context`, given its sale map ("id",
// "invoiceNumber", "customerId", "customerName", "items", "lineItems", ...); completes with the
// sheet's result ({"saved": true, "creditNoteNumber", "returnedAmount"} after a return).
QCoro::Task<std::optional<QVariant>> openSalesReturn(
    QWidget* context, ProviderContainer& container, QVariantMap sale);

} // namespace kivora
