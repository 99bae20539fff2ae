/*
 * Shows a sheet for sorting and filtering that edits its own draft and hands it over only on
 * Apply. Alert rows and chips are drawn from the draft and the counts; a click goes through
 * change, which edits the draft and queues build, and build replaces the scrolling content with
 * fresh widgets. As rows and chips never change their own state, the draft is the single source
 * for what appears selected. The title, Reset and Apply sit outside that content and survive each
 * rebuild. Callers use open, which waits for the sheet and yields nothing when it closes without a
 * draft.
 */
#include "features/inventory/presentation/widgets/filter_sort_sheet.h"

#include "core/services/localization_service.h"
#include "shared/theme/app_theme.h"
#include "shared/widgets/kit/kit_elements.h"
#include "shared/widgets/kit/material_icons.h"
#include "shared/widgets/overlay/app_sheet.h"
#include "shared/widgets/overlay/overlay_entry.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace kivora {

using S = InventoryStatus;

namespace {

// Sizes are in pixels, not points, so measured text widths fit the pixel paddings used by the
// painting code. Measuring and painting must ask for the same size and weight.
QFont pxFont(int pixelSize, int weight)
{
    QFont f;
    f.setPixelSize(pixelSize);
    f.setWeight(QFont::Weight(weight));
    return f;
}

// Replaces whatever alpha the colour carried; a runs from 0 for transparent to 1 for opaque.
QColor alpha(QRgb rgb, double a)
{
    QColor c = QColor::fromRgba(rgb);
    c.setAlphaF(a);
    return c;
}

// One alert line: icon tile, label, count badge and a check box.
class AlertRow : public QAbstractButton {
public:
    // The tick is fixed at construction and the button is not checkable, so a click does not flip
    // it here. The sheet edits its draft and builds a new row with the new state.
    AlertRow(const QString& icon, QRgb colour, const QString& label, int count, bool ticked, bool divider, QWidget* parent)
        : QAbstractButton(parent)
        , icon_(icon)
        , colour_(colour)
        , count_(count)
        , ticked_(ticked)
        , divider_(divider)
    {
        setText(label);
        setAccessibleName(label);
        setCheckable(false);
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(52);
    }
    bool isTicked() const { return ticked_; }

protected:
    // Places the check box and badge from the right edge and gives the label what is left. At
    // width 360 with a badge 21 wide, the check starts at 330, the badge at 299, and the label
    // runs from 56 to 291, 8 pixels short of the badge.
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRect r = rect();
        if (hasFocus())
            p.fillRect(r, alpha(AppColors::navy, 0.05));
        const QRectF tile(12, (r.height() - 32) / 2.0, 32, 32);
        p.setPen(Qt::NoPen);
        p.setBrush(alpha(colour_, 0.10));
        p.drawRoundedRect(tile, 8, 8);
        MaterialIcons::paint(p, tile, icon_, QColor::fromRgba(colour_), 18);
        const QString badge = QString::number(count_);
        const QFont bf = pxFont(11, QFont::Bold);
        const int bw = QFontMetrics(bf).horizontalAdvance(badge) + 14;
        const QRectF check(r.width() - 12 - 18, (r.height() - 18) / 2.0, 18, 18);
        const QRectF badgeBox(check.left() - 10 - bw, (r.height() - 20) / 2.0, bw, 20);
        p.setFont(pxFont(14, QFont::DemiBold));
        p.setPen(QColor::fromRgba(AppColors::navy));
        // The 20 taken off is the 12 pixel gap after the tile plus 8 pixels before the badge.
        p.drawText(QRectF(tile.right() + 12, 0, badgeBox.left() - tile.right() - 20, r.height()),
            Qt::AlignVCenter | Qt::AlignLeft, text());
        p.setPen(Qt::NoPen);
        p.setBrush(alpha(colour_, 0.12));
        p.drawRoundedRect(badgeBox, 10, 10);
        p.setFont(bf);
        p.setPen(QColor::fromRgba(colour_));
        p.drawText(badgeBox, Qt::AlignCenter, badge);
        if (ticked_) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor::fromRgba(AppColors::navy));
            p.drawRoundedRect(check, 5, 5);
            MaterialIcons::paint(p, check, QStringLiteral("check"), Qt::white, 14);
        } else {
            p.setPen(QPen(QColor::fromRgba(AppColors::outlineStrong), 1.5));
            p.setBrush(Qt::NoBrush);
            // A stroke is centred on its outline, so the inset of half the 1.5 pen keeps the empty
            // box within the same 18 pixels as the filled one.
            p.drawRoundedRect(check.adjusted(0.75, 0.75, -0.75, -0.75), 5, 5);
        }
        if (divider_) {
            p.setPen(QPen(QColor::fromRgba(AppColors::outline), 1));
            // The line starts at the label's left edge, and the half pixel centres it on the
            // bottom pixel row.
            p.drawLine(QPointF(tile.right() + 12, r.height() - 0.5), QPointF(r.width(), r.height() - 0.5));
        }
    }

