/*
 * Shows the expense types as a list with a delete button each, a field to add one and a button to
 * restore the defaults. The rows are rebuilt from the category provider whenever it changes; the
 * actions never edit them directly. Each action is a coroutine that checks its conditions, awaits
 * a write and shows a message if it fails. Since the sheet can be closed during any wait, they
 * hold it through a QPointer and test that before using a member again.
 */
#include "features/finance/presentation/widgets/manage_expense_categories_sheet.h"

#include "core/services/localization_service.h"
#include "core/state/provider_container.h"
#include "features/finance/data/expense_categories.h"
#include "features/finance/presentation/expense_category_style.h"
#include "features/finance/presentation/widgets/finance_form_parts.h"
#include "shared/theme/app_theme.h"
#include "shared/widgets/kit/confirm_dialog.h"
#include "shared/widgets/kit/kit_elements.h"
#include "shared/widgets/kit/material_icons.h"
#include "shared/widgets/kit/sheet_scroll_area.h"
#include "shared/widgets/overlay/app_sheet.h"
#include "shared/widgets/toast/app_notification.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace kivora {

namespace {

// Code handed to the duplicate check; whatever is not Swahili counts as English.
QString languageCode()
{
    return LocalizationService::isSwahili() ? QStringLiteral("sw") : QStringLiteral("en");
}

QWidget* typeBadge(const ExpenseCategory& c, QWidget* parent)
{
    const QColor colour = ExpenseCategoryStyle::color(c);
    QColor tint = colour;
    tint.setAlphaF(0.10);
    auto* badge = new QLabel(parent);
    badge->setFixedSize(36, 36);
    badge->setAlignment(Qt::AlignCenter);
    badge->setPixmap(MaterialIcons::pixmap(ExpenseCategoryStyle::icon(c), 18, colour));
    // The tint is nearly transparent, and HexArgb keeps its alpha in the style sheet; the default
    // name format would drop it and give a solid square.
    badge->setStyleSheet(QStringLiteral("background: %1; border-radius: 10px;").arg(tint.name(QColor::HexArgb)));
    return badge;
}

} // namespace

// Builds the fixed parts once; only the content of rows_ changes later. The container is held by
// reference and must outlive the sheet.
ManageExpenseCategoriesSheet::ManageExpenseCategoriesSheet(ProviderContainer& container, QWidget* parent)
    : QWidget(parent)
    , container_(container)
{
    setObjectName(QStringLiteral("manageExpenseCategoriesSheet"));
    // A QWidget subclass does not draw a style sheet background without this attribute.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#manageExpenseCategoriesSheet { background: white; }"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("manageExpenseCategoriesBody"));
    body->setStyleSheet(QStringLiteral("#manageExpenseCategoriesBody { background: white; }"));
    outer->addWidget(new SheetScrollArea(body, this));
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(20, 0, 20, 24);
    column->setSpacing(0);
    column->addWidget(new SheetHandle(body));

    auto* head = new QHBoxLayout;
    head->addWidget(makeTextLabel(tr2("Expense types", "Aina za Matumizi"), 20, QFont::Bold,
                        QColor::fromRgba(AppColors::navy), body),
        1);
    auto* restore = new QPushButton(tr2("Restore", "Rejesha"), body);
    restore->setObjectName(QStringLiteral("restoreCategoriesButton"));
    restore->setFlat(true);
    restore->setCursor(Qt::PointingHandCursor);
    restore->setStyleSheet(QStringLiteral("QPushButton { background: transparent; border: none; color: #1A6E8A;"
                                          " font-weight: 600; font-size: 14px; padding: 6px 8px; min-height: 0; }"
                                          "QPushButton:hover { background: #EEF6F8; border-radius: 8px; }"));
    // The returned task is dropped here and in the other handlers; the coroutine runs on without
    // it, which is why errors are caught inside the actions.
    connect(restore, &QPushButton::clicked, this, [this] { restoreDefaults(); });
    head->addWidget(restore);
    column->addLayout(head);
    column->addSpacing(4);
    QLabel* line = makeTextLabel(tr2("Create or remove the types that fit this business.",
                                     "Ongeza au futa aina zinazofaa biashara hii."),
        13, QFont::Normal, QColor::fromRgba(AppColors::muted), body);
    line->setWordWrap(true);
    column->addWidget(line);
    column->addSpacing(12);

    rows_ = new QWidget(body);
    rows_->setObjectName(QStringLiteral("expenseTypeRows"));
    rowsLayout_ = new QVBoxLayout(rows_);
    rowsLayout_->setContentsMargins(0, 0, 0, 0);
    rowsLayout_->setSpacing(0);
    column->addWidget(rows_);
    column->addSpacing(16);

    column->addWidget(financeform::caption(tr2("New expense type", "Aina mpya ya matumizi"), body));
    auto* input = new QHBoxLayout;
    input->setSpacing(10);
    name_ = financeform::field(QStringLiteral("newCategoryLineEdit"), body);
    name_->setPlaceholderText(tr2("e.g. Internet", "mfano: Intaneti"));
    name_->setAccessibleName(tr2("New expense type", "Aina mpya ya matumizi"));
    // Enter reaches add() without the button, so disabling the button alone does not stop a second
    // call.
    connect(name_, &QLineEdit::returnPressed, this, [this] { add(); });
    input->addWidget(name_, 1);
    // Has no label, only an icon, so the accessible name is what tells a screen reader its
    // purpose.
    addButton_ = new BusyButton(QString(), body);
    addButton_->setObjectName(QStringLiteral("addCategoryButton"));
    addButton_->setAccessibleName(tr2("Add", "Ongeza"));
    addButton_->setFixedSize(48, 48);
    addButton_->setIcon(MaterialIcons::icon(QStringLiteral("add"), 22, QColor::fromRgba(AppColors::white)));
    addButton_->setIconSize(QSize(22, 22));
    // The disabled state keeps the same background, so the button does not change colour while it
    // is busy.
    addButton_->setStyleSheet(QStringLiteral("QPushButton { background: #0D1B3E; border: none; border-radius: 12px; color: white; }"
                                             "QPushButton:disabled { background: #0D1B3E; }"));
    connect(addButton_, &QPushButton::clicked, this, [this] { add(); });
    input->addWidget(addButton_);
    column->addLayout(input);
    column->addStretch(1);

    // Comes after rows_ and rowsLayout_ exist, since renderRows fills them. The direct call below
    // makes the first list; the listener sees to later changes.
    container_.listen(expenseCategoryListProvider, this, [this](const auto&, const auto&) { renderRows(); });
    renderRows();
}

