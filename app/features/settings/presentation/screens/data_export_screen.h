#pragma once

#include "shared/routing/routed_screen.h"

#include <QHash>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;

namespace kivora {

class ProviderContainer;

// Writes the ticked kinds of the business's data as one JSON or CSV file into the download
// folder, with its phases shown, then where the file is.
class DataExportScreen : public QWidget, public RoutedScreen {
    Q_OBJECT
public:
    DataExportScreen(ProviderContainer& container, std::function<void()> onBack, QString folder = {},
        QWidget* parent = nullptr);

    QCoro::Task<void> handleExport();
    bool isExporting() const { return exporting_; }
    std::optional<QString> exportedPath() const { return exportedPath_; }
    QString format() const { return format_; }
    bool isSelected(const QString& type) const { return selected_.value(type); }

private:
    void setFormat(const QString& format);
    void showProgress(double progress, const QString& status);
    void updateControls();

    ProviderContainer& container_;
    QString folder_;
    QHash<QString, bool> selected_;
    QHash<QString, QCheckBox*> boxes_;
    QList<QWidget*> rows_;
    QString format_ = QStringLiteral("json");
    QPushButton* json_;
    QPushButton* csv_;
    QPushButton* download_;
    QWidget* progressCard_;
    QLabel* status_;
    QProgressBar* bar_;
    QLabel* percent_;
    QWidget* successCard_;
    QLabel* path_;
    bool exporting_ = false;
    std::optional<QString> exportedPath_;
};

} // namespace kivora
