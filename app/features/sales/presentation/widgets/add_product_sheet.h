#pragma once

#include "features/inventory/data/quick_product_save.h"

#include <QPointer>
#include <QVariantMap>
#include <QWidget>

#include <QCoroTask>

#include <functional>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace kivora {

class ProviderContainer;
class ValidationBanner;

// A product or service added to the stock while a sale is written, prefilled with the typed
// name; the sheet closes with the new product's map.
class AddProductSheet : public QWidget {
    Q_OBJECT
public:
    AddProductSheet(ProviderContainer& container, const QString& initialName, QWidget* parent = nullptr);

    // Opens over `context`; the new product, or none when the sheet was closed without one.
    static QCoro::Task<std::optional<QVariantMap>> open(
        QWidget* context, ProviderContainer& container, QString initialName);

    QCoro::Task<void> save();
    void setService(bool service);
    bool isService() const { return service_; }
    bool isSaving() const { return saving_; }
    QString message() const;
    QuickProductInput input() const;
    // 80 % of the window as a bottom sheet; the whole height in a side panel.
    QSize sizeHint() const override;

private:
    void render();
    void showMessage(const QString& text);

    ProviderContainer& container_;
    QuickProductSave save_;
    bool service_ = false;
    bool saving_ = false;
    QLabel* title_;
    QPushButton* productTab_;
    QPushButton* serviceTab_;
    QLabel* nameLabel_;
    QLineEdit* name_;
    QLineEdit* price_;
    QWidget* stockBox_;
    QLineEdit* stock_;
    QLineEdit* category_;
    QComboBox* unit_;
    QLineEdit* sku_;
    ValidationBanner* banner_;
    QPushButton* button_;
};

} // namespace kivora
