#pragma once

#include <QVariantMap>
#include <QCoro/QCoroTask>
#include <QWidget>

#include <functional>
#include <optional>

namespace kivora {

class ProviderContainer;

// How the product form is opened: empty for a new product; `item` and `itemId` to edit;
// `restockFrom` to buy more of a product. `onDone` runs after a successful save; without it
// the form closes its sheet.
struct ProductFormArgs {
    std::optional<QVariantMap> item {};
    QString itemId {};
    std::function<void()> onDone {};
    std::optional<QVariantMap> restockFrom {};
};

// The product form (to be filled in by the form's own work).
class ProductFormSheet : public QWidget {
    Q_OBJECT
public:
    ProductFormSheet(ProviderContainer& container, ProductFormArgs args, QWidget* parent = nullptr);
    static void open(QWidget* context, ProviderContainer& container, ProductFormArgs args = {});
    const ProductFormArgs& args() const { return args_; }

private:
    ProductFormArgs args_;
};

// Records one production run of a made product and completes with the batch yield produced,
// none when nothing was recorded (to be filled in by the form's own work).
class ProductionRecorder {
public:
    ProductionRecorder() = delete;
    static QCoro::Task<std::optional<double>> record(QWidget* context, ProviderContainer& container, QVariantMap product);
};

// What the detail shows after a production run.
class ProductionSuccessView : public QWidget {
    Q_OBJECT
public:
    ProductionSuccessView(const QString& productName, double quantity, const QString& unit, QWidget* parent = nullptr);
};

} // namespace kivora
