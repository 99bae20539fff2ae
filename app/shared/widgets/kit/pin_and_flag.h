#pragma once

#include <QLineEdit>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace kivora {

// One round cell of a PIN entry: a masked single ASCII digit. Typing moves on to the next cell
// (the last one reports completion), Backspace in an empty cell clears and goes back to the
// previous one. The caller owns the chain: set previous and next cells, or leave them to the
// focus order.
class PinDigitBox : public QWidget {
    Q_OBJECT
public:
    explicit PinDigitBox(QWidget* parent = nullptr, int size = 56);

    QLineEdit* lineEdit() const { return edit_; }
    QString digit() const { return edit_->text(); }
    void setPrevious(PinDigitBox* previous) { previous_ = previous; }
    void setNext(PinDigitBox* next) { next_ = next; }
    void setLast(bool last) { last_ = last; }
    void setReadOnly(bool readOnly);
    void setAutofocus(bool autofocus) { autofocus_ = autofocus; }
    std::function<void()> onCompleted;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void onEdited(const QString& text);
    QLineEdit* edit_;
    QPointer<PinDigitBox> previous_;
    QPointer<PinDigitBox> next_;
    bool last_ = false;
    bool readOnly_ = false;
    bool autofocus_ = false;
    bool autofocused_ = false;
    int size_;
};

// A country's flag with rounded corners, 4/3 of its height wide. Two- and three-letter codes
// and the United Kingdom nations "GB-ENG", "GB-SCT", "GB-WLS", "GB-NIR"; any other code draws a
// white tile with a question mark.
class FlagIcon : public QWidget {
    Q_OBJECT
public:
    explicit FlagIcon(const QString& countryCode, int size = 24, QWidget* parent = nullptr);
    // The drawing's key for a code ("TZ" for "tza" and "tz"), none when no flag matches.
    static QString keyFor(const QString& countryCode);
    bool isKnown() const { return !key_.isEmpty(); }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString key_;
    int size_;
};

} // namespace kivora
