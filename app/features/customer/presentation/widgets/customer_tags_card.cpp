/*
 * Shows a customer's tags as chips and pills and reports each click through a callback, without
 * changing the list itself. A chip click calls onToggle, the text field calls onAdd and a pill's
 * button calls onRemove; the card shows the result once its owner passes a list back to setTags().
 * The constructor, setTags() and setInputOpen() all go through refresh(), which draws from tags_
 * and inputOpen_. Chips are built once and restyled, while pills are built anew on each refresh
 * and handed to a FlowRow, which owns them and wraps them over lines.
 */
#include "features/customer/presentation/widgets/customer_tags_card.h"

#include "core/services/localization_service.h"
#include "features/customer/presentation/widgets/customer_tags_logic.h"
#include "shared/theme/app_theme.h"
#include "shared/widgets/kit/kit_elements.h"
#include "shared/widgets/kit/material_icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace kivora {

// Children laid out left to right, wrapping to new lines.
class FlowRow : public QWidget {
public:
    explicit FlowRow(QWidget* parent)
        : QWidget(parent)
    {
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    }
    // Takes over the given widgets and drops earlier ones that are not in the new list. Dropped
    // widgets go through deleteLater, because a pill's own click can lead here while its signal is
    // still being handled.
    void setItems(const QList<QWidget*>& items)
    {
        for (QWidget* w : std::as_const(items_))
            if (!items.contains(w))
                w->deleteLater();
        items_ = items;
        for (QWidget* w : std::as_const(items_)) {
            // Pills arrive without a parent, so this gives the row ownership. A widget newly put
            // under a visible parent stays hidden until show() is called.
            w->setParent(this);
            w->show();
        }
        // The parent layout hears that the height may differ. The children are placed at once too,
        // since an unchanged row size would bring no resizeEvent.
        updateGeometry();
        place(width());
    }
    // After a child's size changed (a check mark added, a style changed).
    void relayout()
    {
        updateGeometry();
        place(width());
    }
    // Answered here because the size policy set in the constructor carries no height-for-width
    // flag.
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override { return measure(w); }
    // The height depends on how the children wrap, so it is measured for the current width, or for
    // 300 while the width is 0.
    QSize sizeHint() const override { return { 300, measure(width() > 0 ? width() : 300) }; }
    // Lets a layout make the row narrower than its widest child; layoutAt() then wraps and cuts
    // widths to fit.
    QSize minimumSizeHint() const override { return { 0, 0 }; }

protected:
    void resizeEvent(QResizeEvent*) override { place(width()); }

private:
    int measure(int w) const { return layoutAt(w, false); }
    void place(int w) { layoutAt(w, true); }
    // Measuring and placing share this one loop, so the reported height matches the real
    // positions. With w = 200 and children 90, 80 and 60 wide and 30 high, the second starts at x
    // = 98 and ends at 178; the third would start at 186 and end at 246, so it moves to y = 38 and
    // the result is 68. No children give 0.
    int layoutAt(int w, bool apply) const
    {
        int x = 0, y = 0, line = 0;
        for (QWidget* item : items_) {
            const QSize s = item->sizeHint();
            // The x > 0 test keeps a child wider than the row on its current line instead of
            // leaving an empty line above it; its width is then cut to w.
            if (x > 0 && x + s.width() > w) {
                x = 0;
                y += line + kGap;
                line = 0;
            }
            if (apply)
                item->setGeometry(x, y, std::min(s.width(), w), s.height());
            // Advances by the full hint, not the cut width, so whatever follows an over-wide child
            // wraps.
            x += s.width() + kGap;
            line = std::max(line, s.height());
        }
        return items_.isEmpty() ? 0 : y + line;
    }
    static constexpr int kGap = 8;
    QList<QWidget*> items_;
};

namespace {

// QColor::name() gives #RRGGBB without the alpha, and the single arg() fills both the background
// and the border.
QString chipStyle(bool selected, quint32 colour)
{
    if (selected)
        return QStringLiteral("QPushButton { background: %1; color: white; border: 1px solid %1; border-radius: 16px;"
                              " padding: 6px 12px; min-height: 0; font-size: 13px; font-weight: 600; }")
            .arg(QColor::fromRgba(colour).name());
    return QStringLiteral("QPushButton { background: white; color: #64748B; border: 1px solid #E2E8F0; border-radius: 16px;"
                          " padding: 6px 12px; min-height: 0; font-size: 13px; font-weight: 500; }"
                          "QPushButton:hover { border-color: #CBD5E0; }");
}

} // namespace

