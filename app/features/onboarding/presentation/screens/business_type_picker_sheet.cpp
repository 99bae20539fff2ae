/*
 * Shows business types as a searchable list of tiles and closes the surrounding overlay with the
 * stored value of the tapped one. The sheet keeps the full list, and each edit of the search text
 * filters it afresh into the model, which the delegate reads through roles to paint. A tap comes
 * back from the frame as a model index, and its row is looked up in the filtered list, so view and
 * model must show the same rows.
 */
#include "features/onboarding/presentation/screens/business_type_picker_sheet.h"

#include "features/onboarding/presentation/screens/picker_sheet_frame.h"
#include "features/onboarding/presentation/screens/registration_style.h"
#include "shared/theme/app_theme.h"
#include "shared/widgets/kit/kit_elements.h"
#include "shared/widgets/kit/material_icons.h"
#include "shared/widgets/overlay/overlay_entry.h"

#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QVBoxLayout>

namespace kivora {

BizTypeListModel::BizTypeListModel(std::optional<QString> selected, bool swahili, QObject* parent)
    : QAbstractListModel(parent)
    , selected_(std::move(selected))
    , swahili_(swahili)
{
}

// A full reset, because a search can change any number of rows at once. The choice is held as a
// value and not as a row, so the check mark follows its type wherever the filter puts it.
void BizTypeListModel::setTypes(QList<BizType> types)
{
    beginResetModel();
    types_ = std::move(types);
    endResetModel();
}

int BizTypeListModel::rowCount(const QModelIndex& parent) const
{
    // A flat list: a valid parent is an item, and items have no children.
    return parent.isValid() ? 0 : static_cast<int>(types_.size());
}

QVariant BizTypeListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= types_.size()) {
        return {};
    }
    const BizType& type = types_.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return type.label(swahili_);
    case valueRole:
        return type.value;
    case iconRole:
        return type.icon;
    case selectedRole:
        // False for every row when nothing was chosen beforehand.
        return selected_ && *selected_ == type.value;
    default:
        return {};
    }
}

void BizTypeTileDelegate::paint(
    QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const bool selected = index.data(BizTypeListModel::selectedRole).toBool();
    const bool hovered = option.state & QStyle::State_MouseOver;
    const bool current = (option.state & QStyle::State_HasFocus) != 0;
    // The view uses one painter for many tiles, so the pen, brush, font and render hint set here
    // are restored at the end.
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    // Trimming 2 px above and below leaves a 4 px gap between the highlights of neighbouring
    // tiles.
    const QRectF row = QRectF(option.rect).adjusted(0, 2, 0, -2);
    if (selected || hovered || current) {
        p->setPen(Qt::NoPen);
        // The chosen tile keeps its stronger 0.06 tint even when it is also hovered or has the
        // focus.
        p->setBrush(tint(AppColors::navy, selected ? 0.06 : 0.03));
        p->drawRoundedRect(row, 12, 12);
    }
    const QRectF box(row.left() + 8, row.center().y() - 18, 36, 36);
    p->setPen(Qt::NoPen);
    p->setBrush(selected ? tint(AppColors::navy) : tint(AppColors::paleSurface));
    p->drawRoundedRect(box, 10, 10);
    MaterialIcons::paint(*p, box, index.data(BizTypeListModel::iconRole).toString(),
        selected ? tint(AppColors::primary) : tint(AppColors::muted), 20);

    QFont font(AppTheme::fontFamily);
    font.setPixelSize(14);
    font.setWeight(selected ? QFont::Bold : QFont::Medium);
    p->setFont(font);
    p->setPen(tint(AppColors::navy));
    // The 60 px cover the margins and the check mark. In a row 400 px wide the icon box ends at
    // 44, the text runs from 56 to 360 and the check mark starts at 368, so a long label is elided
    // before reaching it.
    const QRectF text(box.right() + 12, row.top(), row.width() - box.width() - 60, row.height());
    p->drawText(text, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
        p->fontMetrics().elidedText(
            index.data().toString(), Qt::ElideRight, static_cast<int>(text.width())));
    if (selected) {
        MaterialIcons::paint(*p, QRectF(row.right() - 32, row.center().y() - 11, 22, 22),
            QStringLiteral("check_circle"), tint(AppColors::success), 22);
    }
    p->restore();
}

QSize BizTypeTileDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const
{
    return { 200, rowHeight };
}

// Builds the frame first, since the search field and list view wired up here belong to it, then
// fills the model and connects the signals.
BizTypePickerSheet::BizTypePickerSheet(
    QList<BizType> types, std::optional<QString> selected, bool swahili, QWidget* parent)
    : QWidget(parent)
    , all_(std::move(types))
{
    setObjectName(QStringLiteral("businessTypeSheetWidget"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    frame_ = new PickerSheetFrame(swahili ? QStringLiteral("Biashara ya aina gani?")
                                          : QStringLiteral("What type of business?"),
        swahili ? QStringLiteral("Tafuta aina ya biashara…")
                : QStringLiteral("Search business type…"),
        QStringLiteral("businessType"), this);
    layout->addWidget(frame_);
    frame_->searchField()->setObjectName(QStringLiteral("businessTypeSearchLineEdit"));
    frame_->listView()->setObjectName(QStringLiteral("businessTypeListView"));

    model_ = new BizTypeListModel(std::move(selected), swahili, this);
    model_->setTypes(all_);
    frame_->listView()->setModel(model_);
    // The view does not take ownership of its delegate, so the delegate is parented to it. The
    // model is likewise parented to the sheet.
    frame_->listView()->setItemDelegate(new BizTypeTileDelegate(frame_->listView()));
    // Uses the unfiltered count and is called only once, so searching does not change the
    // preferred size. The height must agree with the delegate's sizeHint(), hence the shared
    // constant.
    frame_->setPreferredRows(static_cast<int>(all_.size()), BizTypeTileDelegate::rowHeight);
    setFocusProxy(frame_);

    connect(frame_->searchField(), &QLineEdit::textChanged, this, &BizTypePickerSheet::onSearch);
    connect(frame_, &PickerSheetFrame::picked, this,
        [this](const QModelIndex& index) { pick(index.row()); });
}

void BizTypePickerSheet::onSearch(const QString& text)
{
    // Filters the full list and not the rows now shown, so deleting characters brings earlier rows
    // back.
    model_->setTypes(BusinessTypeTable::search(all_, text));
}

void BizTypePickerSheet::pick(int row)
{
    // The row counts within the filtered list. With the built-in types and the search "duka", row
    // 1 is the pharmacy, while in the full list it is the restaurant. An invalid index has row -1
    // and is ignored.
    if (row < 0 || row >= model_->types().size()) {
        return;
    }
    OverlayEntry::closeOf(this, QVariant(model_->types().at(row).value));
}

} // namespace kivora
