/*
 * Writes PDF bytes into an owner-only cache folder under a cleaned file name and asks the desktop
 * to open the file. openPdf goes through writePdf, which takes its path from pdfFolder and
 * safeFileName, so the name is cleaned before any file is touched. Write errors are raised as
 * plain runtime errors; once the file exists, a failure to show it becomes PdfNotShown with the
 * path. The links client is shared static state, created on first use unless one was set.
 */
#include "core/services/pdf_export_service.h"

#include "core/platform/links_client.h"
#include "core/platform/private_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <algorithm>
#include <stdexcept>

namespace kivora {

namespace {

std::shared_ptr<LinksClient>& links()
{
    static std::shared_ptr<LinksClient> client;
    return client;
}

// Counted without the extension, so a full name has at most 124 characters.
constexpr qsizetype longestBaseName = 120;

} // namespace

void PdfExportService::setLinksClient(std::shared_ptr<LinksClient> client)
{
    links() = std::move(client);
}

QString PdfExportService::pdfFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/pdf");
}

QString PdfExportService::safeFileName(const QString& fileName)
{
    // Only the last part of a path; then only characters that mean nothing to a shell or a
    // file system.
    QString name = fileName;
    // Both separators count on every platform: "a/b\c.pdf" leaves "c.pdf". With neither present
    // the result is -1 and the name stays whole.
    const qsizetype slash
        = std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
    if (slash >= 0) {
        name = name.mid(slash + 1);
    }
    QString kept;
    for (const QChar c : name) {
        const bool plain = (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            || (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('-')
            || c == QLatin1Char('_') || c == QLatin1Char('.') || c == QLatin1Char(' ');
        // Replaced rather than dropped, one underscore for each UTF-16 unit, so a character
        // outside the basic plane gives two.
        kept += plain ? c : QLatin1Char('_');
    }
    // Taken off before trimming and cutting and put back at the end, so the limit cannot cut into
    // it: "Invoice 7.PDF" becomes "Invoice 7.pdf".
    if (kept.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive)) {
        kept.chop(4);
    }
    // No hidden file, no "." or "..", no trailing dots or blanks.
    while (
        !kept.isEmpty() && (kept.front() == QLatin1Char('.') || kept.front() == QLatin1Char(' '))) {
        kept.remove(0, 1);
    }
    kept.truncate(longestBaseName);
    // Runs after the cut, since cutting at the limit can leave a dot or blank at the end.
    while (
        !kept.isEmpty() && (kept.back() == QLatin1Char('.') || kept.back() == QLatin1Char(' '))) {
        kept.chop(1);
    }
    // A name written wholly in another script is nothing but underscores by now and says nothing
    // to the user, so it is treated like an empty one. An empty name leaves this flag true as
    // well.
    bool onlyFiller = true;
    for (const QChar c : kept) {
        onlyFiller = onlyFiller && c == QLatin1Char('_');
    }
    if (kept.isEmpty() || onlyFiller) {
        kept = QStringLiteral("document");
    }
    return kept + QStringLiteral(".pdf");
}

QString PdfExportService::writePdf(const QByteArray& bytes, const QString& fileName)
{
    const QString folder = pdfFolder();
    if (!QDir().mkpath(folder)) {
        throw std::runtime_error("The PDF folder cannot be created.");
    }
    // Other users of the machine must not read the documents.
    if (!QFile::setPermissions(
            folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner)) {
        throw std::runtime_error("The PDF folder cannot be made private.");
    }
    const QString path = folder + QLatin1Char('/') + safeFileName(fileName);
    // QSaveFile writes to a temporary file and puts it in place on commit, so a failed write
    // leaves an earlier PDF of that name as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        throw std::runtime_error(
            QStringLiteral("Could not write the PDF: %1").arg(file.errorString()).toStdString());
    }
    if (file.write(bytes) != bytes.size() || !file.commit()) {
        throw std::runtime_error(
            QStringLiteral("Could not write the PDF: %1").arg(file.errorString()).toStdString());
    }
    // Has to follow the commit, because only then does the path name the new file.
    PrivateFiles::narrow(path);
    return path;
}

QCoro::Task<void> PdfExportService::openPdf(QByteArray bytes, QString fileName)
{
    const QString path = writePdf(bytes, fileName);
    if (!links()) {
        links() = std::make_shared<LinksClient>();
    }
    // This copy keeps the client alive if setLinksClient replaces it during the wait.
    const std::shared_ptr<LinksClient> client = links();
    LinksClient::OpenResult result;
    try {
        result = co_await client->openFile(path);
    } catch (const std::exception& e) {
        // The file is there; only showing it failed.
        result = { QStringLiteral("noAppToOpen"), QString::fromUtf8(e.what()) };
    }
    // Any answer but "done" ends here, as does an exception from the client. PdfNotShown is itself
    // a runtime_error, so a caller that tells it from a failed write must catch it first.
    if (result.type != QLatin1String("done")) {
        throw PdfNotShown(QStringLiteral("Could not open PDF (%1): %2")
                              .arg(result.type, result.message)
                              .toStdString(),
            path);
    }
}

} // namespace kivora
