/*
 * Builds three parts of the dashboard: a sideways strip of low-stock cards, a ranking of products
 * and customers, and a list of recent activity grouped under headings. Data comes in through
 * setItems, setEntries and setRows, and each compares it with what it holds and leaves the rows
 * alone when nothing changed. The stock strip goes through a list model and a painting delegate,
 * while the other two empty a body layout and fill it with new widgets. The sections holding a go
 * callback only hand it a route string; moving to that route is the callback's work.
 */
#include "features/dashboard/presentation/widgets/dashboard_lists.h"

#include "core/services/localization_service.h"
#include "features/dashboard/presentation/widgets/dashboard_cards.h"
#include "shared/theme/app_theme.h"
#include "shared/widgets/kit/kit_elements.h"
#include "shared/widgets/kit/material_icons.h"
#include "shared/widgets/skeleton/skeletons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

namespace kivora {

namespace {

// The alpha replaces the one in rgb and is not multiplied with it, so a fully opaque 0xFF colour
// at 0.25 comes out one quarter opaque.
QColor tinted(QRgb rgb, double alpha)
{
    QColor c = QColor::fromRgba(rgb);
    c.setAlphaF(alpha);
    return c;
}

// The size is in pixels, not points, so the text fits the fixed pixel rectangles the delegate
// draws into.
QFont font(int pixelSize, int weight)
{
    QFont f(AppTheme::fontFamily);
    f.setPixelSize(pixelSize);
    f.setWeight(QFont::Weight(weight));
    return f;
}

// The button comes back unconnected, so the caller wires up clicked itself. The object name tells
// the two "View All" buttons apart.
QPushButton* viewAllButton(const QString& objectName, QWidget* parent)
{
    auto* b = new QPushButton(LocalizationService::tr(QStringLiteral("View All"), QStringLiteral("Ona Zote")), parent);
    b->setObjectName(objectName);
    b->setCursor(Qt::PointingHandCursor);
    b->setFlat(true);
    b->setStyleSheet(QStringLiteral("QPushButton { color: %1; font-weight: bold; border: none; background: transparent;"
                                    " padding: 4px 6px; font-family: '%2'; font-size: 13px; }"
                                    "QPushButton:hover { text-decoration: underline; }")
                         .arg(AppColors::css(AppColors::tertiary), AppTheme::fontFamily));
    return b;
}

// Passing both end iterators makes lists of different length unequal without reading past the
// shorter one. These five fields decide whether setRows redraws, so a newly displayed field has to
// be added here too, or a change in it alone would stay off the screen.
bool sameRows(const std::vector<DashActivityRow>& a, const std::vector<DashActivityRow>& b)
{
    return std::equal(a.cbegin(), a.cend(), b.cbegin(), b.cend(), [](const DashActivityRow& x, const DashActivityRow& y) {
        return x.kind == y.kind && x.title == y.title && x.subtitle == y.subtitle && x.amount == y.amount && x.date == y.date;
    });
}

// Empties a layout but keeps the layout object itself, so the owner can fill it again. Widgets are
// deleted at once, not with deleteLater, so this must not run from inside a signal handler of a
// widget in that layout.
void clearLayout(QLayout* layout)
{
    while (QLayoutItem* item = layout->takeAt(0)) {
        // For a nested layout the item is the layout itself, so its contents are cleared first and
        // the final delete removes the layout. Spacers and layouts return a null widget, and
        // deleting null does nothing.
        if (QLayout* inner = item->layout())
            clearLayout(inner);
        delete item->widget();
        delete item;
    }
}

} // namespace

LowStockModel::LowStockModel(QObject* parent)
    : QAbstractListModel(parent)
{
}

// Turns the raw maps into finished card texts first and compares those, so a change in a map that
// doesn't alter a shown text causes no repaint. A switch of language does alter the texts and so
// gets through.
void LowStockModel::setItems(const QList<QVariantMap>& items, bool swahili)
{
    QList<LowStockCard> cards;
    cards.reserve(items.size());
    for (const QVariantMap& item : items)
        cards << DashboardScreenLogic::lowStockCard(item, swahili);
    const auto same = [](const LowStockCard& a, const LowStockCard& b) {
        return a.name == b.name && a.stockLine == b.stockLine && a.label == b.label;
    };
    // The size test must come first: this form of std::equal reads as many elements from cards_ as
    // cards has. With 3 new cards against 2 old ones it would run past the end.
    const bool changed = cards.size() != cards_.size()
        || !std::equal(cards.cbegin(), cards.cend(), cards_.cbegin(), same);
    if (!changed)
        return;
    // Rows changed in place when the count holds, so the row keeps its scroll.
    if (cards.size() == cards_.size()) {
        // The list can't be empty here, since two empty lists count as unchanged and have already
        // returned. The last index, size - 1, is therefore valid.
        cards_ = std::move(cards);
        emit dataChanged(index(0), index(int(cards_.size()) - 1));
        return;
    }
    beginResetModel();
    cards_ = std::move(cards);
    endResetModel();
}

// A valid parent means a view is asking for the children of a row; a flat list has none.
int LowStockModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(cards_.size());
}

