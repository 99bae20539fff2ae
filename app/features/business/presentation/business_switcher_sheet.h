#pragma once

#include "features/business/domain/business_entries.h"

#include <QString>

#include <QCoroTask>

#include <optional>
#include <vector>

class QWidget;

namespace kivora {

// What was picked in the switcher sheet: a business to open, or the manage-businesses screen.
struct BusinessSwitcherChoice {
    QString businessId; // empty when `manageBusinesses`
    bool manageBusinesses = false;
    friend bool operator==(const BusinessSwitcherChoice&, const BusinessSwitcherChoice&) = default;
};

// The sheet (a side panel on a wide window) listing the user's businesses, the shown one
// checked, with a "Manage businesses" button below. It only reports the pick; the caller
// switches or navigates.
class BusinessSwitcherSheet {
public:
    BusinessSwitcherSheet() = delete;

    // None when dismissed, when no overlay host holds `context`, or when a row without an id
    // was tapped. `rowsEnabled` is false while another business change runs.
    static QCoro::Task<std::optional<BusinessSwitcherChoice>> show(QWidget* context,
        std::vector<ShellBusiness> businesses, std::optional<QString> selectedId, bool rowsEnabled);
};

} // namespace kivora
