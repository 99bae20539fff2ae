#pragma once

#include "file_dialog_service.h"
#include "method_channel.h"

#include <QObject>

#include <memory>

namespace kivora::plugins {

// "kivora/file_dialogs": openFiles {title, initialDirectory, filters, multiple} → paths;
// saveFile {title, initialDirectory, suggestedName, filters} → path; pickDirectory {title,
// initialDirectory} → path. Each answers null when the user cancels. A filter is
// {label, extensions: ["pdf", ...]}.
class FileDialogsPlugin final : public QObject {
    Q_OBJECT

public:
    FileDialogsPlugin(KivoraMessenger* messenger, std::unique_ptr<FileDialogService> service,
        QObject* parent = nullptr);

    // The request a call describes; none when the call is not one of the three.
    static std::optional<FileDialogRequest> requestFrom(const MethodCall& call);

private:
    std::unique_ptr<FileDialogService> service_;
    MethodChannel channel_;
    bool showing_ = false;
};

} // namespace kivora::plugins
