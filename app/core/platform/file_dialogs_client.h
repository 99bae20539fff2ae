/*
 * Declares coroutine calls for choosing files and folders, all sent over one method channel.
 * Failures arrive as the exceptions of MethodChannelClient::invoke, apart from the empty result of
 * a cancelled dialog.
 */
#pragma once

#include "core/platform/method_channel_client.h"

#include <QStringList>

#include <optional>

namespace kivora {

struct FileTypeFilter {
    QString label;
    QStringList extensions; // without the dot
};

// File selection dialogs. Each answers nothing (or an empty list) when the user cancels.
class FileDialogsClient {
public:
    explicit FileDialogsClient(engine::AppMessenger* messenger = nullptr);

    // The result is a list even when `multiple` is false.
    QCoro::Task<QStringList> openFiles(QString title, QList<FileTypeFilter> filters,
                                       bool multiple, QString initialDirectory = {}) const;
    QCoro::Task<std::optional<QString>> saveFile(QString title, QString suggestedName,
                                                 QList<FileTypeFilter> filters,
                                                 QString initialDirectory = {}) const;
    QCoro::Task<std::optional<QString>> pickDirectory(QString title,
                                                      QString initialDirectory = {}) const;

private:
    // Without an explicit messenger it looks one up at each call, so this client may be built
    // before the engine runs.
    MethodChannelClient channel_;
};

} // namespace kivora
