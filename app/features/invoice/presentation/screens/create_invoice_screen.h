#pragma once

#include "features/invoice/presentation/screens/invoice_edit_logic.h"

#include <QCoroTask>
#include <QHash>
#include <QPointer>
#include <QVariantMap>
#include <QWidget>

#include <memory>

class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace kivora {

class InvoiceEditSave;
class InvoiceLineCard;
class InvoiceProductIndex;
class PaymentAccountChips;
class ProviderContainer;
class Router;
class ValidationBanner;

// The edit form of one invoice or quotation: type, customer, dates, lines, discount, VAT,
// payment and notes. "Save Draft" and the primary button save through the edit save; a saved
// form pops with {"saved": true, "id"}.
class CreateInvoiceScreen : public QWidget {
    Q_OBJECT
public:
    CreateInvoiceScreen(ProviderContainer& container, Router& router, bool quotation, QVariantMap sale,
        QWidget* parent = nullptr);
    ~CreateInvoiceScreen() override;

    const InvoiceEditLogic& logic() const { return logic_; }
    bool isSaving() const { return saving_; }
    QString paymentMessage() const;

    QCoro::Task<> save(bool draft);
    InvoiceLineCard* lineCard(int key) const;

private:
    void render();
    void readProducts();
    std::shared_ptr<const InvoiceProductIndex> productIndex();
    // The card of a line, made once and kept while the line lives.
    InvoiceLineCard* cardFor(const InvoiceEditLogic::Line& line);
    void refreshTotals();
    void chooseCustomer(const QString& id, const QString& name, const QString& phone);
    QCoro::Task<> pickDate(bool due);

    ProviderContainer& container_;
    QPointer<Router> router_;
    QVariantMap sale_;
    InvoiceEditLogic logic_;
    std::shared_ptr<InvoiceEditSave> save_; // one per form: its record ids are drawn once
    bool saving_ = false;
    bool checking_ = false; // the connection check of a save is under way
    static constexpr int kCardsPerTurn = 8;
    QList<QVariantMap> productList_;
    std::shared_ptr<const InvoiceProductIndex> products_;
    int cardBudget_ = kCardsPerTurn;
    bool fillPending_ = false;
    QHash<int, QPointer<InvoiceLineCard>> cards_;
    QString paymentMessage_;
    QScrollArea* scroll_ = nullptr;
    QWidget* bottom_ = nullptr;
    // The totals card's rows: label and amount each; discount and VAT show only when they apply.
    struct TotalRow {
        QWidget* row = nullptr;
        QLabel* amount = nullptr;
    };
    TotalRow subtotalRow_, discountRow_, vatRow_, totalRow_;
    PaymentAccountChips* chips_ = nullptr;
    ValidationBanner* banner_ = nullptr;
};

} // namespace kivora
