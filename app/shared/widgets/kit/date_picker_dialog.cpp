/*
 * Builds the calendar card behind both the single-day and the date-range dialog.
 * DatePickerDialog::rangeFor first puts the limits and the opening day in order, then a
 * DatePickerCard is made from them; a range end passed along turns on range mode. Taps and Enter
 * on the calendar either pick at once or go through tapDay, which keeps the two ends and repaints
 * the marked days. The card gives its answer by closing its overlay with a value: one date, or a
 * list of two. The date-range dialog reaches the card through the two free functions in
 * date_picker_detail.
 */
#include "shared/widgets/kit/date_picker_dialog.h"

#include "core/services/localization_service.h"
#include "shared/theme/app_theme.h"
#include "shared/widgets/kit/material_icons.h"
#include "shared/widgets/overlay/overlay_entry.h"
#include "shared/widgets/overlay/overlay_host.h"

#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTextCharFormat>
#include <QToolButton>
#include <QVBoxLayout>

namespace kivora {

namespace {

// The language follows the app's own setting, not the system locale; the territory is Tanzania in
// both cases.
QLocale pickerLocale()
{
    return LocalizationService::isSwahili() ? QLocale(QLocale::Swahili, QLocale::Tanzania)
                                            : QLocale(QLocale::English, QLocale::Tanzania);
}

// The names of the days over the calendar's columns, Monday first, in slate.
class DayNamesHeader : public QWidget {
public:
    // The names are read once here, so the header keeps the locale it was built with.
    DayNamesHeader(const QLocale& locale, QWidget* parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("datePickerDaysWidget"));
        // QLocale numbers the days from 1 for Monday to 7 for Sunday, which matches the calendar's
        // Monday-first columns.
        for (int day = 1; day <= 7; ++day)
            names_ << locale.dayName(day, QLocale::ShortFormat);
        // Swahili has no short day names: the whole names in smaller type fit the columns.
        font_ = QFont(AppTheme::fontFamily);
        font_.setPixelSize(locale.language() == QLocale::Swahili ? 9 : 12);
        font_.setWeight(QFont::DemiBold);
        // The card adds the same 24 to the calendar's minimum height, so the two numbers must
        // change together.
        setFixedHeight(24);
    }
    const QStringList& names() const { return names_; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setFont(font_);
        p.setPen(QColor::fromRgba(AppColors::muted));
        const QFontMetricsF metrics(font_);
        // Dividing by 7.0 keeps the fraction, so the names stay over their columns: a width of 344
        // gives about 49.14 each, where whole numbers would lose 1 pixel by the last edge.
        const double column = width() / 7.0;
        for (int i = 0; i < 7; ++i) {
            const QRectF cell(i * column, 0, column, height());
            p.drawText(cell, Qt::AlignCenter, metrics.elidedText(names_.at(i), Qt::ElideRight, column - 2));
        }
    }

private:
    QStringList names_;
    QFont font_;
};

} // namespace

