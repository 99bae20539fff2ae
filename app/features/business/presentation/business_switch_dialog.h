#pragma once

#include "features/business/data/business_switch_service.h"

#include <QString>

#include <QCoroTask>

#include <optional>

class QWidget;

namespace kivora {

// The progress dialog of a business switch from the shell: "Switching to <name>…" while
// BusinessSwitchService::switchTo runs. No tap outside or back action closes it; it closes
// when the switch ends, whatever the outcome, which the caller acts on.
class BusinessSwitchDialog {
public:
    BusinessSwitchDialog() = delete;

    // Switches to `businessId` (`shownId` the business shown before) with the dialog over
    // `context`; without an overlay host the switch runs without it. `name` is the business's
    // label, none for the generic text.
    static QCoro::Task<BusinessChange> run(QWidget* context, BusinessSwitchService* switches,
        QString businessId, QString shownId, std::optional<QString> name);
};

} // namespace kivora
