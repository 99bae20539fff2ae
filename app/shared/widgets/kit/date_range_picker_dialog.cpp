/*
 * Opens the shared calendar card in range mode and turns the value it closes with into an ordered
 * pair of days.
 */
#include "shared/widgets/kit/date_range_picker_dialog.h"

#include "shared/widgets/overlay/overlay_host.h"

#include <QVariantList>

namespace kivora {

namespace date_picker_detail {
// Defined beside DatePickerCard and declared by hand here, so both signatures must change
// together.
QWidget* createRangeCard(QDate start, QDate end, QDate first, QDate last);
void tapRangeDay(QWidget* card, QDate day);
} // namespace date_picker_detail

QWidget* DateRangePickerDialog::create(QDate start, QDate end, QDate first, QDate last)
{
    return date_picker_detail::createRangeCard(start, end, first, last);
}

void DateRangePickerDialog::tapDay(QWidget* card, QDate day)
{
    date_picker_detail::tapRangeDay(card, day);
}

std::optional<DateRangePickerDialog::Days> DateRangePickerDialog::daysOf(const QVariant& result)
{
    const QVariantList days = result.toList();
    // Only a list of two valid dates counts; anything else gives none.
    if (days.size() != 2)
        return std::nullopt;
    const QDate a = days.at(0).toDate(), b = days.at(1).toDate();
    if (!a.isValid() || !b.isValid())
        return std::nullopt;
    return a <= b ? Days { a, b } : Days { b, a };
}

QCoro::Task<std::optional<DateRangePickerDialog::Days>> DateRangePickerDialog::pick(
    QWidget* context, QDate start, QDate end, QDate first, QDate last)
{
    // An overlay closed without a value skips daysOf and gives none.
    const std::optional<QVariant> result
        = co_await showOverlay(context, OverlayKind::dialog, create(start, end, first, last));
    co_return result ? daysOf(*result) : std::nullopt;
}

} // namespace kivora
