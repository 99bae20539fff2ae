/*
 * Builds the text fields, captions and buttons of the sale forms with their style sheets, and
 * holds the validator that cleans typed text. The builders set the look, object name and parent,
 * and leave connecting signals or attaching a validator to the caller.
 */
#include "features/sales/presentation/widgets/sale_form_parts.h"

#include "shared/theme/app_theme.h"
#include "shared/widgets/kit/kit_elements.h"
#include "shared/widgets/kit/material_icons.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using namespace Qt::Literals::StringLiterals;

namespace kivora {

StripValidator::StripValidator(Kind kind, QObject* parent)
    : QValidator(parent)
    , kind_(kind)
{
}

// Edits the text in place and returns Acceptable in every case, so a wrong character is dropped
// instead of the whole edit being refused. An empty text is acceptable too, which leaves checking
// for a missing value to the form.
QValidator::State StripValidator::validate(QString& input, int& pos) const
{
    if (kind_ == Kind::upper) {
        input = input.toUpper();
        return Acceptable;
    }
    QString kept;
    kept.reserve(input.size());
    int newPos = 0;
    for (int i = 0; i < input.size(); ++i) {
        const QChar c = input.at(i);
        // Compares with the ASCII digits, so digits of other scripts are dropped as well.
        const bool ok = (c >= u'0' && c <= u'9') || (kind_ == Kind::amount && c == u'.');
        if (!ok)
            continue;
        kept.append(c);
        // Counts the kept characters left of the old cursor. In an amount field "1,250.5" with the
        // cursor at 3 becomes "1250.5" with the cursor at 2, still between the 2 and the 5.
        if (i < pos)
            ++newPos;
    }
    input = kept;
    pos = newPos;
    return Acceptable;
}

QString saleFieldStyle()
{
    return u"QLineEdit { background: white; border: 1px solid #E2E8F0; border-radius: 12px;"
           " padding: 8px 12px; font-size: 14px; color: #0D1B3E; }"
           "QLineEdit:focus { border: 2px solid #0D1B3E; }"
           "QLineEdit:disabled { color: #94A3B8; background: #F8F9FC; }"_s;
}

QLineEdit* saleField(const QString& objectName, const QString& hint, QWidget* parent)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(objectName);
    edit->setPlaceholderText(hint);
    edit->setStyleSheet(saleFieldStyle());
    edit->setMinimumHeight(42);
    return edit;
}

QLabel* saleCaption(const QString& text, QWidget* parent)
{
    QLabel* l = makeTextLabel(text, 13, QFont::DemiBold, QColor::fromRgba(AppColors::navy), parent);
    l->setContentsMargins(0, 10, 0, 4);
    return l;
}

void styleAmberButton(QPushButton* button, const QString& disabledColour)
{
    // A widget's style sheet is replaced as a whole, so a call that only changes the disabled
    // colour has to set all the rules again.
    button->setStyleSheet(u"QPushButton { min-height: 52px; background: #FFC107; color: #0D1B3E; border: none; border-radius: 14px;"
                          " font-size: 15px; font-weight: 700; padding: 0 12px; }"
                          "QPushButton:hover { background: #FFCA28; }"
                          "QPushButton:disabled { background: %1; color: rgba(13,27,62,0.75); }"_s.arg(disabledColour));
}

QPushButton* amberButton(const QString& objectName, const QString& text, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(objectName);
    b->setMinimumHeight(52);
    b->setCursor(Qt::PointingHandCursor);
    styleAmberButton(b);
    return b;
}

QPushButton* iconButton(const QString& objectName, const QString& icon, const QString& tooltip,
    QWidget* parent, int size)
{
    auto* b = new QPushButton(parent);
    b->setObjectName(objectName);
    b->setIcon(MaterialIcons::icon(icon, 20, QColor::fromRgba(AppColors::navy)));
    b->setIconSize(QSize(20, 20));
    b->setFixedSize(size, size);
    b->setToolTip(tooltip);
    // The button has no text, so the tooltip also serves as the name that screen readers announce.
    b->setAccessibleName(tooltip);
    b->setCursor(Qt::PointingHandCursor);
    // The adjacent literals are joined before arg runs, so the first arg fills both %1 places and
    // the second the radius. A size of 32 gives a radius of 16, a full circle.
    b->setStyleSheet(u"QPushButton { min-height: %1px; max-height: %1px; padding: 0; background: transparent; border: none; border-radius: %2px; }"
                     "QPushButton:hover { background: #F1F5F9; }"
                     "QPushButton:disabled { background: transparent; }"_s.arg(size).arg(size / 2));
    return b;
}

} // namespace kivora
