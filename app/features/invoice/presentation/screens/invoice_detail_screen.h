#pragma once

#include "features/invoice/presentation/screens/invoice_detail_logic.h"

#include <QCoroTask>
#include <QPointer>
#include <QVariantMap>
#include <QWidget>

#include <functional>
#include <memory>

class QScrollArea;
class QVBoxLayout;

namespace kivora {

class InvoicePaymentSettlement;
class InvoiceStatusActions;
class LinksClient;
class ProviderContainer;
class Router;

// The full page of one invoice or quotation: its cards, the PDF, share and SMS actions, and the
// payment and status actions the document and the user's rights allow. It works on its own
// copy of the sale map and patches it after each action; the lists follow the database.
class InvoiceDetailScreen : public QWidget {
    Q_OBJECT
public:
    InvoiceDetailScreen(ProviderContainer& container, Router& router, QVariantMap sale,
        QWidget* parent = nullptr);
    ~InvoiceDetailScreen() override;

    const QVariantMap& sale() const { return inv_; }
    bool isBusy() const { return busy_; }
    InvoiceDetailLogic logic() const;
    void setLinksClient(std::shared_ptr<LinksClient> links) { links_ = std::move(links); }
    // The clock of the overdue line; tests set it.
    void setClock(std::function<QDateTime()> clock);

    QCoro::Task<> openPdf();
    QCoro::Task<> sharePdf();
    QCoro::Task<> shareSms();
    QCoro::Task<> openEdit();
    QCoro::Task<> openReturn();
    QCoro::Task<> recordPayment();
    QCoro::Task<> markPaid();
    QCoro::Task<> confirmCancel();
    QCoro::Task<> updateStatus(QString status);
    QCoro::Task<> convertToInvoice();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void render();
    void setBusy(bool busy);
    void offerMarkSent();
    QCoro::Task<std::optional<QVariantMap>> receiptMeta();
    QWidget* buildSummary(const InvoiceDetailLogic& s, QWidget* parent);
    QWidget* buildShareRow(QWidget* parent);
    QWidget* buildItems(const InvoiceDetailLogic& s, QWidget* parent);
    QWidget* buildTotals(const InvoiceDetailLogic& s, QWidget* parent);
    QWidget* buildPayment(const InvoiceDetailLogic& s, QWidget* parent);
    QWidget* buildNotes(const InvoiceDetailLogic& s, QWidget* parent);
    QWidget* buildActions(const InvoiceDetailLogic& s, QWidget* parent);
    void runTile(InvoiceDetailLogic::Tile tile);

    ProviderContainer& container_;
    QPointer<Router> router_;
    QVariantMap inv_;
    bool busy_ = false;
    bool faded_ = false;
    std::function<QDateTime()> clock_;
    std::shared_ptr<LinksClient> links_;
    // Kept across a failed attempt so that pressing again after a lost answer is recognised.
    std::shared_ptr<InvoiceStatusActions> pendingStatus_;
    QString pendingStatusKind_;
    std::shared_ptr<InvoicePaymentSettlement> pendingPayment_;
    QString pendingPaymentKey_;
    QWidget* topBar_ = nullptr;
    QWidget* editButton_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QWidget* body_ = nullptr;
    QVBoxLayout* column_ = nullptr;
};

} // namespace kivora
