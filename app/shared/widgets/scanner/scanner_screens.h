#pragma once

#include <QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;

namespace kivora {

// One line of a point-of-sale basket: the code identifies it within the basket.
struct PosCartEntry {
    QString code;
    QString name;
    double unitPrice = 0;
    int quantity = 1;
    bool operator==(const PosCartEntry&) const = default;
};

// The code entry panel of both scanner screens. Keyboard-wedge barcode readers type into its
// field and end a code with Enter, like a person does.
class ScannerDeviceInput : public QWidget {
    Q_OBJECT
public:
    explicit ScannerDeviceInput(QWidget* parent = nullptr);
    QLineEdit* field() const { return field_; }
    std::function<void(const QString& code)> onCode;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void submit();
    QLineEdit* field_;
};

// Hooks of the scanner screens, for usage metrics and sounds (silent where the desktop has none).
struct ScannerHooks {
    std::function<void(bool found)> scanAttempt; // the usage-metrics hook
    std::function<void()> alert; // a code not found; the system beep by default
    static ScannerHooks& instance();
};

// Takes one code and returns it.
class BarcodeScannerScreen : public QWidget {
    Q_OBJECT
public:
    explicit BarcodeScannerScreen(const QString& title, QWidget* parent = nullptr);
    // Opens over the host of `context` as a full-window task screen.
    static QCoro::Task<std::optional<QString>> show(QWidget* context, const QString& title);
    ScannerDeviceInput* input() const { return input_; }

private:
    void accept(const QString& code);
    ScannerDeviceInput* input_;
    bool accepted_ = false;
};

// Takes codes in a row into a basket; each code is looked up by the caller.
class PosScannerScreen : public QWidget {
    Q_OBJECT
public:
    using Lookup = std::function<QCoro::Task<std::optional<PosCartEntry>>(QString code)>;
    static constexpr int repeatWindowMs = 600;
    static constexpr int bannerMs = 1400;

    PosScannerScreen(Lookup lookup, const QString& title, QWidget* parent = nullptr);
    // The basket when finished by its pill or "Done"; empty when left by the back action.
    static QCoro::Task<QList<PosCartEntry>> show(QWidget* context, Lookup lookup, const QString& title);

    const QList<PosCartEntry>& basket() const { return basket_; }
    QString bannerText() const { return banner_; }
    bool isBusy() const { return busy_; }
    ScannerDeviceInput* input() const { return input_; }
    // "TSh 999", "TSh 1K", "TSh 1.5M".
    static QString compactMoney(double amount);
    // "3 items added" / "3 bidhaa zimeongezwa".
    static QString countLine(int count);
    std::function<void()> onDone;

private:
    QCoro::Task<> handleCode(QString code);
    void refresh();
    Lookup lookup_;
    ScannerDeviceInput* input_;
    QWidget* bannerCard_;
    QLabel* bannerLabel_;
    QWidget* miniBasket_;
    QLabel* countBadge_;
    QLabel* countLabel_;
    QLabel* subtotalLabel_;
    QList<PosCartEntry> basket_;
    QHash<QString, qint64> lastTaken_;
    QTimer bannerTimer_;
    QString banner_;
    bool busy_ = false;
};

} // namespace kivora
Q_DECLARE_METATYPE(kivora::PosCartEntry)
