/*
 * Prints PDFs, saves them to a file the user picks, and lists printers, for calls on the
 * "kivora/printing" channel. The handler dispatches to printPdf or savePdf, which both check the
 * document's signature before doing anything else. Printing then chooses a printer and hands the
 * bytes to backend_, while saving asks dialogs_ for a path and writes there. Both reply from
 * callbacks that capture the result by value and not the plugin, so they do not depend on its
 * lifetime.
 */
#include "printing_plugin.h"

#include "kivora/plugin_list.h"
#include "plugin_owner.h"

#include <QCborArray>
#include <QCborMap>
#include <QDir>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>

namespace kivora::plugins {

namespace {

// Tests the leading signature only, not whether the rest can be parsed; the signature must sit at
// the very first byte.
bool looksLikePdf(const QByteArray& document)
{
    return document.startsWith("%PDF-");
}

} // namespace

PrintingPlugin::PrintingPlugin(KivoraMessenger* messenger, std::unique_ptr<PrintBackend> backend,
    std::unique_ptr<FileDialogService> dialogs, QObject* parent)
    : QObject(parent)
    , backend_(std::move(backend))
    , dialogs_(std::move(dialogs))
    , channel_(messenger, QStringLiteral("kivora/printing"))
{
    channel_.setMethodCallHandler([this](const MethodCall& call, MethodResultPtr result) {
        if (call.method == QLatin1String("listPrinters")) {
            QCborArray printers;
            const QList<PrinterInfo> available = backend_->printers();
            for (const PrinterInfo& printer : available) {
                printers.append(QCborMap { { QStringLiteral("name"), printer.name },
                    { QStringLiteral("isDefault"), printer.isDefault } });
            }
            result->success(printers);
        } else if (call.method == QLatin1String("printPdf")) {
            printPdf(call, result);
        } else if (call.method == QLatin1String("savePdf")) {
            savePdf(call, result);
        } else {
            result->notImplemented();
        }
    });
}

// For example, "C:\out\.q1:a" is cut to ".q1:a", loses the colon and the leading dot, and becomes
// "q1a.pdf". A suggestion ending in a slash leaves nothing and becomes "document.pdf".
QString PrintingPlugin::safePdfName(const QString& suggestion)
{
    static const QRegularExpression unsafe(QStringLiteral("[\\x00-\\x1f/\\\\:*?\"<>|]"));
    // Folders are cut off before the separators are removed below; otherwise "a/b.pdf" would turn
    // into "ab.pdf".
    QString name = suggestion.section(u'/', -1).section(u'\\', -1);
    name.remove(unsafe);
    name = name.trimmed();
    // A leading dot would make the file hidden on Unix.
    while (name.startsWith(u'.')) {
        name.remove(0, 1);
    }
    if (name.isEmpty()) {
        name = QStringLiteral("document");
    }
    // The comparison ignores case, so "x.PDF" keeps its name.
    if (!name.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive)) {
        name += QStringLiteral(".pdf");
    }
    return name;
}

void PrintingPlugin::printPdf(const MethodCall& call, const MethodResultPtr& result)
{
    const QCborMap args = call.arguments.toMap();
    const QByteArray document = args.value(QStringLiteral("document")).toByteArray();
    if (!looksLikePdf(document)) {
        result->error(QStringLiteral("bad-document"), QStringLiteral("The document is not a PDF."));
        return;
    }
    QString printer = args.value(QStringLiteral("printer")).toString();
    const QList<PrinterInfo> printers = backend_->printers();
    if (printer.isEmpty()) {
        for (const PrinterInfo& candidate : printers) {
            // The first printer serves as a fallback and the default one replaces it. With A, B
            // (default) and C, the choice goes from A to B, and C is passed over because a name is
            // already set.
            if (candidate.isDefault || printer.isEmpty()) {
                printer = candidate.name;
            }
        }
    } else {
        // A named printer must be in the current list. An unknown name is cleared and ends in
        // "no-printer" rather than going to a different printer than the caller asked for.
        const bool known = std::any_of(printers.begin(), printers.end(),
            [&](const PrinterInfo& p) { return p.name == printer; });
        if (!known) {
            printer.clear();
        }
    }
    if (printer.isEmpty()) {
        result->error(QStringLiteral("no-printer"), QStringLiteral("No printer is available."));
        return;
    }
    // The reply waits for the backend's answer, so true means the job was accepted, not that the
    // pages are printed.
    backend_->submitPdf(printer, args.value(QStringLiteral("name")).toString(), document,
        [result](std::optional<QString> failure) {
            if (failure) {
                result->error(QStringLiteral("print-failed"), *failure);
            } else {
                result->success(true);
            }
        });
}

void PrintingPlugin::savePdf(const MethodCall& call, const MethodResultPtr& result)
{
    const QCborMap args = call.arguments.toMap();
    const QByteArray document = args.value(QStringLiteral("document")).toByteArray();
    if (!looksLikePdf(document)) {
        result->error(QStringLiteral("bad-document"), QStringLiteral("The document is not a PDF."));
        return;
    }
    FileDialogRequest request;
    request.kind = FileDialogRequest::Kind::SaveFile;
    // The caller's suggestion is reduced to a bare PDF name first, so it cannot choose the folder;
    // the dialog starts in the user's documents.
    request.suggestedName = safePdfName(args.value(QStringLiteral("suggestedName")).toString());
    request.initialDirectory = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    request.filters << QStringLiteral("PDF (*.pdf)");
    // The document is captured by value because the dialog may answer after savePdf has returned
    // and its locals are gone.
    dialogs_->show(request, [result, document](std::optional<QStringList> paths) {
        if (!paths || paths->isEmpty()) {
            result->success(QCborValue(QCborValue::Null));
            return;
        }
        const QString path = paths->constFirst();
        QSaveFile file(path);
        // QSaveFile writes to a temporary file and replaces the target in commit(), so a failed or
        // short write leaves an existing file as it was. The order of the tests ensures that
        // commit() is reached only after the full document was written.
        if (!file.open(QIODevice::WriteOnly) || file.write(document) != document.size()
            || !file.commit()) {
            result->error(QStringLiteral("save-failed"), file.errorString());
            return;
        }
        result->success(path);
    });
}

} // namespace kivora::plugins

void kivora_printing_plugin_register(KivoraPluginRegistrar* registrar)
{
    // Held weakly, because the view may be destroyed before the plugin; the dialog service then
    // gets a null parent.
    QPointer<QWidget> view = kivora::plugins::engineViewWidget(registrar);
    new kivora::plugins::PrintingPlugin(kivora_plugin_registrar_get_messenger(registrar),
        std::make_unique<kivora::plugins::CupsPrintBackend>(),
        std::make_unique<kivora::plugins::QtFileDialogService>([view] { return view.data(); }),
        kivora::plugins::pluginOwner(registrar));
}
