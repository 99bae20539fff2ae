#pragma once

#include "shared/widgets/tour/onboarding_journey.h"

#include <QPushButton>
#include <QString>

class QLabel;
class QLineEdit;
class QTimer;

namespace kivora {

// The pieces the cash sheets and dialogs share: fields, captions, error lines and the save
// button with its progress ring.
namespace financeform {

QLineEdit* field(const QString& objectName, QWidget* parent);
// A field with a fixed "TZS " before the text; returns the frame, the field in `edit`.
QWidget* amountField(const QString& objectName, QLineEdit*& edit, QWidget* parent);
QLabel* caption(const QString& text, QWidget* parent);
// Hidden while its text is empty.
QLabel* errorLabel(const QString& objectName, QWidget* parent);
void showError(QLabel* label, const QString& text);
QPushButton* outlinedButton(const QString& text, const QString& objectName, QWidget* parent);

// The router's go for the window of `context`, for the first-use journey; does nothing when
// the window has no router.
OnboardingJourney::Go journeyGo(QWidget* context);

} // namespace financeform

// A filled button that shows a small turning ring in place of its label while busy.
class BusyButton : public QPushButton {
    Q_OBJECT
public:
    BusyButton(const QString& text, QWidget* parent = nullptr);
    void setBusy(bool busy);
    bool isBusy() const { return busy_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString label_;
    QTimer* spin_;
    int angle_ = 0;
    bool busy_ = false;
};

} // namespace kivora