private:
    QString icon_;
    QRgb colour_;
    int count_;
    bool ticked_;
    bool divider_;
};

QLabel* sectionLabel(const QString& text, QWidget* parent)
{
    QLabel* l = makeTextLabel(text, 12, QFont::Bold, QColor::fromRgba(AppColors::muted), parent);
    QFont f = l->font();
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
    l->setFont(f);
    return l;
}

// Chips flowing in rows of what fits.
class ChipFlow : public QWidget {
public:
    explicit ChipFlow(QWidget* parent)
        : QWidget(parent)
    {
    }
    // Takes the chip as a child, so it is deleted with this widget. It does not position the chip:
    // that happens on the next resize, so add chips before the flow is shown.
    void add(SortChip* chip)
    {
        chip->setParent(this);
        chips_.push_back(chip);
    }
    bool hasHeightForWidth() const override { return true; }
    // Measuring and moving share place, so the height promised to the layout agrees with where the
    // chips end up.
    int heightForWidth(int w) const override { return place(w, false); }
    QSize sizeHint() const override { return { 300, place(300, false) }; }
    // The needed height depends on the width. Before the first layout there is no usable width, so
    // 300 stands in.
    QSize minimumSizeHint() const override { return { 100, place(width() > 0 ? width() : 300, false) }; }

protected:
    // A new width can change the number of rows and with it the minimum height, so the layout is
    // asked to look again after the chips have moved.
    void resizeEvent(QResizeEvent*) override
    {
        place(width(), true);
        updateGeometry();
    }

private:
    // Fills rows from the left and returns the total height; chips move only when asked. At width
    // 300, chips of 120, 100 and 90 put two in the first row; the third would end at 236 + 90 =
    // 326, so it goes to y = 42 and the height is 76.
    int place(int w, bool move) const
    {
        int x = 0, y = 0;
        for (SortChip* c : chips_) {
            const QSize s = c->sizeHint();
            // Requiring x > 0 lets a chip wider than the whole row stay on its own row instead of
            // leaving an empty one above it.
            if (x > 0 && x + s.width() > w) {
                x = 0;
                y += s.height() + 8;
            }
            if (move)
                c->setGeometry(x, y, s.width(), s.height());
            x += s.width() + 8;
        }
        // 34 is the fixed height from SortChip::sizeHint and has to change with it.
        return chips_.isEmpty() ? 0 : y + 34;
    }
    QList<SortChip*> chips_;
};

} // namespace

SortChip::SortChip(const QString& label, bool selected, int count, InventoryStatus::Argb accent, QWidget* parent)
    : QAbstractButton(parent)
    , selected_(selected)
    , count_(count)
    , accent_(accent)
{
    setText(label);
    setAccessibleName(label);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
}

// Repeats the measurements of paintEvent: 14 pixels at each side, then for a badge a gap of 6 and
// 12 of inner padding. A label of 60 with a count 7 wide gives 60 + 28 + 25 = 113. A count of zero
// or less reserves no room, just as none is painted.
QSize SortChip::sizeHint() const
{
    int w = QFontMetrics(pxFont(13, QFont::DemiBold)).horizontalAdvance(text()) + 28;
    if (count_ > 0)
        w += QFontMetrics(pxFont(11, QFont::Bold)).horizontalAdvance(QString::number(count_)) + 12 + 6;
    return { w, 34 };
}

