/*
 * Lets the user act on a PDF that already lies on disk. The toast of offer starts saveAs or print;
 * saveAs wraps saveCopy, which reports trouble by throwing, and turns its outcome into a toast.
 * Both flows read the file into memory before they wait for a dialog or a printer, so what happens
 * to the file meanwhile does not change what is copied or printed. The widget they report on may
 * be destroyed during a wait, so they hold it weakly and look again afterwards. The folder of a
 * finished copy goes to the preferences and opens the next save dialog.
 */
#include "shared/widgets/kit/pdf_hand_over.h"

#include "core/data/preferences_store.h"
#include "core/platform/file_dialogs_client.h"
#include "core/platform/platform_exception.h"
#include "core/platform/printing_client.h"
#include "core/services/localization_service.h"
#include "shared/theme/app_theme.h"
#include "shared/widgets/overlay/overlay_entry.h"
#include "shared/widgets/overlay/overlay_host.h"
#include "shared/widgets/toast/app_notification.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSaveFile>
#include <QStandardPaths>
#include <QVBoxLayout>

#include <algorithm>
#include <stdexcept>

using namespace Qt::Literals::StringLiterals;

namespace kivora {

namespace {

constexpr int handOverToastMs = 12000;

// The remembered folder counts only while it still is a directory; if it was deleted or its drive
// is gone, the dialog starts in Documents.
QString startFolder()
{
    const std::optional<QString> last = PreferencesStore::instance().getString(PdfHandOver::folderKey);
    if (last && !last->isEmpty() && QFileInfo(*last).isDir())
        return *last;
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

// Keeps the folder, not the file: "/data/bills/may.pdf" stores "/data/bills". A failed preference
// write is swallowed because the copy is already on disk and must not be reported as failed.
void rememberFolder(const QString& savedPath)
{
    try {
        PreferencesStore::instance().setString(PdfHandOver::folderKey, QFileInfo(savedPath).absolutePath());
    } catch (const PreferencesWriteError&) {
        // Only the next dialog's starting folder is lost.
    }
}

// Other exceptions are read as UTF-8, which matches the toStdString() used where saveCopy throws,
// so translated system messages survive.
QString failureText(const std::exception& e)
{
    if (const auto* platform = dynamic_cast<const PlatformException*>(&e))
        return platform->message();
    return QString::fromUtf8(e.what());
}

// Printer names, the default one first, as buttons; closes with the name pressed.
QWidget* printerChooser(const QList<PrinterEntry>& printers)
{
    auto* box = new QWidget;
    box->setObjectName(u"printerChooser"_s);
    box->setAttribute(Qt::WA_StyledBackground);
    // The selector names the box itself, so the white rounded background does not spread to the
    // label and buttons inside.
    box->setStyleSheet(u"#printerChooser { background: white; border-radius: 16px; }"_s);
    box->setMinimumWidth(300);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(20, 18, 20, 18);
    column->setSpacing(8);
    auto* title = new QLabel(tr2("Choose a printer", "Chagua printa"), box);
    QFont f = AppTheme::font(TextStyle::titleMedium);
    f.setWeight(QFont::Bold);
    title->setFont(f);
    column->addWidget(title);
    QList<PrinterEntry> ordered = printers;
    // Stable, so the others keep their order: B, C (default), D becomes C, B, D.
    std::stable_partition(ordered.begin(), ordered.end(), [](const PrinterEntry& p) { return p.isDefault; });
    for (const PrinterEntry& printer : std::as_const(ordered)) {
        // A button takes a single "&" as a shortcut mark and hides it, so it is doubled for
        // display. The overlay closes with the unchanged name, which print passes on.
        auto* button = new QPushButton(QString(printer.name).replace(u'&', u"&&"_s), box);
        button->setObjectName(u"printerChoiceButton"_s);
        button->setMinimumHeight(40);
        button->setCursor(Qt::PointingHandCursor);
        const QString name = printer.name;
        QObject::connect(button, &QPushButton::clicked, box, [box, name] { OverlayEntry::closeOf(box, name); });
        column->addWidget(button);
    }
    return box;
}

} // namespace

void PdfHandOver::offer(QWidget* context, const QString& path)
{
    QPointer<OverlayHost> host(OverlayHost::of(context));
    if (!host)
        return;
    ToastOptions options;
    options.type = AppNotificationType::info;
    options.icon = u"picture_as_pdf"_s;
    options.durationMs = handOverToastMs;
    // The buttons may be pressed seconds later, when the context is gone. They therefore hold the
    // host, weakly, and their own copy of the path.
    options.action = ToastAction { tr2("Save as…", "Hifadhi kama…"), [host, path] {
                                      if (host)
                                          saveAs(host, path);
                                  },
        std::nullopt };
    options.secondAction = ToastAction { tr2("Print", "Chapisha"), [host, path] {
                                            if (host)
                                                print(host, path);
                                        },
        std::nullopt };
    AppNotification::show(context,
        tr2("PDF saved to %1", "PDF imehifadhiwa kwenye %1").arg(QDir::toNativeSeparators(path)),
        std::move(options));
}

// The strings come by value because the coroutine goes on after the caller's own may have ended.
QCoro::Task<std::optional<QString>> PdfHandOver::saveCopy(QString path, QString suggestedName)
{
    QFile source(path);
    if (!source.open(QIODevice::ReadOnly))
        throw std::runtime_error(source.errorString().toStdString());
    const QByteArray bytes = source.readAll();
    source.close();
    if (suggestedName.isEmpty())
        suggestedName = QFileInfo(path).fileName();
    std::optional<QString> chosen = co_await FileDialogsClient().saveFile(tr2("Save PDF", "Hifadhi PDF"),
        suggestedName, { FileTypeFilter { u"PDF"_s, { u"pdf"_s } } }, startFolder());
    if (!chosen || chosen->isEmpty())
        co_return std::nullopt;
    QString target = *chosen;
    // Only a name with no suffix gets one: "may" becomes "may.pdf", while "may.v2" stays as typed.
    if (QFileInfo(target).suffix().isEmpty())
        target += u".pdf"_s;
    // QSaveFile writes to a temporary file that replaces the target on commit(), so a failed or
    // short write leaves an older file there as it was.
    QSaveFile file(target);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw std::runtime_error(file.errorString().toStdString());
    rememberFolder(target);
    co_return target;
}

QCoro::Task<> PdfHandOver::saveAs(QWidget* context, QString path)
{
    QPointer<QWidget> view(context);
    std::optional<QString> saved;
    QString failure;
    try {
        saved = co_await saveCopy(path);
    } catch (const std::exception& e) {
        failure = failureText(e);
    }
    // With the view gone there is nowhere to show a toast; the copy itself is already written or
    // has failed.
    if (!view)
        co_return;
    // A cancelled dialog leaves both failure and saved empty, and then nothing is shown.
    if (!failure.isEmpty()) {
        AppNotification::error(view, tr2("Could not save the PDF: %1", "Imeshindwa kuhifadhi PDF: %1").arg(failure));
    } else if (saved) {
        AppNotification::success(
            view, tr2("Saved to %1", "Imehifadhiwa kwenye %1").arg(QDir::toNativeSeparators(*saved)));
    }
}

QCoro::Task<> PdfHandOver::print(QWidget* context, QString path)
{
    QPointer<QWidget> view(context);
    QFile source(path);
    if (!source.open(QIODevice::ReadOnly)) {
        AppNotification::error(view, tr2("Could not print: %1", "Imeshindwa kuchapisha: %1").arg(source.errorString()));
        co_return;
    }
    const QByteArray bytes = source.readAll();
    source.close();
    const PrintingClient printing;
    QList<PrinterEntry> printers;
    try {
        printers = co_await printing.printers();
    } catch (const std::exception&) {
        // A printer list that cannot be had is treated like an empty one and ends in the same
        // warning.
        printers.clear();
    }
    if (!view)
        co_return;
    const QString noPrinter = tr2("No printer is installed. Save the PDF to print it elsewhere.",
        "Hakuna printa iliyowekwa. Hifadhi PDF uichapishe kwingine.");
    if (printers.isEmpty()) {
        AppNotification::warning(view, noPrinter);
        co_return;
    }
    // A single printer is used without asking.
    QString printer = printers.constFirst().name;
    if (printers.size() > 1) {
        const std::optional<QString> chosen
            = co_await showOverlay<QString>(view, OverlayKind::dialog, printerChooser(printers));
        // Closing the chooser without a choice gives no value and ends the print silently.
        if (!view || !chosen)
            co_return;
        printer = *chosen;
    }
    QString failure;
    bool missing = false;
    try {
        // The catch for PlatformException must stand before the one for std::exception, its base,
        // or the "no-printer" code would never be looked at. That code gives the same advice as an
        // empty list.
        co_await printing.printPdf(bytes, QFileInfo(path).completeBaseName(), printer);
    } catch (const PlatformException& e) {
        missing = e.code() == "no-printer"_L1;
        failure = e.message();
    } catch (const std::exception& e) {
        failure = failureText(e);
    }
    if (!view)
        co_return;
    if (missing)
        AppNotification::warning(view, noPrinter);
    else if (!failure.isEmpty())
        AppNotification::error(view, tr2("Could not print: %1", "Imeshindwa kuchapisha: %1").arg(failure));
    else
        AppNotification::success(view, tr2("Sent to the printer %1", "Imetumwa kwa printa %1").arg(printer));
}

} // namespace kivora
