/*
 * Paints the controls of the business form by hand and runs its searchable pick sheet. The
 * selector and the logo button take their content through setters, and their paint events just
 * read the stored fields. In the pick sheet the full list stays with the sheet, the model holds
 * the rows that pass the search, and the delegate draws a row from the model's roles. A pick is a
 * row number in that filtered list, so it is turned into an item value before the overlay closes
 * with it.
 */
#include "features/business/presentation/business_form_views.h"

#include "features/business/domain/business_form.h"
#include "features/business/presentation/widgets/business_logo_view.h"
#include "features/onboarding/presentation/screens/picker_sheet_frame.h"
#include "shared/theme/app_theme.h"
#include "shared/widgets/kit/kit_elements.h"
#include "shared/widgets/kit/material_icons.h"
#include "shared/widgets/overlay/overlay_entry.h"
#include "shared/widgets/overlay/overlay_host.h"

#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QStyledItemDelegate>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>

namespace kivora {

namespace {

// Scales the colour's own alpha instead of replacing it: an opaque colour at 0.06 ends at alpha
// 0.06, a half-transparent one at 0.5 ends near 0.25.
QColor rgba(QRgb rgb, double opacity = 1.0)
{
    QColor c = QColor::fromRgba(rgb);
    c.setAlphaF(c.alphaF() * opacity);
    return c;
}

constexpr QRgb kGreyText = 0xFF94A3B8;

// A row of a picker: an optional icon box, the label (bold when marked) and a green check.
class FormPickDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Shared by sizeHint and the sheet's preferred-rows request, so the space asked for matches
    // the rows drawn; change it here alone.
    static constexpr int rowHeight = 52;

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const bool marked = index.data(FormPickModel::markedRole).toBool();
        const QString icon = index.data(FormPickModel::iconRole).toString();
        const bool hovered = option.state & QStyle::State_MouseOver;
        const bool current = option.state & QStyle::State_HasFocus;
        // The view passes one painter from row to row, so pen, font and hints set here must be
        // undone at the end.
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        // Two pixels off the top and bottom turn the 52-high row into a 48-high tint, which keeps
        // neighbouring tints 4 pixels apart.
        const QRectF row = QRectF(option.rect).adjusted(0, 2, 0, -2);
        if (marked || hovered || current) {
            p->setPen(Qt::NoPen);
            // The mark wins over hover and keyboard focus: a marked row under the mouse keeps 0.06
            // and does not drop to 0.03.
            p->setBrush(rgba(AppColors::navy, marked ? 0.06 : 0.03));
            p->drawRoundedRect(row, 12, 12);
        }
        // Where the text starts: 12 from the left without an icon. With one, the box covers 8 to
        // 44 and the text moves to 56.
        double left = row.left() + 12;
        if (!icon.isEmpty()) {
            const QRectF box(row.left() + 8, row.center().y() - 18, 36, 36);
            p->setPen(Qt::NoPen);
            p->setBrush(marked ? rgba(AppColors::navy) : rgba(AppColors::surface));
            p->drawRoundedRect(box, 10, 10);
            MaterialIcons::paint(
                *p, box, icon, marked ? rgba(AppColors::primary) : rgba(AppColors::muted), 20);
            left = box.right() + 12;
        }
        QFont font(AppTheme::fontFamily);
        font.setPixelSize(14);
        font.setWeight(marked ? QFont::Bold : QFont::Medium);
        p->setFont(font);
        p->setPen(rgba(AppColors::navy));
        // The 40 on the right is reserved even without a check, so marking a row does not move the
        // room for its label. A row 300 wide with an icon leaves 300 - 56 - 40 = 204 for text.
        const QRectF text(left, row.top(), row.right() - left - 40, row.height());
        p->drawText(text, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
            p->fontMetrics().elidedText(
                index.data().toString(), Qt::ElideRight, static_cast<int>(text.width())));
        if (marked) {
            MaterialIcons::paint(*p, QRectF(row.right() - 32, row.center().y() - 11, 22, 22),
                QStringLiteral("check_circle"), rgba(KitColors::green), 22);
        }
        p->restore();
    }
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        return { 200, rowHeight };
    }
};

// The navy camera disc at the logo's lower right.
class CameraBadge : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(Qt::white, 2));
        p.setBrush(rgba(AppColors::navy));
        // The 2-pixel pen straddles the outline, so one pixel of inset keeps the white rim inside
        // the widget.
        p.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
        MaterialIcons::paint(p, QRectF(rect()), QStringLiteral("photo_camera"), Qt::white, 16);
    }
};

} // namespace

QLabel* formSectionLabel(const QString& text, QWidget* parent)
{
    QLabel* label = makeTextLabel(text, 13, 600, rgba(AppColors::navy), parent);
    QFont f = label->font();
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0.1);
    label->setFont(f);
    // A rule on the label itself outranks a text colour from the application's style sheet, which
    // the palette colour set above would not.
    label->setStyleSheet(QStringLiteral("color: #0D1B3E;"));
    return label;
}

