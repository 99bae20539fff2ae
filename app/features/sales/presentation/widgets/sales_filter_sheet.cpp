/*
 * Builds the status filter sheet of the sales history and hands the choice back to a coroutine. A
 * chip click goes to select(), which records the filter and restyles the chips, while nothing
 * leaves the sheet until Apply closes its overlay entry with the filter as an int. pick() awaits
 * that int and turns it back into a filter. The chips are made in the order of kFilters, and
 * select() relies on the two lists sharing their positions.
 */
#include "features/sales/presentation/widgets/sales_filter_sheet.h"

#include "core/services/localization_service.h"
#include "shared/theme/app_theme.h"
#include "shared/widgets/kit/kit_elements.h"
#include "shared/widgets/overlay/app_sheet.h"
#include "shared/widgets/overlay/overlay_entry.h"

#include <QGridLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace kivora {

namespace {

// The order here is the order on screen, three chips to a row: all, paid, sent, then overdue,
// draft, cancelled.
constexpr SalesFilter kFilters[] = { SalesFilter::all, SalesFilter::paid, SalesFilter::sent,
    SalesFilter::overdue, SalesFilter::draft, SalesFilter::cancelled };

const char* chipName(SalesFilter f)
{
    switch (f) {
    case SalesFilter::all: return "salesFilterAllChipButton";
    case SalesFilter::paid: return "salesFilterPaidChipButton";
    case SalesFilter::sent: return "salesFilterSentChipButton";
    case SalesFilter::overdue: return "salesFilterOverdueChipButton";
    case SalesFilter::draft: return "salesFilterDraftChipButton";
    case SalesFilter::cancelled: return "salesFilterCancelledChipButton";
    }
    // For a value that matches no case, since the switch has no default.
    return "";
}

} // namespace

SalesFilterSheet::SalesFilterSheet(SalesFilter current, QWidget* parent)
    : QWidget(parent)
    , selected_(current)
{
    setObjectName(QStringLiteral("salesFilterSheet"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#salesFilterSheet { background: white; border-top-left-radius: 24px;"
                                 " border-top-right-radius: 24px; }"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 8, 20, 20);
    column->setSpacing(12);
    column->addWidget(new SheetHandle(this), 0, Qt::AlignHCenter);
    column->addWidget(makeTextLabel(tr2("Status", "Hali"), 16, 700, QColor::fromRgba(AppColors::navy), this));

    auto* chips = new QWidget(this);
    auto* flow = new QGridLayout(chips);
    flow->setContentsMargins(0, 0, 0, 0);
    flow->setSpacing(8);
    int i = 0;
    for (SalesFilter f : kFilters) {
        auto* chip = new QPushButton(SalesHistory::filterLabel(f), chips);
        chip->setObjectName(QString::fromLatin1(chipName(f)));
        chip->setCheckable(true);
        chip->setCursor(Qt::PointingHandCursor);
        chip->setMinimumHeight(36);
        connect(chip, &QPushButton::clicked, this, [this, f] { select(f); });
        // Draft has i = 4, so it lands in row 1, column 1.
        flow->addWidget(chip, i / 3, i % 3);
        chips_.append(chip);
        ++i;
    }
    column->addWidget(chips);

    auto* apply = new QPushButton(tr2("Apply", "Tumia"), this);
    apply->setObjectName(QStringLiteral("salesFilterApplyButton"));
    apply->setMinimumHeight(48);
    apply->setCursor(Qt::PointingHandCursor);
    apply->setStyleSheet(QStringLiteral("QPushButton { background: #0D1B3E; color: white; border: none;"
                                        " border-radius: 14px; font-weight: 700; }"));
    // The filter travels as an int inside the QVariant; pick() casts it back.
    connect(apply, &QPushButton::clicked, this,
        [this] { OverlayEntry::closeOf(this, QVariant(int(selected_))); });
    column->addWidget(apply);
    // Run once the chips exist, so the current filter is marked from the start.
    select(current);
}

void SalesFilterSheet::select(SalesFilter filter)
{
    selected_ = filter;
    for (qsizetype i = 0; i < chips_.size(); ++i) {
        const bool on = kFilters[i] == filter;
        QPushButton* chip = chips_.at(i);
        // A checkable button flips itself on a click, so clicking the chosen chip would uncheck
        // it; setting the state here puts it back.
        chip->setChecked(on);
        chip->setStyleSheet(on
                ? QStringLiteral("QPushButton { background: #0D1B3E; color: white; border: none;"
                                 " border-radius: 18px; padding: 0 14px; font-weight: 600; }")
                : QStringLiteral("QPushButton { background: white; color: #374151;"
                                 " border: 1px solid #E2E8F0; border-radius: 18px; padding: 0 14px; }"));
    }
}

QCoro::Task<std::optional<SalesFilter>> SalesFilterSheet::pick(QWidget* context, SalesFilter current)
{
    const std::optional<int> chosen = co_await showAppSheet<int>(
        context, [current] { return new SalesFilterSheet(current); });
    // An int below 0 or above cancelled is treated like no choice rather than cast to a filter.
    if (!chosen || *chosen < 0 || *chosen > int(SalesFilter::cancelled))
        co_return std::nullopt;
    co_return SalesFilter(*chosen);
}

} // namespace kivora
