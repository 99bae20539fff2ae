#pragma once

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

namespace kivora::plugins {

struct FileDialogRequest {
    enum class Kind { OpenFiles, SaveFile, PickDirectory };
    Kind kind = Kind::OpenFiles;
    QString title;
    QString initialDirectory;
    QString suggestedName;
    // Qt name filters, such as "PDF documents (*.pdf)".
    QStringList filters;
    bool multiple = false;
};

// Shows file selection dialogs. The answer is the chosen paths, or none when the user cancelled.
class FileDialogService {
public:
    using Answer = std::function<void(std::optional<QStringList> paths)>;
    virtual ~FileDialogService() = default;
    virtual void show(const FileDialogRequest& request, Answer answer) = 0;
};

// Qt's file dialogs, window-modal over the application's window.
class QtFileDialogService final : public FileDialogService {
public:
    explicit QtFileDialogService(std::function<QWidget*()> parent);
    void show(const FileDialogRequest& request, Answer answer) override;

private:
    std::function<QWidget*()> parent_;
};

} // namespace kivora::plugins