QCoro::Task<void> ManageExpenseCategoriesSheet::open(QWidget* context, ProviderContainer& container)
{
    // The builder needs the container when the sheet is created, so the caller's container must
    // still be there then and for as long as the sheet is open.
    ProviderContainer* c = &container;
    co_await showAppSheet(context, [c]() -> QWidget* { return new ManageExpenseCategoriesSheet(*c); });
}

// Throws away all rows and builds them again from the provider. It also replaces shown_, which the
// duplicate check in add() and the last-type check in remove() go by, so these match what the user
// sees.
void ManageExpenseCategoriesSheet::renderRows()
{
    shown_ = listedExpenseCategories(container_.read(expenseCategoryListProvider));
    while (QLayoutItem* item = rowsLayout_->takeAt(0)) {
        // Deleting a layout item does not delete its widget, so both go. Rows and dividers sit in
        // the same layout and are cleared together.
        delete item->widget();
        delete item;
    }
    for (qsizetype i = 0; i < shown_.size(); ++i) {
        const ExpenseCategory& c = shown_[i];
        auto* row = new QWidget(rows_);
        // The id in the object name keeps the rows and their buttons distinguishable.
        row->setObjectName(QStringLiteral("expenseTypeRow_") + c.id());
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 10, 0, 10);
        h->setSpacing(12);
        h->addWidget(typeBadge(c, row));
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(makeTextLabel(ExpenseCategoryStyle::label(c), 15, QFont::DemiBold,
            QColor::fromRgba(AppColors::navy), row));
        if (c.isBuiltIn())
            texts->addWidget(makeTextLabel(tr2("Default type", "Aina ya kawaida"), 12, QFont::Normal,
                QColor::fromRgba(AppColors::muted), row));
        h->addLayout(texts, 1);
        auto* del = new QToolButton(row);
        del->setObjectName(QStringLiteral("deleteCategoryButton_") + c.id());
        del->setToolTip(tr2("Delete", "Futa"));
        // Names the type as well, because the buttons would otherwise all sound alike to a screen
        // reader.
        del->setAccessibleName(tr2("Delete", "Futa") + u' ' + ExpenseCategoryStyle::label(c));
        del->setIcon(MaterialIcons::icon(QStringLiteral("delete_outline"), 22, QColor::fromRgba(AppColors::error)));
        del->setIconSize(QSize(22, 22));
        del->setAutoRaise(true);
        del->setCursor(Qt::PointingHandCursor);
        del->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 4px; }"));
        // The handler keeps its own copy: `c` refers into shown_, which the next rendering
        // replaces.
        const ExpenseCategory target = c;
        connect(del, &QToolButton::clicked, this, [this, target] { remove(target); });
        h->addWidget(del);
        rowsLayout_->addWidget(row);
        // Dividers go between rows only: three types get two.
        if (i + 1 < shown_.size()) {
            auto* divider = new QWidget(rows_);
            divider->setFixedHeight(1);
            divider->setAttribute(Qt::WA_StyledBackground);
            divider->setStyleSheet(QStringLiteral("background: #EEF2F6;"));
            rowsLayout_->addWidget(divider);
        }
    }
    updateGeometry();
}

