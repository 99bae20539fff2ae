#pragma once

#include <QCoro/QCoroTask>

#include <QString>

class QWidget;

namespace kivora {

// A yes/no question in a dialog over the page: a title, a text and two buttons
// ("dialogCancelButton", "dialogConfirmButton"). True only for the confirm button; Escape, a tap
// beside the card and cancel give false, as does a context in no window. A destructive question
// (a delete, a removal) shows its confirm button in red.
class ConfirmDialog {
public:
    ConfirmDialog() = delete;

    static QCoro::Task<bool> ask(QWidget* context, QString title, QString text, QString cancelLabel,
        QString confirmLabel, bool destructive = false);
    // The same question where a tap beside the card does nothing: only a button (or Escape,
    // which is Cancel) answers it. For questions a stray tap must not settle.
    static QCoro::Task<bool> askModal(QWidget* context, QString title, QString text, QString cancelLabel,
        QString confirmLabel, bool destructive = false);
};

} // namespace kivora
