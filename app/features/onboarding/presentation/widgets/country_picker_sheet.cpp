/*
 * Shows a searchable list of countries in a sheet and hands the chosen one back to a waiting
 * coroutine. Each change of the search text filters the full list again and resets the model,
 * whose roles the delegate reads to paint a row. A pick closes the overlay with just the ISO code,
 * and the static pick functions turn that code back into a whole country. Which of the two kinds
 * of country is shown is fixed by the config variant given at construction.
 */
#include "features/onboarding/presentation/widgets/country_picker_sheet.h"

#include "shared/theme/app_theme.h"
#include "shared/widgets/kit/material_icons.h"
#include "shared/widgets/kit/pin_and_flag.h"
#include "shared/widgets/overlay/app_sheet.h"
#include "shared/widgets/overlay/overlay_entry.h"
#include "shared/widgets/overlay/overlay_host.h"
#include "shared/widgets/sign_in/onboarding_controls.h"

#include <QHash>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QVBoxLayout>

namespace kivora {

namespace {

// Renders the flag widget off screen on the first request for a code and keeps the picture, so
// scrolling does not build a widget for each painted row. The reference points into the hash: use
// it before the next call, which may insert an entry and move the others. As it creates a widget,
// it belongs on the GUI thread.
const QPixmap& flagPixmap(const QString& code)
{
    static QHash<QString, QPixmap> cache;
    auto it = cache.find(code);
    if (it == cache.end()) {
        FlagIcon icon(code, 18);
        icon.resize(icon.sizeHint());
        it = cache.insert(code, icon.grab());
    }
    return *it;
}

class CountryDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override
    {
        // The height is the same for each row, which the list's uniform item sizes rely on.
        return { option.rect.width(), 52 };
    }

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        const QRect r = option.rect;
        // Selection wins over hover when a row has both states.
        if (option.state & (QStyle::State_Selected | QStyle::State_MouseOver)) {
            QPainterPath hl;
            hl.addRoundedRect(QRectF(r).adjusted(4, 2, -4, -2), 10, 10);
            p->fillPath(hl,
                (option.state & QStyle::State_Selected) ? QColor(AppColors::primaryContainer)
                                                        : QColor(AppColors::paleSurface));
        }
        const QPixmap& flag = flagPixmap(index.data(CountryListModel::isoCodeRole).toString());
        p->drawPixmap(QPointF(r.left() + 14, r.center().y() - 9), flag);
        const bool current = index.data(CountryListModel::currentRole).toBool();
        QFont f(AppTheme::fontFamily);
        f.setPixelSize(15);
        f.setWeight(current ? QFont::Bold : QFont::Medium);
        p->setFont(f);
        p->setPen(QColor(AppColors::navy));
        const QString trailing = index.data(CountryListModel::trailingRole).toString();
        // The room kept at the right end depends on what goes there: 28 for the check mark, else
        // the measured text plus 8.
        const int trailingWidth = current ? 28 : QFontMetrics(f).horizontalAdvance(trailing) + 8;
        // The name starts at 50, after the 14 margin, 24 for the flag and a gap of 12. In a row
        // 400 wide with the check mark its width is 400 - 14 - 36 - 28 - 16 = 306, so it ends at
        // 356, before the mark that begins at 363. Longer names are elided to this width.
        const QRect nameRect(r.left() + 14 + 24 + 12, r.top(), r.width() - 14 - 36 - trailingWidth - 16, r.height());
        p->drawText(nameRect, Qt::AlignVCenter | Qt::AlignLeft,
            QFontMetrics(f).elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, nameRect.width()));
        if (current) {
            MaterialIcons::paint(*p, QRectF(r.right() - 36, r.center().y() - 11, 22, 22),
                QStringLiteral("check_circle"), QColor(AppColors::success), 22);
        } else if (!trailing.isEmpty()) {
            f.setWeight(QFont::Medium);
            p->setFont(f);
            p->setPen(QColor(AppColors::muted));
            p->drawText(QRect(r.right() - trailingWidth - 14, r.top(), trailingWidth, r.height()),
                Qt::AlignVCenter | Qt::AlignRight, trailing);
        }
        p->restore();
    }
};

} // namespace

CountryListModel::CountryListModel(QObject* parent)
    : QAbstractListModel(parent)
{
}

// Swaps the whole list inside a model reset, since a search can change any row. The kind flag
// changes within the same reset, so a view does not read rows of one kind as the other. The reset
// also drops the view's current row.
void CountryListModel::setPhoneCountries(QList<PhoneCountry> rows)
{
    beginResetModel();
    isPhone_ = true;
    phone_ = std::move(rows);
    endResetModel();
}