namespace date_picker_detail {

// One calendar card for both pickers: a single day, or (with `range`) a first and a last day
// picked by two taps and given back in order.
class DatePickerCard : public QWidget {
public:
    // The presence of `rangeEnd` alone chooses the mode; without it both ends start on
    // range.start. The limits are expected to have passed through rangeFor, since nothing here
    // puts them in order.
    DatePickerCard(const DatePickerDialog::Range& range, std::optional<QDate> rangeEnd = std::nullopt)
        : rangeMode_(rangeEnd.has_value())
        , first_(range.start)
        , last_(rangeEnd.value_or(range.start))
    {
        setObjectName(rangeMode_ ? QStringLiteral("dateRangePickerDialog") : QStringLiteral("datePickerDialog"));
        setFixedWidth(360);
        const QString navy = QColor::fromRgba(AppColors::navy).name();
        const QString slate = QColor::fromRgba(AppColors::muted).name();
        auto* col = new QVBoxLayout(this);
        col->setContentsMargins(0, 0, 0, 12);
        col->setSpacing(0);

        // The navy head: what is being chosen and the day chosen so far.
        auto* head = new QWidget(this);
        head->setObjectName(QStringLiteral("datePickerHeadWidget"));
        // Lets the plain widget paint its background from the style sheet. The selector by object
        // name keeps that fill off the labels inside, and the 20px corners match the card's own in
        // paintEvent.
        head->setAttribute(Qt::WA_StyledBackground);
        head->setStyleSheet(QStringLiteral("#datePickerHeadWidget { background: %1; border-top-left-radius: 20px;"
                                           " border-top-right-radius: 20px; }")
                                .arg(navy));
        auto* headCol = new QVBoxLayout(head);
        headCol->setContentsMargins(24, 18, 24, 14);
        headCol->setSpacing(6);
        auto* caption = new QLabel(rangeMode_ ? tr2("Select date range", "Chagua kipindi")
                                              : tr2("Select date", "Chagua tarehe"),
            head);
        caption->setTextFormat(Qt::PlainText);
        caption->setStyleSheet(QStringLiteral("color: %1; font-size: 12px; font-weight: 600;")
                                   .arg(AppColors::cssOpacity(AppColors::white, 0.7)));
        // Made before the calendar's signals are connected, because showChosen writes to it.
        chosen_ = new QLabel(head);
        chosen_->setObjectName(QStringLiteral("datePickerChosenLabel"));
        chosen_->setTextFormat(Qt::PlainText);
        chosen_->setStyleSheet(QStringLiteral("color: white; font-size: 22px; font-weight: 800;"));
        headCol->addWidget(caption);
        headCol->addWidget(chosen_);
        col->addWidget(head);

        calendar_ = new QCalendarWidget(this);
        calendar_->setObjectName(QStringLiteral("datePickerCalendar"));
        // Must come before DayNamesHeader is built below, which takes its language from the
        // calendar.
        calendar_->setLocale(pickerLocale());
        calendar_->setFirstDayOfWeek(Qt::Monday);
        calendar_->setGridVisible(false);
        calendar_->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
        // The calendar's own header takes its weekend colours from the days; ours is one ink.
        calendar_->setHorizontalHeaderFormat(QCalendarWidget::NoHorizontalHeader);
        // setDateRange needs both ends, so an open bound is filled with the calendar's own minimum
        // or maximum. With both bounds open the call is skipped.
        if (range.first.isValid() || range.last.isValid())
            calendar_->setDateRange(range.first.isValid() ? range.first : calendar_->minimumDate(),
                range.last.isValid() ? range.last : calendar_->maximumDate());
        // Comes after the limits, so the opening day is checked against the offered range and not
        // the default one.
        calendar_->setSelectedDate(range.start);
        // Weekends in the same ink as the other days.
        QTextCharFormat day;
        day.setForeground(QColor::fromRgba(AppColors::navy));
        calendar_->setWeekdayTextFormat(Qt::Saturday, day);
        calendar_->setWeekdayTextFormat(Qt::Sunday, day);
        // Index 1 puts the names between the navigation bar and the grid of days. If the
        // calendar's layout is of another kind, the names are left out.
        if (auto* box = qobject_cast<QVBoxLayout*>(calendar_->layout()))
            box->insertWidget(1, new DayNamesHeader(calendar_->locale(), calendar_));
        // The calendar measures itself without the inserted names.
        calendar_->setMinimumHeight(calendar_->sizeHint().height() + 24);
        // The colours go in by number and not by position in the text: %1 is navy, %2 slate and %3
        // the pale hover fill.
        calendar_->setStyleSheet(
            QStringLiteral("QCalendarWidget QWidget#qt_calendar_navigationbar { background: white; }"
                           "QCalendarWidget QToolButton { color: %1; font-size: 14px; font-weight: 700;"
                           " background: transparent; border: none; padding: 6px; }"
                           "QCalendarWidget QToolButton:hover { background: %3; border-radius: 8px; }"
                           "QCalendarWidget QMenu { color: %1; }"
                           "QCalendarWidget QSpinBox { color: %1; font-weight: 700; }"
                           "QCalendarWidget QAbstractItemView { color: %1; background: white; outline: 0;"
                           " selection-background-color: %1; selection-color: white; font-size: 13px; }"
                           "QCalendarWidget QAbstractItemView:disabled { color: %2; }")
                .arg(navy, slate, AppColors::css(AppColors::paleSurface)));
        const QColor ink = QColor::fromRgba(AppColors::navy);
        // The month buttons are found by the object names Qt gives them inside the calendar; if
        // one is not found, it simply keeps Qt's icon.
        if (auto* prev = calendar_->findChild<QToolButton*>(QStringLiteral("qt_calendar_prevmonth")))
            prev->setIcon(MaterialIcons::icon(QStringLiteral("chevron_left"), 22, ink));
        if (auto* next = calendar_->findChild<QToolButton*>(QStringLiteral("qt_calendar_nextmonth")))
            next->setIcon(MaterialIcons::icon(QStringLiteral("chevron_right"), 22, ink));
        auto* calendarBox = new QVBoxLayout;
        calendarBox->setContentsMargins(8, 8, 8, 4);
        calendarBox->addWidget(calendar_);
        col->addLayout(calendarBox);

        auto* row = new QHBoxLayout;
        row->setContentsMargins(16, 4, 16, 0);
        row->setSpacing(8);
        row->addStretch(1);
        auto* cancel = new QPushButton(tr2("Cancel", "Ghairi"), this);
        cancel->setObjectName(rangeMode_ ? QStringLiteral("rangeCancelButton") : QStringLiteral("datePickerCancelButton"));
        auto* ok = new QPushButton(tr2("OK", "Sawa"), this);
        ok->setObjectName(rangeMode_ ? QStringLiteral("rangeConfirmButton") : QStringLiteral("datePickerOkButton"));
        const QString button = QStringLiteral(
            "QPushButton { background: transparent; color: %1; border: none; border-radius: 10px; min-height: 36px;"
            " padding: 0 14px; font-size: 14px; font-weight: 700; }"
            "QPushButton:hover, QPushButton:focus { background: %2; }")
                                   .arg(navy, AppColors::css(AppColors::paleSurface));
        cancel->setStyleSheet(button);
        ok->setStyleSheet(button);
        cancel->setCursor(Qt::PointingHandCursor);
        ok->setCursor(Qt::PointingHandCursor);
        row->addWidget(cancel);
        row->addWidget(ok);
        col->addLayout(row);

        // Closing without a value is what tells a cancel from a pick.
        connect(cancel, &QPushButton::clicked, this, [this] { OverlayEntry::closeOf(this); });
        connect(ok, &QPushButton::clicked, this, [this] { pickCurrent(); });
        if (rangeMode_) {
            // The first tap starts a new range, the second ends it (an earlier day starts it again).
            connect(calendar_, &QCalendarWidget::clicked, this, [this](QDate day) { tapDay(day); });
            // With no end awaited, Enter confirms the range as it stands; after a first tap it
            // sets the second end instead, and a further Enter confirms.
            connect(calendar_, &QCalendarWidget::activated, this, [this](QDate day) {
                if (!endPending_)
                    pickCurrent();
                else
                    tapDay(day);
            });
            markRange();
        } else {
            // Enter (or a double click) on a day picks it.
            connect(calendar_, &QCalendarWidget::activated, this, [this](QDate) { pickCurrent(); });
        }
        // Connected after the opening day was set, so that change sends nothing here and the head
        // is filled by the direct call that follows.
        connect(calendar_, &QCalendarWidget::selectionChanged, this, [this] { showChosen(); });
        showChosen();
        // Focus given to the card goes on to the calendar, so the arrow keys and Enter work on the
        // days at once.
        setFocusProxy(calendar_);
    }

