/*
 * Lets the owner place the business by country, region and district, with searchable sheets or
 * typed text. BusinessLocationState holds the values; the section's widgets only mirror them. A
 * tap on a row starts a coroutine that waits for a sheet and passes the choice to the state, while
 * typed text goes there directly. The state's changed signal then runs refresh(), which updates
 * every row and swaps a row for a text field where names are typed. Coroutines that wait for a
 * sheet must check that the section still exists before using it again.
 */
#include "features/onboarding/presentation/screens/business_location_section.h"

#include "features/onboarding/presentation/screens/picker_sheet_frame.h"
#include "features/onboarding/presentation/screens/registration_style.h"
#include "shared/theme/app_theme.h"
#include "shared/widgets/kit/kit_elements.h"
#include "shared/widgets/kit/material_icons.h"
#include "shared/widgets/kit/pin_and_flag.h"
#include "shared/widgets/overlay/app_sheet.h"
#include "shared/widgets/overlay/overlay_entry.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace kivora {

namespace {

constexpr QRgb kDisabledFill = 0xFFEEF1F5; // a field that cannot be edited yet

QFont textFont(int pixelSize, QFont::Weight weight)
{
    QFont f(AppTheme::fontFamily);
    f.setPixelSize(pixelSize);
    f.setWeight(weight);
    return f;
}

// Draws the flag widget off screen into a pixmap, so that a row can paint it without owning a
// child widget.
QPixmap flagPixmap(const QString& code, double dpr)
{
    FlagIcon flag(code, 12);
    flag.resize(flag.sizeHint());
    // The pixmap is allocated in device pixels and then tagged with the ratio. At ratio 2, a flag
    // of 16 by 12 gets 32 by 24 pixels but is still drawn at 16 by 12, so it stays sharp.
    QPixmap pixmap(flag.size() * dpr);
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    // Leaving out the window background flag keeps the transparent fill visible around the flag.
    flag.render(&pixmap, QPoint(), QRegion(), QWidget::DrawChildren);
    return pixmap;
}

// A typed location field: the small label over an outlined line edit with its icon in front.
QWidget* makeTextField(const QString& icon, const QString& objectName, QLabel** label,
    QLineEdit** edit, QWidget* parent)
{
    // The box owns both the label and the edit, which are handed back through the out parameters.
    // Hiding the box therefore hides the pair, and the pointers are valid as long as it lives.
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    *label = makeTextLabel(QString(), 10, 600, tint(AppColors::muted), box);
    column->addWidget(*label);
    *edit = new QLineEdit(box);
    (*edit)->setObjectName(objectName);
    (*edit)->addAction(
        MaterialIcons::icon(icon, 20, tint(AppColors::navy)), QLineEdit::LeadingPosition);
    (*edit)->setStyleSheet(
        QStringLiteral("QLineEdit { background: %1; border: 1px solid %2; border-radius: 12px;"
                       " padding: 10px 8px; font-size: 14px; }"
                       "QLineEdit:focus { border: 1.5px solid %3; }"
                       "QLineEdit:disabled { background: %4; color: %5; }")
            .arg(AppColors::css(AppColors::surface), AppColors::css(AppColors::outline),
                AppColors::css(AppColors::navy), AppColors::css(kDisabledFill),
                AppColors::css(AppColors::faint)));
    column->addWidget(*edit);
    return box;
}

} // namespace

// The spinner timer is only configured here; setView() starts and stops it. Each 60 ms tick adds
// 30 degrees, so a full turn takes 12 ticks, or 720 ms.
LocationRow::LocationRow(const QString& icon, QWidget* parent)
    : QAbstractButton(parent)
    , icon_(icon)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    spin_.setInterval(60);
    connect(&spin_, &QTimer::timeout, this, [this] {
        angle_ = (angle_ + 30) % 360;
        update();
    });
}

