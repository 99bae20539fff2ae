#pragma once

#include <QCoro/QCoroTask>

#include <QDate>

#include <optional>

class QWidget;

namespace kivora {

// A calendar in a dialog over the page, limited to [first, last] (each screen passes its own
// limits). It opens on `initial` moved into the range, shows month and day names in the current
// language, picks with OK or Enter and gives none on Cancel, Escape or a tap beside it. Object
// names: "datePickerDialog", "datePickerCalendar", "datePickerOkButton", "datePickerCancelButton".
class DatePickerDialog {
public:
    DatePickerDialog() = delete;

    static QCoro::Task<std::optional<QDate>> pick(QWidget* context, QDate initial, QDate first, QDate last);

    // The range actually offered: an invalid bound is open, and a last day before the first
    // is taken as the first.
    struct Range {
        QDate first;
        QDate last;
        QDate start;
    };
    static Range rangeFor(QDate initial, QDate first, QDate last);
    // The dialog's content, for pictures and tests; `pick` opens it.
    static QWidget* create(QDate initial, QDate first, QDate last);
};

} // namespace kivora
