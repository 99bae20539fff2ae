/*
 * A scroll area whose size hint follows the content widget, plus the frame, instead of
 * QScrollArea's own bounded hint.
 */
#include "shared/widgets/kit/sheet_scroll_area.h"

namespace kivora {

SheetScrollArea::SheetScrollArea(QWidget* content, QWidget* parent)
    : QScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidget(content);
}

QSize SheetScrollArea::sizeHint() const
{
    if (!widget())
        return QScrollArea::sizeHint();
    const QSize content = widget()->sizeHint();
    const int frame = 2 * frameWidth();
    // Wrapping content is measured at the present width less the frame; otherwise the content's
    // plain hint gives the height.
    const int height = widget()->hasHeightForWidth() && width() > 0 ? widget()->heightForWidth(width() - frame)
                                                                    : content.height();
    return { content.width() + frame, height + frame };
}

} // namespace kivora
