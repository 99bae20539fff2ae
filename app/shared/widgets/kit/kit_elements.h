#pragma once

#include "shared/theme/app_theme.h"

#include <QAction>
#include <QColor>
#include <QLineEdit>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QVariantAnimation;

namespace kivora {

// Old names of brand colours, still read by the business screens.
struct KitColors {
    static constexpr QRgb green = AppColors::success;
};

// One figure of a header pill: a plain value, not a view.
struct HeaderPillStat {
    QString label;
    QString value;
    QColor color;
};

enum class HeaderPillLayout { centered, stretched };

// The floating pill of key figures under a dark header.
class HeaderStatsPill : public QWidget {
    Q_OBJECT
public:
    explicit HeaderStatsPill(QList<HeaderPillStat> stats,
        HeaderPillLayout layout = HeaderPillLayout::centered, QWidget* parent = nullptr);
    HeaderPillLayout pillLayout() const { return layout_; }
    int dividerCount() const;
    void setStats(const QList<HeaderPillStat>& stats);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void build(const QList<HeaderPillStat>& stats);
    HeaderPillLayout layout_;
};

// The 40 × 40 round button of a dark header (search toggle, filter).
class HeaderIconButton : public QWidget {
    Q_OBJECT
public:
    HeaderIconButton(const QString& icon, const QString& accessibleName, QWidget* parent = nullptr,
        int size = 40);
    void setActive(bool active);
    bool isActive() const { return active_; }
    void setIcon(const QString& icon);
    void setDotColor(std::optional<QColor> color);
    std::function<void()> onTap;

signals:
    void tapped();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void tap();
    QString icon_;
    bool active_ = false;
    double look_ = 0; // 0 inactive .. 1 active, animated
    std::optional<QColor> dot_;
    QPointer<QVariantAnimation> animation_; // deletes itself when it stops
    bool hovered_ = false;
    int size_;
};

// The single-line search field of a dark header. The caller owns the text; every edit is told
// through `changed`; with showClear a clear icon empties it and tells "" once.
class HeaderSearchField : public QLineEdit {
    Q_OBJECT
public:
    explicit HeaderSearchField(const QString& hint, QWidget* parent = nullptr);
    void setShowClear(bool show);
    bool showsClear() const { return clearAction_ != nullptr && clearAction_->isVisible(); }
    void clearByIcon();

signals:
    void changed(const QString& text);

private:
    QAction* clearAction_ = nullptr;
};

// The navy page header: title and trailing actions, an optional search slot that grows and
// shrinks, and a stats pill hanging 22 below its rounded bottom edge (drawn outside its block:
// the content below leaves 30 for it).
class DarkHeaderShell : public QWidget {
    Q_OBJECT
public:
    DarkHeaderShell(QWidget* title, QWidget* trailing, HeaderStatsPill* statsPill,
        HeaderSearchField* searchField = nullptr, bool stretchPill = false,
        QWidget* parent = nullptr);

    void setShowSearch(bool show);
    bool showsSearch() const { return showSearch_; }
    bool hasSearchSlot() const { return search_ != nullptr; }
    int searchSlotHeight() const;
    // The navy block's height (without the hanging pill).
    int blockHeight() const;
    HeaderStatsPill* statsPill() const { return pill_; }
    static constexpr int pillHang = 22;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void relayout();
    int inset_ = 0; // the shell's top bar over the page
    QWidget* title_;
    QWidget* trailing_;
    HeaderStatsPill* pill_;
    HeaderSearchField* search_;
    bool stretch_;
    bool showSearch_ = false;
    double slot_ = 0; // 0 hidden .. 1 shown
    QPointer<QVariantAnimation> animation_; // deletes itself when it stops
};

// The placeholder of an empty list.
class EmptyState : public QWidget {
    Q_OBJECT
public:
    EmptyState(const QString& icon, const QString& title, const QString& subtitle,
        const QString& actionLabel = {}, std::function<void()> onAction = {},
        QWidget* parent = nullptr);
    QPushButton* actionButton() const { return button_; }

private:
    QPushButton* button_ = nullptr;
};

// The coloured status pill of sales documents and debts.
class PaymentStatusChip : public QWidget {
    Q_OBJECT
public:
    struct Look {
        QString key;
        QString english;
        QString swahili;
        QColor background;
        QColor foreground;
        QString icon;
    };
    explicit PaymentStatusChip(const QString& status, QWidget* parent = nullptr);
    // Lower-cased and trimmed, then matched exactly; anything else is "Pending".
    static Look lookFor(const QString& status);
    QString label() const;
    const Look& look() const { return look_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Look look_;
};

// The drag handle at the top of a sheet; in a side panel only 12 of empty space.
class SheetHandle : public QWidget {
    Q_OBJECT
public:
    explicit SheetHandle(QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;
};

// A label that shows outside data as text (never markup) in a style of the type scale.
QLabel* makeTextLabel(const QString& text, int pixelSize, int weight, QColor color,
    QWidget* parent = nullptr);

// Initials for a picture: "?" for a blank name, the first character of one word, or of the
// first two words, upper-cased; a character is a whole grapheme (emoji, accented letters).
QString posInitials(const QString& name);

} // namespace kivora
