#pragma once

#include "core/services/version_gate_service.h"

#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>

class QLabel;
class QPushButton;

namespace kivora {

// Shown alone while this version may no longer be used: the operators' message and one button
// that opens the update link.
class UpdateRequiredScreen : public QWidget {
    Q_OBJECT
public:
    // Opens a link in the desktop's program for it; true when it was opened.
    using Launch = std::function<QCoro::Task<bool>(QUrl url)>;

    explicit UpdateRequiredScreen(
        VersionGateStatus status, Launch launch = {}, QWidget* parent = nullptr);

    // The link the button opens: the document's when it is https, else the build's store page;
    // empty when there is none.
    static QUrl linkFor(const VersionGateStatus& status);
    bool isOpening() const { return opening_; }

protected:
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QCoro::Task<> openUpdate();
    void applyTexts();

    VersionGateStatus status_;
    Launch launch_;
    QLabel* title_ = nullptr;
    QLabel* message_ = nullptr;
    QPushButton* button_ = nullptr;
    bool opening_ = false;
};

} // namespace kivora
