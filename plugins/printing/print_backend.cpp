/*
 * Lists printers through Qt and sends PDF data to the `lp` command over its standard input.
 * submitPdf returns without waiting for the process and reports through the answer callback: none
 * on success, a message on failure. The QProcess it creates belongs to no parent and deletes
 * itself once it has finished or failed to start.
 */
#include "print_backend.h"

#include <QPrinterInfo>
#include <QStandardPaths>
#include <QTimer>

namespace kivora::plugins {

QList<PrinterInfo> CupsPrintBackend::printers()
{
    QList<PrinterInfo> result;
    const QString defaultName = QPrinterInfo::defaultPrinterName();
    const QStringList names = QPrinterInfo::availablePrinterNames();
    for (const QString& name : names) {
        result.append(PrinterInfo { name, name == defaultName });
    }
    return result;
}

void CupsPrintBackend::submitPdf(
    const QString& printer, const QString& jobName, const QByteArray& pdf, Answer answer)
{
    const QString lp = QStandardPaths::findExecutable(QStringLiteral("lp"));
    if (lp.isEmpty()) {
        // Posted to the event loop, so the caller is not called back before submitPdf has
        // returned.
        QTimer::singleShot(0, [answer] { answer(QStringLiteral("The print system is missing.")); });
        return;
    }
    auto* process = new QProcess;
    // Arguments are passed as a list, never through a shell; "--" ends the options.
    QStringList arguments { QStringLiteral("-d"), printer };
    if (!jobName.isEmpty()) {
        arguments << QStringLiteral("-t") << jobName;
    }
    // The final "-" makes lp read the document from standard input, so no temporary file is
    // needed.
    arguments << QStringLiteral("--") << QStringLiteral("-");
    QObject::connect(process, &QProcess::finished, process,
        [process, answer](int code, QProcess::ExitStatus status) {
            process->deleteLater();
            // A crash is a failure whatever the exit code says. The message may be empty if lp
            // printed nothing, yet the optional is still set and means failure.
            if (status != QProcess::NormalExit || code != 0) {
                answer(QString::fromLocal8Bit(process->readAllStandardError()).trimmed());
            } else {
                answer(std::nullopt);
            }
        });
    QObject::connect(process, &QProcess::errorOccurred, process,
        [process, answer](QProcess::ProcessError error) {
            // A process that fails to start emits no finished signal, so it is answered and
            // deleted here. A crash does emit finished, and handling it here too would answer
            // twice.
            if (error == QProcess::FailedToStart) {
                process->deleteLater();
                answer(QStringLiteral("The print system could not be started."));
            }
        });
    process->start(lp, arguments);
    process->write(pdf);
    // Takes effect after the buffered data is written; lp then sees the end of its input and can
    // finish.
    process->closeWriteChannel();
}

} // namespace kivora::plugins
