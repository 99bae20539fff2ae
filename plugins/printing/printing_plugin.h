#pragma once

#include "file_dialog_service.h"
#include "method_channel.h"
#include "print_backend.h"

#include <QObject>

#include <memory>

namespace kivora::plugins {

// "kivora/printing": listPrinters → [{name, isDefault}]; printPdf {document (bytes), name,
// printer?} → true once the job is queued (the default printer without `printer`); savePdf
// {document, suggestedName} → the saved path, or null when the user cancels the save dialog.
class PrintingPlugin final : public QObject {
    Q_OBJECT

public:
    PrintingPlugin(KivoraMessenger* messenger, std::unique_ptr<PrintBackend> backend,
        std::unique_ptr<FileDialogService> dialogs, QObject* parent = nullptr);

    // A file name for a PDF from a caller's suggestion: no folders, no control characters.
    static QString safePdfName(const QString& suggestion);

private:
    void printPdf(const MethodCall& call, const MethodResultPtr& result);
    void savePdf(const MethodCall& call, const MethodResultPtr& result);

    std::unique_ptr<PrintBackend> backend_;
    std::unique_ptr<FileDialogService> dialogs_;
    MethodChannel channel_;
};

} // namespace kivora::plugins
