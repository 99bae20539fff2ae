/*
 * Builds the sheet that lists the businesses and turns the way it closes into a choice. The rows
 * and the manage button close the surrounding overlay with a value, and show() waits for that
 * value and reads its type: text is a business id, a bool is the way to management. No state is
 * kept between openings, so the list, the selection and the enabled flag are passed in afresh for
 * each one.
 */
#include "features/business/presentation/business_switcher_sheet.h"

#include "core/services/localization_service.h"
#include "features/onboarding/presentation/screens/business_type_table.h"
#include "shared/theme/app_theme.h"
#include "shared/widgets/kit/kit_elements.h"
#include "shared/widgets/kit/material_icons.h"
#include "shared/widgets/overlay/app_sheet.h"
#include "shared/widgets/overlay/overlay_entry.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace kivora {

namespace {

// The check of the shown business; the theme has no green.
constexpr QRgb kActiveGreen = 0xFF059669;

// Writes a colour for use in a style sheet. The opacity replaces the colour's own alpha:
// 0xFF059669 at 0.5 gives "rgba(5,150,105,0.5)".
QString rgba(QRgb color, double opacity)
{
    const QColor c = QColor::fromRgba(color);
    return QStringLiteral("rgba(%1,%2,%3,%4)")
        .arg(c.red())
        .arg(c.green())
        .arg(c.blue())
        .arg(opacity);
}

// The kit's plain-text label; the colour also as a style rule, which the application's style
// sheet would otherwise override.
QLabel* textLabel(const QString& text, int pixelSize, QRgb color, bool bold, QWidget* parent)
{
    QLabel* label = makeTextLabel(
        text, pixelSize, bold ? QFont::Bold : QFont::Normal, QColor::fromRgba(color), parent);
    label->setStyleSheet(
        QStringLiteral("color: %1;").arg(QColor::fromRgba(color).name(QColor::HexArgb)));
    return label;
}

QWidget* businessRow(const ShellBusiness& b, bool selected, bool enabled, QWidget* parent)
{
    auto* row = new QPushButton(parent);
    row->setObjectName(QStringLiteral("businessRow_") + b.id);
    row->setFlat(true);
    row->setFocusPolicy(Qt::StrongFocus);
    row->setCursor(Qt::PointingHandCursor);
    // A disabled button emits no click, so such a row cannot close the sheet; the manage button is
    // not affected by this flag.
    row->setEnabled(enabled);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(4, 10, 4, 10);
    auto* avatar = new QLabel(row);
    avatar->setFixedSize(40, 40);
    avatar->setPixmap(MaterialIcons::pixmap(
        QStringLiteral("business_center"), 22, QColor::fromRgba(AppColors::navy)));
    avatar->setAlignment(Qt::AlignCenter);
    // A radius of 20 on the fixed 40 x 40 label makes the tinted background a circle.
    avatar->setStyleSheet(
        QStringLiteral("background: %1; border-radius: 20px;").arg(rgba(AppColors::navy, 0.08)));
    line->addWidget(avatar);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    const QString title = BusinessEntries::rowLabel(b);
    texts->addWidget(textLabel(title, 14, AppColors::navy, true, row));
    texts->addWidget(textLabel(
        BusinessTypeTable::labelFor(b.category, LocalizationService::isSwahili()) + QStringLiteral(" • ")
            + b.placeOfBusiness,
        12, AppColors::muted, false, row));
    // The stretch gives the texts the spare width, which pushes the check, when there is one, to
    // the right edge.
    line->addLayout(texts, 1);
    if (selected) {
        auto* check = new QLabel(row);
        check->setObjectName(QStringLiteral("activeBusinessCheck"));
        check->setPixmap(MaterialIcons::pixmap(
            QStringLiteral("check_circle"), 22, QColor::fromRgba(kActiveGreen)));
        line->addWidget(check);
    }
    // The button has no text of its own, since the title sits in a child label, so assistive tools
    // need the name set here.
    row->setAccessibleName(title);
    row->setMinimumHeight(62);
    // A row closes with its id, the manage button with a bool: no id can pass for the button.
    QObject::connect(
        row, &QPushButton::clicked, row, [row, id = b.id] { OverlayEntry::closeOf(row, id); });
    return row;
}

QWidget* buildSheet(const std::vector<ShellBusiness>& list,
    const std::optional<QString>& selectedId, bool rowsEnabled)
{
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("businessSwitcherSheet"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(20, 8, 20, 20);
    column->addWidget(
        textLabel(tr2("Switch business", "Badili biashara"), 18, AppColors::navy, true, content));
    column->addWidget(textLabel(tr2("Tap a business to open it.", "Gusa biashara kuifungua."), 13,
        AppColors::muted, false, content));
    auto* rows = new QWidget;
    auto* rowsLayout = new QVBoxLayout(rows);
    rowsLayout->setContentsMargins(0, 8, 0, 8);
    rowsLayout->setSpacing(0);
    // Without a selected id no row gets the check; the optional is tested before it is read.
    for (const ShellBusiness& b : list)
        rowsLayout->addWidget(businessRow(b, selectedId && *selectedId == b.id, rowsEnabled, rows));
    // The style rules below match by this name; under another name the rows would fall back to the
    // application's button look.
    rows->setObjectName(QStringLiteral("businessRows"));
    // The rows are buttons: give every property the application's button rule sets.
    rows->setStyleSheet(
        QStringLiteral("#businessRows { background: %1; }"
                       " #businessRows QPushButton { background: transparent; border: none;"
                       " border-radius: 12px; min-height: 60px; padding: 0; text-align: left; }"
                       " #businessRows QPushButton:hover { background: %2; }"
                       " #businessRows QPushButton:focus { border: none; background: %3; }")
            .arg(QColor::fromRgba(AppColors::white).name(), rgba(AppColors::navy, 0.04),
                rgba(AppColors::navy, 0.07)));
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(rows);
    // With the stretch the list takes the height that is left and scrolls within it, while the
    // headings and the manage button stay in view.
    column->addWidget(scroll, 1);
    auto* manage = new QPushButton(
        MaterialIcons::icon(QStringLiteral("settings"), 18, QColor::fromRgba(AppColors::navy)),
        tr2("Manage businesses", "Simamia biashara"), content);
    manage->setObjectName(QStringLiteral("manageBusinessesButton"));
    manage->setProperty("variant", QStringLiteral("outlined"));
    manage->setMinimumHeight(44);
    QObject::connect(manage, &QPushButton::clicked, manage,
        [manage] { OverlayEntry::closeOf(manage, QVariant(true)); });
    column->addWidget(manage);
    return content;
}

} // namespace

QCoro::Task<std::optional<BusinessSwitcherChoice>> BusinessSwitcherSheet::show(QWidget* context,
    std::vector<ShellBusiness> businesses, std::optional<QString> selectedId, bool rowsEnabled)
{
    // The builder captures copies, so the sheet's content does not hang on the caller's list. The
    // coroutine is suspended here until the sheet has closed.
    const std::optional<QVariant> result = co_await showAppSheet(
        context,
        [businesses, selectedId, rowsEnabled]() -> QWidget* {
            return buildSheet(businesses, selectedId, rowsEnabled);
        },
        AppSheetOptions { QColor::fromRgba(AppColors::white), true });
    // No value at all means the sheet was dismissed, which the caller sees as no choice.
    if (!result)
        co_return std::nullopt;
    // Must come before the text conversion: a bool variant converts to the text "true", which
    // would then pass for a business id.
    if (result->typeId() == QMetaType::Bool)
        co_return BusinessSwitcherChoice { QString(), true };
    const QString id = result->toString();
    // An empty id names no business, and a value that does not convert to text also ends up here;
    // both count as no choice.
    if (id.isEmpty())
        co_return std::nullopt;
    co_return BusinessSwitcherChoice { id, false };
}

} // namespace kivora
