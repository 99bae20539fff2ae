#pragma once

#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

class QWidget;

namespace kivora {

// What follows a PDF that was written but that no program of the desktop shows: a toast with
// the file's place, "Save as…" (a copy where the user wants it, starting in the folder used
// last) and "Print" (the printing plugin; a chooser when there are several printers).
class PdfHandOver {
public:
    PdfHandOver() = delete;

    // The toast over the host of `context`.
    static void offer(QWidget* context, const QString& path);
    // Asks where to keep a copy of `path` and writes it there; the place written, none when the
    // user cancelled. Throws when the copy could not be written or no dialog could be shown.
    static QCoro::Task<std::optional<QString>> saveCopy(QString path, QString suggestedName = {});
    // Save as with its toasts (saved, or why not).
    static QCoro::Task<> saveAs(QWidget* context, QString path);
    // Prints the file, asking which printer when there are several; toasts say what happened.
    static QCoro::Task<> print(QWidget* context, QString path);

    // The preference of the folder last saved to.
    static inline const QString folderKey = QStringLiteral("pdf.saveFolder");
};

} // namespace kivora
