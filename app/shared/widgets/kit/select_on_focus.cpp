/*
 * Selects a line edit's whole text just after it gains focus, through an event filter object that
 * the field owns as its child.
 */
#include "shared/widgets/kit/select_on_focus.h"

#include <QEvent>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>

namespace kivora {

namespace {

class SelectOnFocus final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::FocusIn) {
            // After the press that gave focus has placed the cursor.
            QPointer<QLineEdit> field(qobject_cast<QLineEdit*>(watched));
            // The zero timer fires once control is back in the event loop; by then the field may
            // be deleted or have lost focus again.
            QTimer::singleShot(0, this, [field] {
                if (field && field->hasFocus() && !field->text().isEmpty())
                    field->selectAll();
            });
        }
        return false;
    }
};

} // namespace

void selectAllOnFocus(QLineEdit* field)
{
    if (field)
        field->installEventFilter(new SelectOnFocus(field));
}

} // namespace kivora