// Replaces everything the row shows in one call. An empty value means that nothing is chosen: the
// placeholder is then painted and also used in the accessible name.
void LocationRow::setView(const QString& label, const QString& value, const QString& placeholder,
    bool loading, const QString& flagCode)
{
    label_ = label;
    value_ = value;
    placeholder_ = placeholder;
    flag_ = flagCode;
    loading_ = loading;
    setAccessibleName(label + QStringLiteral(": ") + (value.isEmpty() ? placeholder : value));
    // Starting a running timer would restart its interval, so refreshes that arrive close together
    // could hold the spinner still. An active timer is therefore left alone.
    if (loading && !spin_.isActive()) {
        spin_.start();
    } else if (!loading) {
        spin_.stop();
    }
    update();
}

QSize LocationRow::sizeHint() const
{
    return { 280, 60 };
}

// Paints the row from its members: label above, value or placeholder below, and at the end a
// spinner, a check or an arrow.
void LocationRow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool enabled = isEnabled();
    const bool shown = !value_.isEmpty();
    const QRectF box = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
    p.setBrush(enabled ? tint(AppColors::surface) : tint(kDisabledFill));
    QPen border(shown ? tint(AppColors::navy, 0.3) : tint(AppColors::outline), shown ? 1.3 : 1.0);
    // Focus replaces the border picked above, whether or not a value is shown.
    if (hasFocus()) {
        border = QPen(tint(AppColors::primary), 2);
    }
    p.setPen(border);
    p.drawRoundedRect(box, 12, 12);

    const QColor ink = enabled ? tint(AppColors::navy) : tint(AppColors::faint);
    MaterialIcons::paint(p, QRectF(14, (height() - 22) / 2.0, 22, 22), icon_, ink, 22);

    // The texts run from 48 to 44 pixels short of the right edge, which keeps them clear of both
    // icons. In the 60 pixel row, the label takes 10 to 24 and the value 26 to 48.
    const double left = 48;
    const double right = width() - 44;
    p.setFont(textFont(10, QFont::DemiBold));
    p.setPen(enabled ? tint(AppColors::muted) : tint(AppColors::faint));
    p.drawText(QRectF(left, 10, right - left, 14), Qt::AlignLeft | Qt::AlignVCenter, label_);

    double x = left;
    const QRectF line(left, 26, right - left, 22);
    // The flag belongs to a value, so a placeholder is drawn without one. It pushes the text 24
    // pixels to the right, from 48 to 72, and textBox shrinks by the same amount so that eliding
    // still fits.
    if (shown && !flag_.isEmpty()) {
        const QPixmap flag = flagPixmap(flag_, devicePixelRatioF());
        p.drawPixmap(QPointF(x, line.center().y() - 6), flag);
        x += 16 + 8;
    }
    p.setFont(textFont(14, shown ? QFont::DemiBold : QFont::Normal));
    p.setPen(shown ? ink : tint(AppColors::faint));
    const QRectF textBox(x, line.top(), right - x, line.height());
    p.drawText(textBox, Qt::AlignLeft | Qt::AlignVCenter,
        p.fontMetrics().elidedText(
            shown ? value_ : placeholder_, Qt::ElideRight, static_cast<int>(textBox.width())));

    const QRectF end(width() - 36, (height() - 20) / 2.0, 20, 20);
    // Loading comes first, so a row that already has a value still shows the spinner.
    if (loading_) {
        p.setPen(QPen(tint(AppColors::navy), 2, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        // Qt measures arcs in sixteenths of a degree, counter-clockwise. The negated start angle
        // makes the spinner turn clockwise, and the span of 270 degrees leaves a quarter open.
        p.drawArc(end.adjusted(2, 2, -2, -2), -angle_ * 16, 270 * 16);
    } else if (shown) {
        MaterialIcons::paint(p, end, QStringLiteral("check_circle"), tint(AppColors::success), 20);
    } else {
        MaterialIcons::paint(p, end, QStringLiteral("keyboard_arrow_down"), ink, 20);
    }
}

NameListModel::NameListModel(std::optional<QString> current, QObject* parent)
    : QAbstractListModel(parent)
    , current_(std::move(current))
{
}

// Swaps the whole list inside a model reset, so views drop their old indexes before reading the
// new rows. The names must not change outside the begin and end calls.
void NameListModel::setNames(QStringList names)
{
    beginResetModel();
    names_ = std::move(names);
    endResetModel();
}

int NameListModel::rowCount(const QModelIndex& parent) const
{
    // A flat list has no children, so a valid parent reports zero rows.
    return parent.isValid() ? 0 : static_cast<int>(names_.size());
}

QVariant NameListModel::data(const QModelIndex& index, int role) const
{
    // An index beyond the present names yields an empty value instead of an out-of-range read.
    if (!index.isValid() || index.row() >= names_.size()) {
        return {};
    }
    const QString& name = names_.at(index.row());
    // The current name is matched by its text, not its row, so the mark stays with the name while
    // a search changes the rows. Without a current name no row is marked.
    const bool current = current_ && *current_ == name;
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return name;
    case Qt::FontRole:
        return textFont(15, current ? QFont::Bold : QFont::Normal);
    case Qt::ForegroundRole:
        return tint(AppColors::navy);
    case Qt::DecorationRole:
        return current ? MaterialIcons::icon(QStringLiteral("check"), 20, tint(AppColors::success))
                       : QVariant();
    // The height of 48 matches the row height given to setPreferredRows() in SearchPickerSheet;
    // change the two together.
    case Qt::SizeHintRole:
        return QSize(200, 48);
    default:
        return {};
    }
}

