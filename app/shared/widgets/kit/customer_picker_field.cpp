/*
 * Lets a form attach a customer: the field shows the current one, and open() asks the services for
 * a list and shows it in a searchable sheet. The sheet passes each change of the search text to
 * its model, which filters by index, and then shows its list or an empty page. It closes with an
 * id for a listed customer or a four-part list for a created one, and open() turns either back
 * into a customer for onChanged. The customer on display changes only when the form calls
 * setCustomer().
 */
#include "shared/widgets/kit/customer_picker_field.h"

#include "core/services/localization_service.h"
#include "shared/theme/app_scroll_behavior.h"
#include "shared/theme/app_theme.h"
#include "shared/widgets/kit/kit_elements.h"
#include "shared/widgets/kit/material_icons.h"
#include "shared/widgets/overlay/app_sheet.h"
#include "shared/widgets/overlay/overlay_entry.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QVBoxLayout>

namespace kivora {

namespace {

constexpr QRgb kSlate = 0xFF64748B;
constexpr QRgb kBorder = 0xFFE2E8F0;

QString firstUpper(const QString& name)
{
    if (name.isEmpty())
        return QStringLiteral("?");
    // A character beyond the 16-bit range takes two QChars. Cutting after the first would leave
    // half a pair, which cannot be drawn, so both are kept. A high surrogate with nothing after it
    // counts as one.
    const int n = name.at(0).isHighSurrogate() && name.size() > 1 ? 2 : 1;
    return name.left(n).toUpper();
}

// One row: avatar, name, subtitle, and a check on the selected customer.
class PickerRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // The height is the same 60 for each row, which setUniformItemSizes(true) in the sheet relies
    // on; rows of varying height would need that turned off.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override
    {
        return { option.rect.width(), 60 };
    }
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        const QRect r = option.rect;
        if (option.state & (QStyle::State_MouseOver | QStyle::State_Selected | QStyle::State_HasFocus))
            p->fillRect(r, QColor(0x0D, 0x1B, 0x3E, 12));
        const QString name = index.data().toString();
        const QRectF avatar(r.left() + 4, r.top() + 12, 36, 36);
        p->setPen(Qt::NoPen);
        p->setBrush(QColor(0x0D, 0x1B, 0x3E, 26));
        p->drawEllipse(avatar);
        QFont f;
        f.setPixelSize(15);
        f.setBold(true);
        p->setFont(f);
        p->setPen(QColor::fromRgba(AppColors::navy));
        p->drawText(avatar, Qt::AlignCenter, firstUpper(name));
        const bool selected = index.data(CustomerPickerModel::selectedRole).toBool();
        // Room for the check is taken from the text. In a row 360 wide at x 0, right() is 359: the
        // text runs from 52 to 323 when selected, to 351 otherwise, and the check starts at 331.
        const int right = r.right() - (selected ? 36 : 8);
        const int left = r.left() + 52;
        const QString subtitle = index.data(CustomerPickerModel::subtitleRole).toString();
        f.setPixelSize(14);
        f.setWeight(QFont::DemiBold);
        p->setFont(f);
        // Without a subtitle the name is centred in the full 60 pixels. With one, the name takes y
        // 10 to 30 and the subtitle 31 to 49, measured from the row's top.
        const QRect nameBox(left, subtitle.isEmpty() ? r.top() : r.top() + 10, right - left, subtitle.isEmpty() ? r.height() : 20);
        p->drawText(nameBox, Qt::AlignLeft | Qt::AlignVCenter, QFontMetrics(f).elidedText(name, Qt::ElideRight, nameBox.width()));
        if (!subtitle.isEmpty()) {
            f.setPixelSize(12);
            f.setWeight(QFont::Normal);
            p->setFont(f);
            p->setPen(QColor::fromRgba(kSlate));
            p->drawText(QRect(left, r.top() + 31, right - left, 18), Qt::AlignLeft | Qt::AlignVCenter,
                QFontMetrics(f).elidedText(subtitle, Qt::ElideRight, right - left));
        }
        if (selected)
            p->drawPixmap(r.right() - 28, r.center().y() - 10,
                MaterialIcons::pixmap(QStringLiteral("check_circle"), 20, QColor::fromRgba(AppColors::navy)));
        p->setPen(QPen(QColor::fromRgba(kBorder), 1));
        // QRect::bottom() is the last pixel row, 59 for a row that starts at 0. The line at 59.5
        // fills just that pixel row, so the next row does not paint over it.
        p->drawLine(QPointF(left, r.bottom() + 0.5), QPointF(r.right(), r.bottom() + 0.5));
        p->restore();
    }
};

} // namespace

