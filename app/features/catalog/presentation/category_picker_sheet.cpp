/*
 * Lets the user search a list of categories, choose one or type a new one, and returns the outcome
 * through the overlay. pick() opens the sheet and waits; a chosen row or a newly saved category
 * closes it with a MasterCategory in a QVariant, which pick() unpacks. Typing in the search field
 * runs setQuery() and render(), which filter the full list again and refill the model. Saving is a
 * coroutine that may outlive the sheet, so after its wait it checks that the sheet still exists
 * before touching it.
 */
#include "features/catalog/presentation/category_picker_sheet.h"

#include "core/services/localization_service.h"
#include "core/session/session_providers.h"
#include "core/state/provider_container.h"
#include "features/catalog/data/catalog_providers.h"
#include "features/catalog/presentation/category_picker_logic.h"
#include "features/product/data/business_type_providers.h"
#include "shared/theme/app_theme.h"
#include "shared/widgets/kit/kit_elements.h"
#include "shared/widgets/kit/material_icons.h"
#include "shared/widgets/overlay/app_sheet.h"
#include "shared/widgets/overlay/overlay_entry.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace kivora {

namespace {

// Paints each row by hand from two model values, the display name and selectedRole, so no widget
// is created per category.
class CategoryRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override
    {
        // The fixed height of 56 is what allows setUniformItemSizes() on the list; a height that
        // varied by row would break that.
        return { option.rect.width(), 56 };
    }
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const QRect r = option.rect;
        const bool selected = index.data(CategoryListModel::selectedRole).toBool();
        // The painter is shared with the view, so the pen, brush, font and render hint changed
        // below are put back by restore().
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        if (option.state & (QStyle::State_MouseOver | QStyle::State_HasFocus))
            p->fillRect(r, QColor::fromRgba(AppColors::surface));
        const QRectF box(r.left() + 20, r.center().y() - 18, 36, 36);
        p->setPen(Qt::NoPen);
        p->setBrush(QColor::fromRgba(selected ? AppColors::navy : AppColors::paleSurface));
        p->drawRoundedRect(box, 10, 10);
        MaterialIcons::paint(*p, box, QStringLiteral("label"),
            selected ? QColor(Qt::white) : QColor::fromRgba(AppColors::muted), 18);
        QFont f;
        f.setPixelSize(15);
        f.setWeight(selected ? QFont::DemiBold : QFont::Normal);
        p->setFont(f);
        p->setPen(QColor::fromRgba(AppColors::navy));
        // The text starts 12 px after the icon box and keeps 56 px free on the right for the check
        // mark. In a row 400 px wide from x = 0, the box ends at 56, left is 68 and width is 399 -
        // 56 - 68 = 275; the mark starts at 355.
        const int left = int(box.right()) + 12;
        const int width = r.right() - 56 - left;
        p->drawText(QRect(left, r.top(), width, r.height()), Qt::AlignVCenter | Qt::AlignLeft,
            QFontMetrics(f).elidedText(index.data().toString(), Qt::ElideRight, width));
        if (selected)
            MaterialIcons::paint(*p, QRectF(r.right() - 44, r.center().y() - 12, 24, 24), QStringLiteral("check_circle"),
                QColor::fromRgba(AppColors::success), 22);
        p->restore();
    }
};

} // namespace

CategoryListModel::CategoryListModel(QString selectedId, QObject* parent)
    : QAbstractListModel(parent)
    , selectedId_(std::move(selectedId))
{
}

int CategoryListModel::rowCount(const QModelIndex& parent) const
{
    // The list is flat: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : int(shown_.size());
}

QVariant CategoryListModel::data(const QModelIndex& index, int role) const
{
    // Rejects invalid and out-of-range indexes, so the access to shown_ below stays within bounds.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const MasterCategory& c = shown_[index.row()];
    switch (role) {
    case Qt::DisplayRole:
    // The language is asked for on each call, not stored with the row.
    case Qt::AccessibleTextRole: return c.displayName(LocalizationService::isSwahili());
    // Without the first test, an empty selected id would mark categories that have an empty id
    // themselves.
    case selectedRole: return !selectedId_.isEmpty() && c.id == selectedId_;
    default: return {};
    }
}

void CategoryListModel::setCategories(QList<MasterCategory> categories)
{
    // A full reset, since filtering can change any number of rows at once. Views drop their
    // current index and selection; the check mark survives because it comes from selectedId_.
    beginResetModel();
    shown_ = std::move(categories);
    endResetModel();
}

