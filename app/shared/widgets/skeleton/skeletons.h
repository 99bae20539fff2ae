#pragma once

#include "shared/theme/app_theme.h"

#include <QColor>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <optional>

class QGraphicsOpacityEffect;
class QVariantAnimation;

namespace kivora {

// One clock for every shimmer on screen: a single timer runs while any shimmer is visible,
// so a page of placeholders repaints in one pass per frame.
class ShimmerTicker : public QObject {
    Q_OBJECT
public:
    static ShimmerTicker& instance();
    static constexpr int periodMs = 1200;
    // The animation value, 0 to 1 over 1200 ms, starting again at 0.
    double value() const;
    // Holds every shimmer at one value (pictures and tests); none runs the clock again.
    void freezeAt(std::optional<double> value);
    void attach(QWidget* shimmer);
    void detach(QWidget* shimmer);

signals:
    void tick();

private:
    ShimmerTicker();
    QTimer timer_;
    QElapsedTimer clock_;
    std::optional<double> frozen_;
    int users_ = 0;
};

// A box of a colour under the moving shimmer band. Width none = as wide as the layout gives;
// a negative width is a share of the window's width (-0.42 = 42 %).
class ShimmerBox : public QWidget {
    Q_OBJECT
public:
    ShimmerBox(std::optional<double> width, double height, std::optional<double> radius,
        QColor color, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    static QColor placeholderGrey() { return AppColors::withAlpha(AppColors::black, 0x14); }
    static QColor onNavy() { return AppColors::withAlpha(AppColors::white, 0x29); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    int resolvedWidth() const;
    std::optional<double> width_;
    double height_;
    std::optional<double> radius_;
    QColor color_;
    bool attached_ = false;
};

// The basic shapes, in the placeholder grey.
ShimmerBox* SkeletonBox(std::optional<double> width, double height,
    std::optional<double> radius = std::nullopt, QWidget* parent = nullptr);
ShimmerBox* SkeletonText(std::optional<double> width, double height, QWidget* parent = nullptr);
ShimmerBox* SkeletonAvatar(double size, bool circle, QWidget* parent = nullptr);

// A white bordered card holding two text bars.
QWidget* SkeletonCard(int height, int inset, QWidget* parent = nullptr);
// Flat rows with an optional leading box and a divider under each; never scrolls by itself.
QWidget* FlatRowsSkeleton(int count, bool leadingBox, bool shrinkWrap, QWidget* parent = nullptr);

QWidget* SkeletonListTile(QWidget* parent = nullptr);
QWidget* SkeletonListItem(QWidget* parent = nullptr);
QWidget* SkeletonList(QWidget* parent = nullptr);
QWidget* SkeletonBusinessCard(QWidget* parent = nullptr);
QWidget* SkeletonBusinessList(QWidget* parent = nullptr);
QWidget* SkeletonSyncEntry(QWidget* parent = nullptr);
QWidget* SkeletonForm(QWidget* parent = nullptr);
QWidget* SalesPageSkeleton(QWidget* parent = nullptr);
QWidget* InventoryPageSkeleton(QWidget* parent = nullptr);
QWidget* TeamPageSkeleton(QWidget* parent = nullptr);
QWidget* CustomerPageSkeleton(QWidget* parent = nullptr);
QWidget* ExpensePageSkeleton(QWidget* parent = nullptr);
QWidget* NotificationsPageSkeleton(QWidget* parent = nullptr);
QWidget* DebtCardSkeleton(QWidget* parent = nullptr);
QWidget* SliverDebtListSkeleton(QWidget* parent = nullptr);
QWidget* DebtTabSkeleton(QWidget* parent = nullptr);

// Shows the placeholder only for loads longer than `delay`: loading without data starts a timer;
// when it fires while still loading without data the placeholder fades in; data or the end of
// loading brings the content back. A reload that keeps its data never shows the placeholder.
class SmartSkeleton : public QWidget {
    Q_OBJECT
public:
    SmartSkeleton(QWidget* skeleton, QWidget* content, QWidget* parent = nullptr, int delayMs = 250,
        int fadeMs = 180);

    void setState(bool loading, bool hasData);
    // Replaces the content (a change inside the content starts no fade).
    void setContent(QWidget* content);
    bool isSkeletonShown() const { return shown_; }
    bool isTimerPending() const { return timer_.isActive(); }
    QWidget* skeleton() const { return skeleton_; }
    QWidget* content() const { return content_; }

private:
    void showSkeleton(bool show);
    QWidget* skeleton_;
    QPointer<QWidget> content_;
    QTimer timer_;
    bool loading_ = false;
    bool hasData_ = false;
    bool shown_ = false;
    int fadeMs_;
    QGraphicsOpacityEffect* skeletonEffect_ = nullptr;
    QGraphicsOpacityEffect* contentEffect_ = nullptr;
    QPointer<QVariantAnimation> fade_;
};

} // namespace kivora
