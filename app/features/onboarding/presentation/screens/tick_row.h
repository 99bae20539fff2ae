#pragma once

#include <QWidget>

class QCheckBox;
class QLabel;

namespace kivora {

// A check box beside a sentence that wraps. A click on the box sets the tick to the box's new
// value; a click anywhere else on the row toggles it.
class TickRow : public QWidget {
    Q_OBJECT
public:
    TickRow(const QString& text, const QString& checkBoxName, QWidget* parent = nullptr);

    bool isTicked() const;
    void setTicked(bool ticked);
    void setText(const QString& text);
    QCheckBox* checkBox() const { return box_; }
    QLabel* label() const { return label_; }

signals:
    void tickedChanged(bool ticked);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QCheckBox* box_;
    QLabel* label_;
};

} // namespace kivora