// Builds the header, the add row, the search field and the list area in that order. The closing
// calls to setAdding() and render() use these widgets and the model, so they must stay last.
CategoryPickerSheet::CategoryPickerSheet(
    ProviderContainer& container, QList<MasterCategory> categories, QString selectedId, QWidget* parent)
    : QWidget(parent)
    , container_(container)
    , categories_(std::move(categories))
{
    setObjectName(QStringLiteral("categoryPickerSheet"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#categoryPickerSheet { background: white; }"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 12);
    column->setSpacing(8);
    column->addWidget(new SheetHandle(this));
    auto* header = new QHBoxLayout;
    header->setContentsMargins(20, 0, 12, 0);
    header->addWidget(makeTextLabel(tr2("Category", "Kategoria"), 18, QFont::Bold, QColor::fromRgba(AppColors::navy), this), 1);
    toggle_ = new QPushButton(this);
    toggle_->setObjectName(QStringLiteral("addCategoryToggleButton"));
    toggle_->setProperty("variant", QStringLiteral("text"));
    toggle_->setCursor(Qt::PointingHandCursor);
    connect(toggle_, &QPushButton::clicked, this, [this] { setAdding(!adding_); });
    header->addWidget(toggle_);
    column->addLayout(header);

    addRow_ = new QWidget(this);
    auto* addColumn = new QVBoxLayout(addRow_);
    addColumn->setContentsMargins(20, 0, 20, 0);
    auto* addLine = new QHBoxLayout;
    newName_ = new QLineEdit(addRow_);
    newName_->setObjectName(QStringLiteral("newCategoryLineEdit"));
    newName_->setPlaceholderText(tr2("Category name", "Jina la kategoria"));
    newName_->setMinimumHeight(44);
    addLine->addWidget(newName_, 1);
    save_ = new QPushButton(tr2("Save", "Hifadhi"), addRow_);
    save_->setObjectName(QStringLiteral("saveCategoryButton"));
    save_->setMinimumHeight(44);
    save_->setCursor(Qt::PointingHandCursor);
    connect(save_, &QPushButton::clicked, this, [this] { addCategory(); });
    // Return goes through the button, so it does nothing while the button is disabled during a
    // save.
    connect(newName_, &QLineEdit::returnPressed, save_, &QPushButton::click);
    addLine->addWidget(save_);
    addColumn->addLayout(addLine);
    error_ = makeTextLabel({}, 12, QFont::Normal, QColor::fromRgba(AppColors::error), addRow_);
    error_->setObjectName(QStringLiteral("categoryErrorLabel"));
    addColumn->addWidget(error_);
    column->addWidget(addRow_);

    search_ = new QLineEdit(this);
    search_->setObjectName(QStringLiteral("categorySearchLineEdit"));
    search_->setPlaceholderText(tr2("Search categories…", "Tafuta kategoria…"));
    search_->addAction(MaterialIcons::icon(QStringLiteral("search"), 18, QColor::fromRgba(AppColors::muted)),
        QLineEdit::LeadingPosition);
    search_->setMinimumHeight(44);
    auto* searchBox = new QWidget(this);
    auto* searchLine = new QVBoxLayout(searchBox);
    searchLine->setContentsMargins(20, 0, 20, 0);
    searchLine->addWidget(search_);
    column->addWidget(searchBox);
    connect(search_, &QLineEdit::textChanged, this, &CategoryPickerSheet::setQuery);

    area_ = new QStackedWidget(this);
    area_->setMinimumHeight(320);
    model_ = new CategoryListModel(std::move(selectedId), this);
    list_ = new QListView(area_);
    list_->setObjectName(QStringLiteral("categoryListView"));
    list_->setModel(model_);
    list_->setItemDelegate(new CategoryRowDelegate(list_));
    list_->setUniformItemSizes(true);
    list_->setFrameShape(QFrame::NoFrame);
    list_->setMouseTracking(true);
    list_->setStyleSheet(QStringLiteral("QListView { background: white; }"));
    // Shared by mouse, keyboard and search. The category is copied into the QVariant, so the
    // result does not depend on the model, which goes away with the sheet.
    const auto choose = [this](const QModelIndex& i) {
        if (i.isValid())
            OverlayEntry::closeOf(this, QVariant::fromValue(model_->at(i.row())));
    };
    connect(list_, &QListView::clicked, this, choose);
    connect(list_, &QListView::activated, this, choose);
    // Return in the search takes the first match, the row shown on top.
    connect(search_, &QLineEdit::returnPressed, this, [this, choose] {
        if (model_->rowCount() > 0)
            choose(model_->index(0));
    });
    // The list must be page 0 and the empty state page 1, because render() switches between them
    // by index.
    area_->addWidget(list_);
    auto* empty = new EmptyState(QStringLiteral("category"), tr2("No categories found.", "Hakuna kategoria zilizopatikana."),
        {}, {}, {}, area_);
    empty->setObjectName(QStringLiteral("categoriesEmptyState"));
    area_->addWidget(empty);
    column->addWidget(area_, 1);
    setAdding(false);
    render();
}

// Switches the add row on or off. Either way an old error is cleared; switching off also discards
// the typed name, so Cancel leaves nothing behind for the next time.
void CategoryPickerSheet::setAdding(bool adding)
{
    adding_ = adding;
    error_->clear();
    error_->hide();
    if (!adding)
        newName_->clear();
    addRow_->setVisible(adding);
    toggle_->setText(adding ? tr2("Cancel", "Ghairi") : tr2("Add New", "Ongeza Mpya"));
    toggle_->setIcon(MaterialIcons::icon(adding ? QStringLiteral("close") : QStringLiteral("add"), 16,
        QColor::fromRgba(AppColors::tertiary)));
    if (adding)
        newName_->setFocus();
}

void CategoryPickerSheet::setQuery(const QString& query)
{
    query_ = query;
    render();
}

void CategoryPickerSheet::render()
{
    // Filters from the full list and not from the rows shown, so shortening the query brings rows
    // back.
    model_->setCategories(filterCategories(categories_, query_));
    area_->setCurrentIndex(model_->rowCount() > 0 ? 0 : 1);
}

// Saves the typed name as a new category and closes the sheet with it. Blank names stop early; a
// missing business type, a missing repository and a failed save all end in the same message, with
// the typed name kept for another try.
QCoro::Task<void> CategoryPickerSheet::addCategory()
{
    // The button is disabled during a save, but this method can also be called directly; the flag
    // stops a second save.
    if (saving_)
        co_return;
    const QString name = newName_->text().trimmed();
    if (name.isEmpty()) {
        error_->setText(tr2("Enter a category name.", "Ingiza jina la kategoria."));
        error_->show();
        co_return;
    }
    const QString uid = container_.read(currentUserIdProvider).value_or(QString());
    saving_ = true;
    save_->setEnabled(false);
    save_->setText(QStringLiteral("…"));
    error_->hide();
    // Everything needed after the wait is held in locals, because this sheet may be deleted
    // meanwhile and its members with it. The container itself must outlive the save.
    QPointer<CategoryPickerSheet> self(this);
    ProviderContainer* container = &container_;
    const auto type = container->read(currentBusinessTypeProvider);
    const QString businessType = type.hasValue() ? *type.value() : QString();
    // The shared pointer keeps the repository alive until the save is done.
    const std::shared_ptr<MasterCatalogRepository> catalog = container->read(masterCatalogRepositoryProvider);
    std::optional<MasterCategory> added;
    if (!businessType.isEmpty() && catalog) {
        try {
            added = co_await catalog->addCommunityCategory(uid, businessType, name);
        } catch (const std::exception&) {
            added.reset();
        }
    }
    if (added) {
        // Done even when the sheet was closed meanwhile: the form's list reads it again.
        container->invalidate(masterCategoriesProvider);
        if (self)
            OverlayEntry::closeOf(self, QVariant::fromValue(*added));
        // saving_ stays true on success, so no second save can start while the sheet closes.
        co_return;
    }
    // From here on members are used again, so a sheet that is gone must stop the method.
    if (!self)
        co_return;
    saving_ = false;
    save_->setEnabled(true);
    save_->setText(tr2("Save", "Hifadhi"));
    error_->setText(tr2("Could not save this category. Please try again.", "Imeshindikana kuhifadhi kategoria. Jaribu tena."));
    error_->show();
}

QCoro::Task<std::optional<MasterCategory>> CategoryPickerSheet::pick(
    QWidget* context, ProviderContainer& container, QList<MasterCategory> categories, QString selectedId)
{
    // The factory captures a pointer to the container and copies of the list and the id, so only
    // the container has to outlive the sheet.
    ProviderContainer* c = &container;
    const std::optional<QVariant> result = co_await showAppSheet(context, [c, categories, selectedId]() -> QWidget* {
        return new CategoryPickerSheet(*c, categories, selectedId);
    });
    // No result, or one of another type, counts as no choice, and the caller gets nullopt.
    if (!result || !result->canConvert<MasterCategory>())
        co_return std::nullopt;
    co_return result->value<MasterCategory>();
}

} // namespace kivora
