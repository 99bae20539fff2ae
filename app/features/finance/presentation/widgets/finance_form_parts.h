#pragma once

#include "core/services/localization_service.h"
#include "shared/widgets/tour/onboarding_journey.h"

#include <QPointer>
#include <QPushButton>
#include <QString>

#include <functional>
#include <utility>
#include <vector>

class QAbstractItemModel;
class QLabel;
class QLineEdit;
class QTimer;

namespace kivora {

class EmptyState;

// The fixed texts of a page or sheet: set in the current language now and set again whenever
// the language changes, followed by the owner's own redraw of what it shows from its data.
class LanguageTexts : public QObject {
public:
    explicit LanguageTexts(QObject* owner);

    // Runs `apply` now and after each change of language while `target` lives.
    void keep(QObject* target, std::function<void()> apply);
    // Runs after the texts on each change.
    void afterChange(std::function<void()> redraw) { after_.push_back(std::move(redraw)); }

    template <class W> W* text(W* w, const char* english, const char* swahili)
    {
        keep(w, [w, english, swahili] { w->setText(tr2(english, swahili)); });
        return w;
    }
    // Tooltip and accessible name.
    template <class W> W* tip(W* w, const char* english, const char* swahili)
    {
        keep(w, [w, english, swahili] {
            w->setToolTip(tr2(english, swahili));
            w->setAccessibleName(tr2(english, swahili));
        });
        return w;
    }
    EmptyState* emptyState(EmptyState* w, const char* titleEn, const char* titleSw, const char* subtitleEn,
        const char* subtitleSw);
    // Rows whose texts the model makes as they are read: every row is told it changed.
    void model(QAbstractItemModel* m);

private:
    void changed();

    std::vector<std::pair<QPointer<QObject>, std::function<void()>>> texts_;
    std::vector<std::function<void()>> after_;
};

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
    // A new label, shown once not busy.
    void setLabel(const QString& text);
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
