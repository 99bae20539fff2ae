#pragma once

#include "ledger/documents/receipt_pdf_inputs.h"

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <qcoro/qcorotask.h>

#include <optional>

namespace kivora {

// The 80 mm receipt of a sale map (a sale, a quotation, or with type "debt" a debt receipt):
// one page 227 points wide and as tall as its content, Helvetica throughout.
class ReceiptPdfService {
public:
    // Fetches the logo (bounded), then renders.
    static QCoro::Task<QByteArray> build(ReceiptPdfInputs inputs);
    // Renders with the logo bytes given (none: the initial badge).
    static QByteArray render(const ReceiptPdfInputs& inputs, const std::optional<QByteArray>& logo);
    // Builds and opens it in the system viewer under filename().
    static QCoro::Task<void> open(ReceiptPdfInputs inputs);
    // Builds and hands it to the save dialog; whether it was saved ("shared").
    static QCoro::Task<bool> share(ReceiptPdfInputs inputs, QString subject);
    // "receipt_" + the number with every run of other characters than A-Z a-z 0-9 _ - made
    // one "_", trimmed of "_"; "receipt_sale.pdf" when nothing is left.
    static QString filename(const QString& documentNumber);
    static QString documentNumber(const QVariantMap& sale);

    // The logo is fetched only from https (http only from the loopback stand-in), at most
    // 2 MiB and 4096 px a side, within 4 s; anything else is no logo.
    static bool logoUrlAllowed(const QUrl& url);
    static QCoro::Task<std::optional<QByteArray>> fetchLogo(QString url);
};

} // namespace kivora
