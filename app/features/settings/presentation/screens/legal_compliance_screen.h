#pragma once

#include "shared/routing/routed_screen.h"

#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>

namespace kivora {

// Fixed texts on what the program is, how it stands to the regulators, how data is protected
// and VAT handled, and the user's rights: the privacy policy and terms in a sheet, the data
// export and the account deletion. Only its regulator tiles remember being open.
class LegalComplianceScreen : public QWidget, public RoutedScreen {
    Q_OBJECT
public:
    LegalComplianceScreen(std::function<void()> onBack, std::function<void(const QString& page)> openPage,
        QWidget* parent = nullptr);

    QCoro::Task<void> openSheet(QString title, QString body);
};

} // namespace kivora
