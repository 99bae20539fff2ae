#pragma once

#include <QCoro/QCoroTask>

#include <QDate>

#include <optional>
#include <utility>

class QWidget;

namespace kivora {

// Two whole days in order, picked on the date picker's calendar card within [first, last]: the
// first tap starts the range, the second ends it. None on Cancel, Escape or a tap beside it.
// Object names: "dateRangePickerDialog", "rangeConfirmButton", "rangeCancelButton".
class DateRangePickerDialog {
public:
    DateRangePickerDialog() = delete;

    using Days = std::pair<QDate, QDate>;
    static QCoro::Task<std::optional<Days>> pick(
        QWidget* context, QDate start, QDate end, QDate first, QDate last);
    // The dialog's content, for pictures and tests.
    static QWidget* create(QDate start, QDate end, QDate first, QDate last);
    // A tap on a day of the card, as the calendar gives it.
    static void tapDay(QWidget* card, QDate day);
    // The result a closed card carries, in order; none for anything else.
    static std::optional<Days> daysOf(const QVariant& result);
};

} // namespace kivora