QVariant LowStockModel::data(const QModelIndex& index, int role) const
{
    // Covers an index that outlived a shrinking of the list. The roles serve text only, as the
    // delegate reads the whole card straight from the model.
    if (!index.isValid() || index.row() >= cards_.size())
        return {};
    const LowStockCard& c = cards_.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return c.name;
    case Qt::ToolTipRole:
    case Qt::AccessibleTextRole:
        return c.name + QStringLiteral(" · ") + c.label + QStringLiteral(" · ") + c.stockLine;
    default:
        return {};
    }
}

QSize LowStockDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const
{
    return { cardWidth, cardHeight };
}

// Works only when the index comes directly from a LowStockModel. With a proxy model in between the
// cast gives null and the card stays blank.
void LowStockDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const auto* model = qobject_cast<const LowStockModel*>(index.model());
    if (!model)
        return;
    const LowStockCard& c = model->card(index.row());
    const QRgb tone = c.out ? AppColors::error : AppColors::warning;
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset centres the one-pixel outline on whole pixels and keeps it inside the
    // item; on whole coordinates it would blur over two.
    const QRectF box = QRectF(option.rect).adjusted(0.5, 0.5, -0.5, -0.5);
    p->setPen(QPen(tinted(tone, 0.25), 1));
    p->setBrush(tinted(tone, 0.07));
    p->drawRoundedRect(box, 12, 12);
    // The three text lines are placed by hand from the top of this box: label at 0 to 16, name at
    // 20 to 38, stock line at 42 to 58. A change to one height means moving the lines below it and
    // checking cardHeight.
    const QRectF inner = box.adjusted(10, 8, -10, -8);
    MaterialIcons::paint(*p, QRectF(inner.left(), inner.top(), 16, 16),
        c.out ? QStringLiteral("error_outline") : QStringLiteral("warning_amber"), QColor::fromRgba(tone), 16);
    p->setFont(font(11, QFont::Bold));
    p->setPen(QColor::fromRgba(tone));
    p->drawText(QRectF(inner.left() + 20, inner.top(), inner.width() - 20, 16), Qt::AlignVCenter | Qt::AlignLeft, c.label);
    p->setFont(font(13, QFont::Bold));
    p->setPen(QColor::fromRgba(AppColors::navy));
    // Taken after setFont, because the text has to be measured in the font it is drawn with to be
    // cut at the right place.
    const QFontMetrics nm(p->font());
    p->drawText(QRectF(inner.left(), inner.top() + 20, inner.width(), 18), Qt::AlignVCenter | Qt::AlignLeft,
        nm.elidedText(c.name, Qt::ElideRight, int(inner.width())));
    p->setFont(font(12, QFont::Normal));
    p->setPen(QColor::fromRgba(AppColors::muted));
    p->drawText(QRectF(inner.left(), inner.top() + 42, inner.width(), 16), Qt::AlignVCenter | Qt::AlignLeft,
        QFontMetrics(p->font()).elidedText(c.stockLine, Qt::ElideRight, int(inner.width())));
    p->restore();
}

