#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace kivora::plugins {

struct PrinterInfo {
    QString name;
    bool isDefault = false;
};

// The system's printers and print queue.
class PrintBackend {
public:
    // None on success, else the reason.
    using Answer = std::function<void(std::optional<QString> failure)>;
    virtual ~PrintBackend() = default;
    virtual QList<PrinterInfo> printers() = 0;
    virtual void submitPdf(
        const QString& printer, const QString& jobName, const QByteArray& pdf, Answer answer)
        = 0;
};

// CUPS: printers through Qt, documents through `lp`, which takes PDF as it is.
class CupsPrintBackend final : public PrintBackend {
public:
    QList<PrinterInfo> printers() override;
    void submitPdf(const QString& printer, const QString& jobName, const QByteArray& pdf,
        Answer answer) override;
};

} // namespace kivora::plugins