CustomerTagsCard::CustomerTagsCard(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("tagsCard"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#tagsCard { background: white; border: 1px solid #E2E8F0; border-radius: 16px; }"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 14, 16, 16);
    column->setSpacing(12);

    auto* header = new QHBoxLayout;
    header->addWidget(makeTextLabel(tr2("Segment Tags", "Lebo za Kundi"), 15, QFont::Bold,
                          QColor::fromRgba(AppColors::navy), this),
        1);
    toggleInput_ = new QPushButton(this);
    toggleInput_->setObjectName(QStringLiteral("customTagToggleButton"));
    toggleInput_->setCursor(Qt::PointingHandCursor);
    toggleInput_->setStyleSheet(QStringLiteral("QPushButton { background: #F1F5F9; color: #0D1B3E; border: none; border-radius: 12px;"
                                               " padding: 4px 10px; min-height: 0; font-size: 12px; font-weight: 600; }"));
    connect(toggleInput_, &QPushButton::clicked, this, [this] { setInputOpen(!inputOpen_); });
    header->addWidget(toggleInput_);
    column->addLayout(header);

    chipRow_ = new FlowRow(this);
    FlowRow* chipRow = chipRow_;
    QList<QWidget*> chipWidgets;
    for (const QString& tag : CustomerTagsLogic::builtIns()) {
        auto* chip = new QPushButton(tag, chipRow);
        // Spaces are taken out of the object name, so "Reja reja" becomes tagChip_RejarejaButton.
        chip->setObjectName(QStringLiteral("tagChip_") + QString(tag).remove(QLatin1Char(' ')) + QStringLiteral("Button"));
        chip->setCursor(Qt::PointingHandCursor);
        // refresh() reads the tag back from this property, so matching does not depend on the
        // button's caption.
        chip->setProperty("tag", tag);
        // Qt flips the checked state by itself on a click; refresh() sets it again from tags_.
        chip->setCheckable(true);
        connect(chip, &QPushButton::clicked, this, [this, tag] {
            if (onToggle)
                onToggle(tag);
        });
        chips_.append(chip);
        chipWidgets.append(chip);
    }
    chipRow->setItems(chipWidgets);
    column->addWidget(chipRow);

    inputRow_ = new QWidget(this);
    auto* input = new QHBoxLayout(inputRow_);
    input->setContentsMargins(0, 0, 0, 0);
    input->setSpacing(8);
    field_ = new QLineEdit(inputRow_);
    field_->setObjectName(QStringLiteral("customTagLineEdit"));
    field_->setPlaceholderText(tr2("e.g. Frequent Buyer, Corporate…", "mfano: Mnunuzi wa kawaida, Kampuni…"));
    field_->setMinimumHeight(40);
    field_->setStyleSheet(QStringLiteral("QLineEdit { background: #F8F9FC; border: 1px solid #E2E8F0; border-radius: 10px;"
                                         " padding: 6px 10px; font-size: 13px; color: #0D1B3E; }"
                                         "QLineEdit:focus { border: 2px solid #0D1B3E; }"));
    connect(field_, &QLineEdit::returnPressed, this, [this] { submit(); });
    input->addWidget(field_, 1);
    auto* add = new QPushButton(tr2("Add", "Ongeza"), inputRow_);
    add->setObjectName(QStringLiteral("addTagButton"));
    add->setMinimumHeight(40);
    add->setCursor(Qt::PointingHandCursor);
    connect(add, &QPushButton::clicked, this, [this] { submit(); });
    input->addWidget(add);
    column->addWidget(inputRow_);

    customBox_ = new QWidget(this);
    auto* custom = new QVBoxLayout(customBox_);
    custom->setContentsMargins(0, 0, 0, 0);
    custom->setSpacing(8);
    auto* line = new QFrame(customBox_);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: #E2E8F0;"));
    custom->addWidget(line);
    custom->addWidget(makeTextLabel(tr2("Custom Tags", "Lebo za Mtumiaji"), 12, QFont::DemiBold,
        QColor::fromRgba(AppColors::muted), customBox_));
    pills_ = new FlowRow(customBox_);
    custom->addWidget(pills_);
    column->addWidget(customBox_);
    // Must come last: it uses the toggle button, the chips, the input row and the pill box built
    // above.
    refresh();
}

void CustomerTagsCard::setTags(const QStringList& tags)
{
    tags_ = tags;
    refresh();
}

// Closing clears the field, so a half-typed tag does not come back at the next opening.
void CustomerTagsCard::setInputOpen(bool open)
{
    inputOpen_ = open;
    if (!open)
        field_->clear();
    refresh();
    // Focus is given only after refresh() has made the input row visible.
    if (open)
        field_->setFocus();
}

void CustomerTagsCard::submit()
{
    const QString text = field_->text().trimmed();
    if (text.isEmpty())
        return;
    // The text was copied out above, so clearing the field afterwards does not affect it. The
    // input closes whether or not the owner accepts the tag, while an empty text returned earlier
    // and leaves it open.
    if (onAdd)
        onAdd(text);
    setInputOpen(false);
}

void CustomerTagsCard::refresh()
{
    toggleInput_->setText(inputOpen_ ? tr2("Cancel", "Ghairi") : tr2("Custom tag", "Lebo maalum"));
    toggleInput_->setIcon(MaterialIcons::icon(inputOpen_ ? QStringLiteral("close") : QStringLiteral("add"), 14,
        QColor::fromRgba(AppColors::navy)));
    for (QPushButton* chip : std::as_const(chips_)) {
        const QString tag = chip->property("tag").toString();
        const bool selected = tags_.contains(tag);
        chip->setStyleSheet(chipStyle(selected, CustomerTagsLogic::chipColor(tag)));
        chip->setIcon(selected ? MaterialIcons::icon(QStringLiteral("check"), 14, Qt::white) : QIcon());
        chip->setChecked(selected);
        // The check icon and the heavier font change a chip's width, so the row has to be laid out
        // again after the loop.
        chip->adjustSize();
    }
    chipRow_->relayout();
    inputRow_->setVisible(inputOpen_);

    const QStringList custom = CustomerTagsLogic::customTags(tags_);
    QList<QWidget*> pills;
    for (const QString& tag : custom) {
        // Created without a parent; setItems() below adopts it and drops the pills of the previous
        // refresh.
        auto* pill = new QWidget;
        pill->setObjectName(QStringLiteral("customTagPill"));
        pill->setAttribute(Qt::WA_StyledBackground);
        pill->setStyleSheet(QStringLiteral("#customTagPill { background: #EEF2FF; border-radius: 14px; }"));
        auto* row = new QHBoxLayout(pill);
        row->setContentsMargins(10, 4, 4, 4);
        row->setSpacing(4);
        QLabel* text = makeTextLabel(tag, 13, QFont::Medium, QColor::fromRgba(AppColors::brightNavy), pill);
        text->setObjectName(QStringLiteral("customTagLabel"));
        row->addWidget(text);
        auto* remove = new QPushButton(MaterialIcons::icon(QStringLiteral("close"), 14, QColor::fromRgba(AppColors::muted)), {}, pill);
        remove->setObjectName(QStringLiteral("removeTagButton"));
        remove->setAccessibleName(tr2("Remove", "Ondoa") + QLatin1Char(' ') + tag);
        remove->setFixedSize(22, 22);
        remove->setCursor(Qt::PointingHandCursor);
        remove->setStyleSheet(QStringLiteral("QPushButton { background: transparent; border: none; min-height: 0; padding: 0; }"));
        // The tag is captured by value. If the owner calls setTags() from onRemove, this pill is
        // replaced at once but deleted later, so the running handler stays valid.
        connect(remove, &QPushButton::clicked, this, [this, tag] {
            if (onRemove)
                onRemove(tag);
        });
        row->addWidget(remove);
        pills.append(pill);
    }
    pills_->setItems(pills);
    // Hides the divider and the caption along with the pills when there are no custom tags.
    customBox_->setVisible(!custom.isEmpty());
}

} // namespace kivora
