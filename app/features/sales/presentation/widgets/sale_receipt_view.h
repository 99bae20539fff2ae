#pragma once

#include <QPainterPath>
#include <QPixmap>
#include <QPointer>
#include <QVariantMap>
#include <QWidget>

#include <QCoroTask>

#include <functional>

class QScrollArea;

namespace kivora {

// The paper till receipt of a sale just saved: heading, number, date, customer, items, totals,
// stamp and thanks, with Share (the receipt actions, over it) and Done.
class SaleReceiptView : public QWidget {
    Q_OBJECT
public:
    SaleReceiptView(QVariantMap receipt, QWidget* parent = nullptr);

    // Shows the receipt over `context` on the dialog layer; ends when it is closed.
    static QCoro::Task<void> present(
        QWidget* context, QVariantMap receipt, std::function<void(QWidget*, QVariantMap)> onShare);

    std::function<void()> onShare;
    std::function<void()> onDone;
    const QVariantMap& receipt() const { return receipt_; }

    // The paper's outline: straight top and sides, a saw-tooth bottom of 7 px teeth 12 px
    // apart starting with a downward stroke at the right edge.
    static QPainterPath tornEdgePath(const QSizeF& size);

    QSize sizeHint() const override;
    // Scales the paper away, then runs `done` (at once under reduced motion).
    void closeAnimated(std::function<void()> done);
    bool isAnimating() const { return !snapshot_.isNull(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // The paper drawn as one picture scaled about its centre while it opens or closes.
    void animateScale(bool opening, std::function<void()> done);
    QPixmap snapshot_;
    double scale_ = 1;
    bool shownOnce_ = false;
    bool closing_ = false;

    QVariantMap receipt_;
    QScrollArea* scroll_ = nullptr;
    QWidget* content_ = nullptr;
    QPainterPath edge_;
    QSizeF edgeSize_;
};

// A row of short pale dashes across its width.
class PerforatedLine : public QWidget {
public:
    explicit PerforatedLine(QWidget* parent = nullptr);
    QSize sizeHint() const override { return { 100, 12 }; }

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace kivora