// The callback may be empty. Calling an empty std::function throws, which is why both click
// handlers test it first.
LowStockAlertsSection::LowStockAlertsSection(std::function<void(const QString&)> go, QWidget* parent)
    : QWidget(parent)
    , go_(std::move(go))
{
    setObjectName(QStringLiteral("lowStockSection"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(10);
    auto* head = new QHBoxLayout;
    head->setSpacing(8);
    auto* dot = new QLabel(this);
    dot->setFixedSize(8, 8);
    dot->setStyleSheet(QStringLiteral("background: %1; border-radius: 4px;").arg(AppColors::css(AppColors::primary)));
    head->addWidget(dot);
    head->addWidget(makeTextLabel(LocalizationService::tr(QStringLiteral("Low Stock Alerts"), QStringLiteral("Tahadhari ya Bidhaa Ndogo")),
        16, QFont::Bold, QColor::fromRgba(AppColors::navy), this));
    count_ = makeTextLabel(QStringLiteral("0"), 12, QFont::Bold, QColor::fromRgba(AppColors::onPrimaryContainer), this);
    count_->setObjectName(QStringLiteral("lowStockCountLabel"));
    count_->setStyleSheet(QStringLiteral("background: %1; color: %2; border-radius: 9px; padding: 1px 8px;")
                              .arg(AppColors::css(AppColors::primaryContainer), AppColors::css(AppColors::onPrimaryContainer)));
    count_->setFixedHeight(20);
    count_->setAlignment(Qt::AlignCenter);
    head->addWidget(count_, 0, Qt::AlignVCenter);
    head->addStretch(1);
    QPushButton* all = viewAllButton(QStringLiteral("lowStockViewAllButton"), this);
    connect(all, &QPushButton::clicked, this, [this] {
        if (go_)
            go_(QStringLiteral("/inventory"));
    });
    head->addWidget(all);
    col->addLayout(head);

    model_ = new LowStockModel(this);
    view_ = new QListView(this);
    view_->setObjectName(QStringLiteral("lowStockListView"));
    view_->setModel(model_);
    // A view doesn't take ownership of its delegate, so the delegate is given the view as parent
    // to be deleted with it.
    view_->setItemDelegate(new LowStockDelegate(view_));
    view_->setFlow(QListView::LeftToRight);
    view_->setWrapping(false);
    view_->setSpacing(0);
    // Lets the view measure one item and use that size for the rest. It holds because sizeHint
    // returns the same size for every index.
    view_->setUniformItemSizes(true);
    view_->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    view_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view_->setFrameShape(QFrame::NoFrame);
    view_->setSelectionMode(QAbstractItemView::NoSelection);
    view_->setFocusPolicy(Qt::NoFocus);
    view_->setFixedHeight(LowStockDelegate::cardHeight + 2);
    view_->setStyleSheet(QStringLiteral("QListView { background: transparent; } QListView::item { margin-right: 10px; }"));
    // Cards start cardWidth + 10 apart, which leaves a ten-pixel gap on top of the size the
    // delegate reports. The spacing is 0 so that the gap isn't counted twice.
    view_->setGridSize(QSize(LowStockDelegate::cardWidth + 10, LowStockDelegate::cardHeight));
    view_->setCursor(Qt::PointingHandCursor);
    // The clicked index is dropped: whichever card is clicked, the same inventory route opens.
    connect(view_, &QListView::clicked, this, [this] {
        if (go_)
            go_(QStringLiteral("/inventory"));
    });
    col->addWidget(view_);
}

void LowStockAlertsSection::setItems(const QList<QVariantMap>& items)
{
    model_->setItems(items, LocalizationService::isSwahili());
    count_->setText(QString::number(items.size()));
}

QString LowStockAlertsSection::countText() const
{
    return count_->text();
}

// The white frame fills the section, and body_ is the frame's own layout. The labels made later
// must therefore have the frame as parent, not the section.
TopPerformersSection::TopPerformersSection(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("topPerformersCard"));
    auto* frame = new DashboardCardFrame(this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(frame);
    body_ = new QVBoxLayout(frame);
    body_->setContentsMargins(16, 16, 16, 16);
    body_->setSpacing(10);
}

// Rebuilds the whole body, titles included, whenever either list differs from the last one drawn.
// Entries are shown in the order given, so the caller must pass them already ranked.
void TopPerformersSection::setEntries(const std::vector<std::pair<QString, double>>& products,
    const std::vector<std::pair<QString, double>>& customers)
{
    // built_ lets the first call through even with two empty lists, which equal the initial
    // members; without it the titles would not appear.
    if (built_ && products == products_ && customers == customers_)
        return;
    built_ = true;
    products_ = products;
    customers_ = customers;
    clearLayout(body_);
    QWidget* frame = body_->parentWidget();
    body_->addWidget(makeTextLabel(LocalizationService::tr(QStringLiteral("Top Performers"), QStringLiteral("Wabora wa Mwezi")),
        16, QFont::Bold, QColor::fromRgba(AppColors::navy), frame));
    body_->addWidget(makeTextLabel(LocalizationService::tr(QStringLiteral("This month"), QStringLiteral("Mwezi huu")),
        12, QFont::Normal, QColor::fromRgba(AppColors::muted), frame));
    static const QRgb medals[3] = { 0xFFD4A017, 0xFF8A9BAE, 0xFFB87333 };
    // Adds one titled group to the end of body_, so the order of the calls below is the order on
    // screen. It captures locals by reference and must not outlive this call.
    const auto subsection = [&](const QString& icon, const QString& title, QRgb color,
                                const std::vector<std::pair<QString, double>>& entries) {
        auto* head = new QHBoxLayout;
        head->setSpacing(6);
        auto* i = new QLabel(frame);
        i->setPixmap(MaterialIcons::pixmap(icon, 16, QColor::fromRgba(color)));
        head->addWidget(i);
        head->addWidget(makeTextLabel(title, 13, QFont::Bold, QColor::fromRgba(color), frame));
        head->addStretch(1);
        body_->addLayout(head);
        auto* rows = new QVBoxLayout;
        rows->setSpacing(6);
        // Stops at three rows, the number of medal colours; a higher limit would read past the
        // array. With 5 entries the badges show 1, 2 and 3, and with 2 entries just 1 and 2.
        for (size_t n = 0; n < entries.size() && n < 3; ++n) {
            auto* row = new QHBoxLayout;
            row->setSpacing(10);
            QLabel* badge = makeTextLabel(QString::number(n + 1), 11, QFont::Bold, QColor::fromRgba(medals[n]), frame);
            badge->setFixedSize(22, 22);
            badge->setAlignment(Qt::AlignCenter);
            // HexArgb keeps the alpha, which plain name() leaves out. For the first medal the
            // background becomes #21d4a017, as 0.13 of 255 is about 33, or hex 21.
            badge->setStyleSheet(QStringLiteral("background: %1; border-radius: 11px; color: %2;")
                                     .arg(tinted(medals[n], 0.13).name(QColor::HexArgb), QColor::fromRgba(medals[n]).name()));
            row->addWidget(badge);
            QLabel* name = makeTextLabel(entries[n].first, 13, QFont::Normal, QColor::fromRgba(AppColors::body), frame);
            // Ignoring the label's own width keeps a long name from widening the card; the name
            // takes whatever the badge and amount leave over.
            name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            row->addWidget(name, 1);
            row->addWidget(makeTextLabel(Dashboard::compactAmount(entries[n].second), 13, QFont::Bold, QColor::fromRgba(color), frame));
            rows->addLayout(row);
        }
        body_->addLayout(rows);
    };
    if (!products.empty())
        subsection(QStringLiteral("inventory_2"), LocalizationService::tr(QStringLiteral("Best Products"), QStringLiteral("Bidhaa Bora")),
            AppColors::tertiary, products);
    // The line separates two groups, so it is left out when only one of them has entries.
    if (!products.empty() && !customers.empty()) {
        auto* divider = new QFrame(frame);
        divider->setObjectName(QStringLiteral("topPerformersDivider"));
        divider->setFixedHeight(1);
        divider->setStyleSheet(QStringLiteral("background: %1;").arg(AppColors::css(AppColors::outline)));
        body_->addWidget(divider);
    }
    if (!customers.empty())
        subsection(QStringLiteral("star"), LocalizationService::tr(QStringLiteral("Top Customers"), QStringLiteral("Wateja Bora")),
            AppColors::primary, customers);
}

// Reads the texts back from the live labels. Icon labels hold a pixmap and no text, so they are
// skipped.
QStringList TopPerformersSection::texts() const
{
    QStringList out;
    for (QLabel* l : findChildren<QLabel*>())
        if (!l->text().isEmpty())
            out << l->text();
    return out;
}

RecentActivityList::RecentActivityList(std::function<void(const QString&)> go, QWidget* parent)
    : QWidget(parent)
    , go_(std::move(go))
{
    setObjectName(QStringLiteral("recentActivityList"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(10);
    auto* head = new QHBoxLayout;
    head->addWidget(makeTextLabel(LocalizationService::tr(QStringLiteral("Recent Activity"), QStringLiteral("Shughuli za Karibuni")),
        16, QFont::Bold, QColor::fromRgba(AppColors::navy), this));
    head->addStretch(1);
    QPushButton* all = viewAllButton(QStringLiteral("recentActivityViewAllButton"), this);
    connect(all, &QPushButton::clicked, this, [this] {
        if (go_)
            go_(QStringLiteral("/sales"));
    });
    head->addWidget(all);
    col->addLayout(head);
    body_ = new QVBoxLayout;
    body_->setSpacing(8);
    col->addLayout(body_);
}

QStringList RecentActivityList::shownTexts() const
{
    return shown_;
}

// Shows one of three states: placeholders while loading, a message when there are no rows, or the
// grouped list. shown_ is refilled along with the widgets, so shownTexts matches the screen and is
// empty during loading.
void RecentActivityList::setRows(const std::vector<DashActivityRow>& rows, const QDateTime& now, bool loading)
{
    // Only the date of now is compared, as a rebuild for each passing minute would be wasted. The
    // same rows at 09:00 and 17:00 stay untouched, but the first call after midnight redraws them,
    // because displayList receives now as well.
    if (built_ && loading == loading_ && sameRows(rows, rows_) && now.date() == now_.date())
        return;
    built_ = true;
    rows_ = rows;
    now_ = now;
    loading_ = loading;
    clearLayout(body_);
    shown_.clear();
    // Loading is tested before the rows, so rows passed along with it are stored but not drawn.
    if (loading) {
        for (int i = 0; i < 3; ++i)
            body_->addWidget(SkeletonBox(std::nullopt, 64, 12, this));
        return;
    }
    if (rows.empty()) {
        auto* empty = new QWidget(this);
        empty->setObjectName(QStringLiteral("recentActivityEmpty"));
        auto* ecol = new QVBoxLayout(empty);
        ecol->setContentsMargins(0, 16, 0, 16);
        ecol->setSpacing(8);
        auto* icon = new QLabel(empty);
        icon->setAlignment(Qt::AlignCenter);
        icon->setPixmap(MaterialIcons::pixmap(QStringLiteral("receipt_long"), 36, QColor::fromRgba(AppColors::faint)));
        ecol->addWidget(icon);
        QLabel* text = makeTextLabel(LocalizationService::tr(QStringLiteral("No activity yet. Your business is ready\nfor its first transaction."),
                                         QStringLiteral("Bado hakuna shughuli. Biashara yako\niko tayari kwa muamala wa kwanza.")),
            13, QFont::Normal, QColor::fromRgba(AppColors::muted), empty);
        text->setAlignment(Qt::AlignCenter);
        ecol->addWidget(text);
        shown_ << text->text();
        body_->addWidget(empty);
        return;
    }
    bool first = true;
    for (const ActivityDisplayRow& d : DashboardScreenLogic::displayList(rows, now, LocalizationService::isSwahili())) {
        // The display list mixes headings and activity rows. Each heading after the first gets
        // extra space above it to set its group apart from the one before.
        if (d.heading) {
            if (!first)
                body_->addSpacing(4);
            QLabel* h = makeTextLabel(d.label, 12, QFont::Bold, QColor::fromRgba(AppColors::muted), this);
            body_->addWidget(h);
            shown_ << d.label;
            first = false;
            continue;
        }
        const DashActivityRow& r = d.row;
        // The colour follows the sign in the amount text, while the arrow below follows the kind.
        // An amount that doesn't begin with a plus, even an empty one, gets the error colour.
        const QRgb tone = r.amount.startsWith(u'+') ? AppColors::success : AppColors::error;
        auto* box = new QWidget(this);
        box->setObjectName(QStringLiteral("recentActivityRow"));
        box->setAttribute(Qt::WA_StyledBackground);
        // The id selector limits the border and white background to the box; a bare declaration
        // would pass them on to the labels inside.
        box->setStyleSheet(QStringLiteral("#recentActivityRow { background: white; border: 1px solid %1; border-radius: 14px; }")
                               .arg(AppColors::css(AppColors::outline)));
        auto* row = new QHBoxLayout(box);
        row->setContentsMargins(12, 10, 14, 10);
        row->setSpacing(12);
        auto* square = new QLabel(box);
        square->setFixedSize(38, 38);
        square->setAlignment(Qt::AlignCenter);
        square->setPixmap(MaterialIcons::pixmap(
            r.kind == DashActivityRow::Kind::sale ? QStringLiteral("south_west") : QStringLiteral("north_east"), 20,
            QColor::fromRgba(tone)));
        square->setStyleSheet(QStringLiteral("background: %1; border-radius: 10px;").arg(tinted(tone, 0.12).name(QColor::HexArgb)));
        row->addWidget(square);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        QLabel* title = makeTextLabel(r.title, 14, QFont::Bold, QColor::fromRgba(AppColors::navy), box);
        // As with the subtitle below, a long text gives way here and the amount on the right keeps
        // its full width.
        title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        QLabel* subtitle = makeTextLabel(r.subtitle, 12, QFont::Normal, QColor::fromRgba(AppColors::muted), box);
        subtitle->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        texts->addWidget(title);
        texts->addWidget(subtitle);
        row->addLayout(texts, 1);
        row->addWidget(makeTextLabel(r.amount, 14, QFont::Black, QColor::fromRgba(tone), box));
        body_->addWidget(box);
        shown_ << r.title + u' ' + r.subtitle + u' ' + r.amount;
    }
}

} // namespace kivora
