#pragma once

#include "features/customer/domain/models/customer.h"
#include "ledger/documents/receipt_pdf_inputs.h"

#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>

class QWidget;

namespace kivora {

class LinksClient;
class ProviderContainer;

// Sends a customer a reminder of everything they still owe: an SMS text, a statement PDF saved
// to share (WhatsApp), or the statement opened. A reminder that went out is recorded as a note
// under the customer and an audit entry; a failure shows its toast while `context` lives.
class CustomerReminders {
public:
    // How a statement PDF leaves the program: the receipt printer's, put in at start-up
    // (config/screen_links.cpp); tests put their own in.
    struct PdfActions {
        std::function<QCoro::Task<bool>(ReceiptPdfInputs, QString subject)> share;
        std::function<QCoro::Task<void>(ReceiptPdfInputs)> open;
    };
    static PdfActions& pdfActions();

    static QCoro::Task<void> sendSms(QWidget* context, ProviderContainer& container, Customer customer,
        double amount, std::shared_ptr<LinksClient> links = {});
    static QCoro::Task<void> sendWhatsApp(
        QWidget* context, ProviderContainer& container, Customer customer, double amount);
    static QCoro::Task<void> sendPdf(
        QWidget* context, ProviderContainer& container, Customer customer, double amount);
};

} // namespace kivora
