#pragma once

#include <QColor>
#include <QLinearGradient>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace kivora {

// The white bar of a settings page: a back arrow ("backButton") and the title.
class SettingsTopBar : public QWidget {
    Q_OBJECT
public:
    SettingsTopBar(const QString& title, std::function<void()> onBack, QWidget* parent = nullptr,
        QColor background = Qt::white, QColor foreground = QColor());
    QToolButton* backButton() const { return back_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QToolButton* back_;
    QColor background_;
};

// A section title, upper-cased, small, bold, grey and letter-spaced.
QLabel* makeSectionHeader(const QString& title, QWidget* parent = nullptr);

// One row of a settings card: a tinted square with the icon, the title over the subtitle, and
// a trailing view. The whole row runs onTap (none: the row does not react).
class SettingTile : public QWidget {
    Q_OBJECT
public:
    SettingTile(const QString& icon, QColor tint, QColor iconColor, const QString& title,
        const QString& subtitle, QWidget* trailing, std::function<void()> onTap = {},
        QWidget* parent = nullptr);
    QString title() const;
    QString subtitle() const;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QLabel* title_;
    QLabel* subtitle_;
    std::function<void()> onTap_;
    bool hovered_ = false;
};

// Rows stacked in a rounded card with a light fill; a divider under the texts between two rows.
QWidget* makeSettingCard(const QList<QWidget*>& rows, QWidget* parent = nullptr);

// A grey (or given colour) chevron, and the open-in-new mark, for a tile's trailing view.
QLabel* makeTrailingIcon(const QString& icon, QColor color);

// A round link button filled with a colour or a gradient, holding a glyph of the brand font,
// or the network's initial in bold when the font has no glyph for it.
class BrandCircle : public QWidget {
    Q_OBJECT
public:
    struct Look {
        QString glyph; // a brand-font character; empty: `initial`, or a Material icon name
        QString materialIcon;
        QString initial;
        QColor fill;
        std::optional<QLinearGradient> gradient; // in 0..1 of the circle
    };
    BrandCircle(Look look, std::function<void()> onTap, QWidget* parent = nullptr);
    QSize sizeHint() const override { return { 46, 46 }; }
    // Whether the brand font is there and holds the character.
    static bool brandFontHas(const QString& glyph);
    static QString brandFontFamily();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    Look look_;
    std::function<void()> onTap_;
};

// A labelled text field of a settings form with its message line under it (hidden while empty).
struct FormField {
    QWidget* box = nullptr;
    QLineEdit* edit = nullptr;
    QLabel* error = nullptr;
};
FormField makeFormField(const QString& label, const QString& icon, const QString& objectName,
    QWidget* parent = nullptr);
// Shows the message (plain text) and the red border, or hides both.
void setFieldError(const FormField& field, const std::optional<QString>& message);

// The full-width navy button of a form; while busy it is disabled and reads "…".
QPushButton* makePrimaryButton(const QString& text, const QString& objectName, QWidget* parent = nullptr);

} // namespace kivora