    QCalendarWidget* calendar() const { return calendar_; }

protected:
    // The card draws its own white rounded ground; the head covers the upper corners with the same
    // radius, the lower ones show this shape.
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawRoundedRect(rect(), 20, 20);
    }

public:
    QDate rangeFirst() const { return first_; }
    QDate rangeLast() const { return last_; }

    // Takes one tap in range mode. From a finished range, taps on 10 and 15 give 10–10 and then
    // 10–15, and a tap on 12 after that starts over at 12–12. With 10 waiting for its end, a tap
    // on 8 starts again at 8. Tapping 10 twice ends a one-day range, since only an earlier day
    // restarts it. So first_ is never after last_.
    void tapDay(QDate day)
    {
        if (!endPending_ || day < first_) {
            first_ = last_ = day;
            endPending_ = true;
        } else {
            last_ = day;
            endPending_ = false;
        }
        markRange();
        showChosen();
    }

private:
    // Closes the overlay with the result. A range goes out as a list of exactly two dates, the
    // form DateRangePickerDialog::daysOf unpacks; OK after only one tap gives that day as both
    // ends.
    void pickCurrent()
    {
        if (rangeMode_) {
            OverlayEntry::closeOf(this, QVariant(QVariantList { QVariant(first_), QVariant(last_) }));
            return;
        }
        OverlayEntry::closeOf(this, QVariant(calendar_->selectedDate()));
    }
    // Writes the head's text, such as "Mon, 4 Mar 2024", or "4 Mar 2024 – 9 Mar 2024" for a range.
    // A range is read from first_ and last_, so moving the selection with the arrow keys leaves it
    // unchanged.
    void showChosen()
    {
        const QLocale locale = pickerLocale();
        if (rangeMode_) {
            const QString format = QStringLiteral("d MMM yyyy");
            chosen_->setText(locale.toString(first_, format) + QStringLiteral(" \u2013 ") + locale.toString(last_, format));
            return;
        }
        chosen_->setText(locale.toString(calendar_->selectedDate(), QStringLiteral("ddd, d MMM yyyy")));
    }
    // The days of the range on a pale fill; the calendar's own selection marks the last tap.
    void markRange()
    {
        // An empty format takes the old fill away. This has to happen before marked_ is cleared,
        // or days of the former range would stay coloured.
        for (const QDate& day : std::as_const(marked_))
            calendar_->setDateTextFormat(day, {});
        marked_.clear();
        QTextCharFormat inRange;
        inRange.setBackground(QColor::fromRgba(AppColors::tertiaryContainer));
        inRange.setForeground(QColor::fromRgba(AppColors::navy));
        // Both ends are included: 4 to 9 March marks six days. The validity check ends the loop if
        // the date is or becomes invalid.
        for (QDate day = first_; day.isValid() && day <= last_; day = day.addDays(1)) {
            calendar_->setDateTextFormat(day, inRange);
            marked_ << day;
        }
    }