CustomerPickerModel::CustomerPickerModel(std::vector<PickerCustomer> customers, QString selectedId, QObject* parent)
    : QAbstractListModel(parent)
    , all_(std::move(customers))
    , selectedId_(std::move(selectedId))
{
    // lowerNames_ runs parallel to all_: entry i is the lower-case name of customer i. Neither
    // changes after the constructor, so the indexes in shown_ and recent_ stay valid for the
    // model's life.
    lowerNames_.reserve(all_.size());
    for (const PickerCustomer& c : all_)
        lowerNames_.push_back(c.name.toLower());
    // Fills shown_ with all customers and stores the answer for the empty search, from which later
    // searches can narrow.
    setSearch({});
}

int CustomerPickerModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(shown_.size());
}

QVariant CustomerPickerModel::data(const QModelIndex& index, int role) const
{
    // at() indexes without a bounds check, so an invalid or out-of-range index has to stop here.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const PickerCustomer& c = at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return c.name;
    case idRole:
        return c.id;
    case subtitleRole:
        return c.subtitle;
    case selectedRole:
        // An empty selectedId_ means no selection. Without the first test, customers that have an
        // empty id themselves would be marked.
        return !selectedId_.isEmpty() && c.id == selectedId_;
    default:
        return {};
    }
}

// Works out the matching indexes in one of three ways, cheapest first: reuse a stored answer,
// filter a stored answer, or scan all customers. Each keeps the order of all_, so equal results
// compare equal to shown_ at the end.
void CustomerPickerModel::setSearch(const QString& search)
{
    // As typed: no trimming, so blanks narrow the list too.
    const QString lower = search.toLower();
    std::vector<int> next;
    // A search typed back (a backspace) has its answer already; one that only grew narrows the
    // answer of the longest earlier search it starts with.
    const Answer* known = nullptr;
    const Answer* narrowed = nullptr;
    // With answers for the empty search, "a" and "an" stored, typing "ann" filters the answer of
    // "an", and going back to "an" reuses it unchanged. Keys are compared as typed, so "An" and
    // "an" are stored apart.
    for (const Answer& a : recent_) {
        if (a.search == search)
            known = &a;
        else if (search.startsWith(a.search) && (!narrowed || a.search.size() > narrowed->search.size()))
            narrowed = &a;
    }
    if (known) {
        next = known->shown;
    } else {
        // Names are compared in lower case. The phone is searched for the raw text, so spaces
        // typed into a number must also be in the stored one.
        const auto matches = [&](size_t i) {
            return search.isEmpty() || lowerNames_[i].contains(lower) || all_[i].phone.contains(search);
        };
        // Skipping the other customers loses nothing: a name or phone that contains "ann" also
        // contains "an".
        if (narrowed) {
            next.reserve(narrowed->shown.size());
            for (int i : narrowed->shown)
                if (matches(size_t(i)))
                    next.push_back(i);
        } else {
            next.reserve(all_.size());
            for (size_t i = 0; i < all_.size(); ++i)
                if (matches(i))
                    next.push_back(int(i));
        }
        // Drops the oldest of eight answers. The known and narrowed pointers reach into recent_
        // and are invalid after the erase, so they must not be used from here on. Once the empty
        // search has been dropped, a search with no stored prefix scans all customers again.
        if (recent_.size() >= kRecentAnswers)
            recent_.erase(recent_.begin());
        recent_.push_back({ search, next });
    }
    if (next == shown_)
        return;
    beginResetModel(); // a snapshot list: a new search is a new list
    shown_ = std::move(next);
    endResetModel();
}

