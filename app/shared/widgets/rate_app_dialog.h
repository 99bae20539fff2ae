#pragma once

#include "shared/widgets/rate_app_dialog_logic.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <array>

class QLabel;
class QPushButton;
class QVariantAnimation;

namespace kivora {

class RateStarButton;
class RateEmojiBadge;

// The small dialog that asks for a star rating: 4 or 5 stars go on to the store's review,
// fewer get a thank-you pointing to support. Shown on the overlay host's dialog layer.
class RateAppDialog : public QWidget {
    Q_OBJECT
public:
    // What the dialog closes with when the user chose 4 or 5 stars and pressed the main button.
    static const QString reviewResult;

    explicit RateAppDialog(QWidget* parent = nullptr);

    // Counts the prompt (not awaited), opens the dialog over the host of `context` and completes
    // when it has closed; a tap beside it counts as "Maybe later". After a 4- or 5-star answer
    // the review is requested once the dialog has gone.
    static QCoro::Task<> show(QWidget* context);

    const RateAppDialogLogic& logic() const { return logic_; }
    RateStarButton* star(int star) const;
    QPushButton* mainButton() const { return mainButton_; }
    QPushButton* laterButton() const { return laterButton_; }
    QPushButton* okButton() const { return okButton_; }
    QWidget* ratingView() const { return ratingView_; }
    QWidget* thankYouView() const { return thankYouView_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void hoverStar(int star);
    void leaveStar(int star);
    void chooseStar(int star);
    void submit();
    void refresh();
    void applyTexts();
    void showThankYou();
    void finish(bool review);

    RateAppDialogLogic logic_;
    QWidget* ratingView_ = nullptr;
    QWidget* thankYouView_ = nullptr;
    RateEmojiBadge* badge_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* subtitle_ = nullptr;
    std::array<RateStarButton*, 5> stars_ {};
    QLabel* mood_ = nullptr;
    QPushButton* mainButton_ = nullptr;
    QPushButton* laterButton_ = nullptr;
    QLabel* thanksTitle_ = nullptr;
    QLabel* thanksText_ = nullptr;
    QPushButton* okButton_ = nullptr;
    QVariantAnimation* height_ = nullptr;
};

// One star of the row: filled amber up to the shown rating, else a grey outline; it grows a
// little when filled (more for the one equal to the rating).
class RateStarButton : public QWidget {
    Q_OBJECT
public:
    RateStarButton(int star, QWidget* parent = nullptr);
    int starNumber() const { return star_; }
    bool isFilled() const { return filled_; }
    double targetScale() const { return targetScale_; }
    void setLook(bool filled, double scale);
    void setTexts();

signals:
    void hovered(int star);
    void left(int star);
    void chosen(int star);

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    int star_;
    bool filled_ = false;
    double scale_ = 1;
    double targetScale_ = 1;
    QVariantAnimation* grow_;
};

// The round badge holding the mood's emoji; a new emoji pops in.
class RateEmojiBadge : public QWidget {
    Q_OBJECT
public:
    RateEmojiBadge(int diameter, QWidget* parent = nullptr);
    void setEmoji(const QString& emoji, QColor tint);
    QString emoji() const { return emoji_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int diameter_;
    QString emoji_;
    QColor tint_;
    double scale_ = 1;
    QVariantAnimation* pop_;
};

} // namespace kivora
