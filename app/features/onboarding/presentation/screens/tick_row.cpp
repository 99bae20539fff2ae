/*
 * Joins a check box and a wrapping sentence into one clickable row. The box holds the only state;
 * clicks on the row or the sentence toggle it, and its toggled signal is passed on as the row's
 * own.
 */
#include "features/onboarding/presentation/screens/tick_row.h"

#include "shared/theme/app_theme.h"
#include "shared/widgets/kit/kit_elements.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>

namespace kivora {

TickRow::TickRow(const QString& text, const QString& checkBoxName, QWidget* parent)
    : QWidget(parent)
{
    setCursor(Qt::PointingHandCursor);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 4, 0, 4);
    row->setSpacing(10);
    box_ = new QCheckBox(this);
    box_->setObjectName(checkBoxName);
    box_->setFixedSize(20, 20);
    row->addWidget(box_, 0, Qt::AlignTop);
    label_ = makeTextLabel(text, 14, 500, QColor::fromRgba(AppColors::navy), this);
    label_->setWordWrap(true);
    label_->installEventFilter(this);
    row->addWidget(label_, 1);
    box_->setAccessibleName(text);
    // Covers clicks and setTicked alike. Setting the value the box already has emits nothing.
    connect(box_, &QCheckBox::toggled, this, &TickRow::tickedChanged);
}

bool TickRow::isTicked() const
{
    return box_->isChecked();
}

void TickRow::setTicked(bool ticked)
{
    box_->setChecked(ticked);
}

void TickRow::setText(const QString& text)
{
    label_->setText(text);
    // The accessible name has to follow the sentence, since the box shows no text itself.
    box_->setAccessibleName(text);
}

void TickRow::mouseReleaseEvent(QMouseEvent* event)
{
    // A press that slides off the row before release does not count as a click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        box_->toggle();
        event->accept();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

bool TickRow::eventFilter(QObject* watched, QEvent* event)
{
    // The sentence is part of the row: a click on it toggles too.
    if (watched == label_ && event->type() == QEvent::MouseButtonRelease) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton
            && label_->rect().contains(mouse->position().toPoint())) {
            box_->toggle();
            // Consuming the release keeps it from travelling on to the row, whose handler would
            // toggle the box straight back.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace kivora
