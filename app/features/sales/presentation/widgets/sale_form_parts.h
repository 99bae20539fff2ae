#pragma once

#include <QString>
#include <QValidator>

class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace kivora {

// Drops every character a field does not take as it is typed or pasted, keeping the cursor
// where it was among the characters that stay.
class StripValidator : public QValidator {
public:
    enum class Kind { amount, digits, upper };
    explicit StripValidator(Kind kind, QObject* parent = nullptr);
    State validate(QString& input, int& pos) const override;

private:
    Kind kind_;
};

// The one look of the sale forms' text fields.
QLineEdit* saleField(const QString& objectName, const QString& hint, QWidget* parent);
QString saleFieldStyle();
QLabel* saleCaption(const QString& text, QWidget* parent);
// The amber button with navy text; half opacity while disabled.
QPushButton* amberButton(const QString& objectName, const QString& text, QWidget* parent);
void styleAmberButton(QPushButton* button, const QString& disabledColour = QStringLiteral("rgba(255,193,7,0.5)"));
// A flat round icon button of the sheet.
QPushButton* iconButton(const QString& objectName, const QString& icon, const QString& tooltip,
    QWidget* parent, int size = 32);

} // namespace kivora
