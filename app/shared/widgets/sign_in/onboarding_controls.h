#pragma once

#include <QColor>
#include <QLabel>
#include <QPushButton>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <optional>

class QTimer;

namespace kivora {

// A small turning ring in place of a label while something runs.
class OnboardingSpinner : public QWidget {
    Q_OBJECT
public:
    explicit OnboardingSpinner(QColor color, int size = 22, double stroke = 2.5,
        QWidget* parent = nullptr);
    QSize sizeHint() const override { return { size_, size_ }; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QColor color_;
    int size_;
    double stroke_;
    int angle_ = 0;
    QTimer* timer_;
};

// The buttons of the sign-in screens. Primary ones are full width and 52 high; while busy a
// button is disabled and shows a spinner in place of its label.
class OnboardingButton : public QPushButton {
    Q_OBJECT
public:
    enum class Kind {
        amber, // navy label on the brand amber
        navy, // white label on navy
        white, // navy label on white (over pictures)
        text, // a navy text link
    };
    OnboardingButton(Kind kind, const QString& label, QWidget* parent = nullptr);

    void setBusy(bool busy);
    bool isBusy() const { return busy_; }
    Kind kind() const { return kind_; }
    // A text button whose label turns grey while it is disabled.
    void setLabel(const QString& label) { setText(label); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    Kind kind_;
    bool busy_ = false;
    OnboardingSpinner* spinner_ = nullptr;
};

// A round 40 button with an icon, or a pill with an icon and a label, over the page picture
// (white at 85 %, or black at 35 % on the slides).
class OnboardingTopButton : public QPushButton {
    Q_OBJECT
public:
    // An empty label makes the round button; setLabel turns it into the pill.
    OnboardingTopButton(const QString& icon, const QString& label, bool dark, QWidget* parent = nullptr);
    void setLabel(const QString& label);

private:
    void relook();
    bool dark_;
};

// A rounded box with a fill and a thin border, named (its style sheet keys on the name).
QWidget* onboardingBox(const QString& objectName, const QString& background, const QString& border,
    int radius, QWidget* parent);
// Empties a layout that is rebuilt: its widgets hide at once and go at the next turn.
void clearOnboardingLayout(class QLayout* layout);

// A label of plain text in a style of the sign-in screens.
QLabel* onboardingText(const QString& text, int pixelSize, int weight, QColor color,
    Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter, QWidget* parent = nullptr);

// The help chat: the support desk's WhatsApp number with a prefilled message. The address
// and the number are build settings; only https links are opened.
class HelpLink {
public:
    HelpLink() = delete;

    static QUrl url(const QString& message);
    // Opens the chat; when it could not be opened and `context` still exists, shows
    // `failureToast` as an error toast, or without one an info toast naming the support
    // number (in Swahili when `swahili`, by default the application's language).
    static QCoro::Task<bool> open(QWidget* context, QString message,
        std::optional<QString> failureToast = std::nullopt, std::optional<bool> swahili = std::nullopt);
    static QString failureText(bool swahili);
    // "Help: write to us on WhatsApp at +255 …", for when the chat cannot be opened.
    static QString supportText(bool swahili);
    // Tests: how links are opened (default: the desktop's link opener).
    using Launcher = std::function<QCoro::Task<bool>(QUrl)>;
    static void setLauncherForTesting(Launcher launcher);
};

} // namespace kivora
