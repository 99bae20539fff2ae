#pragma once

#include "features/sales/presentation/widgets/sale_info_logic.h"

#include <QCoroTask>
#include <QPointer>
#include <QVariantMap>
#include <QWidget>

#include <functional>

class QPushButton;
class QVBoxLayout;

namespace kivora {

class ProviderContainer;

// The quick view of one sale, opened from the history: its figures, lines and the Share,
// "Mark as Paid" and "View Full Details" actions. It works on its own copy of the sale map.
class SaleInfoSheet : public QWidget {
    Q_OBJECT
public:
    SaleInfoSheet(ProviderContainer& container, QVariantMap sale,
        std::function<QDateTime()> clock, QWidget* parent = nullptr);

    // Share opens the receipt actions over the sheet.
    std::function<void(const QVariantMap& sale)> onShare;
    // "View Full Details" closes the sheet with its copy of the sale map (paid, if marked so).

    const QVariantMap& sale() const { return sale_; }
    bool isSaving() const { return saving_; }
    QCoro::Task<> markPaid();

private:
    void render();

    ProviderContainer& container_;
    QVariantMap sale_;
    std::function<QDateTime()> clock_;
    bool saving_ = false;
    QWidget* content_ = nullptr;
    QVBoxLayout* column_ = nullptr;
};

} // namespace kivora
