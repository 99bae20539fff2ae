#pragma once

#include "features/dashboard/domain/dashboard_figures.h"
#include "features/dashboard/presentation/screens/dashboard_screen_logic.h"

#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QAbstractButton;
class QLabel;
class QPushButton;
class QToolButton;
class QVariantAnimation;
class QVBoxLayout;

namespace kivora {

class RemotePicture;

// The business's overall figures drawn as a dark payment card: name and logo, chip, the
// balance, and clients, expenses and net profit along the bottom. Masked when created; the eye
// button (only for a user who may see the money figures) shows or hides them. It keeps the
// payment card's proportions and is never wider than 440.
class DashboardHeroCard : public QWidget {
    Q_OBJECT
public:
    struct Values {
        double totalBalance = 0;
        double totalExpenses = 0;
        double netProfit = 0;
        int clientCount = 0;
        std::optional<QString> businessName;
        std::optional<QString> logoUrl;
        DashboardRights rights;
        friend bool operator==(const Values&, const Values&) = default;
    };

    explicit DashboardHeroCard(QWidget* parent = nullptr);
    void setValues(const Values& values);
    bool valuesVisible() const { return visible_; }
    const DashboardScreenLogic::HeroTexts& texts() const { return texts_; }
    QToolButton* eyeButton() const { return eye_; }
    // The card's own box inside the widget.
    QRect cardRect() const;
    bool showsLogoPicture() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void toggle();
    void refresh();

    Values values_;
    bool visible_ = false;
    DashboardScreenLogic::HeroTexts texts_;
    QString previousBalance_;
    double fade_ = 1;
    QPixmap face_; // the card's face at the present size
    QToolButton* eye_ = nullptr;
    QVariantAnimation* crossFade_ = nullptr;
    RemotePicture* logo_ = nullptr;
};

// The card's place-holder until the page has drawn its first frame.
class DashboardHeroSkeleton : public QWidget {
    Q_OBJECT
public:
    explicit DashboardHeroSkeleton(QWidget* parent = nullptr);
};

// A pill with the change of a figure: green with an up arrow from 0, red with a down arrow
// below; the value without its sign.
class ChangeBadge : public QWidget {
    Q_OBJECT
public:
    explicit ChangeBadge(QWidget* parent = nullptr);
    void setChange(double percent);
    QString text() const { return text_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
    bool positive_ = true;
};

// Four period buttons and the revenue of the chosen period with its change.
class RevenueSnapshotCard : public QWidget {
    Q_OBJECT
public:
    explicit RevenueSnapshotCard(QWidget* parent = nullptr);
    void setValues(DashPeriod period, double revenue, double changePercent, bool hasBase = true);
    QAbstractButton* periodButton(DashPeriod period) const;
    QString amountText() const;
    QString changeText() const;
    bool showsChange() const;

signals:
    void periodChosen(DashPeriod period);

private:
    QAbstractButton* buttons_[4] {};
    QLabel* caption_ = nullptr;
    QLabel* amount_ = nullptr;
    QWidget* changeBox_ = nullptr;
    QLabel* trendIcon_ = nullptr;
    QLabel* change_ = nullptr;
    QLabel* comparison_ = nullptr;
    DashPeriod period_ = DashPeriod::week;
};

// The short remarks on the business's figures, one bulleted line each.
class BusinessInsightsCard : public QWidget {
    Q_OBJECT
public:
    explicit BusinessInsightsCard(QWidget* parent = nullptr);
    void setInsights(const QStringList& insights);
    QStringList insights() const { return insights_; }

private:
    QVBoxLayout* rows_ = nullptr;
    QStringList insights_;
};

// A white card with a light border, the common frame of the lower cards.
class DashboardCardFrame : public QWidget {
    Q_OBJECT
public:
    explicit DashboardCardFrame(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace kivora
