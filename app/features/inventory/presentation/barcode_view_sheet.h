#pragma once

#include "features/inventory/presentation/widgets/code128_symbol.h"

#include <QWidget>

#include <QCoro/QCoroTask>

#include <optional>

namespace kivora {

// The bars of a SKU in whole device pixels per module, never smoothed, 90 high, centred with
// their quiet zones; what cannot be drawn (not ASCII, too long, wider than the box) says so.
class BarcodeView : public QWidget {
    Q_OBJECT
public:
    explicit BarcodeView(const QString& code, QWidget* parent = nullptr);
    static constexpr int barHeight = 90;
    // Whether the bars are drawn at the current width.
    bool showsBars() const;
    static QString noticeText();
    QSize sizeHint() const override { return { 280, barHeight }; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int moduleWidth() const;
    std::optional<Code128Symbol> symbol_;
};

// A product's SKU as a barcode with its name and price; copy puts the SKU on the clipboard,
// print shows the label text (it prints nothing itself).
class BarcodeViewSheet : public QWidget {
    Q_OBJECT
public:
    BarcodeViewSheet(const QString& name, const QString& sku, double price, QWidget* parent = nullptr);
    static QCoro::Task<void> show(QWidget* context, QString name, QString sku, double price);
    static QString labelText(const QString& name, const QString& sku, double price);

private:
    QString sku_;
};

} // namespace kivora