// Keeps the full list in all_ and shows a filtered copy through the model. The names are moved
// into all_ first, so the body must read all_ and not the emptied parameter.
SearchPickerSheet::SearchPickerSheet(
    const QString& title, QStringList names, std::optional<QString> current, QWidget* parent)
    : QWidget(parent)
    , all_(std::move(names))
{
    setObjectName(QStringLiteral("searchPickerSheetWidget"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    frame_ = new PickerSheetFrame(
        title, QStringLiteral("Search…"), QStringLiteral("searchPicker"), this);
    layout->addWidget(frame_);
    frame_->searchField()->setObjectName(QStringLiteral("searchPickerLineEdit"));
    frame_->listView()->setObjectName(QStringLiteral("searchPickerListView"));
    frame_->listView()->setLayoutDirection(Qt::LeftToRight);
    frame_->listView()->setStyleSheet(
        QStringLiteral("QListView { background: transparent; }"
                       "QListView::item { padding-left: 8px; border-radius: 10px; }"
                       "QListView::item:hover { background: %1; }"
                       "QListView::item:selected { background: %2; color: %3; }")
            .arg(AppColors::cssOpacity(AppColors::navy, 0.04),
                AppColors::cssOpacity(AppColors::navy, 0.07), AppColors::css(AppColors::navy)));
    model_ = new NameListModel(std::move(current), this);
    model_->setNames(all_);
    frame_->listView()->setModel(model_);
    // Sized from the full list, so the preferred height does not follow the number of search hits.
    frame_->setPreferredRows(static_cast<int>(all_.size()), 48);
    setFocusProxy(frame_);
    // Each edit filters all_ again rather than the names on show, so deleting letters brings the
    // earlier names back.
    connect(frame_->searchField(), &QLineEdit::textChanged, this,
        [this](const QString& text) { model_->setNames(filterNames(all_, text)); });
    connect(frame_, &PickerSheetFrame::picked, this, [this](const QModelIndex& index) {
        // The row counts within the filtered names, so it has to be looked up in the model. If a
        // search leaves one name, it is row 0 there, whatever its place in all_.
        if (index.isValid() && index.row() < model_->names().size()) {
            OverlayEntry::closeOf(this, QVariant(model_->names().at(index.row())));
        }
    });
}

// Region and district each get a tappable row and a text field, added next to each other in the
// column; refresh() shows one of the two. The closing refresh() supplies the texts and visibility,
// since the widgets are created without them.
BusinessLocationSection::BusinessLocationSection(
    BusinessLocationState::Fetchers fetchers, CountryPicker countryPicker, QWidget* parent)
    : QWidget(parent)
    , state_(new BusinessLocationState(std::move(fetchers), this))
    , countryPicker_(std::move(countryPicker))
{
    setObjectName(QStringLiteral("businessLocationWidget"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    country_ = new LocationRow(QStringLiteral("public"), this);
    country_->setObjectName(QStringLiteral("countryRowButton"));
    column->addWidget(country_);

    region_ = new LocationRow(QStringLiteral("map"), this);
    region_->setObjectName(QStringLiteral("regionRowButton"));
    column->addWidget(region_);
    regionField_ = makeTextField(
        QStringLiteral("map"), QStringLiteral("regionLineEdit"), &regionLabel_, &regionEdit_, this);
    column->addWidget(regionField_);

    hint_ = new QWidget(this);
    auto* hintRow = new QHBoxLayout(hint_);
    hintRow->setContentsMargins(4, 0, 0, 0);
    hintRow->setSpacing(6);
    auto* info = new QLabel(hint_);
    info->setPixmap(MaterialIcons::pixmap(
        QStringLiteral("info_outline"), 14, tint(AppColors::muted), devicePixelRatioF()));
    hintRow->addWidget(info, 0, Qt::AlignTop);
    hintText_ = makeTextLabel(QString(), 11, 400, tint(AppColors::muted), hint_);
    hintText_->setWordWrap(true);
    hintRow->addWidget(hintText_, 1);
    column->addWidget(hint_);

    district_ = new LocationRow(QStringLiteral("location_city"), this);
    district_->setObjectName(QStringLiteral("districtRowButton"));
    column->addWidget(district_);
    districtField_ = makeTextField(QStringLiteral("location_city"),
        QStringLiteral("districtLineEdit"), &districtLabel_, &districtEdit_, this);
    column->addWidget(districtField_);

    connect(country_, &QAbstractButton::clicked, this, [this] { pickCountry(); });
    connect(region_, &QAbstractButton::clicked, this, [this] { pickRegion(); });
    connect(district_, &QAbstractButton::clicked, this, [this] { pickDistrict(); });
    // Typed text goes straight to the state, which is what the screen reads on submit; the fields
    // keep no separate result.
    connect(regionEdit_, &QLineEdit::textChanged, state_, &BusinessLocationState::setRegionText);
    connect(
        districtEdit_, &QLineEdit::textChanged, state_, &BusinessLocationState::setDistrictText);
    connect(state_, &BusinessLocationState::changed, this, &BusinessLocationSection::refresh);
    refresh();
}

// The screen calls this on each of its own refreshes, so an unchanged language returns without
// redoing the rows.
void BusinessLocationSection::setSwahili(bool swahili)
{
    if (swahili != swahili_) {
        swahili_ = swahili;
        refresh();
    }
}

// Copies the state into the widgets. Row and field are both filled even though one is hidden, so
// switching between them needs no extra step.
void BusinessLocationSection::refresh()
{
    const BusinessLocationState& s = *state_;
    const Country country = s.country();
    country_->setView(swahili_ ? QStringLiteral("Nchi") : QStringLiteral("Country"), country.name,
        QString(), false, country.code);

    const LocationRowView regionView = s.regionRow(swahili_);
    // Exactly one of the two is visible: the field when the state asks for free text, otherwise
    // the row.
    region_->setVisible(!regionView.freeText);
    regionField_->setVisible(regionView.freeText);
    hint_->setVisible(!regionView.hint.isEmpty());
    hintText_->setText(regionView.hint);
    region_->setEnabled(regionView.enabled);
    region_->setView(regionView.label, s.region(), regionView.placeholder, regionView.loading);
    regionLabel_->setText(regionView.label);
    regionEdit_->setPlaceholderText(regionView.placeholder);
    // Writes only when the texts differ. QLineEdit::setText() moves the cursor to the end and
    // clears the undo history, which would disturb someone typing in the middle, since typing
    // itself can lead back here.
    if (regionEdit_->text() != s.regionText()) {
        regionEdit_->setText(s.regionText());
    }

    const LocationRowView districtView = s.districtRow(swahili_);
    district_->setVisible(!districtView.freeText);
    districtField_->setVisible(districtView.freeText);
    district_->setEnabled(districtView.enabled);
    district_->setView(
        districtView.label, s.district(), districtView.placeholder, districtView.loading);
    districtLabel_->setText(districtView.label);
    districtEdit_->setPlaceholderText(districtView.placeholder);
    districtEdit_->setEnabled(districtView.enabled);
    // Follows the same rule as the region field, and takes over a text that the state itself has
    // changed.
    if (districtEdit_->text() != s.districtText()) {
        districtEdit_->setText(s.districtText());
    }
}

// Asks the injected picker for a country code and gives it to the state. An empty picker function
// makes the tap do nothing.
QCoro::Task<void> BusinessLocationSection::pickCountry()
{
    if (!countryPicker_) {
        co_return;
    }
    QPointer<BusinessLocationSection> self(this);
    // The local copy lives in the coroutine's frame, so the function object survives even if the
    // section is destroyed while the picker is open.
    auto picker = countryPicker_;
    const std::optional<QString> code = co_await picker(this, state_->countryCode(), swahili_);
    // The guard is read before state_ is used, since the section owns the state. No code means no
    // choice, and the present country stays.
    if (!self || !code) {
        co_return;
    }
    co_await state_->chooseCountry(*code);
}

// Shows a search sheet and returns the chosen name, or nothing if it closes without one. It uses
// no members and takes its arguments by value, so it can finish even after the section is gone.
QCoro::Task<std::optional<QString>> BusinessLocationSection::pickName(
    QWidget* context, QString title, QStringList names, QString current)
{
    const std::optional<QVariant> picked
        = co_await showAppSheet(context, [title, names, current]() -> QWidget* {
              return new SearchPickerSheet(
                  title, names, current.isEmpty() ? std::nullopt : std::optional<QString>(current));
          });
    if (!picked) {
        co_return std::nullopt;
    }
    co_return picked->toString();
}

QCoro::Task<void> BusinessLocationSection::pickRegion()
{
    QPointer<BusinessLocationSection> self(this);
    // Title, names and current region are read before the wait and passed as copies; after it,
    // only the guard and the result are needed.
    const std::optional<QString> name = co_await pickName(this,
        swahili_ ? QStringLiteral("Chagua mkoa") : QStringLiteral("Select region"),
        state_->regionNames(), state_->region());
    if (!self || !name) {
        co_return;
    }
    co_await state_->chooseRegion(*name);
}

QCoro::Task<void> BusinessLocationSection::pickDistrict()
{
    // Both a missing and an empty list end here, so a tap opens no sheet without names to offer.
    // The list is a copy, so the sheet keeps its names even if the state changes while it is open.
    const std::optional<QStringList> names = state_->districtNames();
    if (!names || names->isEmpty()) {
        co_return;
    }
    QPointer<BusinessLocationSection> self(this);
    const std::optional<QString> name = co_await pickName(this,
        swahili_ ? QStringLiteral("Chagua wilaya") : QStringLiteral("Select district"), *names,
        state_->district());
    // Leaves the stored district untouched when the sheet closes without a choice or the section
    // has gone.
    if (!self || !name) {
        co_return;
    }
    state_->chooseDistrict(*name);
}

} // namespace kivora
