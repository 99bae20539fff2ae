#pragma once

#include <QWidget>

#include <QCoro/QCoroTask>

#include <optional>

class QComboBox;
class QPlainTextEdit;
class QPushButton;

namespace kivora {

// Asks why a debt is written off: one of five reasons in the current language (stored as
// shown) and an optional note. Write Off stays off until a reason is chosen.
class WriteOffDialog : public QWidget {
    Q_OBJECT
public:
    struct Choice {
        QString reason;
        QString note;
    };

    explicit WriteOffDialog(QWidget* parent = nullptr);
    // None when cancelled or dismissed.
    static QCoro::Task<std::optional<Choice>> ask(QWidget* context);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QComboBox* reasons_;
    QPlainTextEdit* note_;
    QPushButton* confirm_;
};

} // namespace kivora
