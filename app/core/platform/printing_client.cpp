/*
 * Lists printers, prints PDF documents and saves them through a plugin's method channel. Documents
 * travel whole as CBOR byte strings, and plugin errors come out of the awaited call as exceptions.
 */
#include "core/platform/printing_client.h"

#include <QCborArray>
#include <QCborMap>

namespace kivora {

PrintingClient::PrintingClient(engine::AppMessenger* messenger)
    : channel_(QString::fromLatin1("kivora/printing"), messenger)
{
}

QCoro::Task<QList<PrinterEntry>> PrintingClient::printers() const
{
    const QCborValue printers = co_await channel_.invoke(QString::fromLatin1("listPrinters"));
    QList<PrinterEntry> result;
    const QCborArray array = printers.toArray();
    for (const QCborValue& printer : array) {
        const QCborMap map = printer.toMap();
        // Missing keys give an empty name and false; the entry is still listed.
        result.append(PrinterEntry { map.value(QString::fromLatin1("name")).toString(),
            map.value(QString::fromLatin1("isDefault")).toBool() });
    }
    co_return result;
}

QCoro::Task<void> PrintingClient::printPdf(
    QByteArray document, QString jobName, QString printer) const
{
    QCborMap arguments { { QString::fromLatin1("document"), document },
        { QString::fromLatin1("name"), jobName } };
    // The key is left out rather than sent empty, which leaves the choice of printer to the
    // plugin.
    if (!printer.isEmpty()) {
        arguments.insert(QString::fromLatin1("printer"), printer);
    }
    co_await channel_.invoke(QString::fromLatin1("printPdf"), arguments);
}

QCoro::Task<std::optional<QString>> PrintingClient::savePdf(
    QByteArray document, QString suggestedName) const
{
    const QCborMap arguments { { QString::fromLatin1("document"), document },
        { QString::fromLatin1("suggestedName"), suggestedName } };
    const QCborValue path = co_await channel_.invoke(QString::fromLatin1("savePdf"), arguments);
    // Only a non-string answer means no path; an empty string would be returned as it is.
    if (!path.isString()) {
        co_return std::nullopt;
    }
    co_return path.toString();
}

} // namespace kivora
