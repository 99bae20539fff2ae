/*
 * Shows a file dialog for a request and gives the chosen paths, or nullopt, to a callback. show()
 * returns while the dialog is still open, and the request is read only before that, so it need not
 * outlive the call.
 */
#include "file_dialog_service.h"

#include <QFileDialog>

#include <memory>

namespace kivora::plugins {

QtFileDialogService::QtFileDialogService(std::function<QWidget*()> parent)
    : parent_(std::move(parent))
{
}

void QtFileDialogService::show(const FileDialogRequest& request, Answer answer)
{
    // Asked for at each show, so the dialog attaches to the window of the moment; without one it
    // has no parent.
    QWidget* parent = parent_ ? parent_() : nullptr;
    auto* dialog = new QFileDialog(
        parent != nullptr ? parent->window() : nullptr, request.title, request.initialDirectory);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    if (!request.filters.isEmpty()) {
        dialog->setNameFilters(request.filters);
    }
    switch (request.kind) {
    case FileDialogRequest::Kind::OpenFiles:
        dialog->setAcceptMode(QFileDialog::AcceptOpen);
        dialog->setFileMode(
            request.multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
        break;
    case FileDialogRequest::Kind::SaveFile:
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        // AnyFile lets the user type a name that does not exist yet.
        dialog->setFileMode(QFileDialog::AnyFile);
        if (!request.suggestedName.isEmpty()) {
            dialog->selectFile(request.suggestedName);
        }
        break;
    case FileDialogRequest::Kind::PickDirectory:
        dialog->setAcceptMode(QFileDialog::AcceptOpen);
        dialog->setFileMode(QFileDialog::Directory);
        dialog->setOption(QFileDialog::ShowDirsOnly);
        break;
    }
    // Answered exactly once: on accept, else when the dialog closes.
    auto pending = std::make_shared<Answer>(std::move(answer));
    // Relies on accepted being emitted before finished: the answer is used and cleared here, so
    // finished then finds it empty. A cancelled dialog raises just finished of the two, which
    // answers nullopt.
    QObject::connect(dialog, &QFileDialog::accepted, dialog, [dialog, pending] {
        if (*pending) {
            (*pending)(dialog->selectedFiles());
            *pending = nullptr;
        }
    });
    QObject::connect(dialog, &QFileDialog::finished, dialog, [pending](int) {
        if (*pending) {
            (*pending)(std::nullopt);
            *pending = nullptr;
        }
    });
    dialog->open();
}

} // namespace kivora::plugins