CustomerPickerSheet::CustomerPickerSheet(CustomerPickerServices services, std::vector<PickerCustomer> customers,
    std::optional<PickerCustomer> selected, QWidget* parent)
    : QWidget(parent)
    , services_(std::move(services))
{
    setObjectName(QStringLiteral("customerPickerSheet"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#customerPickerSheet { background: white; }"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 0, 16, 16);
    column->setSpacing(10);
    column->addWidget(new SheetHandle(this));
    auto* titleRow = new QHBoxLayout;
    titleRow->addWidget(makeTextLabel(tr2("Select Customer", "Chagua Mteja"), 18, QFont::Bold,
                            QColor::fromRgba(AppColors::navy), this),
        1);
    auto* close = new QPushButton(MaterialIcons::icon(QStringLiteral("close"), 20, QColor::fromRgba(AppColors::navy)), {}, this);
    close->setObjectName(QStringLiteral("customerPickerCloseButton"));
    close->setAccessibleName(tr2("Close", "Funga"));
    close->setFixedSize(36, 36);
    close->setCursor(Qt::PointingHandCursor);
    close->setStyleSheet(QStringLiteral("QPushButton { background: #F1F5F9; border: none; border-radius: 18px; min-height: 0; padding: 0; }"
                                        "QPushButton:focus { border: 2px solid #0D1B3E; }"));
    connect(close, &QPushButton::clicked, this, [this] { OverlayEntry::closeOf(this); });
    titleRow->addWidget(close);
    column->addLayout(titleRow);

    search_ = new QLineEdit(this);
    search_->setObjectName(QStringLiteral("customerPickerSearchLineEdit"));
    search_->setPlaceholderText(tr2("Search customers…", "Tafuta wateja…"));
    search_->addAction(MaterialIcons::icon(QStringLiteral("search"), 18, QColor::fromRgba(kSlate)), QLineEdit::LeadingPosition);
    search_->setMinimumHeight(44);
    search_->setStyleSheet(QStringLiteral("QLineEdit { background: #F8F9FC; border: 1px solid #E2E8F0; border-radius: 12px;"
                                          " padding: 0 8px; font-size: 14px; color: #0D1B3E; }"
                                          "QLineEdit:focus { border: 2px solid #0D1B3E; }"));
    column->addWidget(search_);

    model_ = new CustomerPickerModel(std::move(customers), selected ? selected->id : QString(), this);
    body_ = new QStackedWidget(this);
    list_ = new QListView(body_);
    list_->setObjectName(QStringLiteral("customerPickerListView"));
    list_->setFrameShape(QFrame::NoFrame);
    list_->setUniformItemSizes(true);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list_->setMouseTracking(true);
    list_->setItemDelegate(new PickerRowDelegate(list_));
    list_->setModel(model_);
    list_->setMinimumHeight(240);
    AppScrollBehavior::apply(list_);
    // Closes with the id alone. open() finds the customer again in the list it kept, so the id
    // must come from the list this sheet was given.
    const auto pick = [this](const QModelIndex& index) {
        if (index.isValid())
            OverlayEntry::closeOf(this, QVariant::fromValue(model_->at(index.row()).id));
    };
    connect(list_, &QListView::clicked, this, pick);
    connect(list_, &QListView::activated, this, pick);
    body_->addWidget(list_);
    // A fixed page for the stack; render() replaces the EmptyState inside it, so the stack itself
    // keeps the same two pages.
    emptySlot_ = new QWidget(body_);
    new QVBoxLayout(emptySlot_);
    body_->addWidget(emptySlot_);
    column->addWidget(body_, 1);

    add_ = new QPushButton(MaterialIcons::icon(QStringLiteral("person_add"), 18, QColor::fromRgba(AppColors::navy)), {}, this);
    add_->setObjectName(QStringLiteral("customerPickerAddButton"));
    add_->setProperty("variant", QStringLiteral("outlined"));
    add_->setMinimumHeight(48);
    connect(add_, &QPushButton::clicked, this, [this] { addNew(); });
    column->addWidget(add_);

    // The filter must run before render(), which picks the page from the new row count.
    connect(search_, &QLineEdit::textChanged, this, [this](const QString& text) {
        model_->setSearch(text);
        render();
    });
    render();
    // The search takes the keyboard once the sheet is on screen.
    QTimer::singleShot(0, search_, [search = search_] { search->setFocus(); });
}

// Trims the search for the label: "  Asha " gives Add "Asha", and blanks alone give the plain
// label.
QString CustomerPickerSheet::addLabel(const QString& search)
{
    const QString name = search.trimmed();
    if (name.isEmpty())
        return tr2("Add New Customer", "Ongeza Mteja Mpya");
    return tr2("Add", "Ongeza") + QLatin1Char(' ') + QLatin1Char('"') + name + QLatin1Char('"');
}

void CustomerPickerSheet::render()
{
    // Names from data: a lone "&" must not become a shortcut mark.
    add_->setText(addLabel(search_->text()).replace(QLatin1Char('&'), QStringLiteral("&&")));
    if (model_->rowCount() > 0) {
        body_->setCurrentWidget(list_);
        return;
    }
    // Blanks count as a search here, as they do in setSearch(), so a list emptied by typing a
    // space says that nothing matched, though the add button shows its plain label.
    const bool searching = !search_->text().isEmpty();
    // The message depends on the search, so the old widget is replaced. Deleting it also takes it
    // out of the slot's layout. empty_ is a QPointer and null the first time, and deleting null
    // does nothing.
    delete empty_;
    empty_ = new EmptyState(QStringLiteral("person_search"),
        searching ? tr2("No match found", "Haipatikani") : tr2("No customers yet", "Hakuna wateja bado"), {}, {}, {},
        emptySlot_);
    empty_->setObjectName(QStringLiteral("customerPickerEmptyState"));
    emptySlot_->layout()->addWidget(empty_);
    empty_->show();
    body_->setCurrentWidget(emptySlot_);
}

QCoro::Task<void> CustomerPickerSheet::addNew()
{
    // Ignores a second press while the first add is still waiting, and any press when the services
    // offer no way to create a customer.
    if (adding_ || !services_.addNew)
        co_return;
    QPointer<CustomerPickerSheet> self(this);
    adding_ = true;
    std::optional<PickerCustomer> created;
    try {
        created = co_await services_.addNew(this, search_->text().trimmed());
    } catch (const std::exception&) {
        // The add sheet reports its own failures.
    }
    // The picker may have been destroyed during the wait, so no member may be touched before this
    // check.
    if (!self)
        co_return;
    // Also reached after a caught exception or an add that gave no customer, so the button works
    // again and the picker stays open.
    adding_ = false;
    // The new customer is not in the list open() kept, so all four fields travel. Their order, id,
    // name, phone, subtitle, has to match what open() reads by position.
    if (created)
        OverlayEntry::closeOf(this, QVariant::fromValue(QVariantList { created->id, created->name, created->phone, created->subtitle }));
}

CustomerPickerField::CustomerPickerField(CustomerPickerServices services, QWidget* parent)
    : QWidget(parent)
    , services_(std::move(services))
{
    setObjectName(QStringLiteral("customerPickerField"));
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    label_ = makeTextLabel({}, 13, QFont::DemiBold, QColor::fromRgba(AppColors::navy), this);
    label_->hide();
    column->addWidget(label_);
    box_ = new QWidget(this);
    box_->setObjectName(QStringLiteral("customerPickerBox"));
    box_->setAttribute(Qt::WA_StyledBackground);
    box_->setMinimumHeight(56);
    auto* row = new QHBoxLayout(box_);
    row->setContentsMargins(10, 8, 10, 8);
    row->setSpacing(10);
    icon_ = new QLabel(box_);
    icon_->setFixedSize(36, 36);
    icon_->setAlignment(Qt::AlignCenter);
    row->addWidget(icon_);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    name_ = makeTextLabel({}, 14, QFont::DemiBold, QColor::fromRgba(AppColors::navy), box_);
    phone_ = makeTextLabel({}, 12, QFont::Normal, QColor::fromRgba(kSlate), box_);
    texts->addWidget(name_);
    texts->addWidget(phone_);
    row->addLayout(texts, 1);
    chevron_ = new QLabel(box_);
    chevron_->setPixmap(MaterialIcons::pixmap(QStringLiteral("unfold_more"), 20, QColor::fromRgba(kSlate)));
    row->addWidget(chevron_);
    clear_ = new QPushButton(MaterialIcons::icon(QStringLiteral("close"), 18, QColor::fromRgba(kSlate)), {}, box_);
    clear_->setObjectName(QStringLiteral("customerPickerClearButton"));
    clear_->setAccessibleName(tr2("Clear", "Futa"));
    clear_->setFixedSize(32, 32);
    clear_->setStyleSheet(QStringLiteral("QPushButton { background: transparent; border: none; min-height: 0; padding: 0; }"));
    // Only reports the wish to clear. customer_ stays as it is until the form answers with
    // setCustomer().
    connect(clear_, &QPushButton::clicked, this, [this] {
        if (onChanged)
            onChanged(std::nullopt);
    });
    row->addWidget(clear_);
    column->addWidget(box_);
    render();
}

void CustomerPickerField::setCustomer(std::optional<PickerCustomer> customer)
{
    customer_ = std::move(customer);
    render();
}

void CustomerPickerField::setLabel(const QString& english, const QString& swahili)
{
    label_->setText(LocalizationService::tr(english, swahili.isEmpty() ? english : swahili));
    label_->setVisible(!english.isEmpty());
}

void CustomerPickerField::setRequired(bool required)
{
    required_ = required;
    render();
}

void CustomerPickerField::render()
{
    const bool has = customer_.has_value();
    box_->setStyleSheet(QStringLiteral("#customerPickerBox { background: white; border: 1px solid %1; border-radius: 12px; }")
                            .arg(has ? QStringLiteral("rgba(13,27,62,77)") : QStringLiteral("#E2E8F0")));
    icon_->setPixmap(MaterialIcons::pixmap(QStringLiteral("person"), 20,
        has ? QColor::fromRgba(AppColors::navy) : QColor::fromRgba(kSlate)));
    icon_->setStyleSheet(QStringLiteral("background: %1; border-radius: 10px;")
                             .arg(has ? QStringLiteral("rgba(13,27,62,26)") : QStringLiteral("#F1F5F9")));
    if (has) {
        name_->setText(customer_->name);
        name_->setStyleSheet(QStringLiteral("color: #0D1B3E;"));
        phone_->setText(customer_->phone);
        phone_->setVisible(!customer_->phone.isEmpty());
    } else {
        name_->setText(required_ ? tr2("Select customer", "Chagua mteja")
                                 : tr2("Select customer (optional)", "Chagua mteja (si lazima)"));
        name_->setStyleSheet(QStringLiteral("color: #64748B; font-weight: 400;"));
        phone_->hide();
    }
    chevron_->setVisible(!has);
    clear_->setVisible(has);
    setAccessibleName(has ? customer_->name : name_->text());
}

void CustomerPickerField::mouseReleaseEvent(QMouseEvent* event)
{
    QWidget::mouseReleaseEvent(event);
    // A press that is dragged off the field and released outside does not open the sheet.
    if (rect().contains(event->position().toPoint()))
        open();
}

void CustomerPickerField::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
        open();
        return;
    }
    QWidget::keyPressEvent(event);
}

