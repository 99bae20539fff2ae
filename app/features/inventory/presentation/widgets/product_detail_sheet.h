#pragma once

#include "features/inventory/presentation/widgets/product_detail_logic.h"

#include <QVariantMap>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>

class QVBoxLayout;

namespace kivora {

class ProviderContainer;

// One product read-only: type, status, prices with profit and margin, stock against the
// reorder point, details, the bill of a made good and a service's assignee; edit, restock,
// production, barcode and reassignment for those allowed. The edit and restock forms and the
// production result take the detail's place in the same sheet.
class ProductDetailSheet : public QWidget {
    Q_OBJECT
public:
    enum class Mode { detail, editing, restocking, productionDone };
    // Runs `action` after `ms` unless `owner` is gone; tests put in their own.
    using Timer = std::function<void(QObject* owner, int ms, std::function<void()> action)>;
    static Timer& closeTimer();
    static constexpr int closeAfterProductionMs = 2500;

    ProductDetailSheet(ProviderContainer& container, QVariantMap product, QWidget* parent = nullptr);
    static void open(QWidget* context, ProviderContainer& container, QVariantMap product);

    const QVariantMap& product() const { return product_; }
    Mode mode() const { return mode_; }
    void setMode(Mode mode);
    QCoro::Task<void> reassign();
    QCoro::Task<void> recordProduction();

private:
    void rebuild();
    QWidget* buildDetail();
    void close();

    ProviderContainer& container_;
    QVariantMap product_;
    Mode mode_ = Mode::detail;
    bool recordingProduction_ = false;
    bool reassigning_ = false;
    double producedYield_ = 0;
    QVBoxLayout* column_;
    QWidget* content_ = nullptr;
};

} // namespace kivora
