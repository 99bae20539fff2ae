#pragma once

#include "core/platform/method_channel_client.h"

#include <QByteArray>
#include <QList>

#include <optional>

namespace kivora {

struct PrinterEntry {
    QString name;
    bool isDefault = false;
};

// Printing and saving of PDF documents.
class PrintingClient {
public:
    explicit PrintingClient(engine::AppMessenger* messenger = nullptr);

    QCoro::Task<QList<PrinterEntry>> printers() const;
    // Queues the document on the printer (the default one when empty). Throws
    // PlatformException "no-printer", "bad-document" or "print-failed".
    QCoro::Task<void> printPdf(QByteArray document, QString jobName, QString printer = {}) const;
    // The path the user saved to; none when the save dialog was cancelled.
    QCoro::Task<std::optional<QString>> savePdf(QByteArray document, QString suggestedName) const;

private:
    MethodChannelClient channel_;
};

} // namespace kivora