FormTapSelector::FormTapSelector(QWidget* parent)
    : QAbstractButton(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
}

void FormTapSelector::setView(
    const QString& icon, const QString& value, const QString& placeholder, bool hasValue)
{
    icon_ = icon;
    value_ = value;
    placeholder_ = placeholder;
    hasValue_ = hasValue;
    // Read after the fields are stored, because shownText() chooses between value and placeholder
    // by hasValue_. A screen reader thus hears the same text that is painted.
    setAccessibleName(shownText());
    update();
}

QSize FormTapSelector::sizeHint() const
{
    return { 240, 54 };
}

void FormTapSelector::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Opacity applies to what is drawn afterwards, so it is set before the frame, icons and text
    // to dim them together.
    if (!isEnabled())
        p.setOpacity(0.5);
    const bool focused = hasFocus();
    p.setPen(focused ? QPen(rgba(AppColors::navy), 1.5) : QPen(rgba(AppColors::outline), 1.0));
    p.setBrush(rgba(AppColors::surface));
    p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 14, 14);

    const QColor ink = hasValue_ ? rgba(AppColors::navy) : rgba(kGreyText);
    MaterialIcons::paint(p, QRectF(14, (height() - 22) / 2.0, 22, 22), icon_,
        hasValue_ ? rgba(AppColors::navy) : rgba(AppColors::muted), 22);
    QFont f(AppTheme::fontFamily);
    f.setPixelSize(15);
    f.setWeight(hasValue_ ? QFont::DemiBold : QFont::Normal);
    p.setFont(f);
    p.setPen(ink);
    // The 48 on the left is the icon's 14 + 22 plus a gap of 12; the 44 on the right is the end
    // icon's 36 plus a gap of 8. At the hinted width of 240 the text gets 148 before it is elided.
    const QRectF text(48, 0, width() - 48 - 44, height());
    p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
        p.fontMetrics().elidedText(shownText(), Qt::ElideRight, static_cast<int>(text.width())));
    const QRectF end(width() - 36, (height() - 22) / 2.0, 22, 22);
    if (hasValue_)
        MaterialIcons::paint(p, end, QStringLiteral("check_circle"), rgba(KitColors::green), 22);
    else
        MaterialIcons::paint(p, end, QStringLiteral("keyboard_arrow_down"), rgba(kGreyText), 22);
}

LogoPickerButton::LogoPickerButton(QWidget* parent)
    : QAbstractButton(parent)
    , view_(new BusinessLogoView(90, this))
    , badge_(new CameraBadge(this))
{
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    view_->setLetterPixelSize(32);
    // Presses over the logo must reach this button, since the button emits the click.
    view_->setAttribute(Qt::WA_TransparentForMouseEvents);
    view_->setGeometry(0, 0, 90, 90);
    // Reaches 92 in both directions, 2 past the 90 circle, which is why the size hint is larger
    // than the circle.
    badge_->setGeometry(62, 62, 30, 30);
    badge_->raise();
    // A fall from loading back to the letter while an address is set means the address failed. The
    // old loading_ is needed for that test, so it is updated last. A cleared address is no
    // failure: setBusiness empties url_ before it tells the view.
    connect(view_, &BusinessLogoView::stateChanged, this, [this](BusinessLogoView::State state) {
        if (state == BusinessLogoView::State::initial && loading_ && !url_.isEmpty())
            urlFailed_ = true;
        loading_ = state == BusinessLogoView::State::loading;
    });
}

void LogoPickerButton::setPicture(std::optional<QImage> picture)
{
    picture_ = std::move(picture);
    // The child view would cover what paintEvent draws, so it is hidden while a picked picture
    // exists. It keeps its name and address and shows again once the picture is cleared.
    view_->setVisible(!picture_);
    update();
}

void LogoPickerButton::setBusiness(const QString& name, const QString& logoUrl)
{
    const QString url = logoUrl.trimmed();
    // A changed address gets a new try; the same one, compared without outer blanks, keeps its
    // failure mark while the name is being typed.
    if (url != url_) {
        url_ = url;
        urlFailed_ = false;
    }
    // The letter follows every keystroke; a failed address is not asked again each time.
    view_->setBusiness(name, urlFailed_ ? QString() : url);
}

QString LogoPickerButton::initial() const
{
    return view_->letter();
}

void LogoPickerButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    const QRectF circle(0, 0, 90, 90);
    if (picture_) {
        QPainterPath clip;
        clip.addEllipse(circle);
        // Laid under the picture so that its transparent parts show the circle's colour.
        p.fillPath(clip, rgba(AppColors::primary));
        // Cropped to fill the circle.
        const QImage scaled = picture_->scaled(
            90, 90, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
        p.save();
        p.setClipPath(clip);
        // The overhang is split evenly: a 200 x 100 picture scales to 180 x 90 and is drawn at x =
        // -45, so the clip cuts 45 from each side.
        p.drawImage(QPointF((90 - scaled.width()) / 2.0, (90 - scaled.height()) / 2.0), scaled);
        p.restore();
    }
    if (hasFocus()) {
        p.setPen(QPen(rgba(AppColors::navy), 2));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(circle.adjusted(1, 1, -1, -1));
    }
}

