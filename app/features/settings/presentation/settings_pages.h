#pragma once

#include <QString>
#include <QWidget>

#include <functional>

namespace kivora {

class ProviderContainer;
class Router;

// Builds the pages the settings screens push ("accountDetails", "legal", "dataExport",
// "auditLog", "deleteAccount"); each page's back control pops it.
std::function<QWidget*(const QString& page, Router& router)> settingsPages(ProviderContainer& container);

} // namespace kivora
