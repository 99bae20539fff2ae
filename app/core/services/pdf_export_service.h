#pragma once

#include <QByteArray>
#include <QString>

#include <QCoro/QCoroTask>

#include <memory>

namespace kivora {

class LinksClient;

// Shows a generated PDF in the desktop's viewer.
class PdfExportService {
public:
    PdfExportService() = delete;

    // Writes the bytes under a safe form of `fileName` into the program's private PDF folder
    // (replacing a file of that name) and opens it. Raises on a failed write, and with
    // "Could not open PDF (<kind>): <message>" when the viewer could not be started.
    static QCoro::Task<void> openPdf(QByteArray bytes, QString fileName);

    // The private folder (0700) in the user's cache location.
    static QString pdfFolder();
    // A plain base name of letters, digits, blanks, dots, dashes and underscores, ending in
    // ".pdf"; "document.pdf" when nothing usable is left.
    static QString safeFileName(const QString& fileName);
    // Writes the file as openPdf does and gives its path (no viewer).
    static QString writePdf(const QByteArray& bytes, const QString& fileName);

    static void setLinksClient(std::shared_ptr<LinksClient> links);
};

} // namespace kivora
