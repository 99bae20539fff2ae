/*
 * Shows a sheet with two large buttons and runs the callback that belongs to the one pressed. Each
 * button closes the overlay with its Choice value as an integer; open() waits for that result and
 * only then calls back. The sheet itself knows nothing of the callbacks, so a new choice needs an
 * enum value, a row that closes with it and a branch in open().
 */
#include "features/catalog/presentation/add_product_choice_sheet.h"

#include "core/services/localization_service.h"
#include "shared/theme/app_theme.h"
#include "shared/widgets/kit/kit_elements.h"
#include "shared/widgets/kit/material_icons.h"
#include "shared/widgets/overlay/app_sheet.h"
#include "shared/widgets/overlay/overlay_entry.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace kivora {

namespace {

// Builds the row as a real button with a layout inside, which keeps click, focus and keyboard
// handling. The button has no text of its own, so the label is also set as its accessible name.
QPushButton* choiceRow(const QString& icon, const QString& label, const QString& name, QWidget* parent)
{
    auto* row = new QPushButton(parent);
    row->setObjectName(name);
    row->setAccessibleName(label);
    row->setCursor(Qt::PointingHandCursor);
    row->setMinimumHeight(64);
    row->setStyleSheet(QStringLiteral(
        "QPushButton { background: white; border: 1px solid #E2E8F0; border-radius: 14px; text-align: left; }"
        "QPushButton:hover { background: #F8F9FC; } QPushButton:focus { border: 2px solid #1A6E8A; }"));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(14, 10, 14, 10);
    line->setSpacing(12);
    auto* square = new QLabel(row);
    square->setFixedSize(40, 40);
    square->setAlignment(Qt::AlignCenter);
    square->setPixmap(MaterialIcons::pixmap(icon, 22, QColor::fromRgba(AppColors::tertiary), row->devicePixelRatioF()));
    square->setStyleSheet(QStringLiteral("background: #E0F2FE; border-radius: 10px; border: none;"));
    // The labels cover most of the button; letting the mouse through them makes presses and the
    // pointing hand belong to the button.
    square->setAttribute(Qt::WA_TransparentForMouseEvents);
    line->addWidget(square);
    QLabel* text = makeTextLabel(label, 15, QFont::DemiBold, QColor::fromRgba(AppColors::navy), row);
    text->setAttribute(Qt::WA_TransparentForMouseEvents);
    text->setStyleSheet(QStringLiteral("border: none; background: transparent;"));
    line->addWidget(text, 1);
    auto* chevron = new QLabel(row);
    chevron->setPixmap(MaterialIcons::pixmap(QStringLiteral("chevron_right"), 20, QColor::fromRgba(AppColors::muted),
        row->devicePixelRatioF()));
    chevron->setAttribute(Qt::WA_TransparentForMouseEvents);
    chevron->setStyleSheet(QStringLiteral("border: none; background: transparent;"));
    line->addWidget(chevron);
    return row;
}

} // namespace

AddProductChoiceSheet::AddProductChoiceSheet(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("addProductChoiceSheet"));
    // A plain QWidget subclass does not paint a style sheet background without this attribute.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#addProductChoiceSheet { background: white; }"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 0, 20, 24);
    column->setSpacing(12);
    column->addWidget(new SheetHandle(this));
    column->addWidget(makeTextLabel(tr2("Add Product", "Ongeza Bidhaa"), 20, QFont::Bold,
        QColor::fromRgba(AppColors::navy), this));
    QPushButton* add = choiceRow(QStringLiteral("add_circle_outline"), tr2("New Product", "Bidhaa Mpya"),
        QStringLiteral("newProductButton"), this);
    QPushButton* ret = choiceRow(QStringLiteral("assignment_return"), tr2("Product Return", "Kurudisha Bidhaa"),
        QStringLiteral("productReturnButton"), this);
    // The value is cast to int because open() reads it back with toInt().
    connect(add, &QPushButton::clicked, this, [this] { OverlayEntry::closeOf(this, int(newProduct)); });
    connect(ret, &QPushButton::clicked, this, [this] { OverlayEntry::closeOf(this, int(productReturn)); });
    column->addWidget(add);
    column->addWidget(ret);
    column->addStretch(1);
}

QCoro::Task<void> AddProductChoiceSheet::open(
    QWidget* context, std::function<void()> onNewProduct, std::function<void()> onProductReturn)
{
    // The context widget can be destroyed while the sheet is open; the guarded pointer turns null
    // then, and neither callback runs.
    QPointer<QWidget> self(context);
    const std::optional<QVariant> chosen
        = co_await showAppSheet(context, []() -> QWidget* { return new AddProductChoiceSheet; });
    if (!self || !chosen)
        co_return;
    // Choices start at 1, so a result that is not a number, which toInt() reads as 0, matches
    // neither branch. An empty callback is skipped.
    if (chosen->toInt() == newProduct && onNewProduct)
        onNewProduct();
    else if (chosen->toInt() == productReturn && onProductReturn)
        onProductReturn();
}

} // namespace kivora
