#pragma once

#include <QImage>
#include <QPointer>
#include <QSizeF>
#include <QWidget>

#include <functional>

class QScrollArea;
class QScrollBar;
class QVBoxLayout;
class QHBoxLayout;

namespace kivora {

class OnboardingTopButton;

// The size rule of the sign-in pages' frame.
class OnboardingLayout {
public:
    OnboardingLayout() = delete;
    // 42 % of the window's width, kept between 380 and 480.
    static double wideCardWidth(QSizeF window);
    // At least 840 × 500: picture on the left, content in a card on the right.
    static bool isWide(QSizeF window);
    static constexpr double sheetMinExtent = 0.58;
    static constexpr double sheetMaxExtent = 0.8;
    static constexpr double narrowHeroShare = 0.46;
    // The wide card's distance from the window's right and bottom edges: its shadow's room.
    static constexpr int wideCardEdge = 36;
};

// The page picture, drawn to cover its box (cropping what overflows).
class OnboardingHero : public QWidget {
    Q_OBJECT
public:
    explicit OnboardingHero(QImage picture, QWidget* parent = nullptr);
    void setPicture(QImage picture);
    const QImage& picture() const { return picture_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage picture_;
};

// The white panel holding a page's form: on a narrow window a sheet docked at the bottom that
// opens at 58 % of the height and grows to 80 % when dragged or scrolled up before its content
// scrolls; on a wide window a card on the right with rounded corners and a soft shadow. The
// content is the page's and survives every switch between the two.
class OnboardingSheet : public QWidget {
    Q_OBJECT
public:
    explicit OnboardingSheet(QWidget* content, QWidget* parent = nullptr);

    QScrollArea* scrollArea() const { return scroll_; }
    QWidget* content() const { return content_; }
    bool isWideLayout() const { return wide_; }
    // Share of the page height the narrow sheet covers.
    double extent() const { return extent_; }
    void setExtent(double extent);
    // The card or sheet rectangle inside this widget (the rest is room for the shadow).
    QRect panelRect() const;

    // Lays itself out in a page of `pageSize` with the given safe-area insets.
    void place(QSize pageSize, int topInset = 0, int bottomInset = 0);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int shadowMargin() const { return wide_ ? 36 : 24; }

    QWidget* content_;
    QScrollArea* scroll_;
    QScrollBar* overlayBar_ = nullptr;
    bool wide_ = false;
    double extent_ = OnboardingLayout::sheetMinExtent;
    QSize pageSize_;
    int topInset_ = 0;
    int bottomInset_ = 0;
    bool dragging_ = false;
    int dragStartY_ = 0;
    double dragStartExtent_ = 0;
};

// The standard sign-in page: the picture, a top bar (back on the left, help on the right, on
// white at 85 %) and the sheet with the page's content. Its content column gets the grab bar
// first; the page adds its own rows below.
class OnboardingPage : public QWidget {
    Q_OBJECT
public:
    explicit OnboardingPage(QImage picture, QWidget* parent = nullptr);

    // The column inside the sheet (24 at the sides).
    QVBoxLayout* column() const { return column_; }
    QWidget* contentWidget() const { return content_; }
    OnboardingSheet* sheet() const { return sheet_; }
    OnboardingHero* hero() const { return hero_; }

    // "backButton": a round arrow; `onBack` runs on click.
    OnboardingTopButton* setBackButton(std::function<void()> onBack);
    // Keeps the back button's room empty (switch-account mode).
    void setBackVisible(bool visible);
    // "helpButton": headset icon and label.
    OnboardingTopButton* setHelpButton(const QString& label, std::function<void()> onHelp);
    void setHelpLabel(const QString& label);
    // A layer above everything that lets clicks through (the success burst).
    void setOverlayLayer(QWidget* layer);
    bool isWideLayout() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void relayout();

    OnboardingHero* hero_;
    OnboardingSheet* sheet_;
    QWidget* content_;
    QVBoxLayout* column_;
    QWidget* topBar_;
    QHBoxLayout* topRow_;
    QWidget* backSlot_;
    QPointer<OnboardingTopButton> back_;
    QPointer<OnboardingTopButton> help_;
    QPointer<QWidget> overlay_;
};

// The grab bar at the top of a sheet's content (36 × 4, light grey).
QWidget* onboardingGrabBar(QWidget* parent = nullptr);

} // namespace kivora
