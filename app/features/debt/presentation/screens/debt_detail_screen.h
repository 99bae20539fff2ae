/*
 * Declares the page for a single debt, a widget that keeps its own copy of the debt and its
 * payments and offers its actions as coroutines. The tracker's openDetail() reaches it through the
 * static open(), handing over the chosen debt, and waits on the returned task. Handles to the
 * parts of the page are QPointers, so a part that has been deleted reads as null instead of
 * dangling.
 */
#pragma once

#include "ledger/models/debt.h"
#include "ledger/models/debt_payment.h"

#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QVBoxLayout;

namespace kivora {

class LinksClient;
class ProviderContainer;
struct ReceiptPdfInputs;

// One debt: amounts with interest, terms, payments and every action on it (pay, remind, write
// off, edit, delete). Closes with {"writtenOff": true} or {"deleted": true}; the lists follow
// the database by themselves.
class DebtDetailScreen : public QWidget {
    Q_OBJECT
public:
    // The PDF steps of the reminders; tests replace them.
    struct PdfActions {
        std::function<QCoro::Task<bool>(ReceiptPdfInputs, QString subject)> share;
        std::function<QCoro::Task<void>(ReceiptPdfInputs)> open;
    };
    // A non-const reference, so that other functions can be assigned through it.
    static PdfActions& pdfActions();

    DebtDetailScreen(ProviderContainer& container, Debt debt, std::shared_ptr<LinksClient> links = {},
        QWidget* parent = nullptr);

    static QCoro::Task<std::optional<QVariant>> open(QWidget* context, ProviderContainer& container, Debt debt,
        std::shared_ptr<LinksClient> links = {});

    // Refers to the screen's own copy, so take a copy before waiting on anything that could close
    // the screen.
    const Debt& debt() const { return debt_; }
    bool isBusy() const { return busy_; }
    bool isReminding() const { return reminding_; }

    QCoro::Task<void> recordPayment();
    QCoro::Task<void> edit();
    QCoro::Task<void> refreshDebt();
    QCoro::Task<void> writeOff();
    QCoro::Task<void> remove();
    QCoro::Task<void> sendWhatsAppReminder();
    QCoro::Task<void> sendSmsReminder();
    QCoro::Task<void> sendPdfReminder();

private:
    void rebuild();
    void renderPayments();
    QWidget* buildHeader();
    QWidget* buildHero();
    QWidget* buildInfo();
    QWidget* buildHistory();
    QWidget* buildActions();
    QCoro::Task<std::optional<ReceiptPdfInputs>> reminderInputs(QVariantMap* sale);
    void setReminding(bool on);

    // Borrowed, not owned: the container has to outlive the screen and any coroutine of it still
    // running.
    ProviderContainer& container_;
    Debt debt_;
    std::shared_ptr<LinksClient> links_;
    bool busy_ = false;
    bool reminding_ = false;
    bool mayManage_ = false;
    bool mayWriteOff_ = false;
    std::vector<DebtPayment> payments_;
    bool paymentsLoaded_ = false;
    bool paymentsFailed_ = false;

    QVBoxLayout* column_;
    QWidget* headerSlot_;
    QPointer<QWidget> header_;
    QPointer<QWidget> body_;
    QPointer<QWidget> historyRows_;
    QPointer<QWidget> historyCount_;
    QList<QPointer<QWidget>> reminderButtons_;
};

} // namespace kivora