void CountryListModel::setBusinessCountries(QList<Country> rows, QString currentCode)
{
    beginResetModel();
    isPhone_ = false;
    business_ = std::move(rows);
    current_ = std::move(currentCode);
    endResetModel();
}

int CountryListModel::rowCount(const QModelIndex& parent) const
{
    // The list is flat: a valid parent is a row, and rows have no children.
    if (parent.isValid())
        return 0;
    return static_cast<int>(isPhone_ ? phone_.size() : business_.size());
}

QVariant CountryListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const int row = index.row();
    if (isPhone_) {
        const PhoneCountry& c = phone_.at(row);
        switch (role) {
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole:
            return c.name;
        case isoCodeRole:
            return c.isoCode;
        case trailingRole:
            return c.dialCode;
        case currentRole:
            // The phone list has no current choice, so its rows show the calling code instead of a
            // check mark.
            return false;
        default:
            return {};
        }
    }
    const Country& c = business_.at(row);
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return c.name;
    case isoCodeRole:
        return c.code;
    case trailingRole:
        // An empty text makes the delegate leave the right end of the row blank.
        return QString();
    case currentRole:
        return c.code == current_;
    default:
        return {};
    }
}

// Gives nothing for a row out of range and also while the model holds business countries. pick()
// relies on this to tell which kind is shown.
std::optional<PhoneCountry> CountryListModel::phoneAt(int row) const
{
    if (!isPhone_ || row < 0 || row >= phone_.size())
        return std::nullopt;
    return phone_.at(row);
}

std::optional<Country> CountryListModel::businessAt(int row) const
{
    if (isPhone_ || row < 0 || row >= business_.size())
        return std::nullopt;
    return business_.at(row);
}

CountryPickerSheet::CountryPickerSheet(Config config, QWidget* parent)
    : QWidget(parent)
    , config_(std::move(config))
{
    setObjectName(QStringLiteral("countryPickerSheet"));
    // Both configs have a swahili member, so one generic lambda reads it from whichever is held.
    const bool swahili = std::visit([](const auto& c) { return c.swahili; }, config_);
    const bool phone = std::holds_alternative<PhoneConfig>(config_);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(20, 12, 20, 16);
    col->setSpacing(12);
    auto* handle = new QWidget(this);
    handle->setFixedSize(36, 4);
    handle->setAttribute(Qt::WA_StyledBackground);
    handle->setStyleSheet(QStringLiteral("background: %1; border-radius: 2px;")
                              .arg(AppColors::css(AppColors::outline)));
    col->addWidget(handle, 0, Qt::AlignHCenter);
    title_
        = onboardingText(swahili ? QStringLiteral("Chagua nchi") : QStringLiteral("Select country"),
            18, 700, QColor(AppColors::navy), Qt::AlignLeft, this);
    col->addWidget(title_);
    search_ = new QLineEdit(this);
    search_->setObjectName(QStringLiteral("countrySearchLineEdit"));
    search_->setPlaceholderText(phone
            ? (swahili ? QStringLiteral("Tafuta nchi au nambari…") : QStringLiteral("Search country or code…"))
            : (swahili ? QStringLiteral("Tafuta nchi…") : QStringLiteral("Search country…")));
    search_->addAction(MaterialIcons::icon(QStringLiteral("search"), 20, QColor(AppColors::muted)),
        QLineEdit::LeadingPosition);
    search_->setMinimumHeight(44);
    search_->setStyleSheet(
        QStringLiteral("QLineEdit { background: %1; border: 1px solid %2;"
                       " border-radius: 12px; padding: 0 10px; color: %3;"
                       " font-size: 15px; }"
                       "QLineEdit:focus { border: 1.5px solid %3; }")
            .arg(AppColors::css(AppColors::surface), AppColors::css(AppColors::outline),
                AppColors::css(AppColors::navy)));
    // The filter on the search field and the one on the list together carry the keyboard between
    // the two.
    search_->installEventFilter(this);
    col->addWidget(search_);
    model_ = new CountryListModel(this);
    list_ = new QListView(this);
    list_->setObjectName(QStringLiteral("countryListView"));
    list_->setModel(model_);
    list_->setItemDelegate(new CountryDelegate(list_));
    list_->setFrameShape(QFrame::NoFrame);
    list_->setUniformItemSizes(true);
    list_->setMouseTracking(true);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setStyleSheet(QStringLiteral("QListView { background: white; outline: none; }"));
    list_->installEventFilter(this);
    list_->setMinimumHeight(240);
    col->addWidget(list_, 1);
    connect(list_, &QListView::clicked, this, [this](const QModelIndex& index) { pick(index.row()); });
    connect(search_, &QLineEdit::textChanged, this, &CountryPickerSheet::onSearch);
    // The field starts empty and has sent no textChanged yet, so the first fill of the list is
    // asked for here, once the model exists.
    onSearch(QString());
}