void CustomerPickerField::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    if (!hasFocus())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor::fromRgba(AppColors::navy), 2));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(box_->geometry()).adjusted(1, 1, -1, -1), 12, 12);
}

QCoro::Task<void> CustomerPickerField::open()
{
    // open() is suspended while the sheet is up, and a click, a key or the form may call it again;
    // the flag keeps that to one sheet.
    if (opening_)
        co_return;
    QPointer<CustomerPickerField> self(this);
    opening_ = true;
    std::vector<PickerCustomer> customers = services_.customers ? services_.customers() : std::vector<PickerCustomer> {};
    const CustomerPickerServices services = services_;
    const std::optional<PickerCustomer> selected = customer_;
    // The sheet answers an id from its list, or the whole of a customer it created.
    const std::vector<PickerCustomer> snapshot = customers;
    const std::optional<QVariant> result = co_await showAppSheet(this, [services, customers, selected]() -> QWidget* {
        return new CustomerPickerSheet(services, customers, selected, nullptr);
    });
    if (!self)
        co_return;
    opening_ = false;
    // Closing the sheet without a value is no choice: the form hears nothing and the current
    // customer stays.
    if (!result)
        co_return;
    std::optional<PickerCustomer> picked;
    if (result->typeId() == QMetaType::QVariantList) {
        const QVariantList v = result->toList();
        if (v.size() == 4)
            picked = PickerCustomer { v[0].toString(), v[1].toString(), v[2].toString(), v[3].toString() };
    } else {
        const QString id = result->toString();
        // An id that is not in the list leaves picked empty and nothing is reported. If two
        // customers share an id, the later one wins.
        for (const PickerCustomer& c : snapshot)
            if (c.id == id)
                picked = c;
    }
    if (picked && onChanged)
        onChanged(picked);
}

} // namespace kivora
