#pragma once

#include <QString>

namespace kivora {

// Product identity shared by the application, its reports and its cloud requests.
struct AppInfo {
    static QString productName();
    static QString version();
};

} // namespace kivora
