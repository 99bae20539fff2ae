#pragma once

#include <QByteArray>
#include <QString>

#include <QCoro/QCoroTask>

#include <memory>
#include <stdexcept>

namespace kivora {

class LinksClient;

// The PDF was written, but no program of the desktop shows it: the caller offers the file
// itself (its place, Save as, Print) instead of reporting a failure.
class PdfNotShown : public std::runtime_error {
public:
    PdfNotShown(const std::string& what, QString path)
        : std::runtime_error(what)
        , path_(std::move(path))
    {
    }
    const QString& path() const { return path_; }

private:
    QString path_;
};

// Shows a generated PDF in the desktop's viewer.
class PdfExportService {
public:
    PdfExportService() = delete;

    // Writes the bytes under a safe form of `fileName` into the program's private PDF folder
    // (replacing a file of that name) and opens it. Raises on a failed write, and PdfNotShown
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
