#pragma once

#include <QString>
#include <QWidget>

class QPainter;
class QRectF;

namespace kivora {

// Who issued a record, for detail screens. Callers build these only when issuedByLabel gave a
// label; the label is shown as plain text and cut with an ellipsis when it does not fit.

// A white card with a badge icon, the caption "Issued by" and the label under it.
class IssuedByCard : public QWidget {
    Q_OBJECT
public:
    explicit IssuedByCard(const QString& label, QWidget* parent = nullptr);

    const QString& label() const { return label_; }
    QString caption() const;
    // The label as it fits the card now.
    QString shownLabel() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRectF labelBox() const;
    QString label_;
};

// One line: a small person icon and the label in small grey type; no wider than its content.
class IssuedByInline : public QWidget {
    Q_OBJECT
public:
    explicit IssuedByInline(const QString& label, QWidget* parent = nullptr);

    const QString& label() const { return label_; }
    QString shownLabel() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString label_;
};

// The inline view drawn by a list delegate into `box` (left-aligned, vertically centred);
// gives the width it took.
double paintIssuedByInline(QPainter& painter, const QRectF& box, const QString& label);
// The width the inline view wants for a label.
double issuedByInlineWidth(const QString& label);

} // namespace kivora