ProgressRing::ProgressRing(QWidget* parent)
    : QWidget(parent)
    , turn_(new QVariantAnimation(this))
{
    setFixedSize(18, 18);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    turn_->setStartValue(0.0);
    turn_->setEndValue(360.0);
    turn_->setDuration(900);
    // Loops without end; the show and hide events start and stop it, so a hidden ring causes no
    // repaints.
    turn_->setLoopCount(-1);
    connect(turn_, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

void ProgressRing::showEvent(QShowEvent* event)
{
    turn_->start();
    QWidget::showEvent(event);
}

void ProgressRing::hideEvent(QHideEvent* event)
{
    turn_->stop();
    QWidget::hideEvent(event);
}

void ProgressRing::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(rgba(AppColors::navy), 2.2);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    // drawArc counts in sixteenths of a degree, anticlockwise. The start is negated to turn
    // clockwise: at 90 degrees it is -1440. The span of 270 degrees leaves a quarter open, which
    // makes the turning visible.
    const int start = static_cast<int>(turn_->currentValue().toDouble() * 16);
    p.drawArc(QRectF(rect()).adjusted(2, 2, -2, -2), -start, 270 * 16);
}

FormPickModel::FormPickModel(QString current, QObject* parent)
    : QAbstractListModel(parent)
    , current_(std::move(current))
{
}

void FormPickModel::setItems(QList<FormPickItem> items)
{
    beginResetModel();
    items_ = std::move(items);
    endResetModel();
}

int FormPickModel::rowCount(const QModelIndex& parent) const
{
    // A flat list: rows exist under the invalid root index, and an item has no children.
    return parent.isValid() ? 0 : static_cast<int>(items_.size());
}

QVariant FormPickModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= items_.size())
        return {};
    const FormPickItem& item = items_.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return item.label;
    case valueRole:
        return item.value;
    case iconRole:
        return item.icon;
    case markedRole:
        // An empty current value means nothing is chosen yet, so it marks no row, even one whose
        // own value is empty.
        return !current_.isEmpty() && item.value == current_;
    default:
        return {};
    }
}

FormPickerSheet::FormPickerSheet(const QString& role, const QString& title,
    const QString& searchHint, QList<FormPickItem> items, QString current, QWidget* parent)
    : QWidget(parent)
    , all_(std::move(items))
{
    setObjectName(role + QStringLiteral("PickerSheet"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    frame_ = new PickerSheetFrame(title, searchHint, role, this);
    layout->addWidget(frame_);
    model_ = new FormPickModel(std::move(current), this);
    // A copy goes to the model; all_ stays complete as the source for later searches.
    model_->setItems(all_);
    frame_->listView()->setModel(model_);
    frame_->listView()->setItemDelegate(new FormPickDelegate(frame_->listView()));
    // Counted once from the full list, so the preferred height is not recalculated as a search
    // shortens the rows.
    frame_->setPreferredRows(static_cast<int>(all_.size()), FormPickDelegate::rowHeight);
    setFocusProxy(frame_);
    connect(frame_->searchField(), &QLineEdit::textChanged, this, &FormPickerSheet::onSearch);
    connect(frame_, &PickerSheetFrame::picked, this,
        [this](const QModelIndex& index) { pick(index.row()); });
}

void FormPickerSheet::onSearch(const QString& text)
{
    QList<FormPickItem> shown;
    // Filters from the full list each time, so deleting letters brings rows back in their first
    // order. The mark survives because it compares values, not row numbers.
    for (const FormPickItem& item : all_) {
        if (BusinessForm::matches(item.searchTexts, text))
            shown.append(item);
    }
    model_->setItems(std::move(shown));
}

void FormPickerSheet::pick(int row)
{
    // The row counts within the filtered list: if a search leaves the third and eighth items, row
    // 1 is the eighth. A row outside the list is ignored and the sheet stays open.
    if (row < 0 || row >= model_->items().size())
        return;
    OverlayEntry::closeOf(this, QVariant(model_->items().at(row).value));
}

QSize FormPickerSheet::sizeHint() const
{
    QSize hint = frame_->sizeHint();
    if (maxShare_ > 0) {
        // The cap needs a window with a height; until there is one, or with a share of 0, the
        // frame's own hint stands. With a share of 0.7 and a window 800 high, a hint of 900
        // becomes 560.
        const QSizeF window = OverlayHost::contextSize(parentWidget() ? parentWidget() : this);
        if (window.height() > 0)
            hint.setHeight(std::min(hint.height(), static_cast<int>(window.height() * maxShare_)));
    }
    return hint;
}

} // namespace kivora
