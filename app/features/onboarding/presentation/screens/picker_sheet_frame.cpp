/*
 * Lays out a searchable list as a bottom sheet: handle, title, search field and rows on a white
 * card. It holds no data itself; whoever uses it gives list_ a model and listens to picked, which
 * carries the chosen index whether it came from a click, from Enter in the list or from Enter in
 * the search field. The frame doesn't filter the rows either.
 */
#include "features/onboarding/presentation/screens/picker_sheet_frame.h"

#include "shared/theme/app_theme.h"
#include "shared/widgets/kit/kit_elements.h"
#include "shared/widgets/kit/material_icons.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>

namespace kivora {

// role is the prefix of the object names: "country" would give "countrySheetWidget" and
// "countryTitleLabel".
PickerSheetFrame::PickerSheetFrame(
    const QString& title, const QString& searchHint, const QString& role, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(role + QStringLiteral("SheetWidget"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 0, 20, 12);
    column->setSpacing(12);
    column->addWidget(new SheetHandle(this));

    title_ = makeTextLabel(title, 17, 800, QColor::fromRgba(AppColors::navy), this);
    title_->setObjectName(role + QStringLiteral("TitleLabel"));
    column->addWidget(title_);

    search_ = new QLineEdit(this);
    search_->setPlaceholderText(searchHint);
    search_->setClearButtonEnabled(true);
    search_->addAction(
        MaterialIcons::icon(QStringLiteral("search"), 20, QColor::fromRgba(AppColors::muted)),
        QLineEdit::LeadingPosition);
    search_->setStyleSheet(QStringLiteral("QLineEdit { background: %1; border: none;"
                                          " border-radius: 12px; padding: 10px 8px; }")
                               .arg(AppColors::css(AppColors::paleSurface)));
    search_->installEventFilter(this);
    column->addWidget(search_);

    list_ = new QListView(this);
    // Lets the view measure one row and reuse the size for the rest, so the rows must all be
    // equally high.
    list_->setUniformItemSizes(true);
    list_->setFrameShape(QFrame::NoFrame);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list_->setMouseTracking(true);
    list_->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    column->addWidget(list_, 1);
    connect(list_, &QListView::clicked, this, &PickerSheetFrame::picked);
    connect(list_, &QListView::activated, this, &PickerSheetFrame::picked);
    // Giving the sheet focus puts the cursor in the search field, ready for typing.
    setFocusProxy(search_);
}

// The count is held between 1 and 12: 0 gives 1 and 40 gives 12, so an empty list keeps one row's
// height. updateGeometry() makes the surrounding layout ask for sizeHint() again.
void PickerSheetFrame::setPreferredRows(int rows, int rowHeight)
{
    rows_ = std::clamp(rows, 1, 12);
    rowHeight_ = rowHeight;
    updateGeometry();
}

// With 5 rows of 56 pixels the height is 136 for the fixed parts plus 280, so 416.
QSize PickerSheetFrame::sizeHint() const
{
    // Handle, title, search, gaps and the list's rows; the host caps it at 80 % of the window.
    return { 420, 20 + 24 + 44 + 3 * 12 + 12 + rows_ * rowHeight_ };
}

bool PickerSheetFrame::eventFilter(QObject* watched, QEvent* event)
{
    // Down from the search field walks into the list; Enter picks the first match.
    if (watched == search_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        QAbstractItemModel* model = list_->model();
        // With no model or no rows, both keys pass on to the search field as usual. Returning true
        // below keeps a handled key from reaching it as well.
        if (model && model->rowCount() > 0) {
            if (key->key() == Qt::Key_Down) {
                list_->setFocus();
                list_->setCurrentIndex(model->index(0, 0));
                return true;
            }
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                emit picked(model->index(0, 0));
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Rounds only the top corners. With radius 20 the left one curves from (0, 20) to (20, 0), pulled
// towards (0, 0). The right and bottom edges run a pixel beyond the rectangle, where the widget
// clips them.
QPainterPath PickerSheetFrame::cardPath(const QRectF& r, double radius)
{
    QPainterPath path;
    path.moveTo(r.left(), r.bottom() + 1);
    path.lineTo(r.left(), r.top() + radius);
    path.quadTo(r.topLeft(), QPointF(r.left() + radius, r.top()));
    path.lineTo(r.right() - radius, r.top());
    path.quadTo(r.topRight(), QPointF(r.right() + 1, r.top() + radius));
    path.lineTo(r.right() + 1, r.bottom() + 1);
    path.closeSubpath();
    return path;
}

void PickerSheetFrame::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(cardPath(rect(), 20), Qt::white);
}

} // namespace kivora