// Paints in layers: pill, focus ring, label, badge. With a label 60 wide and a count 7 wide the
// badge spans 80 to 99, which leaves the right padding of 14 in a chip of 113.
void SortChip::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half pixel inset keeps the 1 pixel outline inside the widget, where it would otherwise
    // be cut at the edges.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (selected_) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgba(AppColors::navy));
    } else {
        p.setPen(QPen(QColor::fromRgba(AppColors::outline), 1));
        p.setBrush(QColor::fromRgba(AppColors::paleSurface));
    }
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    if (hasFocus()) {
        p.setPen(QPen(QColor::fromRgba(AppColors::tertiary), 2));
        p.setBrush(Qt::NoBrush);
        // The ring is inset by half its 2 pixel pen, and its radius shrinks by the same 1 pixel so
        // the curves stay parallel.
        p.drawRoundedRect(r.adjusted(1, 1, -1, -1), r.height() / 2 - 1, r.height() / 2 - 1);
    }
    const QFont lf = pxFont(13, QFont::DemiBold);
    const int textW = QFontMetrics(lf).horizontalAdvance(text());
    p.setFont(lf);
    p.setPen(selected_ ? QColor(Qt::white) : QColor::fromRgba(AppColors::muted));
    p.drawText(QRectF(14, 0, textW + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    if (count_ > 0) {
        const QFont bf = pxFont(11, QFont::Bold);
        const QString n = QString::number(count_);
        const QRectF badge(14 + textW + 6, (height() - 18) / 2.0, QFontMetrics(bf).horizontalAdvance(n) + 12, 18);
        p.setPen(Qt::NoPen);
        // The accent would be hard to read on the navy fill, so a selected chip uses translucent
        // white for its badge.
        p.setBrush(selected_ ? QColor(255, 255, 255, 64) : alpha(accent_, 0.12));
        p.drawRoundedRect(badge, 9, 9);
        p.setFont(bf);
        p.setPen(selected_ ? QColor(Qt::white) : QColor::fromRgba(accent_));
        p.drawText(badge, Qt::AlignCenter, n);
    }
}

// Builds the lasting frame once and leaves the sections to build, which needs column_ and so comes
// last. The counts are a snapshot: they do not follow the draft or later stock changes while the
// sheet is open.
FilterSortSheet::FilterSortSheet(FilterSortDraft start, InventoryScreenLogic::Counts counts, QWidget* parent)
    : QWidget(parent)
    , draft_(std::move(start))
    , counts_(counts)
{
    setObjectName(QStringLiteral("filterSortSheet"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#filterSortSheet { background: white; }"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 20);
    outer->setSpacing(0);
    outer->addWidget(new SheetHandle(this));
    auto* titleBox = new QWidget(this);
    auto* titleRow = new QHBoxLayout(titleBox);
    titleRow->setContentsMargins(20, 0, 12, 8);
    titleRow->addWidget(makeTextLabel(tr2("Sort & Filter", "Panga na Chuja"), 20, QFont::Bold,
                            QColor::fromRgba(AppColors::navy), titleBox),
        1);
    auto* reset = new QPushButton(tr2("Reset", "Futa"), titleBox);
    reset->setObjectName(QStringLiteral("filterResetButton"));
    reset->setProperty("variant", QStringLiteral("text"));
    reset->setCursor(Qt::PointingHandCursor);
    // Reset edits the draft and redraws like any chip, but keeps the sheet open; nothing reaches
    // the caller before Apply.
    connect(reset, &QPushButton::clicked, this, [this] { change([this] { draft_.reset(); }); });
    titleRow->addWidget(reset);
    outer->addWidget(titleBox);

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("filterSortScrollArea"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* holder = new QWidget;
    holder->setObjectName(QStringLiteral("filterSortContent"));
    holder->setStyleSheet(QStringLiteral("#filterSortContent { background: white; }"));
    column_ = new QVBoxLayout(holder);
    column_->setContentsMargins(20, 4, 20, 12);
    column_->setSpacing(0);
    scroll->setWidget(holder);
    outer->addWidget(scroll, 1);

    auto* apply = new QPushButton(tr2("Apply", "Tumia"), this);
    apply->setObjectName(QStringLiteral("filterApplyButton"));
    apply->setFixedHeight(50);
    apply->setCursor(Qt::PointingHandCursor);
    // The draft is read at the click, not when the handler is connected, so it holds the latest
    // edits.
    connect(apply, &QPushButton::clicked, this,
        [this] { OverlayEntry::closeOf(this, QVariant::fromValue(draft_)); });
    auto* applyBox = new QWidget(this);
    auto* applyRow = new QHBoxLayout(applyBox);
    applyRow->setContentsMargins(20, 8, 20, 0);
    applyRow->addWidget(apply);
    outer->addWidget(applyBox);
    build();
}

// The edit itself runs at once, so an Apply click sees it even before the redraw. Using the sheet
// as context drops the queued call if the sheet is destroyed first. Two quick edits queue two
// builds, each drawn from the draft as it then stands.
void FilterSortSheet::change(const std::function<void()>& edit)
{
    edit();
    // The pressed chip is replaced: rebuild once its click has returned.
    QMetaObject::invokeMethod(this, [this] { build(); }, Qt::QueuedConnection);
}

void FilterSortSheet::build()
{
    // The focused widget is about to be thrown away, so only its object name is kept, to find its
    // successor at the end.
    QWidget* focused = focusWidget();
    const QString focusName = focused ? focused->objectName() : QString();
    // Deletion waits for the event loop, which keeps the old widgets valid while any of their
    // events are still unwinding.
    if (content_)
        content_->deleteLater();
    content_ = new QWidget(column_->parentWidget());
    auto* c = new QVBoxLayout(content_);
    c->setContentsMargins(0, 0, 0, 0);
    c->setSpacing(0);

    // Alerts.
    if (counts_.sum() > 0) {
        auto* caption = new QWidget(content_);
        auto* capRow = new QHBoxLayout(caption);
        capRow->setContentsMargins(0, 0, 0, 0);
        capRow->setSpacing(6);
        capRow->addWidget(sectionLabel(tr2("Alerts", "Tahadhari"), caption));
        QLabel* sum = makeTextLabel(QString::number(counts_.sum()), 11, QFont::Bold, Qt::white, caption);
        sum->setObjectName(QStringLiteral("alertsSumLabel"));
        sum->setStyleSheet(QStringLiteral("background: #DC2626; border-radius: 8px; padding: 0 6px;"));
        capRow->addWidget(sum);
        capRow->addStretch(1);
        c->addWidget(caption);
        c->addSpacing(8);
        auto* box = new QWidget(content_);
        box->setObjectName(QStringLiteral("alertsBox"));
        box->setAttribute(Qt::WA_StyledBackground);
        box->setStyleSheet(QStringLiteral("#alertsBox { background: white; border: 1px solid #E2E8F0; border-radius: 12px; }"));
        auto* rows = new QVBoxLayout(box);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(0);
        struct Alert {
            const char* name;
            QString icon;
            QRgb colour;
            QString label;
            int count;
            bool ticked;
            std::function<void()> tap;
        };
        // The numbers are the draft's own codes and must agree with the chips below: health 2 is
        // low and 3 is out of stock, expiry 1 is expiring soon and 2 is expired. Since both read
        // the same draft fields, a ticked alert and its chip are selected together.
        const QList<Alert> alerts {
            { "outOfStockAlertRow", QStringLiteral("remove_circle_outline"), S::Colors::red,
                tr2("Out of Stock", "Imeisha"), counts_.outOfStock, draft_.health == 3, [this] { draft_.tapHealthAlert(3); } },
            { "lowStockAlertRow", QStringLiteral("warning_amber"), S::Colors::amber, tr2("Low Stock", "Inakwisha"),
                counts_.low, draft_.health == 2, [this] { draft_.tapHealthAlert(2); } },
            { "expiringSoonAlertRow", QStringLiteral("schedule"), S::Colors::amber,
                tr2("Expiring Soon", "Karibu Kuisha"), counts_.expiringSoon, draft_.expiry == 1,
                [this] { draft_.tapExpiryAlert(1); } },
            { "expiredAlertRow", QStringLiteral("event_busy"), S::Colors::red, tr2("Expired", "Imeisha Muda"),
                counts_.expired, draft_.expiry == 2, [this] { draft_.tapExpiryAlert(2); } },
        };
        // Rows are counted first so that the last visible one gets no divider. With counts 3, 0,
        // 2, 0 there are two rows: the first has n = 1 < 2 and a line below it, the second has n =
        // 2 and none.
        int shownRows = 0;
        for (const Alert& a : alerts)
            shownRows += a.count > 0 ? 1 : 0;
        int n = 0;
        for (const Alert& a : alerts) {
            if (a.count <= 0)
                continue;
            ++n;
            auto* row = new AlertRow(a.icon, a.colour, a.label, a.count, a.ticked, n < shownRows, box);
            row->setObjectName(QString::fromLatin1(a.name));
            // The list of alerts ends with this block, so the click handler needs its own copy of
            // the action.
            const std::function<void()> tap = a.tap;
            connect(row, &QAbstractButton::clicked, this, [this, tap] { change(tap); });
            rows->addWidget(row);
        }
        c->addWidget(box);
        c->addSpacing(20);
    }

    // Captures by reference, which is fine only because it is called within build; c and content_
    // belong to the current round.
    const auto section = [&](const QString& title, ChipFlow* flow) {
        c->addWidget(sectionLabel(title, content_));
        c->addSpacing(8);
        c->addWidget(flow);
        c->addSpacing(20);
    };
    // Creates a chip whose click goes through change. The action is captured by value since it
    // runs after build has returned. The accent colours only the badge, so it has no effect when
    // the count is left at 0.
    const auto chip = [&](ChipFlow* flow, const QString& name, const QString& label, bool selected,
                          std::function<void()> tap, int count = 0, QRgb accent = S::Colors::red) {
        auto* ch = new SortChip(label, selected, count, accent);
        // The name must come out the same on every build, as focus is restored by it; hence names
        // use the option's number and not the translated label.
        ch->setObjectName(name);
        flow->add(ch);
        connect(ch, &QAbstractButton::clicked, this, [this, tap] { change(tap); });
    };

    auto* sorts = new ChipFlow(content_);
    for (SortOption s : S::sorts())
        chip(sorts, QStringLiteral("sortChip%1").arg(int(s)), S::sortLabel(s), draft_.sort == s,
            [this, s] { draft_.sort = s; });
    section(tr2("Sort by", "Panga kwa"), sorts);

    // Types are a set, so several chips can be selected and each click toggles one. The sort,
    // stock and expiry groups hold a single value, where a click replaces the previous choice.
    auto* types = new ChipFlow(content_);
    for (ProductType t : S::types())
        chip(types, QStringLiteral("typeChip%1").arg(int(t)), S::typeName(t), draft_.types.count(t) > 0,
            [this, t] { draft_.toggleType(t); });
    section(tr2("Product type", "Aina ya bidhaa"), types);

    auto* health = new ChipFlow(content_);
    // Code 0 means no restriction. The chips assign the field directly, while the alert rows go
    // through the draft's tap methods.
    chip(health, QStringLiteral("healthChip0"), tr2("All", "Zote"), draft_.health == 0, [this] { draft_.health = 0; });
    chip(health, QStringLiteral("healthChip1"), tr2("Healthy Stock", "Stoo Ipo"), draft_.health == 1,
        [this] { draft_.health = 1; });
    chip(health, QStringLiteral("healthChip2"), tr2("Low Stock", "Inakwisha"), draft_.health == 2,
        [this] { draft_.health = 2; }, counts_.low, S::Colors::amber);
    chip(health, QStringLiteral("healthChip3"), tr2("Out of Stock", "Imeisha"), draft_.health == 3,
        [this] { draft_.health = 3; }, counts_.outOfStock, S::Colors::red);
    section(tr2("Stock status", "Hali ya stoo"), health);

    auto* expiry = new ChipFlow(content_);
    chip(expiry, QStringLiteral("expiryChip0"), tr2("Any", "Yote"), draft_.expiry == 0, [this] { draft_.expiry = 0; });
    chip(expiry, QStringLiteral("expiryChip1"), tr2("Expiring Soon", "Karibu Kuisha"), draft_.expiry == 1,
        [this] { draft_.expiry = 1; }, counts_.expiringSoon, S::Colors::amber);
    chip(expiry, QStringLiteral("expiryChip2"), tr2("Expired", "Imeisha Muda"), draft_.expiry == 2,
        [this] { draft_.expiry = 2; }, counts_.expired, S::Colors::red);
    section(tr2("Expiry status", "Hali ya tarehe"), expiry);
    c->addStretch(1);

    column_->addWidget(content_);
    // Keyboard users stay on the chip they just pressed. If nothing of that name was rebuilt,
    // focus is left alone; Reset and Apply are outside the content and are not found here.
    if (!focusName.isEmpty())
        if (auto* again = content_->findChild<QWidget*>(focusName))
            again->setFocus();
}

// The start draft is copied into the sheet, so the caller's own filter stays as it was until it
// uses the returned one.
QCoro::Task<std::optional<FilterSortDraft>> FilterSortSheet::open(
    QWidget* context, FilterSortDraft start, InventoryScreenLogic::Counts counts)
{
    const std::optional<QVariant> result = co_await showAppSheet(
        context, [start, counts]() -> QWidget* { return new FilterSortSheet(start, counts); });
    // Both a dismissal and a result of another type end as no draft, so a caller never mistakes a
    // default-built draft for a choice.
    if (!result || !result->canConvert<FilterSortDraft>())
        co_return std::nullopt;
    co_return result->value<FilterSortDraft>();
}

} // namespace kivora