// Starts from the complete list each time, not from the rows now shown, so deleting a letter
// brings rows back.
void CountryPickerSheet::onSearch(const QString& text)
{
    if (const auto* phone = std::get_if<PhoneConfig>(&config_)) {
        model_->setPhoneCountries(CountryPickerLogic::filterPhone(phone->countries, text));
    } else {
        const auto& business = std::get<BusinessConfig>(config_);
        model_->setBusinessCountries(CountryPickerLogic::filterBusiness(countries(), text), business.currentCode);
    }
}

// Closes with the ISO code because a calling code would be ambiguous: "+1" belongs to both the
// United States and Canada. A row that is out of range leaves the sheet open.
void CountryPickerSheet::pick(int row)
{
    if (const std::optional<PhoneCountry> phone = model_->phoneAt(row)) {
        OverlayEntry::closeOf(this, QVariant(phone->isoCode));
        return;
    }
    if (const std::optional<Country> business = model_->businessAt(row))
        OverlayEntry::closeOf(this, QVariant(business->code));
}

bool CountryPickerSheet::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // With no matches the key goes on to the field as usual, since there is no first row to
        // move to.
        if (watched == search_ && key->key() == Qt::Key_Down && model_->rowCount() > 0) {
            list_->setFocus(Qt::TabFocusReason);
            list_->setCurrentIndex(model_->index(0));
            return true;
        }
        if (watched == list_) {
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || key->key() == Qt::Key_Space) {
                if (list_->currentIndex().isValid())
                    pick(list_->currentIndex().row());
                return true;
            }
            // The row is 0 on the first entry and -1 when nothing is current; in both cases Up
            // leads back to the search field. From row 1 on, the list handles the key itself.
            if (key->key() == Qt::Key_Up && list_->currentIndex().row() <= 0) {
                search_->setFocus(Qt::BacktabFocusReason);
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

void CountryPickerSheet::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    QPointer<QLineEdit> field(search_);
    // Asks for the focus on the next turn of the event loop, after the current showing is done.
    // The guarded pointer covers a field that is gone by then.
    QTimer::singleShot(0, this, [field] {
        if (field)
            field->setFocus(Qt::OtherFocusReason);
    });
}

void CountryPickerSheet::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    const QRectF r = rect();
    path.addRoundedRect(r, 24, 24);
    // Covers everything below the top 24 pixels, which squares off the bottom corners and leaves
    // only the top ones rounded. The winding fill joins the two overlapping shapes; the default
    // odd-even rule would cut a hole where they overlap.
    path.addRect(r.adjusted(0, 24, 0, 0));
    p.fillPath(path.simplified(), Qt::white);
}

// The list is taken by value because it is read again after the co_await, when a caller's own list
// might be gone. The sheet gets its own copy through the lambda. Without a result, or with a code
// not in the list, the caller gets nullopt.
QCoro::Task<std::optional<PhoneCountry>> CountryPickerSheet::pickPhoneCountry(
    QWidget* context, QList<PhoneCountry> list, bool swahili)
{
    const std::optional<QString> code = co_await showAppSheet<QString>(context,
        [list, swahili] { return new CountryPickerSheet(PhoneConfig { list, swahili }); });
    if (!code)
        co_return std::nullopt;
    for (const PhoneCountry& c : list) {
        if (c.isoCode == *code)
            co_return c;
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<Country>> CountryPickerSheet::pickBusinessCountry(
    QWidget* context, QString currentCode, bool swahili)
{
    const std::optional<QString> code = co_await showAppSheet<QString>(context,
        [currentCode, swahili] { return new CountryPickerSheet(BusinessConfig { currentCode, swahili }); });
    if (!code)
        co_return std::nullopt;
    // The lookup can give null for an unknown code, so it is checked before the country is copied
    // out.
    const Country* country = countryByCode(*code);
    if (!country)
        co_return std::nullopt;
    co_return *country;
}

} // namespace kivora