    // Set once in the constructor; it decides the object names, the signals connected and the form
    // of the result.
    bool rangeMode_ = false;
    QDate first_;
    QDate last_;
    // True between the first and the second tap. It starts false, so the first tap replaces the
    // range the card opened with.
    bool endPending_ = false;
    // The days that carry the range fill now, kept so that the next markRange can clear just
    // those.
    QList<QDate> marked_;
    QCalendarWidget* calendar_;
    QLabel* chosen_;
};

// Moves the end into the limits after rangeFor has moved the start. With a start of 10 March and a
// last day of 20 March, an end of 25 March becomes 20 March, and an end of 5 March becomes 10
// March. An invalid end gives a one-day range.
QWidget* createRangeCard(QDate start, QDate end, QDate first, QDate last)
{
    const DatePickerDialog::Range r = DatePickerDialog::rangeFor(start, first, last);
    QDate until = end.isValid() ? end : r.start;
    if (r.last.isValid() && until > r.last)
        until = r.last;
    if (until < r.start)
        until = r.start;
    return new DatePickerCard(r, until);
}

// Does nothing for null or another kind of widget. The cast is dynamic_cast because DatePickerCard
// has no Q_OBJECT macro for qobject_cast to use.
void tapRangeDay(QWidget* card, QDate day)
{
    if (auto* c = dynamic_cast<DatePickerCard*>(card))
        c->tapDay(day);
}

} // namespace date_picker_detail

using date_picker_detail::DatePickerCard;

// An invalid `initial` means today. The bounds are put in order before the start is moved between
// them: with first 5 March, last 1 March and initial 20 March, last becomes 5 March and then start
// does too.
DatePickerDialog::Range DatePickerDialog::rangeFor(QDate initial, QDate first, QDate last)
{
    Range r { first, last, initial.isValid() ? initial : QDate::currentDate() };
    if (r.first.isValid() && r.last.isValid() && r.last < r.first)
        r.last = r.first;
    if (r.first.isValid() && r.start < r.first)
        r.start = r.first;
    if (r.last.isValid() && r.start > r.last)
        r.start = r.last;
    return r;
}

QWidget* DatePickerDialog::create(QDate initial, QDate first, QDate last)
{
    return new DatePickerCard(rangeFor(initial, first, last));
}

// The coroutine waits here until the overlay closes; the QDate asked for matches what pickCurrent
// sends in single-day mode.
QCoro::Task<std::optional<QDate>> DatePickerDialog::pick(QWidget* context, QDate initial, QDate first, QDate last)
{
    QWidget* card = create(initial, first, last);
    co_return co_await showOverlay<QDate>(context, OverlayKind::dialog, card);
}

} // namespace kivora
