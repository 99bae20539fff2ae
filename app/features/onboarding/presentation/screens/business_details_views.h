#pragma once

#include <QAbstractButton>
#include <QWidget>

class QLabel;
class QVariantAnimation;

namespace kivora {

// The caption over a group of the business form.
QLabel* sectionLabel(const QString& text, QWidget* parent = nullptr);

// A small red error icon and message under a selector.
class FieldError : public QWidget {
    Q_OBJECT
public:
    explicit FieldError(const QString& message, QWidget* parent = nullptr);
    void setMessage(const QString& message);
    QString message() const;

private:
    QLabel* text_;
};

// The business type selector: icon, the chosen value or the placeholder, and a check or a down
// arrow; red while its error is set. It dips to 97 % while pressed.
class TapSelector : public QAbstractButton {
    Q_OBJECT
public:
    explicit TapSelector(QWidget* parent = nullptr);
    void setView(const QString& icon, const QString& value, const QString& placeholder);
    void setError(bool error);
    bool hasError() const { return error_; }
    QString value() const { return value_; }
    QString icon() const { return icon_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void scaleTo(double target, int ms);

    QString icon_;
    QString value_;
    QString placeholder_;
    bool error_ = false;
    double scale_ = 1.0;
    QVariantAnimation* press_;
};

} // namespace kivora
