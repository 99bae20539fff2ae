#pragma once

#include <QWidget>

#include <QList>

#include <functional>

class QLabel;
class QPushButton;

namespace kivora {

// The inline message of a form: takes no space while the message is empty.
class ValidationBanner : public QWidget {
    Q_OBJECT
public:
    explicit ValidationBanner(QWidget* parent = nullptr);
    void setMessage(const QString& message);
    QString message() const;
    std::function<void()> onClose;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* label_;
    QPushButton* close_;
};

// The three reminder buttons of customer and debt screens; a button without its callback is off.
class ReminderShareRow : public QWidget {
    Q_OBJECT
public:
    ReminderShareRow(std::function<void()> onWhatsApp, std::function<void()> onSms,
        std::function<void()> onPdf, QWidget* parent = nullptr);
    QList<QPushButton*> buttons() const { return buttons_; }

private:
    QList<QPushButton*> buttons_;
};

} // namespace kivora