void ManageExpenseCategoriesSheet::setBusy(bool busy)
{
    busy_ = busy;
    addButton_->setBusy(busy);
    // The ring is drawn over whatever the button shows, so the icon is taken away while busy and
    // set again afterwards.
    addButton_->setIcon(busy ? QIcon()
                             : MaterialIcons::icon(QStringLiteral("add"), 22, QColor::fromRgba(AppColors::white)));
}

void ManageExpenseCategoriesSheet::showMessage(const QString& text)
{
    // An action may end after the sheet was hidden; its message is then dropped.
    if (isVisible())
        AppNotification::info(this, text);
}

// Adds the typed name as a new type. Blank input, no collection or a write already under way end
// it silently; a name already in the list gets a message. The field is cleared only on success, so
// after a failure the text is there to try again.
QCoro::Task<void> ManageExpenseCategoriesSheet::add()
{
    const QString name = name_->text().trimmed();
    const std::optional<CollectionReference> collection = container_.read(expenseCategoryCollectionProvider);
    if (name.isEmpty() || !collection || busy_)
        co_return;
    // Compares with the types shown at this moment, in the current language, before anything is
    // marked busy.
    if (ExpenseCategoryWrites::isDuplicate(name, shown_, languageCode())) {
        showMessage(tr2("That expense type already exists.", "Aina hiyo ya matumizi tayari ipo."));
        co_return;
    }
    // Taken before the first wait. The name and the collection are locals of the coroutine, so the
    // write does not need the sheet to stay open.
    QPointer<ManageExpenseCategoriesSheet> self(this);
    setBusy(true);
    bool added = false;
    try {
        co_await ExpenseCategoryWrites::add(*collection, name, shown_.size());
        added = true;
    } catch (const std::exception&) {
        added = false; // the message below says so
    }
    // The sheet was closed during the write; name_ and addButton_ went with it.
    if (!self)
        co_return;
    if (added)
        name_->clear();
    else
        showMessage(tr2("Could not add the expense type. Try again.", "Imeshindwa kuongeza aina ya matumizi. Jaribu tena."));
    setBusy(false);
}

// Takes the category by value: the list may be rendered anew during the question or the write,
// deleting the button whose handler made the call along with its copy.
QCoro::Task<void> ManageExpenseCategoriesSheet::remove(ExpenseCategory category)
{
    // Tested before asking, so with a single type left the user gets the notice and no question.
    if (shown_.size() <= 1) {
        showMessage(tr2("Keep at least one expense type.", "Baki na angalau aina moja ya matumizi."));
        co_return;
    }
    QPointer<ManageExpenseCategoriesSheet> self(this);
    const bool yes = co_await ConfirmDialog::ask(this, tr2("Delete expense type?", "Futa aina ya matumizi?"),
        tr2("Existing expenses keep their records, but this type will no longer appear when adding a new expense.",
            "Matumizi ya zamani yataendelea kuwepo, lakini aina hii haitaonekana unapoongeza matumizi mapya."),
        tr2("Cancel", "Ghairi"), tr2("Delete", "Futa"), true);
    // The dialog can outlast the sheet, so `self` is tested before container_ is read below.
    if (!self || !yes)
        co_return;
    // Read after the answer, so the write goes to the collection that is current then and not to
    // the one from before the question.
    const std::optional<CollectionReference> collection = container_.read(expenseCategoryCollectionProvider);
    if (!collection)
        co_return;
    bool done = false;
    try {
        co_await ExpenseCategoryWrites::remove(*collection, category);
        done = true;
    } catch (const std::exception&) {
        done = false;
    }
    // Success needs no message or redraw here, as the provider's change brings the new list. A
    // sheet closed meanwhile gets neither.
    if (self && !done)
        self->showMessage(tr2("Could not delete the expense type. Try again.", "Imeshindwa kufuta aina ya matumizi. Jaribu tena."));
}

// Asks no question first and, like remove(), speaks up only on failure. Without a collection it
// does nothing.
QCoro::Task<void> ManageExpenseCategoriesSheet::restoreDefaults()
{
    const std::optional<CollectionReference> collection = container_.read(expenseCategoryCollectionProvider);
    if (!collection)
        co_return;
    QPointer<ManageExpenseCategoriesSheet> self(this);
    bool done = false;
    try {
        co_await ExpenseCategoryWrites::restoreDefaults(*collection);
        done = true;
    } catch (const std::exception&) {
        done = false;
    }
    if (self && !done)
        self->showMessage(tr2("Could not restore the defaults.", "Imeshindwa kurejesha aina za kawaida."));
}

} // namespace kivora
