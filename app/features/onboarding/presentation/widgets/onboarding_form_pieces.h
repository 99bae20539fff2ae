#pragma once

#include <QLineEdit>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QVariantAnimation;

namespace kivora {

// Keeps only the ASCII digits 0-9 of a text ("١٢" and other scripts' digits are dropped too).
QString asciiDigits(const QString& text);

// A labelled text field of the sign-in forms: the label in capitals above a rounded box that
// is navy-bordered while focused and red with a validation error. Its line edit is named
// `<role>LineEdit`, the field `<role>Field`.
class OnboardingField : public QWidget {
    Q_OBJECT
public:
    using Validator = std::function<std::optional<QString>(const QString&)>;

    OnboardingField(const QString& role, const QString& label, const QString& hint,
        QWidget* parent = nullptr);

    QLineEdit* lineEdit() const { return edit_; }
    QString text() const { return edit_->text(); }
    void setLabel(const QString& label);
    void setHint(const QString& hint) { edit_->setPlaceholderText(hint); }
    // A Material icon name shown at the start of the box.
    void setPrefixIcon(const QString& icon);
    void setValidator(Validator validator) { validator_ = std::move(validator); }
    // Runs the validator and shows its message under the box; returns the message.
    std::optional<QString> validate();
    void clearError();
    std::optional<QString> error() const { return error_; }
    void setAutofocus(bool autofocus) { autofocus_ = autofocus; }

    std::function<void(const QString&)> onChanged;
    std::function<void(const QString&)> onSubmitted;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void restyle();

    QLabel* label_;
    QString labelText_;
    QLineEdit* edit_;
    QLabel* errorLabel_;
    Validator validator_;
    std::optional<QString> error_;
    bool autofocus_ = false;
    bool autofocused_ = false;
};

// PIN or code entry as a row of boxes. The input itself is a line edit named
// `<role>LineEdit` lying over the boxes with its text hidden, so a click anywhere on the row
// focuses it (only while enabled); it takes ASCII digits only, at most `length` of them,
// also when pasted. With n digits typed, the first n boxes are filled navy with an amber dot,
// box n shows a cursor while focused, the rest are empty; with an error every border is red.
class PinDotsInput : public QWidget {
    Q_OBJECT
public:
    // Box sizes for a row of `length` boxes in `width` pixels.
    struct Geometry {
        double slot;
        double margin;
        double side;
        double dot;
    };
    static Geometry geometryFor(double width, int length);

    PinDotsInput(const QString& role, int length, QWidget* parent = nullptr);

    QLineEdit* lineEdit() const { return edit_; }
    QString text() const { return edit_->text(); }
    void setText(const QString& text) { edit_->setText(text); }
    void clear() { edit_->clear(); }
    int length() const { return length_; }
    void setHasError(bool hasError);
    bool hasError() const { return hasError_; }
    void setAutofocus(bool autofocus) { autofocus_ = autofocus; }
    void setOneTimeCodeHint(bool hint);
    void focusInput();
    // The box whose pop is playing, for tests; -1 when none.
    int poppingBox() const { return popping_; }

    // Runs when the last digit arrives, before onChanged.
    std::function<void()> onCompleted;
    std::function<void(const QString&)> onChanged;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void onTextChanged(const QString& text);
    void pop(int box);

    int length_;
    QLineEdit* edit_;
    bool hasError_ = false;
    bool autofocus_ = false;
    bool autofocused_ = false;
    bool refocusOnEnable_ = false;
    bool focusAsked_ = false;
    int lastLength_ = 0;
    QString lastText_;
    int popping_ = -1;
    double popScale_ = 1.0;
    QVariantAnimation* popAnimation_ = nullptr;
    bool cursorOn_ = true;
    class QTimer* blink_ = nullptr;
};

// A light red box with an error icon and a wrapping message.
class OnboardingErrorBanner : public QWidget {
    Q_OBJECT
public:
    explicit OnboardingErrorBanner(const QString& message, QWidget* parent = nullptr);
    void setMessage(const QString& message);
    QString message() const;

private:
    QLabel* text_;
};

// A navy box with a no-network icon, an optional bold title and a message.
class OnboardingOfflineBanner : public QWidget {
    Q_OBJECT
public:
    OnboardingOfflineBanner(const std::optional<QString>& title, const QString& message,
        QWidget* parent = nullptr);
    void setTexts(const std::optional<QString>& title, const QString& message);

private:
    QLabel* title_;
    QLabel* text_;
};

// Takes over going back on a screen: the mouse's back button and Alt+Left on the screen run
// `onBack` (the screen's back button does the same itself). Escape is left to overlays.
class OnboardingBackHandler : public QObject {
    Q_OBJECT
public:
    OnboardingBackHandler(QWidget* screen, std::function<void()> onBack);
    void trigger();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* screen_;
    std::function<void()> onBack_;
};

} // namespace kivora
