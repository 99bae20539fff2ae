#pragma once

#include <QVariantMap>

namespace kivora {

class Router;

// Opens the full page of one sale or quotation over the current page.
void openInvoiceDetail(Router& router, QVariantMap sale);

} // namespace kivora
