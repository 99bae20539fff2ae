#pragma once

#include <QString>
#include <QVariantMap>

namespace kivora {

// What a receipt prints besides the sale map.
struct ReceiptPdfInputs {
    QString businessAddress {};
    QString businessEmail {};
    QString businessLogoUrl {};
    QString businessName {};
    QString businessPhone {};
    bool swahili = false;
    QString printedBy {};
    QVariantMap sale {};
};

} // namespace kivora
